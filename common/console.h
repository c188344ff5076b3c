// The text console the tools talk to: an 80x25 screen kept in memory, with
// the text window in rows 1 to 24 (row 25 never scrolls), a cursor that may
// be hidden and shaped, and a keyboard. The screen model is the truth; a
// ConsoleDevice (console_device.h) shows it on a real terminal, writes it
// as a transcript, or (in tests) does nothing, and delivers the keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"

namespace quillo {

class Console {
 public:
  explicit Console(ConsoleDevice& device);

  void PutText(std::string_view text);
  void PutLine(std::string_view text);
  int CursorRow() const;
  int CursorColumn() const;
  // Each argument optional; an argument out of range ends the run with
  // "Illegal function call", as does a stop without a start.
  void MoveCursor(std::optional<int> row, std::optional<int> column,
                  std::optional<bool> visible = std::nullopt, std::optional<int> start = std::nullopt,
                  std::optional<int> stop = std::nullopt);
  std::string PollKey();
  // The next key, pausing between polls instead of spinning.
  std::string WaitKey();
  void Bell();
  // Hands the current picture to the device (done before keys are awaited).
  void Sync();
  // The last picture, then the device's end: the cursor on a fresh line
  // below the screen, the terminal as it was found.
  void End();

  // What the keys are taken for just now ("the input file name"), named in
  // the note when they run out.
  void SetQuestion(std::string_view question) { question_ = question; }
  const std::string& Question() const { return question_; }

  // Writes spaces up to the next print zone.
  void AdvanceToPrintZone();

  // Times the text window has scrolled, for callers that track a row.
  int64_t ScrollCount() const { return scrolls_; }
  bool CursorVisible() const { return visible_; }
  int CursorStart() const { return start_; }
  int CursorStop() const { return stop_; }
  // The code at row, column (from 1), 32 for a blank cell.
  uint8_t CodeAt(int row, int column) const;
  // A row's 80 characters, for tests and diagnostics.
  std::string RowText(int row) const;
  ConsoleDevice& Device() { return device_; }

 private:
  void PutCharacter(uint8_t code);
  void ShowRows(bool last);
  void NewLine();
  void ResolveWrap();

  ConsoleDevice& device_;
  std::array<std::array<uint8_t, kScreenColumns>, kScreenRows> cells_;
  int row_ = 1;
  int column_ = 1;
  // Set after a character in column 80: the cursor counts as standing at the
  // start of the next row, but the move (and any scroll) waits for the next
  // character.
  bool wrap_pending_ = false;
  bool visible_ = false;
  int start_ = 6;
  int stop_ = 7;
  int64_t zone_column_ = 0;
  int64_t scrolls_ = 0;
  std::string question_;
};

}  // namespace quillo
