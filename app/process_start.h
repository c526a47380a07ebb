#pragma once

#include <cstddef>
#include <string>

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

// What the window cannot start without, looked at before Qt starts: Qt
// aborts when it runs out of descriptors or memory on its way up, and waits
// for ever for a thread it could not start. At least descriptors
// descriptors must be free below the limit, threads threads must be able to
// run at once, and while they run, memory more bytes of address space must
// be free. Empty when all is there; otherwise the line that says what is
// missing, for standard error.
std::string ResourceShortage(int descriptors, int threads, std::size_t memory);

}  // namespace vostrel
