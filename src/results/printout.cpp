#include "results/printout.h"

namespace partshare {

// The printed report is not built yet; the results display's " Yes " comes here and returns.
void PrintResults(Console& /*console*/) {}

}  // namespace partshare
