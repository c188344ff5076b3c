// What the files of the POSIX file layer share: the refusals turned into
// the user's messages and the retried opens (files_posix.cc), names turned
// into the paths the system is asked for (file_names_posix.cc), and the
// unfinished output's name and its final move (output_move_posix.cc).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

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
// The same for a name in `folder` (openat).
int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode = 0);

// Another process's lock on the file keeps us off it: `how` (LOCK_SH or
// LOCK_EX) is taken without waiting, and where it is refused `fd` is closed
// and the run fails. A file system without locks goes on unlocked.
void TakeLock(int fd, int how, uint16_t operation, std::string_view file);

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

// The temporary name of attempt `attempt`, of a fixed, short form, so that
// a target whose name or path is as long as the system takes still gets one.
std::string TemporaryName(int attempt);

// Creates `temp` in `folder` and makes it known to the signal handlers as
// one step, so that a signal never leaves it behind nor finds half a name.
int CreateUnfinished(int folder, const std::string& temp);

// Gives the unnamed file `fd` the name `temp` in `folder` and makes it known
// to the signal handlers as one step, as CreateUnfinished does.
int NameUnnamed(int fd, int folder, const std::string& temp);

// The signal handlers no longer remove the unfinished output `temp` in
// `folder` (it is gone, or in place).
void ForgetUnfinished(int folder, const std::string& temp) noexcept;

// The one step that puts `temp` in place as `target`, both in `folder`;
// with ExistingFile::kKept a file of that name is left as it is and the run
// fails with Failure::kFileExists. Signals wait for it: once the move is
// made the run's output is in place and the run is done (they stay held to
// its end), while a failed move lets them in. A failed flush of the folder
// afterwards changes nothing the user could act on, so it is not reported.
void MoveIntoPlace(int folder, const std::string& temp, const std::string& target, ExistingFile existing,
                   bool flush_folder, std::string_view file);

}  // namespace quillo::posix
