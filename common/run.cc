#include "common/run.h"

#include <new>

#include "common/error_report.h"
#include "common/exit_status.h"
#include "common/failure.h"
#include "common/platform.h"

namespace quillo {

int RunOnConsole(Console& console, std::string_view module, const std::function<void(Console&)>& body) {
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
    status = kExitFailure;
  } catch (const RunEnd& end) {
    status = end.status;
  }
  console.Sync();
  return status;
}

int RunTool(std::string_view module, const std::function<void(Console&)>& body) {
  InstallSignalHandlers();
  auto device = OpenSystemConsole();
  Console console(*device);
  return RunOnConsole(console, module, body);
}

}  // namespace quillo
