#pragma once
// The results display: the last results, page by page, and the print question.
namespace partshare {

class Console;
class WindowKit;

// Shows the results of the last calculation as the two files hold them now (the names from
// partdat.dat, the figures from partend.dat; zeros where partend.dat has nothing), five lines
// a doctor with a pause between pages, waits for a key and asks in a kit window whether to
// print them. Leaves the skip-and-continue recovery in force (the printout's own recovery
// after a printout).
void ShowResults(Console& console, WindowKit& kit);

}  // namespace partshare
