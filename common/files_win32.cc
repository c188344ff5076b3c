// Windows files: the Win32 file API, its error codes turned into the user's
// messages in one table, and outputs that replace their target only when
// complete. Names need no help here: the file system ignores case and keeps
// the spelling a new file is created with.
//
// files.h keeps an int per open file and byte-string paths on every system:
// here the int is a C runtime descriptor that owns the Win32 handle
// (_open_osfhandle; _get_osfhandle gives the handle back for each call), and
// the paths are UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/platform.h"
#include "common/text.h"

namespace quillo {
namespace {

// The largest single ReadFile/WriteFile call.
constexpr DWORD kMaxTransfer = 1 << 30;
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
    case ERROR_NOT_READY:
      return Failure::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE:  // a folder that takes no further entry
      return Failure::kTooManyFiles;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Failure::kPermissionDenied;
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
    case ERROR_NO_UNICODE_TRANSLATION:
      return Failure::kBadFileName;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Failure::kOutOfMemory;
    default:  // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, a folder of that name, ...
      return Failure::kAccessError;
  }
}

// `file` is the name the user gave, for the line on standard error.
[[noreturn]] void FailWithError(DWORD error, uint16_t operation, std::string_view file) {
  Fail(FailureForError(error, operation), operation, static_cast<uint16_t>(error), file);
}

[[noreturn]] void FailWithLastError(uint16_t operation, std::string_view file) {
  FailWithError(GetLastError(), operation, file);
}

bool IsValidUtf8(std::string_view s) {
  return s.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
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

// Writes all `size` bytes, however many calls the system needs.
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

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int Adopt(HANDLE handle, int flags, uint16_t operation, std::string_view file) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    FailWithError(ERROR_TOO_MANY_OPEN_FILES, operation, file);
  }
  return fd;
}

// files.h keeps paths as byte strings: UTF-8 here.
std::string Utf8Of(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
  return bytes;
}

std::wstring WideOf(const std::string& bytes) {
  std::wstring wide(bytes.size(), L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(std::max(n, 0)));
  return wide;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The folder part of a path, with its separator ("" for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"/\\");
  if (cut == std::wstring::npos && path.size() >= 2 && path[1] == L':') cut = 1;
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// An existing file keeps the spelling it has when it is replaced.
std::wstring ExistingSpelling(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return FolderOf(path) + found.cFileName;
}

wchar_t g_unfinished_output[MAX_PATH * 4];

}  // namespace

void RemoveUnfinishedOutput() noexcept {
  // The file may still be open: it goes once the process has ended.
  if (g_unfinished_output[0] != L'\0') DeleteFileW(g_unfinished_output);
}

// ---------------------------------------------------------------- input

InputFile InputFile::Open(std::string_view name) {
  const std::string checked = CheckFileName(name, kOpOpenInput);
  std::wstring path = WidePath(checked, kOpOpenInput);
  // A missing input is refused (the system says whether the file or its
  // folder is missing); nothing is created for it.
  HANDLE handle = quillo::Open(path, GENERIC_READ, kShareReaders, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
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
  }
  file.fd_ = Adopt(handle, _O_RDONLY, kOpOpenInput, checked);
  return file;
}

InputFile::~InputFile() {
  if (fd_ >= 0) _close(fd_);
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (length_) size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), *length_ - position_));
  if (size == 0 || fd_ < 0) return 0;
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd_), buffer, static_cast<DWORD>(std::min<size_t>(size, kMaxTransfer)), &got, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is done
    FailWithError(error, kOpReadInput, name_);
  }
  position_ += got;
  return got;
}

// The share mode already lets our own output guard and replace the file
// while it is read; nothing to let go of.
void InputFile::ReleaseLock() {}

void InputFile::Close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------- output

