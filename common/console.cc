/*
 * Keeps the screen as a grid of character codes with a cursor and passes each change on to the
 * device. Characters are drawn as they are put; whole rows and the cursor's place and shape follow
 * in Sync(), which runs before every key poll, and a last time in End().
 */
#include "common/console.h"

#include <algorithm>

#include "common/text.h"
#include "platform/failure.h"

namespace quillo {

Console::Console(ConsoleDevice& device) : device_(device) {
  for (auto& row : cells_) row.fill(' ');
}

void Console::NewLine() {
  wrap_pending_ = false;
  column_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
  } else if (row_ == kWindowRows) {
    // Rows 2 to 24 move up one and row 24 is blanked; row 25 is left as it is.
    for (int r = 0; r + 1 < kWindowRows; ++r) cells_[r] = cells_[r + 1];
    cells_[kWindowRows - 1].fill(' ');
    ++scrolls_;
    device_.Scroll();
  }
  // Row 25 lies outside the window: it never scrolls, the cursor stays on it.
}

void Console::ResolveWrap() {
  if (wrap_pending_) NewLine();
}

void Console::PutCharacter(uint8_t code) {
  ResolveWrap();
  cells_[row_ - 1][column_ - 1] = code;
  device_.Draw(row_, column_, code);
  // Control codes take a cell but do not count towards the print zone.
  if (code >= 32) ++zone_column_;
  if (column_ == kScreenColumns) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

void Console::PutText(std::string_view text) {
  // Text that does not fit the rest of the row starts on the next one: from column 71, 10
  // characters stay and 11 move. Text longer than a row still wraps character by character.
  if (CursorColumn() != 1 && CursorColumn() - 1 + static_cast<int64_t>(text.size()) > kScreenColumns) {
    NewLine();
  }
  for (char c : text) PutCharacter(static_cast<uint8_t>(c));
}

void Console::PutLine(std::string_view text) {
  PutText(text);
  device_.LineEnd();
  // A wrap or a cursor move leaves the zone count running; only a line end restarts it.
  zone_column_ = 0;
  // Right after column 80 the line end only completes the pending wrap.
  NewLine();
}

int Console::CursorRow() const {
  if (!wrap_pending_) return row_;
  // In row 24 the pending wrap will scroll, so the cursor stays in that row.
  return row_ < kWindowRows ? row_ + 1 : row_;
}

int Console::CursorColumn() const { return wrap_pending_ ? 1 : column_; }

void Console::MoveCursor(std::optional<int> row, std::optional<int> column, std::optional<bool> visible,
                         std::optional<int> start, std::optional<int> stop) {
  auto illegal = [] { Fail(Failure::kIllegalFunctionCall, kOpConsole); };
  if (row && (*row < 1 || *row > kScreenRows)) illegal();
  if (column && (*column < 1 || *column > kScreenColumns)) illegal();
  if (start && (*start < 0 || *start > 31)) illegal();
  if (stop && (*stop < 0 || *stop > 31)) illegal();
  if (stop && !start) illegal();
  if (row || column) {
    // Read before the pending wrap is dropped: after column 80 of row 5, a move to column 10 alone
    // must land in row 6.
    int new_row = row.value_or(CursorRow());
    int new_column = column.value_or(CursorColumn());
    wrap_pending_ = false;
    row_ = new_row;
    column_ = new_column;
  }
  if (visible) visible_ = *visible;
  if (start) {
    start_ = *start;
    stop_ = stop.value_or(*start);
  }
}

std::string Console::PollKey() {
  // The picture goes out first, so that a question is on the screen before its key is looked for.
  Sync();
  return device_.PollKey();
}

std::string Console::WaitKey() {
  std::string key;
  while ((key = PollKey()).empty()) device_.AwaitKey(50);
  return key;
}

void Console::Bell() { device_.Bell(); }

void Console::ShowRows(bool last) {
  const int rows = std::min(device_.RowsWanted(last), kScreenRows);
  for (int row = 1; row <= rows; ++row) device_.ShowRow(row, RowText(row));
}

void Console::Sync() {
  ShowRows(false);
  device_.Sync(CursorRow(), CursorColumn(), visible_, start_, stop_);
}

void Console::End() {
  ShowRows(true);
  device_.Sync(CursorRow(), CursorColumn(), visible_, start_, stop_);
  device_.End();
}

// The spaces go out as one text, so a run too long for the row starts on the next.
void Console::AdvanceToPrintZone() { PutText(std::string(PrintZoneSpaces(zone_column_), ' ')); }

// Row and column must be within 1 to 25 and 1 to 80; nothing checks them here.
uint8_t Console::CodeAt(int row, int column) const { return cells_[row - 1][column - 1]; }

std::string Console::RowText(int row) const {
  return std::string(cells_[row - 1].begin(), cells_[row - 1].end());
}

}  // namespace quillo
