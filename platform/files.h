// Files as the tools use them: an input read front to back in large blocks
// (a regular file also in pieces at their places), and an output that
// replaces its target only once it is complete.
// Every refusal of the system ends the run through Fail() with the message
// the user is shown (one table, in the platform file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

// An open file as the system knows it, opaque here: a descriptor on POSIX,
// a HANDLE on Windows; only the platform's file layer makes and reads one.
// kNone is neither (-1: no descriptor, INVALID_HANDLE_VALUE).
enum class NativeHandle : intptr_t { kNone = -1 };

// The name as the file system sees it: leading and trailing spaces are not
// part of it. Empty: "Bad file name or number"; a wildcard, control
// character, '"' or one of +,:;<=>[]| (a colon only after a drive letter at
// the start): "Bad file name".
// `operation` is the step reported when the name is refused.
std::string CheckFileName(std::string_view name, uint16_t operation);

// How a name the user gave is taken: as the three tools take theirs
// (CheckFileName, then each part found whatever its case), or exactly as
// given, as a command for scripts takes them (only an empty name is
// refused).
enum class NameRules { kTools, kExact };

// The name under `rules`, or the run ends with the refusal.
std::string CheckedName(std::string_view name, NameRules rules, uint16_t operation);

// For the signal handlers (process.h), async-signal-safe: the temporary
// file of an output that is not committed yet is removed.
void RemoveUnfinishedOutput() noexcept;

class InputFile {
 public:
  // What the system says of a regular file that changes when it is written.
  struct Stamp {
    int64_t size = 0;
    int64_t modified = 0;  // nanoseconds (POSIX) or 100 ns (Windows) since the system's epoch
    int64_t changed = 0;
    bool operator==(const Stamp&) const = default;
  };

  // Opens `name` for reading. A missing file is refused ("File not found",
  // or "Path not found" when its folder is missing too); nothing is created.
  // A read-only file is read normally.
  static InputFile Open(std::string_view name, NameRules rules = NameRules::kTools);
  // This process's standard input, read to its end (or to the length a
  // regular file had when it was taken), under `name` in reports.
  static InputFile StandardInput(std::string_view name);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The length taken when the file was opened; none for a pipe or device,
  // which are read to their end.
  std::optional<int64_t> Length() const { return length_; }
  // The name as the user gave it (without the spaces around it).
  const std::string& Name() const { return name_; }
  // Reads the next bytes, at most `size`; 0 at the end. Never reads past the
  // length taken at the open; a regular file that ends before it was cut
  // meanwhile: "Input changed while read".
  size_t Read(void* buffer, size_t size);
  // Reads the `size` bytes from `offset` on, however many calls the system
  // needs: fewer only past the length taken at the open (none past it); a
  // file that ends before it fails as Read() does. For a file with a
  // Length(); several threads may read at once. Not to be mixed with Read(),
  // whose place it may move.
  size_t ReadAt(void* buffer, size_t size, int64_t offset);
  // The file `name` (exact, links followed) is this one.
  bool IsFile(std::string_view name) const;
  // Lets an output of the same name be made while this file is still read
  // (it replaces the file only by a move, so this one reads on unchanged).
  void ReleaseLock();
  // The end of the reading. A regular file whose size, modification time or
  // change time is not what it was at the open was written meanwhile: what
  // was read may be part old and part new, so the run fails with "Input
  // changed while read" (nothing is written).
  void Close();

 private:
  InputFile() = default;
  NativeHandle file_ = NativeHandle::kNone;
  std::optional<int64_t> length_;
  std::optional<Stamp> stamp_;  // a regular file's, at the open
  int64_t position_ = 0;
  std::string name_;  // as the user gave it, for reports
};

// What an output's name stands for before it is written (through links,
// the file they name).
enum class OutputTarget {
  kNothing,
  kFile,    // a regular file, which the output replaces
  kFolder,  // refused
  kStream,  // a device, a pipe or this process's own standard output: written where it stands
};

// Whether an output may replace a file of its name: the three tools replace
// theirs; quillo only with -f.
enum class ExistingFile { kReplaced, kKept };

