// Windows scratch files: hidden, and deleted by the system when their handle
// closes, also when the process is ended from outside, so that nothing is
// left however the run ends.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_win32.h"

namespace quillo {

using win32::ToHandle;

// The order asked for makes no difference here: the output's own folder is tried first, then the
// system's temporary folder.
ScratchFile ScratchFile::Create(std::string_view beside, ScratchOrder) {
  std::string_view name = beside.substr(0, beside.find_last_not_of(' ') + 1);
  name.remove_prefix(std::min(name.size(), name.find_first_not_of(' ')));
  // Each folder with the name its failures go by.
  std::vector<std::pair<std::wstring, std::string>> folders;
  std::wstring folder = win32::FolderOf(win32::WideOf(std::string(name)));
  // The file name is appended to the folder as it stands, so the current folder is written with
  // its backslash.
  folders.emplace_back(folder.empty() ? L".\\" : folder,
                       name.empty() ? "scratch file in ." : std::string(name));
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW gives 0 when it fails and the size it needs when the buffer is too small; either
  // way this folder is left out.
  if (n > 0 && n <= MAX_PATH) folders.emplace_back(std::wstring(temp, n), "");
  DWORD error = 0;
  std::string failed;
  for (const auto& [place, shown] : folders) {
    // A second scratch file of the same process finds -0 taken and gets -1. Only a taken name is
    // worth another number; any other error ends the tries in this folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring path = place + L".quillo-scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(attempt);
      // Without read or write sharing, nobody else can open the file for its contents while this
      // handle is open.
      HANDLE handle =
          CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        ScratchFile file;
        file.file_ = win32::Native(handle);
        file.name_ = shown.empty() ? "scratch file in " + win32::Utf8Of(place) : shown;
        return file;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // Only the first failure is kept, and the first folder's shown name is never empty, so the
    // message has a name to give.
    if (error == 0) {  // the output's own folder says most
      error = GetLastError();
      failed = shown;
    }
  }
  win32::FailWithError(error, kOpCreateScratch, failed);
}

ScratchFile::~ScratchFile() { win32::Close(file_); }

void ScratchFile::Write(const void* data, size_t size) {
  win32::WriteAll(ToHandle(file_), static_cast<const char*>(data), size, kOpUseScratch, name_);
}

void ScratchFile::Rewind() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(ToHandle(file_), start, nullptr, FILE_BEGIN)) {
    win32::FailWithLastError(kOpUseScratch, name_);
  }
}

size_t ScratchFile::Read(void* buffer, size_t size) {
  DWORD got = 0;
  // ReadFile counts in a DWORD, so a larger request is cut to one transfer. The caller may get
  // less than it asked for, and 0 at the end of the file.
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, win32::kMaxTransfer));
  if (!ReadFile(ToHandle(file_), buffer, chunk, &got, nullptr))
    win32::FailWithLastError(kOpUseScratch, name_);
  return got;
}

}  // namespace quillo
