// The one way a run fails: a Failure is thrown, unwinds (closing files and
// removing unfinished output on the way) and is reported once by the
// program's main through ReportError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillo {

enum class Failure {
  kBadFileNameOrNumber,  // empty name
  kBadFileName,          // a character a file name may not hold
  kFileNotFound,         // an input that does not exist, in a folder that does
  kPathNotFound,         // a folder in the path does not exist
  kTooManyFiles,         // no file handle left, or the folder is full
  kPermissionDenied,     // locked against the access asked for
  kAccessError,          // any other refusal: read-only, a folder, ...
  kDiskFull,             // the disk took fewer bytes than written
  kIllegalFunctionCall,  // a console call out of range
  kOutOfMemory,
  kBadCompressedSource,       // input that is no compressed source (decoder)
  kCompressedSourceCutShort,  // the file ends before its stated data lines
  kBadDataLine,               // a data line that is not " .db %" and 8 digits
  kTileDataTooShort,          // the data ends before the stated tiles
  kBadInput,                  // quillo's inputs and options: the message says what (RunFailure::message)
  kInputChanged,              // the input file was written while it was read
  kFileExists,                // an output that may not replace a file found one in its place (quillo)
  kPipeClosed,                // the reader of a pipe that is the output went away
};

std::string_view FailureMessage(Failure failure);

// Where a failure happened, shown in the report as "OOOO:DDDD": `operation`
// names the step of the run (see Operation), `detail` the system's own error
// number (errno) or 0.
enum Operation : uint16_t {
  kOpOpenInput = 0x0010,
  kOpReadInput = 0x0011,
  kOpCreateOutput = 0x0020,
  kOpWriteOutput = 0x0021,
  kOpCloseOutput = 0x0022,
  kOpCreateScratch = 0x0023,  // the unnamed file that holds a large bit stream
  kOpUseScratch = 0x0024,     // writing or reading it back
  kOpConsole = 0x0030,
  kOpMemory = 0x0040,
  kOpDecode = 0x0050,
  kOpInput = 0x0060,  // quillo: an input that is not what its form needs (a picture, a packed file)
};

struct RunFailure {
  Failure failure;
  uint16_t operation;
  uint16_t detail;
  // The name of the file at fault as the user gave it, for the line on
  // standard error; empty when the failure concerns no file.
  std::string file = {};
  // The message shown instead of the table's, for failures whose text names
  // what is wrong in this input ("30x16 pixels; ..."); empty for the rest.
  std::string message = {};
};

// The message a user sees for `failure`: its own text, else the table's.
std::string_view MessageOf(const RunFailure& failure);

// Ends the run without a report: an abort the user confirmed, or keys that
// ran out before the run was done (a note on standard error says where).
struct RunEnd {
  int status;
  bool keys_ran_out = false;
};

[[noreturn]] void Fail(Failure failure, uint16_t operation, uint16_t detail = 0, std::string_view file = {});
// A failure whose message is made for the case at hand (Failure::kBadInput).
[[noreturn]] void FailWithMessage(std::string_view message, std::string_view file,
                                  uint16_t operation = kOpInput);
// Runs `body`; a std::bad_alloc in it ends the run as any failure does,
// with "Out of memory" at step 0040.
void ReportingOutOfMemory(const std::function<void()>& body);

// The keys have run out: the run ends with status 1.
[[noreturn]] void KeysRanOut();

}  // namespace quillo
