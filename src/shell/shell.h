#pragma once
// The program shell: the title screen and the main menu loop.
#include "console/console.h"
#include "console/kit/window_kit.h"

namespace partshare {

// Installs the program-wide recovery's hooks (the alert tone, the default settings file),
// then shows the title screen, which hands over to the main menu. Never returns: the program
// ends by ProgramEnd (status 0 from the menu's Exit and Esc).
[[noreturn]] void RunProgram(Console& console, WindowKit& kit);

[[noreturn]] void ShowTitleScreen(Console& console, WindowKit& kit);

// Wrong choices are counted over the whole run: a beep for the first two, then the warning
// screen every time.
class MainMenu {
 public:
  MainMenu(Console& console, WindowKit& kit) : console_(console), kit_(kit) {}
  [[noreturn]] void RunMainMenu();
  int WrongEntryCount() const { return wrong_entry_count_; }

 private:
  // Runs the screen of the menu's item `choice`.
  void RunItem(int choice);
  void ShowWrongEntryWarning();

  Console& console_;
  WindowKit& kit_;
  std::int16_t wrong_entry_count_ = 0;
};

// The title screen's credit line (24 characters) and melody.
inline constexpr std::string_view kCreditLine = "   THE PARTSHARE TEAM   ";
inline constexpr std::string_view kTitleMelody =
    "t180 o2 p2 p8 L8 GGG L2 E-"
    "p24 p8 L8 FFF L2 D";

}  // namespace partshare
