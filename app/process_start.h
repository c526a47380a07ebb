#pragma once

namespace vostrel {

// What both programs make sure of before anything else starts:
// - descriptors 0, 1 and 2 are open. A closed one would be handed to the
//   next file opened (a table, an event descriptor of Qt), and what was meant
//   for standard output or standard error would land there. Each closed one
//   is opened on /dev/null the wrong way round (0 for writing, 1 and 2 for
//   reading), so that reading or writing it still fails as on a closed one;
// - a file-size limit makes a write fail (EFBIG) instead of killing the
//   process with SIGXFSZ, so that the writer can report it.
// False when a closed descriptor could not be opened.
bool PrepareProcess() noexcept;

}  // namespace vostrel
