#pragma once
// The results display: the last results, page by page, and the print question.
#include "model/period_results.h"
#include "model/practice_settings.h"

namespace partshare {

class Console;
class WindowKit;

// Shows the results of the last calculation as the two files hold them now (the names from
// partdat.dat, the figures from partend.dat; zeros where partend.dat has nothing), five lines
// a doctor with a pause between pages, waits for a key and asks in a kit window whether to
// print them; the printout is of what was shown. Leaves the skip-and-continue recovery in
// force (the printout's own recovery after a printout).
void ShowResults(Console& console, WindowKit& kit);

// The same display of the results a calculation has just computed and saved, as it hands them
// over, for the doctors of the set-up it was computed with: what another program has written
// to partend.dat meanwhile is not shown.
void ShowResults(Console& console, WindowKit& kit, const PracticeSettings& settings,
                 const PeriodResults& results);

}  // namespace partshare
