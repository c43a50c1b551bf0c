#include "console/line_entry.h"

#include <algorithm>
#include <vector>

#include "console/condition.h"
#include "console/console.h"
#include "console/numbers.h"

namespace partshare {

namespace {

// Letters (code page 437 accented ones included) and digits make up a word.
bool IsWordCharacter(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z') || (code >= 128 && code <= 154) ||
         (code >= 160 && code <= 165) || code == 225;
}

// Pastes type into the line while the editor runs, and are ignored again however it is left.
class PasteTyping {
 public:
  explicit PasteTyping(Console& console) : console_(console), saved_(console.paste_typing()) {
    console_.SetPasteTyping(true);
  }
  ~PasteTyping() { console_.SetPasteTyping(saved_); }
  PasteTyping(const PasteTyping&) = delete;
  PasteTyping& operator=(const PasteTyping&) = delete;

 private:
  Console& console_;
  bool saved_;
};

// Puts the cursor's visibility and shape back as they were, however the editor is left.
class CursorKeeper {
 public:
  explicit CursorKeeper(CursorState& cursor) : cursor_(cursor), saved_(cursor) {}
  ~CursorKeeper() {
    cursor_.visible = saved_.visible;
    cursor_.start_line = saved_.start_line;
    cursor_.stop_line = saved_.stop_line;
  }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;
  const CursorState& saved() const { return saved_; }

 private:
  CursorState& cursor_;
  CursorState saved_;
};

class LineEditor {
 public:
  explicit LineEditor(Console& console) : console_(console), screen_(console.screen()) {}
  std::string Run();

 private:
  struct Place {
    int row;
    int column;
  };

  // The line lies on the screen in pieces of 80 columns: the first from the column where the
  // editor started, each further one from column 1 of the row that a line end from the piece
  // before leads to. A piece that needs a row below row 24 scrolls rows 1 to 24, and the
  // pieces above move up with them (a piece on row 25 stays).
  Place PlaceOf(std::size_t index);
  void Draw();
  void Type(char ch);
  void Tab();
  void Handle(KeyPress key);

