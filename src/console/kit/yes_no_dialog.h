#pragma once
// The Yes/No dialog the screens ask their yes/no questions in: a window of the kit with the
// question on its first inside row and two push buttons below it, " Yes " and " No ".
#include <string_view>

namespace partshare {

class WindowKit;

// What the screens write at row 21 when their question was left without a choice.
inline constexpr std::string_view kLeftWithoutChoice = "You've exited without making a selection.";

enum class YesNoAnswer { kYes, kNo, kNoChoice };

// Which of the two buttons is " Yes ": the left one is button 1 and current first.
enum class YesButton { kLeft, kRight };

// Opens window `handle` centred on the question (rows 8 to 14), waits until a button is
// chosen (Enter, a click) or the question is left (Esc, or Left on the left button), and
// closes the window, which puts back the cells beneath. Right on the right button comes round
// to the left one; Left on the left button leaves the question like Esc.
YesNoAnswer AskYesNoInWindow(WindowKit& kit, std::string_view question, int handle, YesButton yes);

}  // namespace partshare
