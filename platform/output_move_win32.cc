// The unfinished output on Windows, from its creation until it is in place:
// known to the control handler, which removes it, and moved over its
// target, or beside a file of that name that it may not replace.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_win32.h"
#include "platform/process.h"

namespace quillo {
namespace win32 {
namespace {

// The unfinished outputs, for the control handler: a run writes a few at
// most (quillo's data, header and parts).
wchar_t g_unfinished_outputs[8][MAX_PATH * 4];

}  // namespace

HANDLE CreateUnfinished(const std::wstring& folder, std::string& temp_path, std::string_view file) {
  // A short temporary name of fixed form, whatever the target's length.
  for (int attempt = 0;; ++attempt) {
    std::wstring temp = folder + L".quillo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(attempt) + L".tmp";
    // Made and made known to the control handler as one step, so that
    // Ctrl-C never leaves it behind.
    HoldSignals();
    HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE && temp.size() < std::size(g_unfinished_outputs[0])) {
      for (auto& slot : g_unfinished_outputs) {
        if (slot[0] != L'\0') continue;
        std::memcpy(slot, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
        break;
      }
    }
    const DWORD open_error = GetLastError();
    ReleaseSignals();
    if (handle != INVALID_HANDLE_VALUE) {
      temp_path = Utf8Of(temp);
      return handle;
    }
    if (open_error != ERROR_FILE_EXISTS || attempt > 100) FailWithError(open_error, kOpCreateOutput, file);
  }
}

void ForgetUnfinished(const std::string& temp_path) noexcept {
  const std::wstring temp = WideOf(temp_path);
  for (auto& slot : g_unfinished_outputs) {
    if (temp == slot) slot[0] = L'\0';
  }
}

void MoveIntoPlace(const std::string& temp, const std::string& target, ExistingFile existing,
                   std::string_view file) {
  // Ctrl-C now waits for the move: once the target is in place the run is
  // done (and it waits to the end), a failed move lets it in.
  HoldSignals();
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is
  // taken, as one step with the move.
  const DWORD flags =
      MOVEFILE_WRITE_THROUGH | (existing == ExistingFile::kReplaced ? MOVEFILE_REPLACE_EXISTING : 0);
  // A file that was just closed (our own input, by the same name) can stay
  // held for a moment by a scanner or the system: a few tries before the
  // refusal counts.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(WideOf(temp).c_str(), WideOf(target).c_str(), flags)) break;
    const DWORD error = GetLastError();
    if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      ReleaseSignals();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        Fail(Failure::kFileExists, kOpCloseOutput, static_cast<uint16_t>(error), file);
      }
      FailWithError(error, kOpCloseOutput, file);
    }
    Sleep(50);
  }
  ForgetUnfinished(temp);
}

}  // namespace win32

void RemoveUnfinishedOutput() noexcept {
  // A file may still be open: it goes once the process has ended.
  for (const auto& slot : win32::g_unfinished_outputs) {
    if (slot[0] != L'\0') DeleteFileW(slot);
  }
}

}  // namespace quillo
