// Windows files: the Win32 file API, its error codes turned into the user's
// messages in one table, and outputs that replace their target only when
// complete (scratch files: scratch_file_win32.cc). Names need no help here:
// the file system ignores case and keeps the spelling a new file is created
// with.
#include "platform/files_win32.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace quillo {
namespace win32 {
namespace {

constexpr size_t kMaxNamePart = 255;
// Readers may look at a file while the tools work on it, but no one else
// may write it; the share-delete lets an output replace a file still read.
constexpr DWORD kShareReaders = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The one table from the system's refusals to the messages users see.
Failure FailureForError(DWORD error, uint16_t operation) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:  // the system tells it from a missing folder
      return Failure::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY: return Failure::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE:  // a folder that takes no further entry
      return Failure::kTooManyFiles;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Failure::kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      // As on POSIX: a folder that cannot take another entry is "full"; a
      // write that the disk does not take is a full disk.
      return operation == kOpWriteOutput || operation == kOpCloseOutput || operation == kOpUseScratch
                 ? Failure::kDiskFull
                 : Failure::kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION: return Failure::kBadFileName;
    case ERROR_NO_DATA:  // a write to a pipe whose reader is gone
    case ERROR_BROKEN_PIPE: return Failure::kPipeClosed;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return Failure::kOutOfMemory;
    default:  // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, a folder of that name, ...
      return Failure::kAccessError;
  }
}

bool IsValidUtf8(std::string_view s) {
  return s.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                          nullptr, 0) > 0;
}

// Typed characters above 127 arrive as code page 437 codes; names from the
// command line that are UTF-8 pass as UTF-8, as on POSIX.
std::wstring WidePath(const std::string& checked, uint16_t operation) {
  std::wstring wide;
  if (IsValidUtf8(checked)) {
    wide.resize(checked.size());
    int n = MultiByteToWideChar(CP_UTF8, 0, checked.data(), static_cast<int>(checked.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
  } else {
    for (char c : checked) wide.push_back(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(c))));
  }
  // No part of a path may be longer than the file systems take (NTFS, FAT:
  // 255); say so before some layer below shortens or refuses it its own way.
  size_t part = 0;
  for (wchar_t c : wide) {
    part = c == L'/' || c == L'\\' ? 0 : part + 1;
    if (part > kMaxNamePart) FailWithError(ERROR_FILENAME_EXCED_RANGE, operation, checked);
  }
  return wide;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// An existing file keeps the spelling it has when it is replaced.
std::wstring ExistingSpelling(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return FolderOf(path) + found.cFileName;
}

}  // namespace

void Close(NativeHandle& handle) noexcept {
  if (handle != NativeHandle::kNone) CloseHandle(ToHandle(handle));
  handle = NativeHandle::kNone;
}

void FailWithError(DWORD error, uint16_t operation, std::string_view file) {
  Fail(FailureForError(error, operation), operation, static_cast<uint16_t>(error), file);
}

void FailWithLastError(uint16_t operation, std::string_view file) {
  FailWithError(GetLastError(), operation, file);
}

void WriteAll(HANDLE handle, const char* data, size_t size, uint16_t operation, std::string_view file) {
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, kMaxTransfer));
    if (!WriteFile(handle, data + done, chunk, &put, nullptr)) FailWithLastError(operation, file);
    if (put == 0) FailWithError(ERROR_DISK_FULL, operation, file);
    done += put;
  }
}

std::string Utf8Of(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

std::wstring WideOf(const std::string& bytes) {
  std::wstring wide(bytes.size(), L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(std::max(n, 0)));
  return wide;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"/\\");
  if (cut == std::wstring::npos && path.size() >= 2 && path[1] == L':') cut = 1;
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

}  // namespace win32

using win32::FailWithError;
using win32::FailWithLastError;
using win32::ToHandle;

namespace win32 {

// The file's size and times as Close() compares them with the open's; none
// where the system does not say.
std::optional<InputFile::Stamp> StampOf(HANDLE handle) {
  FILE_BASIC_INFO times;
  LARGE_INTEGER size;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) ||
      !GetFileSizeEx(handle, &size)) {
    return std::nullopt;
  }
  return InputFile::Stamp{
      .size = size.QuadPart, .modified = times.LastWriteTime.QuadPart, .changed = times.ChangeTime.QuadPart};
}

}  // namespace win32

// ---------------------------------------------------------------- input

InputFile InputFile::Open(std::string_view name, NameRules rules) {
  const std::string checked = CheckedName(name, rules, kOpOpenInput);
  std::wstring path = win32::WidePath(checked, kOpOpenInput);
  // A missing input is refused (the system says whether the file or its
  // folder is missing); nothing is created for it.
  HANDLE handle =
      win32::Open(path, GENERIC_READ, win32::kShareReaders, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) FailWithLastError(kOpOpenInput, checked);
  InputFile file;
  file.name_ = checked;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
      DWORD error = GetLastError();
      CloseHandle(handle);
      FailWithError(error, kOpOpenInput, checked);
    }
    file.length_ = size.QuadPart;
    file.stamp_ = win32::StampOf(handle);
  }
  file.file_ = win32::Native(handle);
  return file;
}

