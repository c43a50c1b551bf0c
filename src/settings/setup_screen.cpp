#include "settings/setup_screen.h"

#include <filesystem>
#include <string>

#include "console/boxes.h"
#include "console/console.h"
#include "console/kit/yes_no_dialog.h"
#include "console/line_entry.h"
#include "console/numbers.h"
#include "console/recovery.h"
#include "help/help.h"
#include "settings/settings.h"

namespace partshare {

namespace {

constexpr int kFirstNameItem = 3;
constexpr std::string_view kSaveQuestion = " SAVE NEW SETTINGS?    YES OR NO ";

// The whole screen in red on light grey, drawn afresh after every action, then the selection
// typed at row 23.
std::string DrawAndAsk(Console& console, const PracticeSettings& copy) {
  console.SetColour(4, 15);
  console.ClearScreen();
  TitleBanner(console, 2);
  // The line end on row 25 scrolls the banner up to rows 1 to 3.
  console.PlaceCursor(25, 13);
  console.PrintText("Enter the number of the item to change. Enter <E> to exit", true);
  console.PlaceCursor(5, 35);
  console.PrintText("SET-UP MENU", true);
  console.PlaceCursor(7, 15);
  console.PrintText("1 ) NUMBER OF DOCTORS IN PARTNERSHIP   :");
  PrintNumber(console, copy.DoctorCount, true);
  console.PlaceCursor(9, 15);
  console.PrintText("2 ) PERCENT OF EXPENSES SHARED EQUALLY :");
  PrintNumber(console, copy.EqualSharePercent, true);
  // " 3 ) NAME OF DOCTOR # 1  : No Name" from column 14, the name from column 41 (42 for
  // items 10 and 11).
  for (int h = 1; h <= copy.DoctorCount; ++h) {
    console.PlaceCursor(h + 10, 14);
    PrintNumber(console, static_cast<std::int16_t>(h + 2), false);
    console.PrintText(") NAME OF DOCTOR #");
    PrintNumber(console, static_cast<std::int16_t>(h), false);
    console.PrintText(" : ");
    console.PrintText(copy.DoctorNames[h], true);
  }
  console.PlaceCursor(copy.DoctorCount + 12, 15, 0);
  console.PrintText("E) EXIT ", true);
  console.PlaceCursor(23, 29, 0);
  return PromptedText(console, "Type your selection : ", false);
}

// Paints the white-on-red field of `width` blanks at (row, column) and leaves the cursor at
// its start, in white on red, for the entry.
void PaintField(Console& console, int row, int column, int width) {
  console.PlaceCursor(row, column, 0);
  console.SetColour(15, 4);
  console.PrintText(Console::Blanks(width), true);
  console.PlaceCursor(row, column);
}

void EnterDoctorCount(Console& console, PracticeSettings& copy) {
  PaintField(console, 7, 55, 4);
  const std::int16_t count = PromptedInteger(console, "");
  console.SetColour(4, 15);
  // Every other screen counts on 1 to 9 doctors; anything else leaves the count as it was.
  if (count >= 1 && count <= kMostDoctors) copy.DoctorCount = count;
}

void EnterEqualSharePercent(Console& console, PracticeSettings& copy) {
  do {
    PaintField(console, 9, 55, 6);
    copy.EqualSharePercent = PromptedDouble(console, "");
  } while (copy.EqualSharePercent > 100);
  console.SetColour(4, 15);
}

void EnterDoctorName(Console& console, PracticeSettings& copy, int item) {
  PaintField(console, item + 8, 40, 30);
  copy.DoctorNames.at(item - 2) = PromptedText(console, "");
  console.SetColour(4, 15);
}

// The item number of a name selection ("3" to "11", exactly), 0 for any other text.
int NameItem(const std::string& selection) {
  for (int item = kFirstNameItem; item <= kMostDoctors + 2; ++item)
    if (selection == std::to_string(item)) return item;
  return 0;
}

// What the user can do about a failed save, to go on "Your changes are kept: ".
std::string SaveAdvice(const ErrorCondition& error) {
  std::error_code unknown;
  const std::filesystem::file_status there =
      std::filesystem::symlink_status(kSettingsFile, unknown);
  if (!unknown && std::filesystem::exists(there) && !std::filesystem::is_regular_file(there))
    return std::string(kSettingsFile) + " here is not a file; move it out of the way,";
  switch (error.number()) {
    case condition::kDiskFull:
      return "make room on the disk,";
    case condition::kPermissionDenied:
      return "allow writing in this folder and to " + std::string(kSettingsFile) + ",";
    default:
      return "check the disk, or start partshare in another folder,";
  }
}

// Tells the user on the blue screen why the save failed and waits for a key.
void ReportFailedSave(Console& console, const ErrorCondition& error) {
  console.SetColour(14, 1);
  console.Beep();
  console.PrintText("The settings could not be saved: " + error.Explained(), true);
  console.PrintText("Your changes are kept: " + SaveAdvice(error), true);
  console.PrintText("then choose E and Yes again.   PRESS ANY KEY ...", true);
  console.ReadKeyPress();
}

// The save dialog; true when the screen is done, false to go back to it after a failed save.
bool AskToSave(Console& console, WindowKit& kit, const PracticeSettings& copy) {
  console.SetColour(std::nullopt, 1);
  console.ClearScreen();
  const YesNoAnswer answer = AskYesNoInWindow(kit, kSaveQuestion, 1, YesButton::kRight);
  console.PlaceCursor(21, 1);
  if (answer == YesNoAnswer::kNoChoice) {
    console.PrintText(kLeftWithoutChoice, true);
  } else if (answer == YesNoAnswer::kYes) {
    try {
      SaveSettingsOrRaise(copy);
    } catch (const ErrorCondition& error) {
      ReportFailedSave(console, error);
      return false;
    }
  }
  return true;
}

}  // namespace

void RunSetUpScreen(Console& console, WindowKit& kit) {
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  // Room for ten names, whatever the count: names above it stay in the copy.
  PracticeSettings copy = LoadSettings(console, true);
  recovery.SetErrorRecovery(RecoveryMode::kOff);

  for (;;) {
    const std::string selection = DrawAndAsk(console, copy);
    if (selection == "1") {
      EnterDoctorCount(console, copy);
    } else if (selection == "2") {
      EnterEqualSharePercent(console, copy);
    } else if (const int item = NameItem(selection); item != 0) {
      // An item beyond the current names only redraws the screen.
      if (item <= copy.DoctorCount + 2) EnterDoctorName(console, copy, item);
    } else if (selection == "E" || selection == "e") {
      if (AskToSave(console, kit, copy)) return;
    } else if (selection == "H" || selection == "h") {
      ShowHelp(console, kit);
    } else {
      RisingTone(console);
      console.Beep();
    }
  }
}

}  // namespace partshare
