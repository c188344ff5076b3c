// Windows outputs: written under a temporary name in the target's folder
// and moved over the target only when complete (output_move_win32.cc);
// devices and pipes written where they stand.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files_win32.h"

namespace quillo {

using win32::FailWithError;
using win32::FailWithLastError;
using win32::ToHandle;

OutputFile OutputFile::StandardOutput(std::string_view name) {
  OutputFile file;
  file.name_ = std::string(name);
  file.file_ = win32::Native(win32::DuplicateStandard(STD_OUTPUT_HANDLE, kOpCreateOutput, name));
  file.buffer_.reserve(kBufferSize);
  return file;
}

OutputTarget OutputFile::TargetOf(std::string_view name) {
  const std::wstring path = win32::WidePath(std::string(name), kOpCreateOutput);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return OutputTarget::kFolder;
  }
  // Devices (NUL, CON) have no attributes; a look without access tells them.
  HANDLE look = win32::Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (look == INVALID_HANDLE_VALUE) {
    return attributes == INVALID_FILE_ATTRIBUTES ? OutputTarget::kNothing : OutputTarget::kFile;
  }
  const DWORD type = GetFileType(look);
  CloseHandle(look);
  return type == FILE_TYPE_DISK ? OutputTarget::kFile : OutputTarget::kStream;
}

OutputFile OutputFile::Create(std::string_view name, NameRules rules, ExistingFile existing) {
  OutputFile file;
  file.name_ = CheckedName(name, rules, kOpCreateOutput);
  file.existing_ = existing;
  file.buffer_.reserve(kBufferSize);
  const std::string& shown = file.name_;
  std::wstring path = win32::WidePath(shown, kOpCreateOutput);
  // A look without access: no share mode stands against it.
  HANDLE look = win32::Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  const bool exists = look != INVALID_HANDLE_VALUE;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    FailWithLastError(kOpCreateOutput, shown);
  }
  if (exists) {
    const DWORD type = GetFileType(look);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool have_info = GetFileInformationByHandle(look, &info) != 0;
    CloseHandle(look);
    if (type != FILE_TYPE_DISK) {
      // Devices and pipes cannot be replaced; they are written as they are.
      HANDLE device = win32::Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
      if (device == INVALID_HANDLE_VALUE) FailWithLastError(kOpCreateOutput, shown);
      file.file_ = win32::Native(device);
      return file;
    }
    if (existing == ExistingFile::kKept)
      Fail(Failure::kFileExists, kOpCreateOutput, ERROR_FILE_EXISTS, shown);
    // The move would replace a file we may not write; refuse as a write would.
    if (have_info && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      FailWithError(ERROR_ACCESS_DENIED, kOpCreateOutput, shown);
    }
    path = win32::ExistingSpelling(path);
    // Keeps other writers off the target until the move.
    HANDLE guard = win32::Open(path, GENERIC_READ, win32::kShareReaders, OPEN_EXISTING);
    if (guard == INVALID_HANDLE_VALUE) FailWithLastError(kOpCreateOutput, shown);
    file.guard_ = win32::Native(guard);
    file.replaces_file_ = true;
  }
  file.file_ = win32::Native(win32::CreateUnfinished(win32::FolderOf(path), file.temp_path_, shown));
  file.target_path_ = win32::Utf8Of(path);
  return file;
}

void OutputFile::Discard() noexcept {
  win32::Close(file_);
  if (!temp_path_.empty()) {
    DeleteFileW(win32::WideOf(temp_path_).c_str());
    win32::ForgetUnfinished(temp_path_);
    temp_path_.clear();
  }
  win32::Close(guard_);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::WriteThrough(std::string_view bytes) {
  win32::WriteAll(ToHandle(file_), bytes.data(), bytes.size(), kOpWriteOutput, name_);
}

void OutputFile::Complete() {
  Flush();
  // A replaced file's new data is on the disk before its name is moved (the
  // move itself is written through), so that a power loss leaves the old
  // file or the new one.
  if (replaces_file_ && !FlushFileBuffers(ToHandle(file_))) FailWithLastError(kOpCloseOutput, name_);
  const HANDLE written = ToHandle(std::exchange(file_, NativeHandle::kNone));
  if (!CloseHandle(written)) FailWithLastError(kOpCloseOutput, name_);
}

void OutputFile::Place() {
  if (!temp_path_.empty()) {
    // The guard has to go first: a file still open cannot be replaced.
    win32::Close(guard_);
    win32::MoveIntoPlace(temp_path_, target_path_, existing_, name_);
    temp_path_.clear();
  }
  win32::Close(guard_);
}

}  // namespace quillo
