#pragma once
// The set-up screen: the number of doctors, the percentage of expenses shared equally and the
// doctors' names, changed on a working copy and saved only on the user's " Yes ".
namespace partshare {

class Console;
class WindowKit;

// Reads partdat.dat (made with its defaults when missing) and lets the user change it until
// "E" or "e", then asks whether to save. A count is taken only within 1 to 9 and a
// percentage only up to 100; names above the count stay in the working copy, so lowering
// the count and raising it again brings them back. A save that fails (a full disk, a folder
// that cannot be written) tells the user why and comes back to the screen with the working
// copy, the old file whole, so they can put it right and save again.
void RunSetUpScreen(Console& console, WindowKit& kit);

}  // namespace partshare
