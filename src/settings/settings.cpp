/*
 * Loads and saves the practice's settings as a first record of count and percentage followed by
 * one record a name. The reading and the writing are each written once and take a `step` callable,
 * which decides what a failure does: the versions with a Console hand every operation to its
 * recovery, the OrRaise versions run it bare, so the first exception reaches the caller. Both
 * directions bring the count into range before they touch the names, so list size, loop and file
 * agree.
 */
#include "settings/settings.h"

#include <algorithm>
#include <filesystem>

#include "console/console.h"
#include "console/recovery.h"
#include "console/text_file.h"

namespace partshare {

namespace {

std::int16_t UsableCount(std::int16_t count) {
  return std::clamp<std::int16_t>(count, 1, kMostDoctors);
}

// Runs one file operation of the reading; a failure of the file itself (rather than of what
// it holds, or its absence) becomes SettingsNotRead, which no recovery passes over. A record
// read after an opening that was passed over raises as it always did.
void Reading(const TextFileReader& file, bool opening, auto&& operation) {
  // With no file open, the read's own condition must pass unchanged; the switch below could turn
  // it into SettingsNotRead, and a missing file would no longer be left to the recovery.
  if (!opening && !file.is_open()) return operation();
  try {
    operation();
  } catch (const ErrorCondition& error) {
    switch (error.number()) {
      case condition::kFileNotFound:
      case condition::kInputPastEnd:
      case condition::kOverflow:
        throw;
      default:
        // SettingsNotRead does not derive from ErrorCondition, so handlers for that type let it
        // through.
        throw SettingsNotRead(error);
    }
  }
}

// The reading, each file operation run through `step`.
PracticeSettings ReadSettings(bool room_for_ten, auto&& step) {
  PracticeSettings settings;
  TextFileReader file;
  step([&] { Reading(file, true, [&] { file.Open(kSettingsFile); }); });
  step([&] {
    Reading(file, false, [&] {
      // Both items are read before either is stored. If the percentage fails and the step is
      // skipped, the count stays 0 too, becomes 1 below, and one name is read.
      const std::vector<FileItem> items = file.ReadItems({ItemKind::kInteger, ItemKind::kDouble});
      settings.DoctorCount = std::get<std::int16_t>(items[0]);
      settings.EqualSharePercent = std::get<double>(items[1]);
    });
  });
  // Stands outside the steps so that it also runs after a skipped record, and before the list is
  // sized from it.
  settings.DoctorCount = UsableCount(settings.DoctorCount);
  settings.DoctorNames = NumberedList<std::string>(room_for_ten ? 10 : settings.DoctorCount);
  for (int i = 1; i <= settings.DoctorCount; ++i) {
    step([&] {
      Reading(file, false, [&] {
        settings.DoctorNames.at(i) = std::get<std::string>(file.ReadItems({ItemKind::kText})[0]);
      });
    });
  }
  step([&] { file.Close(); });
  return settings;
}

}  // namespace

PracticeSettings LoadSettings(Console& console, bool room_for_ten) {
  Recovery& recovery = console.recovery();
  return ReadSettings(room_for_ten, [&](auto&& operation) { recovery.Step(operation); });
}

PracticeSettings LoadSettingsOrRaise() {
  return ReadSettings(false, [](auto&& operation) { operation(); });
}

void ShowSettingsNotRead(Console& console, const SettingsNotRead& error) {
  const ErrorCondition& failure = error.failure();
  console.SetColour(1, 11);
  console.ClearScreen();
  console.Beep();
  console.PlaceCursor(8, 1, 0);
  console.SetColour(15, 4);
  console.PrintText(" THE PRACTICE'S SETTINGS COULD NOT BE READ ", true);
  console.SetColour(1, 11);
  console.LineEnd();
  console.PrintText(failure.Explained(), true);
  std::error_code unknown;
  // The error_code overload does not throw; without a folder the message just omits it.
  const std::filesystem::path folder = std::filesystem::current_path(unknown);
  console.PrintText(
      "when " + failure.place() + (unknown ? "" : " in the folder " + folder.string()), true);
  console.LineEnd();
  console.PrintText(
      std::string("NOTHING WAS COMPUTED OR SAVED, AND ") + kSettingsFile + " IS AS IT WAS: MEND IT",
      true);
  console.PrintText("(OR REMOVE IT FOR TWO DOCTORS NAMED No Name), THEN CHOOSE AGAIN.", true);
  console.LineEnd();
  console.PrintText("PRESS ANY KEY", true);
  console.ReadKeyPress();
}

namespace {

// The file work of a save, each operation run through `step`.
void WriteSettings(const PracticeSettings& settings, auto&& step) {
  // Taken once for the record and the loop: a count of 3 writes four records, even from a list
  // with room for ten.
  const std::int16_t count = UsableCount(settings.DoctorCount);
  TextFileWriter file;
  step([&] { file.Open(kSettingsFile); });
  step([&] { file.WriteRecord({count, settings.EqualSharePercent}); });
  for (int i = 1; i <= count; ++i) {
    const std::string& name = settings.DoctorNames[i];
    step([&] { file.WriteRecord({name}); });
  }
  // The new file replaces the old one here, so an exception from a bare step above leaves the old
  // one in place.
  step([&] { file.Close(); });
}

}  // namespace

void SaveSettings(Console& console, const PracticeSettings& settings) {
  Recovery& recovery = console.recovery();
  WriteSettings(settings, [&](auto&& operation) { recovery.Step(operation); });
}

void SaveSettingsOrRaise(const PracticeSettings& settings) {
  WriteSettings(settings, [](auto&& operation) { operation(); });
}

void CreateDefaultSettings(Console& console) {
  PracticeSettings defaults;
  defaults.DoctorCount = 2;
  defaults.EqualSharePercent = 100;
  defaults.DoctorNames = {"No Name", "No Name"};
  SaveSettings(console, defaults);
}

}  // namespace partshare
