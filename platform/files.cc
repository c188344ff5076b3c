/*
 * Checks the names users give and holds the parts of the file classes that need no system call of
 * their own. Moves exchange the whole state of two objects, and output bytes gather in a buffer
 * until WriteThrough hands them to the system.
 */
#include "platform/files.h"

#include <utility>

#include "platform/failure.h"

namespace quillo {

// Positions count from the first character that is not a space: " a:x " becomes "a:x", whose colon
// at index 1 follows a letter and passes, while "ab:x" has it at index 2 and is refused.
std::string CheckFileName(std::string_view name, uint16_t operation) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) Fail(Failure::kBadFileNameOrNumber, operation);
  size_t last = name.find_last_not_of(' ');
  std::string_view trimmed = name.substr(first, last - first + 1);
  constexpr std::string_view kForbidden = "*?\"+,:;<=>[]|";
  for (size_t i = 0; i < trimmed.size(); ++i) {
    // Unsigned, so that codes from 128 up do not turn negative and fail the test for control
    // characters.
    unsigned char c = static_cast<unsigned char>(trimmed[i]);
    bool drive_colon = c == ':' && i == 1 &&
                       ((trimmed[0] >= 'A' && trimmed[0] <= 'Z') || (trimmed[0] >= 'a' && trimmed[0] <= 'z'));
    if (c < 32 || (kForbidden.find(static_cast<char>(c)) != std::string_view::npos && !drive_colon)) {
      Fail(Failure::kBadFileName, operation, 0, trimmed);
    }
  }
  return std::string(trimmed);
}

std::string CheckedName(std::string_view name, NameRules rules, uint16_t operation) {
  if (rules == NameRules::kTools) return CheckFileName(name, operation);
  if (name.empty()) Fail(Failure::kBadFileNameOrNumber, operation);
  return std::string(name);
}

// Moves swap the handles, so the moved-from object closes nothing.
InputFile::InputFile(InputFile&& other) noexcept { *this = std::move(other); }

// On assignment the file held here before passes to `other`, which keeps it from then on. A member
// added to the class must be swapped here too, or it stays behind with the wrong object.
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(length_, other.length_);
  std::swap(stamp_, other.stamp_);
  std::swap(position_, other.position_);
  std::swap(name_, other.name_);
  return *this;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(guard_, other.guard_);
  std::swap(folder_, other.folder_);
  std::swap(temp_path_, other.temp_path_);
  std::swap(unnamed_, other.unnamed_);
  std::swap(target_path_, other.target_path_);
  std::swap(replaces_file_, other.replaces_file_);
  std::swap(existing_, other.existing_);
  std::swap(name_, other.name_);
  std::swap(buffer_, other.buffer_);
  std::swap(written_, other.written_);
  std::swap(reserved_, other.reserved_);
  return *this;
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept { *this = std::move(other); }

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  std::swap(file_, other.file_);
  std::swap(name_, other.name_);
  return *this;
}

// The buffer is cleared only once WriteThrough has returned, so an exception from it leaves the
// bytes there.
void OutputFile::Flush() {
  WriteThrough(buffer_);
  buffer_.clear();
}

// Flushing first keeps the order of the bytes: a block of kBufferSize or more always exceeds the
// limit together with a buffer that is not empty, so older bytes go out before it. With 1,048,000
// bytes waiting, 1,000 more would pass 1,048,576, so the buffer is emptied and then holds 1,000.
void OutputFile::Append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  if (bytes.size() >= kBufferSize) {
    WriteThrough(bytes);  // big blocks skip the copy
    return;
  }
  buffer_.append(bytes);
}

void OutputFile::Write(std::string_view bytes) { Append(bytes); }

}  // namespace quillo
