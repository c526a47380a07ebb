/*
 * Starts the program only once descriptors 0 to 2 are open, else exits with 1.
 */
#include "app/entry.h"
#include "app/process_start.h"

int main(int argc, char** argv) {
  if (!vostrel::PrepareProcess()) return 1;
  return vostrel::RunProgram(argc, argv);
}
