#include "console/boxes.h"
#include "console/product.h"
#include "console/recovery.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace partshare {

void RunProgram(Console& console, WindowKit& kit) {
  console.recovery().set_alert([&console] { RisingTone(console); });
  console.recovery().set_missing_file([&console] { CreateDefaultSettings(console); });
  ShowTitleScreen(console, kit);
}

void ShowTitleScreen(Console& console, WindowKit& kit) {
  static_assert(kCreditLine.size() == 24);
  kit.InitWindows(4);
  console.ClearScreen();
  console.SelectTextMode();
  console.SetColour(1, 3);
  console.ClearScreen();
  console.PlaceCursor(std::nullopt, std::nullopt, 0);

  DrawFramedBox(console, "", 8, 27, 30, 10, 1, 0, 0);
  DrawFramedBox(console, "", 7, 25, 30, 10, 1, 14, 4);
  console.PlaceCursor(8, 30);
  console.PrintText(kProductName, true);
  console.PlayMelody(kTitleMelody);
  console.PlaceCursor(10, 39);
  console.PrintText("BY", true);
  console.PlaceCursor(12, 28);
  console.PrintText(kCreditLine, true);
  console.PlaceCursor(14, 38);
  console.SetColour(15, 4);
  console.PrintText("199O", true);

  // A key ends the pause; that key (or one typed during the melody) is then discarded, so
  // only a second key reaches the menu.
  console.Pause(3);
  console.SetColour(1, 3);
  console.ClearScreen();
  console.PollKey();
  console.Beep();

  MainMenu menu(console, kit);
  menu.RunMainMenu();
}

}  // namespace partshare
