#pragma once
// The printed report of the last results.
namespace partshare {

class Console;

// Prints the last results, as the two files hold them now, on the console's printer channel:
// the report head, the totals and five lines a doctor, filled out to a page below six
// doctors. The screen says "*** Printing ***" meanwhile and shows a completion box after;
// printer faults are reported and retried under the standard recovery, which stays in force
// on return. Esc at a fault's key wait gives the printout up: a line says the report was not
// printed, and a key returns. Returns with the screen cleared.
void PrintResults(Console& console);

}  // namespace partshare
