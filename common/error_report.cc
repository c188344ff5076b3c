/*
 * Builds the texts that tell a user why a run ended, and writes them. ReportError talks to the
 * console and may wait for a key; ErrorLine and KeysRanOutLine only build strings, with file names
 * still raw. WriteErrorLine passes its line through Printable, so callers hand it unescaped text:
 * escaping twice would turn \x1B into \x5Cx1B.
 */
#include "common/error_report.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/utf8.h"

namespace quillo {

void ReportError(Console& console, const RunFailure& failure, std::string_view module) {
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", failure.operation, failure.detail);
  console.PutLine("");
  console.PutLine(std::string(MessageOf(failure)) + " in module " + std::string(module) + " at address " +
                  place);
  // Without an interactive terminal the report ends here, so a redirected run never waits for a
  // key.
  if (!console.Device().Interactive()) return;
  console.PutLine("");
  console.PutText("Hit any key to return to system");
  console.SetQuestion("\"Hit any key\"");
  console.Sync();
  // Keys typed before the report was shown are not an answer to it.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // Draining after the pause also drops keys that arrive during it; only then does WaitKey wait
  // for a new one.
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

namespace {

// The bytes of the UTF-8 character at the start of `text`, with its code
// point; 0 bytes where none starts there.
size_t CharacterAt(std::string_view text, char32_t& code_point) {
  // `text` must not be empty, as its first byte is read unchecked. A character cut off by the end
  // of the text, such as a lone C3, gives 0.
  Utf8Character character;
  if (!character.Start(static_cast<uint8_t>(text[0]))) return 0;
  size_t length = 1;
  for (; character.Missing() > 0; ++length) {
    if (length == text.size() || !character.Add(static_cast<uint8_t>(text[length]))) return 0;
  }
  code_point = character.CodePoint();
  return length;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A backslash that starts \xHH, which would read as an escape.
bool StartsEscape(std::string_view text) {
  // The size test comes first to keep the indexes in range; "\x4" at the end of a text is too
  // short to be an escape.
  return text.size() >= 4 && text[0] == '\\' && text[1] == 'x' && IsHexDigit(text[2]) && IsHexDigit(text[3]);
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    size_t length = CharacterAt(text.substr(at), code);
    // With length 0 `code` holds no character, so the length is tested first.
    const bool control = length == 0 || code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (!control && !StartsEscape(text.substr(at))) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    // A stray byte has length 0 but counts as one here, or the loop would never advance. C2 9B is
    // one control character of two bytes and becomes \xC2\x9B.
    for (const char byte : text.substr(at, std::max<size_t>(length, 1))) {
      char escape[5];
      // Going through uint8_t keeps a negative char from widening to FFFFFFC3, which would not fit
      // the four characters and terminator.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(byte)));
      shown += escape;
    }
    at += std::max<size_t>(length, 1);
  }
  return shown;
}

void WriteErrorLine(std::string_view line) {
  std::string text = Printable(line);
  // Added after Printable, which would have written it as \x0A.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quillo
