// The process and its signals, one file per system (process_posix.cc,
// process_win32.cc): the end of a run that a signal cuts short, a run that
// is stopped and goes on, and the hold of those signals across the final
// move of an output; and the processors the run may use. The handlers clean
// up through the console's and the file layer's async-signal-safe hooks
// (RestoreTerminal and TerminalResumed in console_device.h,
// RemoveUnfinishedOutput in files.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace quillo {

// Every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...):
// restore the terminal, remove the unfinished output and end with status
// 128 + the signal's number. A crash (and SIGQUIT) does the same clean-up,
// then takes its usual course. The SIGPIPE the system sends for a write of
// the run's own to a pipe without a reader only fails that write (EPIPE),
// and SIGXFSZ is ignored, so that the write fails and is reported (for a
// closed pipe, see ClosedPipeStatus). SIGTSTP gives the terminal back
// before the run stops; after SIGCONT the console takes it again and draws
// its screen anew. A signal the run was started with ignored (nohup, a
// background job) stays ignored. On Windows: Ctrl-C and Ctrl-Break end with
// 130, closing the console with 129.
void InstallSignalHandlers();

// The first thing a tool's main does, before anything that takes time or
// opens a file; again later it does nothing. Any of descriptors 0-2 that is
// closed gets /dev/null, so that none of the tool's own files is ever taken
// for standard input, output or error. Then the handlers above are
// installed, and a signal of theirs that the run was started with blocked
// (one that came before them and waits) is let through to them.
void StartRun();

// Runs `body`, the run's work, on a thread with a stack of kRunStack
// (thread.h) while the calling thread waits, so that how deep the work may
// go never depends on the stack limit (`ulimit -s`); returns what it
// returns. The signals the handlers end the run on are taken by that
// thread, as they would be by the caller. Where the system gives no
// thread, `body` runs on the caller's.
int RunOnItsOwnStack(const std::function<int()>& body);

// Whether `bytes` more of memory (of the address space a limit allows) can
// be had now, for a choice between a faster way that takes more and a
// slower one that takes less: nothing is kept.
bool MemoryToSpare(size_t bytes);

// The memory a tool asks MemoryToSpare() for before it takes another
// worker or buffer to go faster: more than those take with all the rest of
// the run, so that a run that takes them never fails for want of memory
// where it would have finished without them.
inline constexpr size_t kRoomToGoFaster = size_t{8} << 20;

// Holds back every signal the handlers above end the run on (on Windows the
// console control handler waits) until ReleaseSignals(); the two nest. A
// run that replaced its target holds them to its end, so that a status of
// 128 + n always means the target is as it was. The mask is the calling
// thread's: the run's work holds them where no worker runs beside it.
void HoldSignals() noexcept;
void ReleaseSignals() noexcept;

// The status a run ends with, silently, when the reader of its output went
// away (a pipe closed early, as `quillo source big | head` does): 128 +
// SIGPIPE, as the system ends cat and every program that writes on. None
// where the run was started with SIGPIPE ignored: the failed write is then
// reported as any other. Windows, which has no SIGPIPE, gives the same
// status. The three tools report the failed write whatever this says.
std::optional<int> ClosedPipeStatus();

// The processors this process may run on (its affinity, which `taskset` or
// `start /affinity` narrow), at least 1.
int UsableProcessors();

}  // namespace quillo
