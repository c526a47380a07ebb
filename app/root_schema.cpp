/*
 * Makes the concrete root and hands it over as an Element the caller owns.
 */
#include "app/root_schema.h"

#include "app/TClassMainForm_A6CA510.h"

namespace vostrel {

std::unique_ptr<Element> BuildRootSchema() { return std::make_unique<TClassMainForm_A6CA510>(); }

}  // namespace vostrel