class OutputFile {
 public:
  // A regular file is written into a file of its own in the target's folder
  // and moved over `name` by Commit(), so that until then an existing file
  // keeps its content (and its permission bits afterwards, but for
  // set-user-ID and set-group-ID). Where the file system allows it (Linux:
  // O_TMPFILE) that file has no name until Commit(), so that even a killed
  // run leaves nothing; elsewhere it has a short temporary name, which only
  // a killed run leaves behind. Through a symbolic link, also one that
  // names no file yet, the file it names is written and the link stays.
  // Devices and pipes are written directly. With ExistingFile::kKept a file
  // found at `name`, here or by the move (one written meanwhile), is kept
  // and the run fails with Failure::kFileExists.
  static OutputFile Create(std::string_view name, NameRules rules = NameRules::kTools,
                           ExistingFile existing = ExistingFile::kReplaced);
  // This process's standard output, written where it stands, under `name`
  // in reports. It is not flushed to the disk: a caller that wants that
  // names a file.
  static OutputFile StandardOutput(std::string_view name);
  // What the exact name `name` stands for now.
  static OutputTarget TargetOf(std::string_view name);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without Commit() the unfinished file is removed and the target is left
  // as it was.
  ~OutputFile();

  // Writes `bytes` after what went before, through the buffer; a block of
  // 1 MiB or more goes to the system without being copied into it.
  void Write(std::string_view bytes);
  // Moves the complete file into place. When it replaces an existing file,
  // its data reaches the disk before the move and the move before Commit()
  // returns, so that after a power loss the name holds the old file or the
  // new one.
  void Commit() {
    Complete();
    Place();
  }
  // Commit() in its two steps, for outputs that are replaced all or none:
  // Complete() writes out the rest, flushes the file as Commit() does and
  // gives it its temporary name (everything that may fail but the move);
  // Place() then moves it into place.
  void Complete();
  void Place();
  // A regular file, moved into place by Commit() (not a device, a pipe or
  // standard output).
  bool MovedIntoPlace() const { return !target_path_.empty(); }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  OutputFile() = default;
  void Flush();
  void Append(std::string_view bytes);
  // The system's write of `bytes`, past the buffer (one per platform).
  void WriteThrough(std::string_view bytes);
  void Discard() noexcept;

  NativeHandle file_ = NativeHandle::kNone;
  NativeHandle guard_ = NativeHandle::kNone;   // keeps other writers off the target until the move
  NativeHandle folder_ = NativeHandle::kNone;  // POSIX: the target's folder, which both paths below are in
  std::string temp_path_;                      // empty when writing straight to the target
  // POSIX: the unfinished file has no name yet (O_TMPFILE); Commit() gives
  // it temp_path_ just before the move.
  bool unnamed_ = false;
  std::string target_path_;
  bool replaces_file_ = false;  // an existing file is replaced: flushed before the move
  ExistingFile existing_ = ExistingFile::kReplaced;
  std::string name_;  // as the user gave it, for reports
  std::string buffer_;
  int64_t written_ = 0;  // bytes given to the system
  // POSIX: the end of the space the disk has set aside for the file, ahead
  // of the bytes written; 0 before any was asked for, -1 once a request was
  // refused.
  int64_t reserved_ = 0;
};

// Where a scratch file is tried first: the temporary folders (compress, as
// it always has), or the folder of the output (quillo: its disk has to take
// about as much anyway, and a full /tmp is no cause to fail).
enum class ScratchOrder { kTemporaryFirst, kBesideFirst };

// A file for data that has to wait for the end of a run but should not stay
// in memory. It goes when closed, and nothing is left behind however the run
// ends, also when it is killed:
// - POSIX: in $TMPDIR, else /tmp, else the folder of the file `beside` names
//   (the output), or that folder first (ScratchOrder::kBesideFirst). It has
//   no name (O_TMPFILE) where the file system allows it, else it is created
//   and its name removed at once.
// - Windows: in the folder of the file `beside` names, else the user's
//   temporary folder (GetTempPath: %TMP%, else %TEMP%, else %USERPROFILE%,
//   else the Windows folder), whatever the order. While it is open it has a
//   hidden name, .quillo-scratch-PID-N; the system deletes it when its
//   handle closes (delete-on-close), which an ended process does too.
// Its failures name the file `beside` names when it is in that file's
// folder, else "scratch file in FOLDER".
class ScratchFile {
 public:
  static ScratchFile Create(std::string_view beside, ScratchOrder order = ScratchOrder::kTemporaryFirst);

  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // All `size` bytes, at the end of what was written.
  void Write(const void* data, size_t size);
  // Back to the first byte written, for Read.
  void Rewind();
  // The next bytes, at most `size`; 0 at the end.
  size_t Read(void* buffer, size_t size);

 private:
  ScratchFile() = default;
  NativeHandle file_ = NativeHandle::kNone;
  std::string name_;  // for reports
};

}  // namespace quillo
