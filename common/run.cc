#include "common/run.h"

#include <new>
#include <optional>
#include <string>

#include "common/error_report.h"
#include "platform/exit_status.h"
#include "platform/process.h"

namespace quillo {

int RunOnConsole(Console& console, std::string_view module, const std::function<void(Console&)>& body,
                 const std::function<void(const RunFailure&)>& after_report,
                 const std::function<void(std::string_view question)>& after_keys_ran_out) {
  int status = kExitSuccess;
  std::optional<RunFailure> reported;
  // Where the keys ran out, for a script that has to find out why it failed.
  std::optional<std::string> ran_out_at;
  try {
    ReportingOutOfMemory([&] { body(console); });
  } catch (const RunFailure& failure) {
    try {
      ReportError(console, failure, module);
    } catch (const RunEnd& end) {
      // Keys ran out while the report waited for one.
      if (end.keys_ran_out) ran_out_at = console.Question();
    }
    reported = failure;
    status = kExitFailure;
  } catch (const RunEnd& end) {
    status = end.status;
    if (end.keys_ran_out) ran_out_at = console.Question();
  }
  // The lines on standard error come after the screen, where the shell goes
  // on, and after the report where both streams go to one place (2>&1).
  console.End();
  if (reported && after_report) after_report(*reported);
  if (ran_out_at && after_keys_ran_out) after_keys_ran_out(*ran_out_at);
  return status;
}

int RunTool(std::string_view tool, std::string_view module, const std::function<void(Console&)>& body) {
  StartRun();  // when main did not
  return RunOnItsOwnStack([&] {
    auto device = OpenSystemConsole();
    Console console(*device);
    std::function<void(const RunFailure&)> error_line;
    if (!StandardOutputIsTerminal()) {
      error_line = [tool](const RunFailure& failure) { WriteErrorLine(ErrorLine(tool, failure)); };
    }
    return RunOnConsole(console, module, body, error_line, [tool](std::string_view question) {
      WriteErrorLine(KeysRanOutLine(tool, question));
    });
  });
}

}  // namespace quillo
