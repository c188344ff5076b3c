#include "common/run.h"

#include <new>

#include "common/error_report.h"
#include "common/exit_status.h"
#include "common/platform.h"

namespace quillo {

int RunOnConsole(Console& console, std::string_view module, const std::function<void(Console&)>& body,
                 const std::function<void(const RunFailure&)>& after_report) {
  int status = kExitSuccess;
  try {
    try {
      body(console);
    } catch (const std::bad_alloc&) {
      throw RunFailure{Failure::kOutOfMemory, kOpMemory, 0};
    }
  } catch (const RunFailure& failure) {
    try {
      ReportError(console, failure, module);
    } catch (const RunEnd&) {
      // Keys ran out while the report waited for one.
    }
    // The report comes first where both streams go to one place (2>&1).
    console.Sync();
    if (after_report) after_report(failure);
    status = kExitFailure;
  } catch (const RunEnd& end) {
    status = end.status;
  }
  console.Sync();
  return status;
}

int RunTool(std::string_view tool, std::string_view module, const std::function<void(Console&)>& body) {
  InstallSignalHandlers();
  auto device = OpenSystemConsole();
  Console console(*device);
  std::function<void(const RunFailure&)> error_line;
  if (!StandardOutputIsTerminal()) {
    error_line = [tool](const RunFailure& failure) { WriteErrorLine(ErrorLine(tool, failure)); };
  }
  return RunOnConsole(console, module, body, error_line);
}

}  // namespace quillo
