/*
 * Turns failure codes into the text a user reads and throws the exceptions that end a run. Fail
 * and FailWithMessage both throw a RunFailure, and MessageOf later picks its text: the one it
 * carries, else the table's. KeysRanOut throws a RunEnd instead, a separate type that a handler
 * for RunFailure does not catch.
 */
#include "platform/failure.h"

#include <new>

#include "platform/exit_status.h"

namespace quillo {

namespace {
constexpr std::string_view kNoMessage = "Bad input";
}  // namespace

// The switch has no default, so a compiler can warn when a new Failure lacks its text; the return
// after it serves only values outside the enum. The views point at literals and stay valid.
std::string_view FailureMessage(Failure failure) {
  switch (failure) {
    case Failure::kBadFileNameOrNumber: return "Bad file name or number";
    case Failure::kBadFileName: return "Bad file name";
    case Failure::kFileNotFound: return "File not found";
    case Failure::kPathNotFound: return "Path not found";
    case Failure::kTooManyFiles: return "Too many files";
    case Failure::kPermissionDenied: return "Permission denied";
    case Failure::kAccessError: return "Path/File access error";
    case Failure::kDiskFull: return "Disk full";
    case Failure::kIllegalFunctionCall: return "Illegal function call";
    case Failure::kOutOfMemory: return "Out of memory";
    case Failure::kBadCompressedSource: return "Not a compressed tile source";
    case Failure::kCompressedSourceCutShort: return "Compressed tile source cut short";
    case Failure::kBadDataLine: return "Bad data line";
    case Failure::kTileDataTooShort: return "Tile data ends before the last tile";
    // Never shown as it is: such a failure carries its own message.
    case Failure::kBadInput: return kNoMessage;
    case Failure::kInputChanged: return "Input changed while read";
    // Only quillo keeps an output that is there (without -f): its words.
    case Failure::kFileExists: return "exists; -f replaces it";
    // The tools' word for any write the system refuses; quillo ends silently.
    case Failure::kPipeClosed: return "Path/File access error";
  }
  return "Unknown failure";
}

// The name is copied into the exception, because the view may point into a string that unwinding
// destroys.
void Fail(Failure failure, uint16_t operation, uint16_t detail, std::string_view file) {
  throw RunFailure{failure, operation, detail, std::string(file)};
}

// A view of the failure's own message is good only while `failure` lives.
std::string_view MessageOf(const RunFailure& failure) {
  return failure.message.empty() ? FailureMessage(failure.failure) : std::string_view(failure.message);
}

// With an empty `message`, MessageOf falls back to "Bad input".
void FailWithMessage(std::string_view message, std::string_view file, uint16_t operation) {
  throw RunFailure{Failure::kBadInput, operation, 0, std::string(file), std::string(message)};
}

// Only std::bad_alloc and types derived from it are translated; a RunFailure or RunEnd thrown by
// `body` passes through unchanged.
void ReportingOutOfMemory(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    throw RunFailure{Failure::kOutOfMemory, kOpMemory, 0};
  }
}

void KeysRanOut() { throw RunEnd{kExitFailure, true}; }

}  // namespace quillo
