// The clean end of a run on Windows: console control events (Ctrl-C,
// Ctrl-Break, the console closed) and crashes, and the hold across the
// final move.
#include <windows.h>

#include <csignal>
#include <system_error>

#include "platform/console_device.h"
#include "platform/exit_status.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace quillo {
namespace {

volatile LONG g_hold_depth = 0;

void CleanEnd() noexcept {
  RemoveUnfinishedOutput();
  RestoreTerminal();
  RestoreTerminalCharacterSet();
}

// Runs on a thread of its own, beside the run.
BOOL WINAPI OnConsoleControl(DWORD event) {
  int status;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: status = kExitInterrupted; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: status = kExitHangup; break;
    default: return FALSE;
  }
  // Held across the final move: once the target is replaced the run ends
  // as it would have, and this thread goes with the process.
  while (InterlockedCompareExchange(&g_hold_depth, 0, 0) > 0) Sleep(10);
  CleanEnd();
  // Like _exit: no destructors racing the main thread, no buffers flushed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return TRUE;
}

// A crash still gives the console back and leaves no half-written file;
// then the system deals with it as usual.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  CleanEnd();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int signal_number) {
  CleanEnd();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void InstallSignalHandlers() {
  // No "insert a disk" boxes for a drive without one: the open just fails.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}

void StartRun() {
  static bool started = false;
  if (!started) InstallSignalHandlers();
  started = true;
}

int RunOnItsOwnStack(const std::function<int()>& body) {
  int status = 0;
  try {
    Thread work([&] { status = body(); }, kRunStack);
    work.Join();
  } catch (const std::system_error&) {
    return body();
  }
  return status;
}

bool MemoryToSpare(size_t bytes) {
  void* room = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (room == nullptr) return false;
  VirtualFree(room, 0, MEM_RELEASE);
  return true;
}

void HoldSignals() noexcept { InterlockedIncrement(&g_hold_depth); }

void ReleaseSignals() noexcept {
  if (InterlockedCompareExchange(&g_hold_depth, 0, 0) > 0) InterlockedDecrement(&g_hold_depth);
}

std::optional<int> ClosedPipeStatus() { return kExitClosedPipe; }

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

}  // namespace quillo
