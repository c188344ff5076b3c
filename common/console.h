// The text console the tools talk to: an 80x25 screen kept in memory, with
// the text window in rows 1 to 24 (row 25 never scrolls), a cursor that may
// be hidden and shaped, and a keyboard. The screen model is the truth; a
// ConsoleDevice shows it on a real terminal, writes it as a transcript, or
// (in tests) does nothing, and delivers the keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillo {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kWindowRows = 24;  // rows that scroll

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // A character of the given code now stands at row, column (from 1).
  virtual void Draw(int row, int column, uint8_t code) = 0;
  // PutLine ended a line (the transcript writes CR LF; a screen ignores it).
  virtual void LineEnd() = 0;
  // The text window moved up by one row, with the cursor on its last row.
  virtual void Scroll() = 0;
  virtual void Bell() = 0;
  // Brings the visible cursor (place, visibility, shape) and everything
  // drawn so far onto the device; called before keys are awaited.
  virtual void Sync(int row, int column, bool visible, int start, int stop) = 0;
  // "" when no key is waiting; one character for a key with a code; code 0
  // and the scan code for a key without one. Throws RunEnd when the keys
  // come from a file or pipe that is exhausted.
  virtual std::string PollKey() = 0;
  // Returns when a key may be waiting, or after at most `milliseconds`.
  virtual void AwaitKey(int milliseconds) = 0;
  // Neither standard input nor standard output is redirected.
  virtual bool Interactive() const = 0;
  // Rows 1 to n of the screen model that the device wants whole, through
  // ShowRow, before the next Sync: a plain rendering prints the rows that
  // changed, a terminal whose picture was lost (the run was stopped and went
  // on) draws them all again. 0 for none. `last`: the run is over.
  virtual int RowsWanted(bool /*last*/) { return 0; }
  virtual void ShowRow(int /*row*/, std::string_view /*codes*/) {}
  // The run is over: all is shown, the cursor stands at the start of a fresh
  // line below the screen and the terminal is as it was found.
  virtual void End() {}
};

// The device for this process's standard input and output (one file per
// platform implements it).
std::unique_ptr<ConsoleDevice> OpenSystemConsole();

// Standard output is a terminal (the console on Windows), not a file or a
// pipe that a script reads.
bool StandardOutputIsTerminal();

// For the signal handlers (process.h), async-signal-safe. RestoreTerminal:
// the cursor to the start of a fresh line below what the run drew, the
// terminal's modes as found, the cursor shown with its shape.
// TerminalResumed (POSIX only): the run went on after a stop (SIGCONT); the
// console takes the terminal again at its next call.
void RestoreTerminal() noexcept;
void TerminalResumed() noexcept;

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
