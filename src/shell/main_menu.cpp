#include <array>
#include <string>

#include "calc/calculations.h"
#include "console/boxes.h"
#include "console/condition.h"
#include "console/product.h"
#include "help/help.h"
#include "results/display.h"
#include "settings/settings.h"
#include "settings/setup_screen.h"
#include "shell/shell.h"

namespace partshare {

namespace {

const std::vector<std::string>& MenuList() {
  static const std::vector<std::string> list = {
      std::string(kMenuTitle),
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

// The menu's items by their numbers in the list; 0 is Esc.
enum MenuItem {
  kLeftWithEsc = 0,
  kMainMenuLine = 1,
  kMonthlyCalculation = 2,
  kQuarterlyCalculation = 3,
  kYearlyCalculation = 4,
  kRedisplayLastCalculation = 5,
  kSetUpPracticeParameters = 6,
  kHelpAndInformation = 7,
  kExit = 8,
};

}  // namespace

void MainMenu::RunMainMenu() {
  for (;;) {
    console_.ClearScreen();
    console_.SetColour(15, 1);
    console_.PlaceCursor(std::nullopt, std::nullopt, 0);
    console_.ClearScreen();
    const int choice = kit_.PopupMenu(0, 2, 49, 71, 20, 6, 9, MenuList());
    kit_.HideMouse();
    try {
      RunItem(choice);
    } catch (const SettingsNotRead& error) {
      ShowSettingsNotRead(console_, error);
    }
  }
}

void MainMenu::RunItem(int choice) {
  switch (choice) {
    case kMainMenuLine:
      console_.ClearScreen();
      break;
    case kMonthlyCalculation:
      console_.ClearScreen();
      RunMonthlyCalculation(console_, kit_);
      break;
    case kQuarterlyCalculation:
      // It begins on the blue screen that was under the menu, and clears it itself.
      RunQuarterlyCalculation(console_, kit_);
      break;
    case kYearlyCalculation:
      console_.ClearScreen();
      RunYearlyCalculation(console_, kit_);
      break;
    case kRedisplayLastCalculation:
      console_.ClearScreen();
      ShowResults(console_, kit_);
      break;
    case kSetUpPracticeParameters:
      // Like the quarterly calculation, it clears the blue screen itself.
      RunSetUpScreen(console_, kit_);
      break;
    case kHelpAndInformation:
      ShowHelp(console_, kit_);
      console_.ClearScreen();
      break;
    case kExit:
    case kLeftWithEsc:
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

void MainMenu::ShowWrongEntryWarning() {
  DrawWrongEntryBox(console_, "ONLY THOSE LISTED", 31);
  RisingTone(console_);
  console_.PlaceCursor(14, 34);
  console_.SetColour(15, 4);
  console_.PrintText("BE CAREFUL!", true);
  // The key that ends the pause stays in the buffer for the menu shown next.
  console_.Pause(2);
}

}  // namespace partshare
