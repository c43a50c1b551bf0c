#pragma once
// The printed report of the last results.
namespace partshare {

class Console;

// Prints the last results on the printer. The printed report is not built yet: this returns
// at once without printing anything.
void PrintResults(Console& console);

}  // namespace partshare