OutputFile OutputFile::Create(std::string_view name) {
  OutputFile file;
  file.name_ = CheckFileName(name, kOpCreateOutput);
  const std::string& shown = file.name_;
  std::wstring path = WidePath(shown, kOpCreateOutput);
  // A look without access: no share mode stands against it.
  HANDLE look = quillo::Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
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
      HANDLE device = quillo::Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
      if (device == INVALID_HANDLE_VALUE) FailWithLastError(kOpCreateOutput, shown);
      file.fd_ = Adopt(device, _O_WRONLY, kOpCreateOutput, shown);
      file.buffer_.reserve(kBufferSize);
      return file;
    }
    // The move would replace a file we may not write; refuse as a write would.
    if (have_info && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      FailWithError(ERROR_ACCESS_DENIED, kOpCreateOutput, shown);
    }
    path = ExistingSpelling(path);
    // Keeps other writers off the target until the move.
    HANDLE guard = quillo::Open(path, GENERIC_READ, kShareReaders, OPEN_EXISTING);
    if (guard == INVALID_HANDLE_VALUE) FailWithLastError(kOpCreateOutput, shown);
    file.lock_fd_ = Adopt(guard, _O_RDONLY, kOpCreateOutput, shown);
    file.replaces_file_ = true;
  }
  // A short temporary name of fixed form, whatever the target's length.
  const std::wstring folder = FolderOf(path);
  for (int attempt = 0;; ++attempt) {
    std::wstring temp = folder + L".quillo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(attempt) + L".tmp";
    // Made and made known to the control handler as one step, so that
    // Ctrl-C never leaves it behind.
    HoldSignals();
    HANDLE handle = quillo::Open(temp, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE && temp.size() < std::size(g_unfinished_output)) {
      std::memcpy(g_unfinished_output, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
    }
    const DWORD open_error = GetLastError();
    ReleaseSignals();
    SetLastError(open_error);
    if (handle != INVALID_HANDLE_VALUE) {
      file.fd_ = Adopt(handle, _O_WRONLY, kOpCreateOutput, shown);
      file.temp_path_ = Utf8Of(temp);
      break;
    }
    if (GetLastError() != ERROR_FILE_EXISTS || attempt > 100) FailWithLastError(kOpCreateOutput, shown);
  }
  file.target_path_ = Utf8Of(path);
  file.buffer_.reserve(kBufferSize);
  return file;
}

void OutputFile::Discard() noexcept {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) {
    DeleteFileW(WideOf(temp_path_).c_str());
    temp_path_.clear();
    g_unfinished_output[0] = L'\0';
  }
  if (lock_fd_ >= 0) _close(lock_fd_);
  lock_fd_ = -1;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::WriteThrough(std::string_view bytes) {
  WriteAll(HandleOf(fd_), bytes.data(), bytes.size(), kOpWriteOutput, name_);
}

void OutputFile::Commit() {
  Flush();
  // A replaced file's new data is on the disk before its name is moved (the
  // move itself is written through), so that a power loss leaves the old
  // file or the new one.
  if (replaces_file_ && !FlushFileBuffers(HandleOf(fd_))) FailWithLastError(kOpCloseOutput, name_);
  int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) FailWithLastError(kOpCloseOutput, name_);
  if (!temp_path_.empty()) {
    // The guard has to go first: a file still open cannot be replaced.
    if (lock_fd_ >= 0) _close(lock_fd_);
    lock_fd_ = -1;
    // Ctrl-C now waits for the move: once the target is replaced the run is
    // done (and it waits to the end), a failed move lets it in.
    HoldSignals();
    // A file that was just closed (our own input, by the same name) can stay
    // held for a moment by a scanner or the system: a few tries before the
    // refusal counts.
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExW(WideOf(temp_path_).c_str(), WideOf(target_path_).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        break;
      }
      const DWORD error = GetLastError();
      if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
        ReleaseSignals();
        FailWithError(error, kOpCloseOutput, name_);
      }
      Sleep(50);
    }
    temp_path_.clear();
    g_unfinished_output[0] = L'\0';
  }
  if (lock_fd_ >= 0) _close(lock_fd_);
  lock_fd_ = -1;
}

// ---------------------------------------------------------------- scratch

ScratchFile ScratchFile::Create(std::string_view beside) {
  std::vector<std::wstring> folders;
  std::string_view name = beside.substr(0, beside.find_last_not_of(' ') + 1);
  name.remove_prefix(std::min(name.size(), name.find_first_not_of(' ')));
  std::wstring wide_name = WideOf(std::string(name));
  std::wstring folder = FolderOf(wide_name);
  folders.push_back(folder.empty() ? L".\\" : folder);
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n > 0 && n <= MAX_PATH) folders.emplace_back(temp, n);
  DWORD error = 0;
  for (const std::wstring& place : folders) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring path = place + L".quillo-scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(attempt);
      // Delete-on-close: the system removes it however the run ends.
      HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        ScratchFile file;
        file.fd_ = Adopt(handle, _O_RDWR, kOpCreateScratch, {});
        return file;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (error == 0) error = GetLastError();  // the output's own folder says most
  }
  FailWithError(error, kOpCreateScratch, {});
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) _close(fd_);
}

void ScratchFile::Write(const void* data, size_t size) {
  WriteAll(HandleOf(fd_), static_cast<const char*>(data), size, kOpUseScratch, {});
}

void ScratchFile::Rewind() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(HandleOf(fd_), start, nullptr, FILE_BEGIN)) FailWithLastError(kOpUseScratch, {});
}

size_t ScratchFile::Read(void* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd_), buffer, static_cast<DWORD>(std::min<size_t>(size, kMaxTransfer)), &got, nullptr)) {
    FailWithLastError(kOpUseScratch, {});
  }
  return got;
}

}  // namespace quillo
