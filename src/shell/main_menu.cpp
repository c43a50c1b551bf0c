#include <array>
#include <string>

#include "calc/monthly.h"
#include "console/boxes.h"
#include "console/condition.h"
#include "help/help.h"
#include "results/display.h"
#include "shell/shell.h"

namespace partshare {

namespace {

const std::vector<std::string>& MenuList() {
  static const std::vector<std::string> list = {
      "Vorantiquellastride 1.0",
      "             MAIN MENU             ",
      "    Monthly Calculation            ",
      "    Quarterly Calculation          ",
      "    Yearly Calculation             ",
      "    Redisplay Last Calculation     ",
      "    Set-Up Practice Parameters     ",
      "    HELP & Program Information     ",
      "    Exit                           ",
      std::string(35, ' '),
  };
  return list;
}

}  // namespace

void MainMenu::RunMainMenu() {
  for (;;) {
    console_.ClearScreen();
    console_.SetColour(15, 1);
    console_.PlaceCursor(std::nullopt, std::nullopt, 0);
    console_.ClearScreen();
    const int choice = kit_.PopupMenu(0, 2, 49, 71, 20, 6, 9, MenuList());
    kit_.HideMouse();
    switch (choice) {
      case 1:
        console_.ClearScreen();
        break;
      case 2:
        console_.ClearScreen();
        RunMonthlyCalculation(console_, kit_);
        break;
      case 4:
        // The yearly calculation is not built yet: the menu comes back after the clearing.
        console_.ClearScreen();
        break;
      case 5:
        console_.ClearScreen();
        ShowResults(console_, kit_);
        break;
      case 3:
      case 6:
        // The quarterly calculation and the set-up screen are not built yet; they clear the
        // screen themselves, so nothing is done here.
        break;
      case 7:
        ShowHelp(console_, kit_);
        console_.ClearScreen();
        break;
      case 8:
      case 0:
        // Leaving clears the screen; the terminal layer restores the terminal on the way out.
        console_.ClearScreen();
        console_.Present();
        throw ProgramEnd(0, "");
      default:
        if (wrong_entry_count_ < 2) {
          ++wrong_entry_count_;
          console_.Beep();
        } else {
          ShowWrongEntryWarning();
        }
        break;
    }
  }
}

void MainMenu::ShowWrongEntryWarning() {
  console_.ClearScreen();
  console_.SetColour(0, 11);
  console_.ClearScreen();
  DrawFramedBox(console_, "", 8, 27, 30, 10, 1, 0, 0);
  DrawFramedBox(console_, "", 7, 25, 30, 10, 1, 14, 4);
  console_.PlaceCursor(8, 32);
  console_.PrintText("CORRECT ENTRIES", true);
  console_.PlaceCursor(10, 38);
  console_.PrintText("ARE", true);
  console_.PlaceCursor(12, 31);
  console_.PrintText("ONLY THOSE LISTED", true);
  RisingTone(console_);
  console_.PlaceCursor(14, 34);
  console_.SetColour(15, 4);
  console_.PrintText("BE CAREFUL!", true);
  // The key that ends the pause stays in the buffer for the menu shown next.
  console_.Pause(2);
}

}  // namespace partshare
