// Fuzz target: ReadResultsFile on any partend.dat, after LoadSettings on any partdat.dat, as
// the results display reads them. The first byte picks the recovery of the results read; the
// rest is the settings file, a NUL byte, and the results file. The results that come back
// have a place for every doctor and only finite figures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/condition.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/recovery.h"
#include "fuzz/scratch_directory.h"
#include "results/results_file.h"
#include "settings/settings.h"

using namespace partshare;

namespace {

bool Finite(const NumberedList<double>& values) {
  for (double value : values)
    if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const RecoveryMode mode = static_cast<RecoveryMode>(data[0] % 3);
  const fuzz::TwoFiles files = fuzz::SplitInput(data, size);
  fuzz::PutFile(kSettingsFile, files.first);
  fuzz::PutFile("partend.dat", files.second);
  HeadlessBackend backend;
  Console console(backend, backend);
  Recovery& recovery = console.recovery();
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  int n = 0;
  try {
    n = LoadSettings(console).DoctorCount;
  } catch (const SettingsNotRead&) {
    return 0;  // a line beyond the reader's limit: no results are read without the settings
  }
  recovery.SetErrorRecovery(mode);
  try {
    const PeriodResults results = ReadResultsFile(console, n);
    if (results.doctor_count() != n) std::abort();
    if (!std::isfinite(results.TotalPayments) || !std::isfinite(results.AdjustedExpenses) ||
        !std::isfinite(results.TotalProfit))
      std::abort();
    if (!Finite(results.ExpenseShare) || !Finite(results.Profit) || !Finite(results.ProfitShare))
      std::abort();
  } catch (const ProgramEnd&) {
    if (mode != RecoveryMode::kOff) std::abort();
  }
  return 0;
}
