#include "settings/settings.h"

#include <algorithm>

#include "console/console.h"
#include "console/recovery.h"
#include "console/text_file.h"

namespace partshare {

namespace {

std::int16_t UsableCount(std::int16_t count) {
  return std::clamp<std::int16_t>(count, 1, kMostDoctors);
}

}  // namespace

PracticeSettings LoadSettings(Console& console, bool room_for_ten) {
  Recovery& recovery = console.recovery();
  PracticeSettings settings;
  TextFileReader file;
  recovery.Step([&] { file.Open(kSettingsFile); });
  recovery.Step([&] {
    const std::vector<FileItem> items = file.ReadItems({ItemKind::kInteger, ItemKind::kDouble});
    settings.DoctorCount = std::get<std::int16_t>(items[0]);
    settings.EqualSharePercent = std::get<double>(items[1]);
  });
  settings.DoctorCount = UsableCount(settings.DoctorCount);
  settings.DoctorNames = NumberedList<std::string>(room_for_ten ? 10 : settings.DoctorCount);
  for (int i = 1; i <= settings.DoctorCount; ++i) {
    recovery.Step([&] {
      settings.DoctorNames.at(i) = std::get<std::string>(file.ReadItems({ItemKind::kText})[0]);
    });
  }
  recovery.Step([&] { file.Close(); });
  return settings;
}

namespace {

// The file work of a save, each operation run through `step`.
void WriteSettings(const PracticeSettings& settings, auto&& step) {
  const std::int16_t count = UsableCount(settings.DoctorCount);
  TextFileWriter file;
  step([&] { file.Open(kSettingsFile); });
  step([&] { file.WriteRecord({count, settings.EqualSharePercent}); });
  for (int i = 1; i <= count; ++i) {
    const std::string& name = settings.DoctorNames[i];
    step([&] { file.WriteRecord({name}); });
  }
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