  Console& console_;
  Screen& screen_;
  std::string text_;
  std::string shown_;  // what is drawn on the screen
  std::size_t cursor_ = 0;
  bool insert_ = false;
  bool done_ = false;
  int start_column_ = 1;
  std::vector<int> rows_;
};

LineEditor::Place LineEditor::PlaceOf(std::size_t index) {
  const std::size_t offset = static_cast<std::size_t>(start_column_ - 1) + index;
  const std::size_t piece = offset / kColumns;
  while (rows_.size() <= piece) {
    const int last = rows_.back();
    if (last < kScrollBottom) {
      rows_.push_back(last + 1);
    } else {
      screen_.ScrollUp();
      for (int& row : rows_)
        if (row <= kScrollBottom) --row;  // a piece scrolled off the top has row 0
      rows_.push_back(kScrollBottom);
    }
  }
  return {rows_[piece], static_cast<int>(offset % kColumns) + 1};
}

void LineEditor::Draw() {
  const std::uint8_t attr = screen_.attribute();
  const std::size_t length = std::max(text_.size(), shown_.size());
  for (std::size_t i = 0; i < length; ++i) {
    const bool in_text = i < text_.size();
    if (in_text && i < shown_.size() && text_[i] == shown_[i]) continue;
    const Place place = PlaceOf(i);
    const char ch = in_text ? text_[i] : ' ';
    if (place.row >= 1)
      screen_.Put(place.row, place.column, Cell{static_cast<std::uint8_t>(ch), attr});
  }
  shown_ = text_;
}

void LineEditor::Type(char ch) {
  if (!insert_ && cursor_ < text_.size()) {
    text_[cursor_++] = ch;
  } else if (text_.size() < kLineLimit) {
    text_.insert(cursor_++, 1, ch);
  } else {
    console_.Beep();
  }
}

void LineEditor::Tab() {
  const std::size_t wanted = 8 - cursor_ % 8;
  const std::size_t room = kLineLimit - text_.size();
  text_.insert(cursor_, std::min(wanted, room), ' ');
  cursor_ += std::min(wanted, room);
  if (room < wanted) console_.Beep();
}

void LineEditor::Handle(KeyPress key) {
  const std::size_t length = text_.size();
  if (key.ch == 0) {
    switch (key.scan) {
      case scan::kLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case scan::kRight:
        if (cursor_ < length) {
          ++cursor_;
        } else if (length < kLineLimit) {
          text_.push_back(' ');
          ++cursor_;
        } else {
          console_.Beep();
        }
        break;
      case scan::kHome:
        cursor_ = 0;
        break;
      case scan::kEnd:
        cursor_ = length;
        break;
      case scan::kCtrlLeft:
        while (cursor_ > 0 && !IsWordCharacter(text_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && IsWordCharacter(text_[cursor_ - 1])) --cursor_;
        break;
      case scan::kCtrlRight:
        while (cursor_ < length && IsWordCharacter(text_[cursor_])) ++cursor_;
        while (cursor_ < length && !IsWordCharacter(text_[cursor_])) ++cursor_;
        break;
      case scan::kCtrlEnd:
        text_.erase(cursor_);
        break;
      case scan::kInsert:
        insert_ = !insert_;
        break;
      case scan::kDelete:
        if (cursor_ < length) text_.erase(cursor_, 1);
        break;
      case scan::kUnheldCharacter:
        console_.Beep();  // nothing is typed
        break;
      default:
        break;  // other keys without a character do nothing here
    }
    return;
  }
  switch (key.ch) {
    case keych::kEnter:
      done_ = true;
      break;
    case keych::kBackspace:
    case 127:  // what many terminals send for Backspace
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
      } else if (length > 0) {
        text_.erase(0, 1);
      }
      break;
    case keych::kEscape:
      text_.clear();
      cursor_ = 0;
      break;
    case keych::kTab:
      Tab();
      break;
    default:
      if (key.ch >= 32) Type(static_cast<char>(key.ch));  // other control characters: nothing
      break;
  }
}

std::string LineEditor::Run() {
  CursorState& cursor = screen_.cursor();
  CursorKeeper keeper(cursor);
  PasteTyping paste_typing(console_);
  if (cursor.column > kColumns) screen_.LineEnd();  // the wrap a character here would make
  start_column_ = cursor.column;
  rows_ = {cursor.row};

  // Insert mode shows a taller block than the caller's shape, or a shorter one when that
  // already starts at the top.
  const CursorState& own = keeper.saved();
  int insert_start = 0;
  int insert_stop = own.stop_line;
  if (own.start_line == 0) {
    insert_start = own.stop_line / 2;
    if (insert_start == 0) insert_stop = 7;
  }

  while (!done_) {
    Draw();
    const Place place = PlaceOf(cursor_);
    cursor.row = std::max(place.row, 1);
    cursor.column = place.column;
    cursor.visible = true;
    cursor.start_line = insert_ ? insert_start : own.start_line;
    cursor.stop_line = insert_ ? insert_stop : own.stop_line;
    Handle(console_.ReadKeyPress());
  }
  Draw();

  // After the text; a text that ends in column 80 leaves the wrap to the next character.
  if (!text_.empty() && (start_column_ - 1 + text_.size()) % kColumns == 0) {
    const Place last = PlaceOf(text_.size() - 1);
    cursor.row = std::max(last.row, 1);
    cursor.column = kColumns + 1;
  } else {
    const Place end = PlaceOf(text_.size());
    cursor.row = std::max(end.row, 1);
    cursor.column = end.column;
  }
  return text_;
}

bool OnlyBlanks(std::string_view rest) { return rest.find_first_not_of(' ') == rest.npos; }

}  // namespace

std::string EditLine(Console& console) { return LineEditor(console).Run(); }

std::string LineEntry(Console& console, std::string_view prompt, bool stay_on_line) {
  console.PrintText(prompt);
  std::string text = EditLine(console);
  if (!stay_on_line) console.LineEnd();
  return text;
}

ItemStatus ReadTextItem(std::string_view line, std::string& item) {
  std::size_t begin = line.find_first_not_of(" \t\n");
  if (begin == line.npos) begin = line.size();
  std::string_view rest;
  if (begin < line.size() && line[begin] == '"') {
    const std::size_t close = line.find('"', begin + 1);
    item = line.substr(begin + 1, close == line.npos ? line.npos : close - begin - 1);
    if (close != line.npos) rest = line.substr(close + 1);
  } else {
    const std::size_t comma = line.find(',', begin);
    std::string_view text = line.substr(begin, comma == line.npos ? line.npos : comma - begin);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    item = text;
    if (comma != line.npos) rest = line.substr(comma);
  }
  return OnlyBlanks(rest) ? ItemStatus::kGood : ItemStatus::kBad;
}

ItemStatus ReadDoubleItem(std::string_view line, double& item) {
  std::size_t end = 0;
  bool overflow = false;
  double value = 0;
  try {
    value = TextToNumber(line, end);
  } catch (const ErrorCondition& error) {
    if (error.number() != condition::kOverflow) throw;
    overflow = true;
  }
  // The blanks a number may hold are skipped wherever they stand, after it too.
  if (line.substr(end).find_first_not_of(" \t\n\r") != std::string_view::npos)
    return ItemStatus::kBad;
  if (overflow) return ItemStatus::kOverflow;
  item = value;
  return ItemStatus::kGood;
}

ItemStatus ReadIntegerItem(std::string_view line, std::int16_t& item) {
  double value = 0;
  const ItemStatus status = ReadDoubleItem(line, value);
  if (status != ItemStatus::kGood) return status;
  try {
    item = ToInteger16(value, "PromptedEntry");
  } catch (const ErrorCondition& error) {
    if (error.number() != condition::kOverflow) throw;
    return ItemStatus::kOverflow;
  }
  return ItemStatus::kGood;
}

EntryValue PromptedEntry(Console& console, std::string_view prompt, bool question_mark,
                         EntryKind kind) {
  for (;;) {
    console.PrintText(prompt);
    if (question_mark) console.PrintText("? ");
    const std::string line = EditLine(console);
    console.LineEnd();

    ItemStatus status = ItemStatus::kBad;
    EntryValue value;
    switch (kind) {
      case EntryKind::kText: {
        std::string text;
        status = ReadTextItem(line, text);
        value = std::move(text);
        break;
      }
      case EntryKind::kInteger: {
        std::int16_t number = 0;
        status = ReadIntegerItem(line, number);
        value = number;
        break;
      }
      case EntryKind::kDouble: {
        double number = 0;
        status = ReadDoubleItem(line, number);
        value = number;
        break;
      }
    }
    if (status == ItemStatus::kGood) return value;

    console.LineEnd();
    if (status == ItemStatus::kOverflow) console.PrintText("Overflow", true);
    console.PrintText("Redo from start", true);
  }
}

std::string PromptedText(Console& console, std::string_view prompt, bool question_mark) {
  return std::get<std::string>(PromptedEntry(console, prompt, question_mark, EntryKind::kText));
}

std::int16_t PromptedInteger(Console& console, std::string_view prompt, bool question_mark) {
  return std::get<std::int16_t>(PromptedEntry(console, prompt, question_mark, EntryKind::kInteger));
}

double PromptedDouble(Console& console, std::string_view prompt, bool question_mark) {
  return std::get<double>(PromptedEntry(console, prompt, question_mark, EntryKind::kDouble));
}

bool AskYesNo(Console& console) {
  for (;;) {
    // The whole key press: a key without a character must not answer with its scan code
    // (Shift+F6 sends 89, the code of "Y").
    const KeyPress key = console.ReadKeyPress();
    if (key.ch == 'y' || key.ch == 'Y') return true;
    if (key.ch == 'n' || key.ch == 'N') return false;
    console.Beep();
  }
}

}  // namespace partshare
