#include "quillo/quillo_command.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/error_report.h"
#include "platform/console_device.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "quillo/options.h"
#include "quillo/picture_output.h"
#include "quillo/quillo_run.h"

namespace quillo {
namespace {

constexpr std::string_view kTool = "quillo";
// The names reports give the standard streams.
constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

bool IsStandard(const std::string& name) { return name == "-"; }

// Binary tiles, pictures and the packed bytes would only garble a terminal.
bool WritesBytes(const Options& options) {
  return options.verb == Verb::kBin || options.verb == Verb::kPng || options.packed_bytes;
}

InputFile OpenInput(const Options& options) {
  if (IsStandard(options.input)) return InputFile::StandardInput(kStandardInput);
  return InputFile::Open(options.input, NameRules::kExact);
}

// The output `name`, refused before anything is read when it is the
// input, a folder, a file that is there without -f, or a terminal that
// would take bytes. A device or a pipe is written, not replaced: -f is not
// needed.
OutputFile CreateOutput(const std::string& name, const Options& options, const InputFile& input) {
  if (IsStandard(name)) {
    if (WritesBytes(options) && StandardOutputIsTerminal()) {
      FailWithMessage(
          "a terminal takes no " + std::string(VerbName(options.verb)) + " output; name a file with -o",
          kStandardOutput);
    }
    return OutputFile::StandardOutput(kStandardOutput);
  }
  const OutputTarget target = OutputFile::TargetOf(name);
  if (target == OutputTarget::kFolder) FailWithMessage("is a folder, not a file", name, kOpCreateOutput);
  if (target != OutputTarget::kNothing && input.IsFile(name)) {
    FailWithMessage("is the input; the output must be another file", name);
  }
  // Without -f a file that is there, or that another writer puts there
  // before the run is done, is kept.
  return OutputFile::Create(name, NameRules::kExact,
                            options.force ? ExistingFile::kReplaced : ExistingFile::kKept);
}

// Output `at` refused when it is an earlier output by another name (a
// link to it), as the command line refuses one name given twice: else the
// earlier output's hold on the file would refuse it as another writer's.
void CheckNamedOnce(const std::vector<std::string>& names, size_t at) {
  if (IsStandard(names[at])) return;
  for (size_t before = 0; before < at; ++before) {
    std::error_code error;
    if (!IsStandard(names[before]) && std::filesystem::equivalent(names[before], names[at], error)) {
      FailWithMessage(
          "is " + Printable(names[before]) + " by another name; each output needs a file of its own",
          names[at]);
    }
  }
}

InputBytes BytesOf(InputFile& input, const Options& options) {
  InputBytes bytes;
  bytes.name = options.input;
  if (const auto length = input.Length()) {
    bytes.length = static_cast<uint64_t>(*length);
    bytes.read_at = [&input](uint8_t* buffer, size_t size, uint64_t offset) {
      return input.ReadAt(buffer, size, static_cast<int64_t>(offset));
    };
  } else {
    bytes.read = [&input](uint8_t* buffer, size_t size) { return input.Read(buffer, size); };
  }
  return bytes;
}

// "a.c", "a.c and a.h", "a.c, a.h and a.idx".
std::string NamesOf(const std::vector<std::string>& names, size_t from, size_t to) {
  std::string list;
  for (size_t i = from; i < to; ++i) {
    if (i > from) list += i + 1 == to ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// The outputs replaced all or none, as far as the system allows: each is
// complete and flushed under its temporary name before any is moved, so
// that only a move can fail once one has been made. A move that fails then
// is reported with what was replaced and what was not; the files not yet
// moved are removed with their temporary names as the run ends.
void CommitAll(std::vector<OutputFile>& files, const std::vector<std::string>& names) {
  for (OutputFile& file : files) file.Complete();
  for (size_t moved = 0; moved < files.size(); ++moved) {
    try {
      files[moved].Place();
    } catch (RunFailure& failure) {
      if (moved == 0) throw;
      failure.message = std::string(MessageOf(failure)) + "; " + NamesOf(names, 0, moved) +
                        (moved == 1 ? " was" : " were") + " written, " + NamesOf(names, moved, names.size()) +
                        (names.size() - moved == 1 ? " was" : " were") + " not";
      throw;
    }
  }
}

void WriteErrorText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Run(Options options) {
  // show at a terminal: as many tiles a band as fit its width, drawn in UTF-8.
  if (options.verb == Verb::kShow && IsStandard(options.output)) {
    if (!options.columns) options.columns = ShowColumnsForTerminal();
    ShowUtf8OnTerminal();
    if (options.colour) options.terminal_colours = OutputTerminalColours();
  }
  // Block characters only where the locale takes UTF-8; else # and ., which
  // every character set has.
  if (options.verb == Verb::kShow && !LocaleTakesUtf8()) options.ascii = true;
  InputFile input = OpenInput(options);
  // An output replaces its target only by a move once it is complete.
  input.ReleaseLock();
  const std::vector<std::string> names = OutputNames(options);
  std::vector<OutputFile> files;
  files.reserve(names.size());
  for (size_t at = 0; at < names.size(); ++at) {
    CheckNamedOnce(names, at);
    files.push_back(CreateOutput(names[at], options, input));
  }
  std::vector<WriteBytes> outputs;
  outputs.reserve(files.size());
  for (OutputFile& file : files) outputs.emplace_back([&file](std::string_view bytes) { file.Write(bytes); });
  RunSummary summary;
  try {
    RunVerb(options, BytesOf(input, options), outputs, summary,
            files[0].MovedIntoPlace() ? options.output : std::string());
  } catch (const RunFailure& failure) {
    // An input found wrong may have been written while it was read, which
    // is then the true cause.
    if (failure.operation == kOpInput || failure.operation == kOpDecode) input.Close();
    throw;
  }
  input.Close();
  CommitAll(files, names);
  WriteErrorText(ReportLines(options, summary));
}

}  // namespace

int RunQuilloCommand(const std::vector<std::string>& args) {
  StartRun();  // when main did not
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.kind) {
    case ParsedCommandLine::kHelp:
    case ParsedCommandLine::kVersion: {
      const char* argv[] = {"quillo", parsed.kind == ParsedCommandLine::kHelp ? "--help" : "--version"};
      return AnswerInfoRequest(2, argv, kQuilloInfo).value_or(kExitFailure);
    }
    case ParsedCommandLine::kUsageError:
      WriteErrorLine(std::string(kTool) + ": " + parsed.error);
      WriteErrorLine("Try 'quillo --help' for more information.");
      return kExitUsage;
    case ParsedCommandLine::kRun: break;
  }
  return RunOnItsOwnStack([&]() -> int {
    try {
      ReportingOutOfMemory([&] { Run(parsed.options); });
    } catch (const RunFailure& failure) {
      // A reader that stopped reading (| head) has what it wanted: the end
      // cat has, without a word.
      const std::optional<int> closed = ClosedPipeStatus();
      if (failure.failure == Failure::kPipeClosed && closed) return *closed;
      WriteErrorLine(ErrorLine(kTool, failure));
      return kExitFailure;
    }
    return kExitSuccess;
  });
}

}  // namespace quillo
