#include "calc/profit_shares.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "calc/engine.h"
#include "calc/figures_entry.h"
#include "console/console.h"
#include "console/line_entry.h"
#include "console/recovery.h"
#include "history/history.h"
#include "results/display.h"
#include "results/results_file.h"
#include "settings/settings.h"

namespace partshare {

namespace {

// A notice before the results, at row 8: its heading on red, then `lines`, then `prompt` and
// the key that answers it.
KeyPress ShowNotice(Console& console, std::string_view heading,
                    std::initializer_list<std::string_view> lines,
                    std::string_view prompt = "PRESS ANY KEY") {
  console.ClearScreen();
  console.Beep();
  console.PlaceCursor(8, 1, 0);
  console.SetColour(15, 4);
  console.PrintText(heading, true);
  console.SetColour(1, 11);
  console.LineEnd();
  for (std::string_view line : lines) {
    if (line.empty()) {
      console.LineEnd();
    } else {
      console.PrintText(line, true);
    }
  }
  console.LineEnd();
  console.PrintText(prompt, true);
  return console.ReadKeyPress();
}

// Where the data files are, for a notice: the current folder, or nothing when it cannot be
// told.
std::string InTheFolder() {
  std::error_code unknown;
  const std::filesystem::path folder = std::filesystem::current_path(unknown);
  return unknown ? "" : " in the folder " + folder.string();
}

// The skip-and-continue recovery passes over a failed save without a word, and the display
// then shows what partend.dat held before: said here first, so that those figures are never
// taken for this calculation's.
void ReportUnsavedResults(Console& console, const ErrorCondition& failure) {
  // The folder too: where the new file could not be made, or the old one replaced.
  ShowNotice(console, " THE RESULTS OF THIS CALCULATION COULD NOT BE SAVED ",
             {failure.Explained(), "when " + failure.place() + InTheFolder(), "",
              "THE RESULTS SHOWN NEXT ARE THOSE SAVED BEFORE, NOT THESE."});
}

// The calculation goes on without its history entry; the user is told, since the history is
// what the practice's books rely on. A history in use by another program may be free a moment
// later: then, as at a printer's fault, any key tries again and Esc goes on without it. True
// when the user asked to try again.
bool ReportUnrecordedCalculation(Console& console, const HistoryError& failure) {
  const bool busy = failure.kind() == HistoryError::Kind::kBusy;
  const KeyPress key = ShowNotice(
      console, " THIS CALCULATION WAS NOT ADDED TO THE HISTORY ",
      {std::string("The history ") + kHistoryFile + InTheFolder() + ":", failure.what()},
      busy ? "PRESS ANY KEY TO TRY AGAIN, ESC TO GO ON WITHOUT ADDING IT." : "PRESS ANY KEY");
  return busy && !(key.ch == keych::kEscape && key.scan == 0);
}

// The set-up as partdat.dat holds it now; nothing when it cannot be read whole (missing,
// short or unreadable), which the next screen that reads it answers.
std::optional<PracticeSettings> SettingsAsTheyStand() {
  try {
    return LoadSettingsOrRaise();
  } catch (const ErrorCondition&) {
  } catch (const SettingsNotRead&) {
  }
  return std::nullopt;
}

// "DR ONE, DR TWO": names 1 to the count.
std::string NameList(const PracticeSettings& settings) {
  std::string list;
  for (int i = 1; i <= settings.DoctorCount; ++i)
    list += (i > 1 ? ", " : "") + settings.DoctorNames[i];
  return list;
}

// The figures were typed for the doctors of the set-up the calculation began with, and it goes
// on with that set-up to the end. A set-up saved meanwhile (from another screen) with other
// doctors is said here, so that these results are not taken for the new set-up's.
void ReportChangedSetUp(Console& console, const PracticeSettings& began) {
  const std::optional<PracticeSettings> now = SettingsAsTheyStand();
  if (!now || (now->DoctorCount == began.DoctorCount && now->DoctorNames == began.DoctorNames))
    return;
  const std::string was = std::to_string(began.DoctorCount);
  ShowNotice(
      console, " THE SET-UP WAS CHANGED WHILE THIS CALCULATION WAS TYPED ",
      {std::string(kSettingsFile) + " was saved again since this calculation began:",
       now->DoctorCount == began.DoctorCount ? "The number of doctors is " + was + ", as it was."
                                             : "The number of doctors was " + was + ", now it is " +
                                                   std::to_string(now->DoctorCount) + ".",
       "The names were: " + NameList(began), "The names are now: " + NameList(*now), "",
       "THIS CALCULATION GOES ON WITH THE SET-UP IT BEGAN WITH."});
}

}  // namespace

void ComputeProfitShares(Console& console, WindowKit& kit, const PracticeSettings& settings,
                         std::string_view report_label, MoneyAmount salary_total,
                         MoneyAmount adjusted_expenses, const NumberedList<MoneyAmount>& salaries,
                         const EnteredFigures& entered) {
  console.ClearScreen();
  console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
  console.ClearScreen();
  const int n = settings.DoctorCount;

  NumberedList<MoneyAmount> payments(n, 0.0);
  for (;;) {
    console.SetColour(1, 11);
    console.ClearScreen();
    console.PlaceCursor(3, 30);
    console.PrintText(" PAYMENTS TO DOCTORS");
    console.PlaceCursor(4, 30);
    console.PrintText(std::string(21, '-'));
    int row = 8;
    for (int i = 1; i <= n; ++i) {
      console.PlaceCursor(row, 1);
      console.PrintText("PAYMENTS TO Dr. " + settings.DoctorNames[i] + "  ");
      console.PlaceCursor(row, 45, 1);
      console.SetColour(11, 1);
      console.PrintText(Console::Blanks(10));
      console.PlaceCursor(row, 45, 1, 6, 7);
      console.SetColour(14, 11);
      const std::string typed = LineEntry(console, "", false);
      console.SetColour(1, 11);
      payments.at(i) = ParseMoneyEntry(typed);
      row += 4;
      // Four doctors fill the first page; the rest go on a second one, from row 4.
      if (i == 4) {
        console.ClearScreen();
        row = 4;
      }
    }
    if (!AskToReEnter(console, 0)) break;
    console.ClearScreen();
    payments.Fill(0.0);
  }
  ReportChangedSetUp(console, settings);

  // The payments' sum is taken in the computation, in doctor order as they were typed.
  PeriodResults results = ComputePeriodResults(settings.EqualSharePercent, adjusted_expenses,
                                               salary_total, salaries, payments);
  results.ReportLabel = std::string(report_label);
  const std::optional<ErrorCondition> unsaved = WriteResultsFile(console, results);
  if (unsaved) ReportUnsavedResults(console, *unsaved);
  CalculationRecord record;
  record.Entered = entered;
  record.Settings = settings;
  record.Payments = payments;
  record.Results = results;
  for (bool again = true; again;) {
    again = false;
    try {
      RecordCalculation(record);
    } catch (const HistoryError& failure) {
      again = ReportUnrecordedCalculation(console, failure);
    }
  }
  // The results computed, handed over; when they could not be saved, the earlier ones that
  // partend.dat still holds, as the notice said.
  if (unsaved) {
    ShowResults(console, kit);
  } else {
    ShowResults(console, kit, settings, results);
  }
}

}  // namespace partshare
