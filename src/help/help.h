#pragma once
// The help viewer: the program's help and information text in a framed, scrollable window.
#include <string>
#include <vector>

namespace partshare {

class Console;
class WindowKit;

inline constexpr int kHelpLineCount = 81;  // entries 0 to 80; the viewer shows 0 to 79

// The help text, one entry a row of the help window (57 characters at most), built afresh on
// every call.
std::vector<std::string> HelpLines();

// Shows the help over a red background until the user presses Esc, then returns with the
// screen cleared in blue on cyan. Both its windows are closed again before it returns.
void ShowHelp(Console& console, WindowKit& kit);

}  // namespace partshare
