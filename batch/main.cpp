#include "batch/tool.h"
#include "app/process_start.h"

int main(int argc, char** argv) {
  // Without safe standard descriptors no output can be promised.
  if (!vostrel::PrepareProcess()) return 3;
  return vostrel::RunBatch(argc, argv);
}
