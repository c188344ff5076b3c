// What the files of the Windows file layer share (files_win32.cc,
// output_file_win32.cc, scratch_file_win32.cc, output_move_win32.cc): the
// handles files.h keeps, the refusals turned into the user's messages, and
// paths in the system's UTF-16.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quillo::win32 {

// The largest single ReadFile/WriteFile call.
inline constexpr DWORD kMaxTransfer = 1 << 30;

// files.h keeps each HANDLE as a NativeHandle (INVALID_HANDLE_VALUE is kNone).
inline HANDLE ToHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}
inline NativeHandle Native(HANDLE handle) {
  return static_cast<NativeHandle>(reinterpret_cast<intptr_t>(handle));
}
// Closes an open handle and leaves kNone in its place.
void Close(NativeHandle& handle) noexcept;

// Ends the run with the message for `error`; `file` is the name the user
// gave, for the line on standard error.
[[noreturn]] void FailWithError(DWORD error, uint16_t operation, std::string_view file);
[[noreturn]] void FailWithLastError(uint16_t operation, std::string_view file);

// Writes all `size` bytes, however many calls the system needs.
void WriteAll(HANDLE handle, const char* data, size_t size, uint16_t operation, std::string_view file);

// files.h keeps paths as byte strings: UTF-8 here.
std::wstring WideOf(const std::string& bytes);
std::string Utf8Of(const std::wstring& wide);

// The folder part of a path, with its separator ("" for a bare name).
std::wstring FolderOf(const std::wstring& path);

// A checked name as the system takes it, in UTF-16; a part longer than the
// file systems take is refused, `operation` the step reported.
std::wstring WidePath(const std::string& checked, uint16_t operation);
// CreateFileW of `path` with normal attributes.
HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0);
// An existing file keeps the spelling it has when it is replaced: `path`
// as the folder spells the file, or as given when there is none.
std::wstring ExistingSpelling(const std::wstring& path);
// A handle of our own on one of the standard ones.
HANDLE DuplicateStandard(DWORD which, uint16_t operation, std::string_view name);

// Readers may look at a file while the tools work on it, but no one else
// may write it; the share-delete lets an output replace a file still read.
inline constexpr DWORD kShareReaders = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The unfinished output (output_move_win32.cc): created under a fresh
// temporary name in `folder` (its UTF-8 in `temp_path`) and made known to
// the control handler as one step.
HANDLE CreateUnfinished(const std::wstring& folder, std::string& temp_path, std::string_view file);
// The control handler no longer removes the one at `temp_path` (it is
// gone, or in place).
void ForgetUnfinished(const std::string& temp_path) noexcept;
// The one step that puts `temp` in place as `target`; with
// ExistingFile::kKept a file of that name is left as it is and the run fails
// with Failure::kFileExists. Ctrl-C waits for it, and once the move is made
// it waits to the end.
void MoveIntoPlace(const std::string& temp, const std::string& target, ExistingFile existing,
                   std::string_view file);

}  // namespace quillo::win32
