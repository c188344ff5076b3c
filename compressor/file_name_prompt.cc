#include "compressor/file_name_prompt.h"

#include <algorithm>

#include "platform/exit_status.h"
#include "platform/failure.h"

namespace quillo {
namespace {

constexpr size_t kNameLength = 8;
// The keys the field acts on, by their codes.
constexpr uint8_t kBellKey = 7;
constexpr uint8_t kBackspaceKey = 8;
constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kEscKey = 27;
// Codes below this one (space, the control codes, keys without a
// character) are no part of a name.
constexpr uint8_t kFirstNameCharacter = 33;
// The field's row is blanked from column 1 to the end of its extension:
// the prompt, eight places, the dot, three letters and room to spare.
constexpr int kFieldWidthPastPrompt = 16;
// "Abort program?" starts this many columns past the prompt.
constexpr int kQuestionColumnPastPrompt = 15;
// The cursor while a name is edited: the bottom scan lines of the cell.
constexpr int kCursorStart = 14;
constexpr int kCursorStop = 16;

}  // namespace

int ConfirmYesNo(Console& console) {
  const std::string asked_before = console.Question();
  console.SetQuestion("the abort question");
  int answer = -1;
  while (answer == -1) {
    std::string key = console.WaitKey();
    if (key == "Y" || key == "y")
      answer = 1;
    else if (key == "N" || key == "n")
      answer = 0;
  }
  console.SetQuestion(asked_before);
  return answer;
}

std::string PromptFileName(Console& console, std::string_view prompt, std::string_view extension,
                           std::string_view default_name) {
  const int prompt_length = static_cast<int>(prompt.size());
  console.MoveCursor(console.CursorRow(), 1);
  console.PutLine(std::string(prompt_length + kFieldWidthPastPrompt, ' '));
  // The field goes on the blank row above the hint, also when a long
  // default makes the hint scroll the window.
  int hint_row = console.CursorRow();
  int64_t scrolls = console.ScrollCount();
  console.PutText("     (\"" + std::string(default_name) + "\" if no file specified)");
  // A hint that scrolled the blank row off the top (a default of hundreds
  // of characters) takes the field onto its first row instead.
  const int field_row =
      static_cast<int>(std::max<int64_t>(1, hint_row - 1 - (console.ScrollCount() - scrolls)));
  console.MoveCursor(field_row, 1);
  console.PutText(std::string(prompt) + "________.");
  console.PutText(extension);
  console.MoveCursor(field_row, prompt_length + 1, true, kCursorStart, kCursorStop);

  std::string typed_name;
  for (bool finished = false; !finished;) {
    std::string key = console.WaitKey();
    uint8_t code = static_cast<uint8_t>(key[0]);
    if (code == kEscKey) {
      console.MoveCursor(std::nullopt, prompt_length + kQuestionColumnPastPrompt, false);
      console.PutLine("Abort program?");
      if (ConfirmYesNo(console) == 1) {
        console.PutLine("");
        throw RunEnd{kExitSuccess};
      }
      console.MoveCursor(field_row, prompt_length + 1 + static_cast<int>(typed_name.size()), true);
    } else if (code == kBellKey) {
      console.Bell();
    } else if (code == kBackspaceKey) {
      if (!typed_name.empty()) {
        typed_name.pop_back();
        console.MoveCursor(console.CursorRow(), console.CursorColumn() - 1);
        console.PutText("_");
        console.MoveCursor(console.CursorRow(), console.CursorColumn() - 1);
      }
    } else if (code == kEnterKey) {
      finished = true;
    } else if (code >= kFirstNameCharacter && typed_name.size() < kNameLength) {
      console.PutText(key);
      typed_name += key;
    }
  }
  console.MoveCursor(std::nullopt, std::nullopt, false);

  size_t dot = typed_name.find('.');
  if (dot != std::string::npos) typed_name.resize(dot);
  if (typed_name.empty()) return std::string(default_name);
  return typed_name + "." + std::string(extension);
}

}  // namespace quillo
