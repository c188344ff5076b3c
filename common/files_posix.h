// What the two files of the POSIX file layer share: the refusals turned into
// the user's messages, and names turned into the paths the system is asked
// for (file_names_posix.cc).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/files.h"

namespace quillo::posix {

// files.h keeps each descriptor as a NativeHandle.
inline int Fd(NativeHandle handle) { return static_cast<int>(handle); }
inline NativeHandle Handle(int fd) { return static_cast<NativeHandle>(fd); }
// Closes an open handle and leaves kNone in its place.
void Close(NativeHandle& handle) noexcept;

// Ends the run with the message for `error`; `file` is the name the user
// gave, for the line on standard error.
[[noreturn]] void FailWithErrno(int error, uint16_t operation, std::string_view file);

// Writes all `size` bytes, however many calls the system needs.
void WriteAll(int fd, const char* data, size_t size, uint16_t operation, std::string_view file);

// open() with O_CLOEXEC, again when a signal cut it short.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// A checked name (CheckFileName) as the file system spells it: UTF-8, and
// each part that does not exist as given matched in its folder without
// regard to case.
std::string ResolvePath(const std::string& checked);

// The folder part of a path with its last '/', or "" for a bare name.
std::string FolderPart(const std::string& path);

// The folder part of `path` is an existing folder ("" is the current one).
bool FolderExists(const std::string& path);

// Where a chain of symbolic links ends: the path of the first part that is
// no link, or that does not exist yet (the file a dangling link names).
std::string FollowLinks(std::string path, uint16_t operation, std::string_view file);

}  // namespace quillo::posix
