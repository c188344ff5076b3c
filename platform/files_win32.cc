// Windows files: the Win32 file API, its error codes turned into the user's
// messages in one table, what the layer's files share, and the input
// (outputs: output_file_win32.cc; scratch files: scratch_file_win32.cc).
// Names need no help here: the file system ignores case and keeps the
// spelling a new file is created with.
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

}  // namespace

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

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::wstring ExistingSpelling(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return FolderOf(path) + found.cFileName;
}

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

namespace win32 {

HANDLE DuplicateStandard(DWORD which, uint16_t operation, std::string_view name) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    FailWithLastError(operation, name);
  }
  return copy;
}

}  // namespace win32

namespace {

// The volume and the file's index, which name one file whatever its path.
bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

InputFile InputFile::StandardInput(std::string_view name) {
  HANDLE handle = win32::DuplicateStandard(STD_INPUT_HANDLE, kOpOpenInput, name);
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

}  // namespace quillo
