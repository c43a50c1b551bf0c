/*
 * Lays a window over the screen, polls its two buttons one event at a time until one is chosen or
 * the question is left, and turns the button number into an answer; buttons 1 and 2 of the kit are
 * redefined on each call.
 */
#include "console/kit/yes_no_dialog.h"

#include <cmath>
#include <string>

#include "console/kit/window_kit.h"

namespace partshare {

YesNoAnswer AskYesNoInWindow(WindowKit& kit, std::string_view question, int handle, YesButton yes) {
  const int length = static_cast<int>(question.size());
  const int left = (80 - length) / 2;
  const int top = 8;
  // A 29-character question gives columns 25 to 59, so 33 inside: the text with two blanks either
  // side.
  kit.OpenWindow(left, top, length + left + 5, top + 6, 1, 116, "", WindowSaveArea{}, handle);
  kit.ClearWindow(handle);
  kit.SetWindowCursor(handle, 2, 0);
  kit.PrintInWindow(handle, question);
  // Half the length to the nearest whole number, a half to the even neighbour: 29 gives 14.
  const int half = static_cast<int>(std::nearbyint(length / 2.0));
  const bool yes_left = yes == YesButton::kLeft;
  kit.AddButton(handle, 1, 0, 0, 241, 2, 121, half - 9, 2, yes_left ? " Yes " : " No ");
  kit.AddButton(handle, 2, 0, 0, 241, 2, 121, half + 5, 2, yes_left ? " No " : " Yes ");

  int current = 1;
  int chosen = 0;
  do {
    kit.RunButtons(current, 1, 2, chosen);
    if (current == 0 && chosen == 0) break;
    if (current < 1) {
      current = 2;
    } else if (current > 2) {
      // Right past button 2 gives 3.
      current = 1;
    }
  } while (chosen == 0);
  kit.CloseWindow(handle);

  if (chosen == 0) return YesNoAnswer::kNoChoice;
  // With Yes on the right, button 2 makes both sides false, hence equal: kYes.
  return (chosen == 1) == yes_left ? YesNoAnswer::kYes : YesNoAnswer::kNo;
}

}  // namespace partshare
