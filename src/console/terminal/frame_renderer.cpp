#include "console/terminal/frame_renderer.h"

#include <algorithm>
#include <utility>

#include "console/cp437.h"
#include "console/terminal/terminfo.h"

namespace partshare {

namespace {

// Unchanged cells reprinted to step over them when that is shorter than a move: at most this
// many.
constexpr int kMaxReprint = 8;

// "\x1b[" parameters "m": an SGR sequence whose parameters can be joined to the next one's.
bool IsPlainSgr(std::string_view sequence) {
  if (sequence.size() < 3 || sequence.substr(0, 2) != "\x1b[" || sequence.back() != 'm')
    return false;
  return std::all_of(sequence.begin() + 2, sequence.end() - 1,
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

std::string_view ParametersOf(std::string_view sgr) { return sgr.substr(2, sgr.size() - 3); }

}  // namespace

CapabilityExpansions::CapabilityExpansions(std::string capability, int firsts, int seconds)
    : capability_(std::move(capability)),
      firsts_(firsts),
      seconds_(seconds),
      kept_(capability_.empty() ? 0 : static_cast<std::size_t>(firsts * seconds)) {}

std::string_view CapabilityExpansions::Get(int first, int second) {
  if (capability_.empty()) return {};
  if (first < 0 || first >= firsts_ || second < 0 || second >= seconds_) {
    scratch_ = ExpandCapability(capability_, first, second);
    return scratch_;
  }
  std::uint32_t& kept = kept_[static_cast<std::size_t>(first * seconds_ + second)];
  if (kept == 0) {
    const std::string expanded = ExpandCapability(capability_, first, second);
    if (expanded.size() > 254) {
      scratch_ = expanded;
      return scratch_;
    }
    kept = static_cast<std::uint32_t>(arena_.size()) * 256 +
           static_cast<std::uint32_t>(expanded.size()) + 1;
    arena_ += expanded;
  }
  return std::string_view(arena_).substr(kept / 256, kept % 256 - 1);
}

FrameRenderer::FrameRenderer(TerminalDescription terminal)
    : terminal_(std::move(terminal)),
      move_to_(terminal_.cursor_address, kRows, kColumns),
      column_(terminal_.column_address, kColumns),
      row_(terminal_.row_address, kRows),
      right_(terminal_.cursor_right, kColumns + 1),
      left_(terminal_.cursor_left, kColumns + 1),
      up_(terminal_.cursor_up, kRows + 1),
      down_(terminal_.cursor_down, kRows + 1),
      erase_(terminal_.erase_characters, kColumns + 1),
      foreground_(terminal_.foreground, 16),
      background_(terminal_.background, 16) {
  for (int attribute = 0; attribute < 256; ++attribute)
    styles_[attribute] = StyleOfAttribute(static_cast<std::uint8_t>(attribute), terminal_.colours,
                                          !terminal_.blink.empty());
  // acsc: each line-drawing letter followed by the character that draws it in the terminal's
  // line-drawing set.
  std::array<char, 128> drawn_as{};
  const std::string& map = terminal_.line_drawing_map;
  for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(map[i]);
    if (letter < drawn_as.size()) drawn_as[letter] = map[i + 1];
  }
  const bool has_line_drawing = !terminal_.enter_line_drawing.empty();
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[code];
    const char byte = static_cast<char>(code);
    if (terminal_.utf8) {
      glyph.bytes = terminal_.unshowable[code] ? "?" : Cp437ToUtf8(std::string_view(&byte, 1));
    } else if (code == 0) {
      glyph.bytes = " ";
    } else if (code >= 0x20 && code < 0x7f) {
      glyph.bytes = byte;
    } else if (!terminal_.encoded[code].empty()) {
      glyph.bytes = terminal_.encoded[code];
    } else if (const char letter = LineDrawingLetterOf(static_cast<std::uint8_t>(code))) {
      const char drawn = drawn_as[static_cast<unsigned char>(letter)];
      glyph.line_drawing = has_line_drawing && drawn != 0;
      glyph.bytes = glyph.line_drawing ? drawn : AsciiStandInOf(letter);
    } else {
      glyph.bytes = "?";
    }
  }
}

void FrameRenderer::Invalidate(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  started_ = false;
  shown_known_.reset();
  cursor_row_ = cursor_column_ = -1;
  visibility_ = -1;
}

// The terminal cleared in its own colours, which is also what the space beside the screen
// shows.
void FrameRenderer::Start(std::string& out) {
  ResetPen(out);
  out += terminal_.clear_screen;
  cursor_row_ = cursor_column_ = 0;
  shown_known_.reset();
  started_ = true;
}

// A frame that is mostly blanks of one colour (a cleared screen, a screen cleared and then
// drawn on) starts with the whole terminal cleared in that colour, in one sequence, where the
// terminal erases in the background colour and the screen is all of it (a larger terminal's
// space beside the screen keeps the terminal's own colours). Worth it where it spares
// writing at least a row's worth of cells more than it makes to write again.
bool FrameRenderer::ClearInOnePen(const std::array<Cell, kRows * kColumns>& cells,
                                  std::string& out) {
  if (!terminal_.background_erase || terminal_.clear_screen.empty() || rows_ != kRows ||
      columns_ != kColumns)
    return false;
  std::array<int, 256> blanks{};
  for (const Cell& cell : cells)
    if (cell.ch == ' ') ++blanks[cell.attr];
  const auto most = std::max_element(blanks.begin(), blanks.end());
  if (*most < kColumns) return false;
  const Cell blank{' ', static_cast<std::uint8_t>(most - blanks.begin())};
  const Pen pen = PenOf(blank);
  if (pen.style.bold || pen.style.blink || pen.style.reverse) return false;  // not erased so
  int saved = 0;
  for (int index = 0; index < kRows * kColumns; ++index) {
    const bool shown = shown_known_[index] && shown_[index] == cells[index];
    if (cells[index] == blank && !shown) ++saved;
    if (!(cells[index] == blank) && shown) --saved;
  }
  if (saved < kColumns) return false;
  if (!started_) ResetPen(out);  // what the terminal's pen is, is not known
  SetPen(pen, out);
  out += terminal_.clear_screen;
  cursor_row_ = cursor_column_ = 0;
  shown_.fill(blank);
  shown_known_.set();
  started_ = true;
  return true;
}

void FrameRenderer::ResetPen(std::string& out) {
  AppendSgr(terminal_.exit_attributes, out);
  // Most terminals' reset also leaves the line-drawing set; where it does not, that is said.
  const std::string& exit_drawing = terminal_.exit_line_drawing;
  if (!exit_drawing.empty() && terminal_.exit_attributes.find(exit_drawing) == std::string::npos)
    out += exit_drawing;
  pen_ = Pen{};
  default_colours_ = true;
}

// Joined to an SGR sequence that ends `out`, where both are plain ones: "\x1b[37m" after
// "\x1b[1m" makes "\x1b[1;37m". A character printed after a sequence ends the chance.
void FrameRenderer::AppendSgr(std::string_view sequence, std::string& out) {
  if (sequence.empty()) return;
  const std::size_t last = out.rfind("\x1b[");
  if (last != std::string::npos && IsPlainSgr(sequence) &&
      IsPlainSgr(std::string_view(out).substr(last))) {
    const std::string_view before = ParametersOf(std::string_view(out).substr(last));
    const std::string_view after = ParametersOf(sequence);
    std::string joined = "\x1b[";
    joined += before.empty() ? "0" : before;
    joined += ';';
    joined += after.empty() ? "0" : after;
    joined += 'm';
    out.replace(last, std::string::npos, joined);
  } else {
    out += sequence;
  }
}

void FrameRenderer::SetPen(const Pen& pen, std::string& out) {
  const TerminalStyle& want = pen.style;
  const TerminalStyle& have = pen_.style;
  const bool colours = terminal_.colours > 0;
  if ((have.bold && !want.bold) || (have.blink && !want.blink) || (have.reverse && !want.reverse))
    ResetPen(out);
  // pen_ may have been reset just now.
  if (want.bold && !pen_.style.bold) AppendSgr(terminal_.bold, out);
  if (want.blink && !pen_.style.blink) AppendSgr(terminal_.blink, out);
  if (want.reverse && !pen_.style.reverse) AppendSgr(terminal_.reverse, out);
  if (colours && (default_colours_ || want.foreground != pen_.style.foreground))
    AppendSgr(foreground_.Get(want.foreground), out);
  if (colours && (default_colours_ || want.background != pen_.style.background))
    AppendSgr(background_.Get(want.background), out);
  if (colours) default_colours_ = false;
  if (pen.line_drawing != pen_.line_drawing)
    out += pen.line_drawing ? terminal_.enter_line_drawing : terminal_.exit_line_drawing;
  pen_ = pen;
}

FrameRenderer::Pen FrameRenderer::PenOf(const Cell& cell) const {
  Pen pen;
  pen.style = styles_[cell.attr];
  pen.line_drawing = GlyphOf(cell).line_drawing;
  return pen;
}

// The bytes it takes to reach `column` on the cursor's row by reprinting the cells between,
// or -1 where that would change what they show (another pen, a cell not yet sent).
int FrameRenderer::ReprintCost(const std::array<Cell, kRows * kColumns>& cells, int row,
                               int column) const {
  if (row != cursor_row_ || column <= cursor_column_ || column - cursor_column_ > kMaxReprint)
    return -1;
  int cost = 0;
  for (int between = cursor_column_; between < column; ++between) {
    const int index = row * kColumns + between;
    if (!shown_known_[index] || !(shown_[index] == cells[index]) || !(PenOf(cells[index]) == pen_))
      return -1;
    cost += static_cast<int>(GlyphOf(cells[index]).bytes.size());
  }
  return cost;
}

// At a changed blank cell in the current pen: the run of blanks from there erased where that
// is shorter than printing it, counting the move past it when a change follows on the row.
// Returns the cells erased, 0 where they are better printed. Erased cells lose bold, blink and
// reverse video, so only plain pens erase.
int FrameRenderer::EraseRun(const std::array<Cell, kRows * kColumns>& cells, int row, int column,
                            std::string& out) {
  const auto blank = [&](int c) {
    const Cell& cell = cells[row * kColumns + c];
    return GlyphOf(cell).bytes == " " && PenOf(cell) == pen_;
  };
  const TerminalStyle& style = pen_.style;
  if (terminal_.erase_characters.empty() || style.bold || style.blink || style.reverse ||
      !blank(column))
    return 0;
  int end = column;
  while (end < kColumns && blank(end)) ++end;
  bool change_follows = false;
  for (int c = end; c < kColumns && !change_follows; ++c) {
    const int index = row * kColumns + c;
    change_follows = !shown_known_[index] || !(shown_[index] == cells[index]);
  }
  const int length = end - column;
  const std::string_view erase = erase_.Get(length);
  const std::size_t cost = erase.size() + (change_follows ? right_.Get(length).size() : 0);
  if (cost >= static_cast<std::size_t>(length)) return 0;
  out += erase;
  for (int c = column; c < end; ++c) {
    shown_[row * kColumns + c] = cells[row * kColumns + c];
    shown_known_[row * kColumns + c] = true;
  }
  return length;
}

void FrameRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) return;
  std::string_view best = move_to_.Get(row, column);
  // The views stay valid until the next expansion of the same capability.
  const auto consider = [&best](std::string_view candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = candidate;
  };
  if (cursor_row_ >= 0 && cursor_column_ >= 0) {
    if (row == cursor_row_) {
      consider(column_.Get(column));
      if (column > cursor_column_)
        consider(right_.Get(column - cursor_column_));
      else if (column == cursor_column_ - 1 && !terminal_.cursor_left_one.empty())
        consider(terminal_.cursor_left_one);
      else
        consider(left_.Get(cursor_column_ - column));
      if (column == 0) consider(terminal_.carriage_return);
    } else if (column == cursor_column_) {
      consider(row_.Get(row));
      if (row > cursor_row_)
        consider(down_.Get(row - cursor_row_));
      else
        consider(up_.Get(cursor_row_ - row));
    }
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

void FrameRenderer::SetVisibility(CursorVisibility visibility, std::string& out) {
  if (static_cast<int>(visibility) == visibility_) return;
  visibility_ = static_cast<int>(visibility);
  switch (visibility) {
    case CursorVisibility::kHidden:
      out += terminal_.cursor_hidden;
      break;
    case CursorVisibility::kTall:
      if (!terminal_.cursor_tall.empty()) {
        out += terminal_.cursor_tall;
        break;
      }
      [[fallthrough]];
    case CursorVisibility::kNormal:
      out += terminal_.cursor_normal;
      break;
  }
}

void FrameRenderer::Frame(const std::array<Cell, kRows * kColumns>& cells, int row, int column,
                          CursorVisibility visibility, std::string& out) {
  if (!ClearInOnePen(cells, out) && !started_) Start(out);
  const bool skip_last = terminal_.last_cell_scrolls && rows_ == kRows && columns_ == kColumns;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int index = r * kColumns + c;
      const Cell& cell = cells[index];
      if (shown_known_[index] && shown_[index] == cell) continue;
      if (skip_last && index == kRows * kColumns - 1) continue;
      // Unchanged cells in the current pen are reprinted where that is shorter than a move.
      const int reprint = ReprintCost(cells, r, c);
      const int from_column = cursor_column_;
      std::string move;
      MoveTo(r, c, move);
      if (reprint >= 0 && static_cast<std::size_t>(reprint) < move.size()) {
        for (int between = from_column; between < c; ++between)
          out += GlyphOf(cells[r * kColumns + between]).bytes;
      } else {
        out += move;
      }
      SetPen(PenOf(cell), out);
      if (const int erased = EraseRun(cells, r, c, out)) {
        c += erased - 1;
        continue;
      }
      out += GlyphOf(cell).bytes;
      shown_[index] = cell;
      shown_known_[index] = true;
      // After the terminal's last column the cursor waits to wrap: where it is then differs
      // between terminals.
      if (++cursor_column_ >= columns_) cursor_row_ = cursor_column_ = -1;
    }
  }
  if (visibility != CursorVisibility::kHidden || row > 0)
    MoveTo(std::clamp(row, 1, kRows) - 1, std::clamp(column, 1, kColumns) - 1, out);
  SetVisibility(visibility, out);
}

void FrameRenderer::Notice(const std::vector<std::string>& lines, std::string& out) {
  Start(out);
  started_ = false;  // the screen's next frame starts afresh
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows_; ++i) {
    MoveTo(static_cast<int>(i), 0, out);
    out += lines[i];
    cursor_row_ = cursor_column_ = -1;
  }
  SetVisibility(CursorVisibility::kHidden, out);
}

void FrameRenderer::Leave(bool clear, std::string& out) {
  ResetPen(out);
  if (clear)
    out += terminal_.clear_screen;
  else
    out += ExpandCapability(terminal_.cursor_address, std::max(rows_ - 1, 0), 0);
  out += terminal_.cursor_normal;
  Invalidate(rows_, columns_);
}

}  // namespace partshare
