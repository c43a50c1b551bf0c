#pragma once
// The practice's set-up and its file, partdat.dat in the current directory.
//
// Line 1 holds DoctorCount and EqualSharePercent, then one quoted name a line, DoctorCount
// lines; nothing else. The defaults are "2,100", "\"No Name\"", "\"No Name\"".
//
// Each routine but SaveSettingsOrRaise does its file work as recovery steps (one for the
// opening, one a record, one for the closing), so the recovery the caller put in force
// answers a failure.
#include <string>

#include "console/condition.h"
#include "model/practice_settings.h"

namespace partshare {

class Console;

inline constexpr const char* kSettingsFile = "partdat.dat";

// A partdat.dat that is there but cannot be read: not allowed to be read, an I/O error, a
// directory or a FIFO in its place, a line beyond the reader's limit. Neither the defaults nor
// the part of it that was read may stand in for the practice's settings (a calculation with
// them is wrong, and a save of them overwrites the real ones), so LoadSettings raises this
// whatever the recovery in force, and the screen that asked is left: the main menu shows the
// notice (ShowSettingsNotRead) and is back, and the user can mend the file and choose again.
// A missing file, a short one and a number out of range are answered by the recovery as ever.
class SettingsNotRead {
 public:
  explicit SettingsNotRead(ErrorCondition failure) : failure_(std::move(failure)) {}
  const ErrorCondition& failure() const { return failure_; }

 private:
  ErrorCondition failure_;
};

// The notice on a cleared screen, naming the file, its folder and the system's reason, then
// a key.
void ShowSettingsNotRead(Console& console, const SettingsNotRead& error);

// Reads partdat.dat (or raises SettingsNotRead). DoctorCount always comes back within 1 to 9,
// whatever the file says or when the first record could not be read: a count below 1 becomes 1 and
// one above 9 becomes 9, so no screen can divide by a count of 0 or run past its lists; the names
// read are that many. A value that could not be read keeps its start value (0, an empty name).
// DoctorNames has room for DoctorCount names, or for 10 with `room_for_ten`.
PracticeSettings LoadSettings(Console& console, bool room_for_ten = false);

// The same reading outside the error recovery, for a look at the file as it stands: the first
// failure is raised to the caller (SettingsNotRead, or the ErrorCondition of a missing or a
// short file), whatever recovery is in force.
PracticeSettings LoadSettingsOrRaise();

// Replaces partdat.dat with `settings`: DoctorCount (brought into 1 to 9 as above) and
// EqualSharePercent, then names 1 to DoctorCount (an empty one for a name the list has no
// room for). A double quotation mark in a name is written as an apostrophe (text_file.h).
void SaveSettings(Console& console, const PracticeSettings& settings);

// The same save outside the error recovery: the first failure is raised to the caller as
// its ErrorCondition, whatever recovery is in force, and partdat.dat stays as it was.
void SaveSettingsOrRaise(const PracticeSettings& settings);

// Writes the defaults: two doctors named "No Name", 100 percent shared equally.
void CreateDefaultSettings(Console& console);

}  // namespace partshare
