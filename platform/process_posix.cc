// Signals on POSIX: the clean end of a run that one cuts short, the stop at
// Ctrl-Z and the resume after it, and the hold across the final move.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/console_device.h"
#include "platform/files.h"
#include "platform/linux_calls.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace quillo {
namespace {

// Signals from outside (a user, a timer, a limit) whose default action ends
// the process: the run ends cleanly with 128 + the number.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Faults of the run itself, and Ctrl-\ (the user's way to ask for a core
// dump): cleaned up, then their usual course.
constexpr int kCrashSignals[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP,
#ifdef SIGEMT
    SIGEMT,
#endif
};

// Every signal given a handler that ends the run; what HoldSignals blocks.
sigset_t g_handled;
int g_hold_depth = 0;
sigset_t g_mask_before_hold;

void OnEnd(int signal_number) {
  RemoveUnfinishedOutput();
  RestoreTerminal();
  RestoreTerminalCharacterSet();
  _exit(128 + signal_number);
}

void OnCrash(int signal_number) {
  RemoveUnfinishedOutput();
  RestoreTerminal();
  RestoreTerminalCharacterSet();
  signal(signal_number, SIG_DFL);
  raise(signal_number);  // blocked in here: taken as the handler returns
}

// Ctrl-Z: the terminal goes back to the shell as it was found, then the run
// stops as the default action would stop it; SIGCONT goes on from here.
void OnStop(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  RestoreTerminalCharacterSet();
  struct sigaction stop, ours;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal_number, &stop, &ours);
  raise(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &ours, nullptr);
  errno = saved_errno;
}

// After any stop (also SIGSTOP, which cannot be caught) the terminal may
// have been used by others: the console takes it again.
void OnContinue(int) { TerminalResumed(); }

// A write to a pipe whose reader has gone: Linux sends the writing thread,
// whichever it is, SIGPIPE as from this very process (SI_USER and our own
// pid). That one only lets the write fail with EPIPE, which is reported
// (quillo ends as cat would: ClosedPipeStatus); a SIGPIPE sent by anyone
// else (kill) ends the run as every ending signal does.
void OnPipe(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
  OnEnd(signal_number);
}

// SIGPIPE ends a run on a closed pipe, as it ends cat; not where the run was
// started with it ignored.
bool g_pipe_ends_run = false;

// Installs `action` unless the run was started with the signal ignored.
bool Install(int signal_number, struct sigaction action) {
  struct sigaction old;
  if (sigaction(signal_number, nullptr, &old) != 0) return false;
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return false;
  return sigaction(signal_number, &action, nullptr) == 0;
}

bool Install(int signal_number, void (*handler)(int), const sigset_t& mask, int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  return Install(signal_number, action);
}

template <typename Each>
void ForEachEndingSignal(Each each) {
  for (int s : kEndingSignals) each(s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
#endif
}

}  // namespace

void InstallSignalHandlers() {
  // No handler interrupts another: the first signal decides the end.
  sigset_t mask;
  sigemptyset(&mask);
  ForEachEndingSignal([&](int s) { sigaddset(&mask, s); });
  for (int s : kCrashSignals) sigaddset(&mask, s);
  sigaddset(&mask, SIGTSTP);
  sigaddset(&mask, SIGPIPE);
  sigemptyset(&g_handled);
  ForEachEndingSignal([&](int s) {
    if (Install(s, OnEnd, mask, 0)) sigaddset(&g_handled, s);
  });
  for (int s : kCrashSignals) {
    if (Install(s, OnCrash, mask, 0)) sigaddset(&g_handled, s);
  }
  struct sigaction on_pipe;
  std::memset(&on_pipe, 0, sizeof on_pipe);
  on_pipe.sa_sigaction = OnPipe;
  on_pipe.sa_mask = mask;
  on_pipe.sa_flags = SA_SIGINFO;
  g_pipe_ends_run = Install(SIGPIPE, on_pipe);
  if (g_pipe_ends_run) sigaddset(&g_handled, SIGPIPE);
  Install(SIGTSTP, OnStop, mask, SA_RESTART);
  sigset_t none;
  sigemptyset(&none);
  Install(SIGCONT, OnContinue, none, SA_RESTART);
  // A file that reaches the size limit (ulimit -f) shows as a failed write,
  // which is reported.
  signal(SIGXFSZ, SIG_IGN);
}

void StartRun() {
  static bool started = false;
  if (std::exchange(started, true)) return;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is `fd` itself.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null > fd) {
      dup2(null, fd);
      close(null);
    }
  }
  InstallSignalHandlers();
  pthread_sigmask(SIG_UNBLOCK, &g_handled, nullptr);
}

int RunOnItsOwnStack(const std::function<int()>& body) {
  // The waiting thread takes none of the signals: they go to the work,
  // which holds them when it must. Ctrl-Z, the resume after it and a
  // resized window go there too, to the thread that keeps the terminal,
  // as they did when the work ran on this one.
  sigset_t waiting = g_handled;
  for (int s : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&waiting, s);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &waiting, &before);
  int status = 0;
  try {
    Thread work(
        [&] {
          pthread_sigmask(SIG_SETMASK, &before, nullptr);
          status = body();
        },
        kRunStack);
    work.Join();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return body();
  }
  // A run that ended holding them (its target replaced) keeps them held.
  sigset_t after = before;
  if (g_hold_depth > 0) {
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(&g_handled, s) == 1) sigaddset(&after, s);
    }
  }
  pthread_sigmask(SIG_SETMASK, &after, nullptr);
  return status;
}

bool MemoryToSpare(size_t bytes) {
  // Mapped and unmapped at once, so that the allocator keeps none of it.
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, posix::kMapAddressSpace, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

void HoldSignals() noexcept {
  if (g_hold_depth++ == 0) pthread_sigmask(SIG_BLOCK, &g_handled, &g_mask_before_hold);
}

void ReleaseSignals() noexcept {
  if (g_hold_depth > 0 && --g_hold_depth == 0) pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

std::optional<int> ClosedPipeStatus() {
  if (!g_pipe_ends_run) return std::nullopt;
  return 128 + SIGPIPE;
}

int UsableProcessors() {
  if (const int processors = posix::AffinityProcessors(); processors > 0) return processors;
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace quillo
