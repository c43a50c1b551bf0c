#pragma once
// The steps the three calculation screens begin with.
#include "console/console.h"
#include "settings/settings.h"

namespace partshare {

// Clears the screen, then paints it white on light red with the title banner at rows 2 to 4.
void BeginCalculationScreen(Console& console);

// The settings, read under the standard recovery (a missing file is created with its
// defaults and read again); error recovery is off afterwards, since nothing in the entry of
// the figures can fail.
PracticeSettings LoadCalculationSettings(Console& console);

}  // namespace partshare
