#pragma once
// Typed answers: the line editor, line entry, prompted entry and the yes/no key question.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace partshare {

class Console;

inline constexpr std::size_t kLineLimit = 255;  // characters in one typed line

// The line editor: edits one line of at most 255 characters from the cursor until Enter and
// returns it. It echoes in the current colours and redraws only the cells that change; the
// line may run past any field painted for it and wraps by the line-end rule, scrolling at the
// bottom of the screen. Keys:
//   characters   overwrite (or, in insert mode, insert) at the cursor; beyond 255, a beep;
//                a typed character that code page 437 has no code for (the key decoder's
//                scan::kUnheldCharacter: "€", a CJK character) beeps and types nothing
//   Backspace    deletes left of the cursor; at the start, the character under it
//   Del          deletes the character under the cursor
//   Left, Right  move; Right at the end of the text adds a blank
//   Home, End    the start and the end of the text
//   Ctrl+Left, Ctrl+Right   the previous or next word of letters and digits
//   Ctrl+End     deletes from the cursor to the end
//   Esc          clears the line
//   Ins          switches between overwrite (the start) and insert mode
//   Tab          inserts blanks up to the next multiple of 8 characters
//   Enter        moves the cursor after the text and ends the entry
// The cursor is shown while the editor runs: in overwrite mode with the shape it had, in
// insert mode as a block from scan line 0 to the shape's stop line (from half the stop line
// when the shape already starts at line 0). Its visibility and shape are restored on return;
// it is left after the text (column 81 when the text ends in column 80: the next character
// printed wraps).
std::string EditLine(Console& console);

// Line entry: the prompt as it stands, the line editor, then a line end unless
// `stay_on_line`. The result is the whole typed text, blanks and commas included.
std::string LineEntry(Console& console, std::string_view prompt, bool stay_on_line);

// How one typed line reads as an item of a prompted entry.
enum class ItemStatus {
  kGood,
  kBad,       // not an item of its kind, or something but blanks after it
  kOverflow,  // a number beyond the range of its kind
};

// A text item: leading blanks, tabs and line feeds skipped; a quoted item runs to the next
// quotation mark (or the end); else to the first comma or the end, trailing blanks removed.
ItemStatus ReadTextItem(std::string_view line, std::string& item);
// A number item: blanks, tabs, line feeds and carriage returns ignored wherever they stand,
// read by the decimal conversion; a line with no number at all gives 0.
ItemStatus ReadDoubleItem(std::string_view line, double& item);
// The same, rounded to the nearest whole number (a half to the even one); beyond
// -32768..32767 it is kOverflow.
ItemStatus ReadIntegerItem(std::string_view line, std::int16_t& item);

enum class EntryKind { kText, kInteger, kDouble };
using EntryValue = std::variant<std::string, std::int16_t, double>;

// Prompted entry: the prompt, "? " unless `question_mark` is false, the line editor and a
// line end; then the line is read as one item of `kind`. A bad line is answered, by the
// line-end rule, with a line end, "Overflow" and a line end for a number beyond its range,
// "Redo from start" and a line end, and the entry starts again with the prompt at the new
// cursor place. The old typing stays on the screen.
EntryValue PromptedEntry(Console& console, std::string_view prompt, bool question_mark,
                         EntryKind kind);
std::string PromptedText(Console& console, std::string_view prompt, bool question_mark = true);
std::int16_t PromptedInteger(Console& console, std::string_view prompt, bool question_mark = true);
double PromptedDouble(Console& console, std::string_view prompt, bool question_mark = true);

// Waits, without echo, for the answer to a question the caller has printed: "y" or "Y" is
// yes (true), "n" or "N" no. Any other key, one without a character included, beeps and
// the wait goes on.
bool AskYesNo(Console& console);

}  // namespace partshare