namespace {

// A handle of our own on one of the standard ones.
HANDLE DuplicateStandard(DWORD which, uint16_t operation, std::string_view name) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    FailWithLastError(operation, name);
  }
  return copy;
}

// The volume and the file's index, which name one file whatever its path.
bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

InputFile InputFile::StandardInput(std::string_view name) {
  HANDLE handle = DuplicateStandard(STD_INPUT_HANDLE, kOpOpenInput, name);
  InputFile file;
  file.name_ = std::string(name);
  LARGE_INTEGER size, at{}, here{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) &&
      SetFilePointerEx(handle, at, &here, FILE_CURRENT) && here.QuadPart == 0) {
    file.length_ = size.QuadPart;
    file.stamp_ = win32::StampOf(handle);
  }
  file.file_ = win32::Native(handle);
  return file;
}

bool InputFile::IsFile(std::string_view name) const {
  HANDLE other = win32::Open(win32::WidePath(std::string(name), kOpCreateOutput), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
  const bool same = FileIdentity(ToHandle(file_), mine) && FileIdentity(other, theirs) &&
                    mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                    mine.nFileIndexHigh == theirs.nFileIndexHigh &&
                    mine.nFileIndexLow == theirs.nFileIndexLow;
  CloseHandle(other);
  return same;
}

InputFile::~InputFile() { win32::Close(file_); }

size_t InputFile::Read(void* buffer, size_t size) {
  if (length_)
    size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), *length_ - position_));
  if (size == 0 || file_ == NativeHandle::kNone) return 0;
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, win32::kMaxTransfer));
  if (!ReadFile(ToHandle(file_), buffer, chunk, &got, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is done
    FailWithError(error, kOpReadInput, name_);
  }
  // A regular file that ends before its length at the open was cut since.
  if (got == 0 && length_) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);
  position_ += got;
  return got;
}

size_t InputFile::ReadAt(void* buffer, size_t size, int64_t offset) {
  if (length_)
    size = static_cast<size_t>(std::clamp<int64_t>(*length_ - offset, 0, static_cast<int64_t>(size)));
  size_t done = 0;
  while (done < size && file_ != NativeHandle::kNone) {
    const uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, win32::kMaxTransfer));
    if (!ReadFile(ToHandle(file_), static_cast<char*>(buffer) + done, chunk, &got, &place)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF)
        Fail(Failure::kInputChanged, kOpReadInput, 0, name_);  // cut since the open
      FailWithError(error, kOpReadInput, name_);
    }
    if (got == 0) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);
    done += got;
  }
  return done;
}

// The share mode already lets our own output guard and replace the file
// while it is read; nothing to let go of.
void InputFile::ReleaseLock() {}

void InputFile::Close() {
  if (file_ == NativeHandle::kNone) return;
  const std::optional<InputFile::Stamp> now = stamp_ ? win32::StampOf(ToHandle(file_)) : std::nullopt;
  win32::Close(file_);
  if (stamp_ && now != stamp_) Fail(Failure::kInputChanged, kOpReadInput, 0, name_);
}

// ---------------------------------------------------------------- output

OutputFile OutputFile::StandardOutput(std::string_view name) {
  OutputFile file;
  file.name_ = std::string(name);
  file.file_ = win32::Native(DuplicateStandard(STD_OUTPUT_HANDLE, kOpCreateOutput, name));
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
    temp_path_.clear();
    win32::ForgetUnfinished();
  }
  win32::Close(guard_);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::WriteThrough(std::string_view bytes) {
  win32::WriteAll(ToHandle(file_), bytes.data(), bytes.size(), kOpWriteOutput, name_);
}

void OutputFile::Commit() {
  Flush();
  // A replaced file's new data is on the disk before its name is moved (the
  // move itself is written through), so that a power loss leaves the old
  // file or the new one.
  if (replaces_file_ && !FlushFileBuffers(ToHandle(file_))) FailWithLastError(kOpCloseOutput, name_);
  const HANDLE written = ToHandle(std::exchange(file_, NativeHandle::kNone));
  if (!CloseHandle(written)) FailWithLastError(kOpCloseOutput, name_);
  if (!temp_path_.empty()) {
    // The guard has to go first: a file still open cannot be replaced.
    win32::Close(guard_);
    win32::MoveIntoPlace(temp_path_, target_path_, existing_, name_);
    temp_path_.clear();
  }
  win32::Close(guard_);
}

}  // namespace quillo
