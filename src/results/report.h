#pragma once
// The printed report of the last results.
#include <cstddef>
#include <string>
#include <vector>

#include "model/numbered_list.h"
#include "model/period_results.h"
#include "model/practice_settings.h"

namespace partshare {

class Console;

// The printed report's lines, without their line ends: the head, the label, the totals and
// five lines a doctor. Fewer than six doctors are filled out to a page by `padding_lines`
// empty lines after them.
struct ReportLines {
  std::string title;  // "RESULTS FOR " and the label, the seventh line
  std::vector<std::string> lines;
  int padding_lines = 0;
};

// Lines 1 to 3 are the head (the product's name on the third); the totals start at line 9.
inline constexpr std::size_t kReportHeadLines = 3;
inline constexpr std::size_t kReportTotalsLine = 8;  // counted from 0

// The report of `results` for doctors 1 to `doctor_count` under `names`, in the character set
// of the names and the label (the data files' code page 437).
ReportLines MakeReportLines(int doctor_count, const NumberedList<std::string>& names,
                            const PeriodResults& results);

// Prints the last results, as the two files hold them now, on the console's printer channel:
// the report head, the totals and five lines a doctor, filled out to a page below six
// doctors. The screen says "*** Printing ***" meanwhile and shows a completion box after;
// printer faults are reported and retried under the standard recovery, which stays in force
// on return. Esc at a fault's key wait gives the printout up: a line says the report was not
// printed, and a key returns. Returns with the screen cleared.
void PrintResults(Console& console);

// The same printout of `results` for the doctors of `settings`: what the display showed.
void PrintResults(Console& console, const PracticeSettings& settings, const PeriodResults& results);

}  // namespace partshare
