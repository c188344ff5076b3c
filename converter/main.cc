/*
 * Answers an information request with its own status; otherwise joins the arguments into one
 * command line and converts inside RunTool, whose result is the exit status.
 */
#include "common/command_line.h"
#include "common/run.h"
#include "common/usage.h"
#include "converter/talven_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  quillo::StartRun();
  if (const auto status = quillo::AnswerInfoRequest(argc, argv, quillo::kTalvenInfo)) return *status;
  const quillo::CommandLine command_line = quillo::CommandLineText(quillo::JoinArguments(argc, argv));
  return quillo::RunTool("TALVEN", quillo::kTalvenModule,
                         [&](quillo::Console&) { quillo::RunTalven(command_line); });
}
