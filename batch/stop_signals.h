#pragma once

namespace vostrel {

// Every signal from outside whose default action would end the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time
// signals, ...) asks the batch tool to stop. The handler only
// notes the first one; the tool looks at the note between the network's
// passes and around its own work, stops there, removes what it made and
// exits with 128 + the signal's number. The handlers are installed without
// SA_RESTART, so that a read or write blocked meanwhile returns (EINTR) and
// the tool gets to look. A signal ignored when the tool starts stays ignored.
void CatchStopSignals() noexcept;

// The number of the first stop signal that arrived, 0 while none has.
int StopSignal() noexcept;

// A descriptor that becomes readable when the first stop signal arrives,
// for a wait on several things at once: whichever thread the signal
// interrupts, the wait sees it. -1 before CatchStopSignals, or when it could
// not make one.
int StopSignalDescriptor() noexcept;

}  // namespace vostrel
