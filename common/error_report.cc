/*
 * Presents a RunFailure in two forms: a report on the console, which pauses for a key when the
 * device is interactive, and single lines of text suited to standard error.
 */
#include "common/error_report.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace quillo {

void ReportError(Console& console, const RunFailure& failure, std::string_view module) {
  // Two 16-bit values take four hex digits each, so with the colon and terminator 10 bytes are
  // used; operation 0x0020 with detail 13 gives "0020:000D".
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", failure.operation, failure.detail);
  console.PutLine("");
  console.PutLine(std::string(MessageOf(failure)) + " in module " + std::string(module) + " at address " +
                  place);
  if (!console.Device().Interactive()) return;
  console.PutLine("");
  console.PutText("Hit any key to return to system");
  console.SetQuestion("\"Hit any key\"");
  console.Sync();
  // Keys typed before the report was shown are not an answer to it.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // An empty string means no key is waiting, so WaitKey below needs a fresh one.
  while (!console.PollKey().empty()) {
  }
  console.WaitKey();
  console.PutLine("");
}

std::string ErrorLine(std::string_view tool, const RunFailure& failure) {
  std::string line(tool);
  line += ": ";
  if (!failure.file.empty()) line += failure.file + ": ";
  line += MessageOf(failure);
  return line;
}

std::string KeysRanOutLine(std::string_view tool, std::string_view question) {
  std::string line(tool);
  line += ": keys ran out";
  if (!question.empty()) line += " at " + std::string(question);
  return line;
}

void WriteErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quillo
