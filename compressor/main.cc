/*
 * Starts the run, returns early with the status if the arguments are an information request, and
 * otherwise runs the compressor on the joined arguments, with RunTool's result as exit status.
 */
#include "common/command_line.h"
#include "common/run.h"
#include "common/usage.h"
#include "compressor/compress_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  quillo::StartRun();
  if (const auto status = quillo::AnswerInfoRequest(argc, argv, quillo::kCompressInfo)) return *status;
  const quillo::CommandLine command_line = quillo::CommandLineText(quillo::JoinArguments(argc, argv));
  return quillo::RunTool("compress", quillo::kCompressModule,
                         [&](quillo::Console& console) { quillo::RunCompressor(console, command_line); });
}
