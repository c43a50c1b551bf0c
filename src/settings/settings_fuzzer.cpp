// Fuzz target: LoadSettings on any partdat.dat, under each recovery. The first byte picks the
// recovery (and whether room is kept for ten names); the rest is the file. The settings that
// come back always hold a count of 1 to 9 and room for their names; recovery off ends the
// program, as it must, a line beyond the limit is a file not read, and nothing else escapes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/condition.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/recovery.h"
#include "fuzz/scratch_directory.h"
#include "settings/settings.h"

using namespace partshare;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const RecoveryMode mode = static_cast<RecoveryMode>(data[0] % 3);
  const bool room_for_ten = (data[0] & 4) != 0;
  fuzz::PutFile(kSettingsFile, fuzz::SplitInput(data, size).first);
  HeadlessBackend backend;
  Console console(backend, backend);
  console.recovery().SetErrorRecovery(mode);
  try {
    const PracticeSettings settings = LoadSettings(console, room_for_ten);
    if (settings.DoctorCount < 1 || settings.DoctorCount > kMostDoctors) std::abort();
    const int room = room_for_ten ? 10 : settings.DoctorCount;
    if (settings.DoctorNames.count() != room) std::abort();
    if (!std::isfinite(settings.EqualSharePercent)) std::abort();
  } catch (const ProgramEnd&) {
    if (mode != RecoveryMode::kOff) std::abort();
  } catch (const SettingsNotRead& error) {
    // Only a line beyond the reader's limit makes a regular file unreadable.
    if (error.failure().number() != condition::kOutOfMemory) std::abort();
  }
  return 0;
}
