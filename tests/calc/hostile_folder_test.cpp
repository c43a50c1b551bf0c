// The data files' folder as a careless user or an attacker might leave it: what the user sees
// of a calculation or a redisplay there, and what the folder holds afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "calc/profit_shares.h"
#include "console/kit/window_kit.h"
#include "console/recovery.h"
#include "history/history.h"
#include "results/display.h"
#include "settings/settings.h"
#include "support/damaged_history.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::TestConsole;
using testing::TextAt;
using testing::Trimmed;

constexpr char kEsc = 27;
constexpr const char* kSettings = "1,100\r\n\"DOC\"\r\n";
constexpr const char* kEarlier = "5,6,7,\"EARLIER\"\r\n1,2,3\r\n";
constexpr const char* kNew = "500,100,400,\"JANUARY\"\r\n100,400,400\r\n";

enum class Run { kCalculation, kRedisplay };

struct Folder {
  const char* name;
  // Makes the folder; false when it cannot be made here (the row is then skipped).
  std::function<bool(ScratchDirectory&)> make;
  Run run;
  // What the notice before the results says after its heading, the failure and when it
  // happened ("{folder}" standing for the folder's path); nullptr: no notice.
  const char* notice;
  const char* when;
  const char* label_shown;  // after "RESULTS FOR "; nullptr: no results shown
  std::function<void(ScratchDirectory&)> check;
  // The reason the notice of settings that could not be read gives; nullptr: no such notice.
  const char* settings_not_read = nullptr;
  // What the notice that the calculation was not added to the history gives as the reason;
  // nullptr: it was added, and no notice.
  const char* history = nullptr;
  // The notice offers to try again (Esc, pressed here, goes on without it).
  bool retry = false;
};

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool Write(ScratchDirectory& d, const char* file, const char* bytes) {
  d.Write(file, bytes);
  return true;
}

// The results, settings and, for a calculation, the earlier results file in place.
bool Usual(ScratchDirectory& d) { return Write(d, "partdat.dat", kSettings); }
bool WithEarlier(ScratchDirectory& d) { return Usual(d) && Write(d, "partend.dat", kEarlier); }

void ExpectEarlierKept(ScratchDirectory& d) {
  EXPECT_EQ(d.Read("partend.dat"), kEarlier);
  EXPECT_EQ(d.Entries(), (std::vector<std::string>{"partdat.dat", "partend.dat"}));
}

constexpr const char* kNotADatabase = "doctor,payments\r\nA,100\r\n";

constexpr const char* kLinkRefused =
    "parthist.db is a symbolic link: the history is kept only in a file of its own in this "
    "folder (put the file itself in place of the link)";

// A history file of this program's that a later version wrote.
bool WithNewerHistory(ScratchDirectory& d) {
  d.Write("parthist.db", "");
  Database db("parthist.db");
  db.Execute(("PRAGMA application_id = " + std::to_string(kHistoryApplicationId) +
              "; CREATE TABLE later (x); PRAGMA user_version = 3")
                 .c_str());
  return Usual(d);
}

// The results saved, the history as it was, byte for byte.
auto ExpectHistoryKept(std::string bytes) {
  return [bytes](ScratchDirectory& d) {
    EXPECT_EQ(d.Read("partend.dat"), kNew);
    EXPECT_EQ(d.Read("parthist.db"), bytes);
    EXPECT_EQ(d.Entries(), (std::vector<std::string>{"partdat.dat", "partend.dat", "parthist.db"}));
  };
}

// Another process holding the history (one calculation in it) locked for writing, until the
// check ends it.
pid_t locker = 0;
std::string locked_bytes;

bool WithLockedHistory(ScratchDirectory& d) {
  Usual(d);
  CalculationRecord earlier;
  earlier.Settings.DoctorCount = 1;
  earlier.Settings.DoctorNames = {"DOC"};
  RecordCalculation(earlier);
  locked_bytes = d.Read("parthist.db");
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t parent = ::getpid();
  locker = ::fork();
  if (locker == 0) {
    // Ends with the test, should a failed assertion leave it unkilled.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    Database db("parthist.db");
    db.Execute("BEGIN EXCLUSIVE");
    (void)!::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  char byte;
  const bool locked = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::close(ready[1]);
  return locked;
}

void ExpectLockedHistoryKept(ScratchDirectory& d) {
  ::kill(locker, SIGKILL);
  ::waitpid(locker, nullptr, 0);
  EXPECT_EQ(d.Read("partend.dat"), kNew);
  EXPECT_EQ(d.Read("parthist.db"), locked_bytes);
  EXPECT_EQ(HistoryReader().LastNumber(), 1);
}

const Folder kFolders[] = {
    {"a FIFO for the results",
     [](ScratchDirectory& d) { return Usual(d) && ::mkfifo("partend.dat", 0644) == 0; },
     Run::kRedisplay, nullptr, nullptr, "",
     [](ScratchDirectory& d) { EXPECT_TRUE(S_ISFIFO(ModeOf(d.path() / "partend.dat"))); }},
    {"a FIFO for the settings",
     [](ScratchDirectory&) { return ::mkfifo("partdat.dat", 0644) == 0; }, Run::kRedisplay, nullptr,
     nullptr, nullptr,
     [](ScratchDirectory& d) {
       EXPECT_TRUE(S_ISFIFO(ModeOf(d.path() / "partdat.dat")));
       EXPECT_EQ(d.Entries(), std::vector<std::string>{"partdat.dat"});
     },
     "Bad file name or number (Not a regular file)"},
    {"a directory for the results, redisplayed",
     [](ScratchDirectory& d) { return Usual(d) && fs::create_directory("partend.dat"); },
     Run::kRedisplay, nullptr, nullptr, "",
     [](ScratchDirectory& d) { EXPECT_TRUE(fs::is_directory(d.path() / "partend.dat")); }},
    {"a directory for the results, calculated",
     [](ScratchDirectory& d) { return Usual(d) && fs::create_directory("partend.dat"); },
     Run::kCalculation, "Device I/O error (Is a directory)",
     "when opening for writing partend.dat in the folder {folder}", "",
     [](ScratchDirectory& d) {
       EXPECT_TRUE(fs::is_directory(d.path() / "partend.dat"));
       EXPECT_EQ(d.Entries(),
                 (std::vector<std::string>{"partdat.dat", "partend.dat", "parthist.db"}));
     }},
    {"the settings a link to /dev/zero",
     [](ScratchDirectory& d) {
       fs::create_symlink("/dev/zero", d.path() / "partdat.dat");
       return Write(d, "partend.dat", kEarlier);
     },
     Run::kRedisplay, nullptr, nullptr, nullptr,
     [](ScratchDirectory& d) {
       EXPECT_TRUE(fs::is_symlink(d.path() / "partdat.dat"));
       EXPECT_EQ(d.Read("partend.dat"), kEarlier);
     },
     "Bad file name or number (Not a regular file)"},
    {"a results file of 100 MB",
     [](ScratchDirectory& d) {
       Write(d, "partend.dat", kEarlier);
       fs::resize_file(d.path() / "partend.dat", 100'000'000);
       return Usual(d);
     },
     // Read as far as its records go, the rest never.
     Run::kRedisplay, nullptr, nullptr, "EARLIER",
     [](ScratchDirectory& d) { EXPECT_EQ(fs::file_size(d.path() / "partend.dat"), 100'000'000u); }},
    {"the results a link to a set-uid file",
     [](ScratchDirectory& d) {
       Write(d, "program", "#!/bin/sh\n");
       fs::permissions(d.path() / "program", static_cast<fs::perms>(04755));
       fs::create_symlink("program", d.path() / "partend.dat");
       return Usual(d) && (ModeOf(d.path() / "program") & 07777) == 04755;
     },
     Run::kCalculation, nullptr, nullptr, "JANUARY",
     [](ScratchDirectory& d) {
       // The link is replaced, not written through, and the new file is no program.
       EXPECT_EQ(d.Read("partend.dat"), kNew);
       EXPECT_EQ(ModeOf(d.path() / "partend.dat") & 07777, NewFileMode());
       EXPECT_EQ(d.Read("program"), "#!/bin/sh\n");
       EXPECT_EQ(ModeOf(d.path() / "program") & 07777, 04755u);
     }},
    {"a write-protected results file",
     [](ScratchDirectory& d) {
       WithEarlier(d);
       fs::permissions(d.path() / "partend.dat", static_cast<fs::perms>(0444));
       return true;
     },
     Run::kCalculation, ::geteuid() == 0 ? nullptr : "Permission denied (Permission denied)",
     "when opening for writing the write-protected partend.dat in the folder {folder}",
     ::geteuid() == 0 ? "JANUARY" : "EARLIER",
     [](ScratchDirectory& d) {
       // Root may write any file, so a plain opening would have let him; the mode stays.
       EXPECT_EQ(d.Read("partend.dat"), ::geteuid() == 0 ? kNew : kEarlier);
       EXPECT_EQ(ModeOf(d.path() / "partend.dat") & 07777, 0444u);
     }},
    {"a full disk",
     [](ScratchDirectory& d) {
       if (!d.MountSmall("16k")) return false;
       WithEarlier(d);
       d.Fill("filler");
       return true;
     },
     Run::kCalculation, "Disk full (No space left on device)",
     "when writing partend.dat in the folder {folder}", "EARLIER",
     [](ScratchDirectory& d) {
       EXPECT_EQ(d.Read("partend.dat"), kEarlier);
       // The empty history file the first record made stays: another run may be using it.
       EXPECT_EQ(d.Entries(),
                 (std::vector<std::string>{"filler", "partdat.dat", "partend.dat", "parthist.db"}));
     },
     nullptr, "the disk is full (database or disk is full)"},
    {"a read-only folder",
     [](ScratchDirectory& d) {
       if (::geteuid() == 0 && !d.MountSmall("64k")) return false;
       return WithEarlier(d) && d.SetReadOnly(true);
     },
     Run::kCalculation,
     ::geteuid() == 0 ? "Permission denied (Read-only file system)"
                      : "Permission denied (Permission denied)",
     "when opening for writing partend.dat in the folder {folder}", "EARLIER", ExpectEarlierKept,
     nullptr,
     ::geteuid() == 0 ? "parthist.db cannot be created (Read-only file system)"
                      : "parthist.db cannot be created (Permission denied)"},
    {"a history that is a text file",
     [](ScratchDirectory& d) { return Usual(d) && Write(d, "parthist.db", kNotADatabase); },
     Run::kCalculation, nullptr, nullptr, "JANUARY", ExpectHistoryKept(kNotADatabase), nullptr,
     "parthist.db is not a history file of this program (it is not an SQLite database)"},
    {"the history a link to one elsewhere",
     [](ScratchDirectory& d) {
       fs::create_directory("elsewhere");
       RecordCalculation(CalculationRecord{}, "elsewhere/parthist.db");
       fs::create_symlink("elsewhere/parthist.db", "parthist.db");
       return Usual(d);
     },
     Run::kCalculation, nullptr, nullptr, "JANUARY",
     [](ScratchDirectory& d) {
       EXPECT_EQ(d.Read("partend.dat"), kNew);
       EXPECT_TRUE(fs::is_symlink(d.path() / "parthist.db"));
       EXPECT_EQ(HistoryReader("elsewhere/parthist.db").LastNumber(), 1) << "written through";
     },
     nullptr, kLinkRefused},
    {"the history a link to nothing",
     [](ScratchDirectory& d) {
       fs::create_symlink("nowhere.db", "parthist.db");
       return Usual(d);
     },
     Run::kCalculation, nullptr, nullptr, "JANUARY",
     [](ScratchDirectory& d) {
       EXPECT_TRUE(fs::is_symlink(d.path() / "parthist.db"));
       EXPECT_EQ(d.Entries(),
                 (std::vector<std::string>{"partdat.dat", "partend.dat", "parthist.db"}));
     },
     nullptr, kLinkRefused},
    {"a damaged history",
     [](ScratchDirectory& d) {
       for (int k = 0; k < 3; ++k) RecordCalculation(CalculationRecord{});
       testing::DamageLatestCalculations("parthist.db");
       return Usual(d);
     },
     Run::kCalculation, nullptr, nullptr, "JANUARY", nullptr, nullptr,
     "parthist.db is damaged (database disk image is malformed): restore it from a copy, or "
     "move it aside so that a new history begins"},
    {"a history of a later schema", WithNewerHistory, Run::kCalculation, nullptr, nullptr,
     "JANUARY", nullptr, nullptr,
     "parthist.db was written by a later version of the program (schema 3; this one knows up "
     "to 2)"},
    {"a history locked by another process", WithLockedHistory, Run::kCalculation, nullptr, nullptr,
     "JANUARY", ExpectLockedHistoryKept, nullptr,
     "parthist.db is in use by another program, for more than 2 seconds (database is locked)",
     true},
};

void PrintTo(const Folder& folder, std::ostream* out) { *out << folder.name; }

class HostileFolder : public ::testing::TestWithParam<Folder> {};

TEST_P(HostileFolder, ShowsWhatHappenedAndKeepsTheFolderSound) {
  const Folder& folder = GetParam();
  ScratchDirectory scratch("partshare-hostile");
  if (!folder.make(scratch)) GTEST_SKIP() << "this folder cannot be made here";
  // A read that waited on a FIFO would hang the run: the alarm ends it instead.
  ::alarm(60);
  TestConsole t;
  WindowKit kit(t.console);
  t.console.recovery().set_missing_file([&t] { CreateDefaultSettings(t.console); });
  t.backend.set_record_frames(true);
  // Before the file is looked at, so that the check compares it byte for byte.
  const std::string history_before =
      fs::exists(scratch.path() / "parthist.db") ? scratch.Read("parthist.db") : "";
  if (folder.run == Run::kCalculation) t.backend.PushText("500\rn");
  // A key for each notice; without notices the keys meant for them go to the display.
  if (folder.notice != nullptr || folder.history == nullptr) t.backend.PushChar('x', 20);
  if (folder.history != nullptr) t.backend.PushChar(folder.retry ? kEsc : 'h', 30);
  t.backend.PushChar('k', 40);
  t.backend.PushChar(kEsc, 100);
  try {
    if (folder.run == Run::kCalculation) {
      // Read under the engine's own recovery, so that a missing file stays missing.
      t.console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
      ComputeProfitShares(t.console, kit, LoadSettings(t.console), "JANUARY", 100, 100, {100}, {});
    } else
      ShowResults(t.console, kit);
  } catch (const ScriptExhausted&) {
    // Without a notice the keys meant for it go to the display, which then waits for more.
  } catch (const SettingsNotRead& error) {
    // What the main menu does with it.
    EXPECT_NE(folder.settings_not_read, nullptr) << error.failure().Explained();
    ShowSettingsNotRead(t.console, error);
  }
  ::alarm(0);

  const Screen* first = t.backend.FrameAt(10);
  ASSERT_NE(first, nullptr);
  if (folder.settings_not_read != nullptr) {
    EXPECT_EQ(TextAt(*first, 8, 1, 43), " THE PRACTICE'S SETTINGS COULD NOT BE READ ");
    EXPECT_EQ(testing::Trimmed(first->RowText(10)), folder.settings_not_read);
    EXPECT_EQ(testing::Trimmed(std::string(first->RowText(11)) + std::string(first->RowText(12))),
              "when opening partdat.dat in the folder " + scratch.path().string());
  }
  const bool notice_shown =
      TextAt(*first, 8, 1, 52) == " THE RESULTS OF THIS CALCULATION COULD NOT BE SAVED ";
  EXPECT_EQ(notice_shown, folder.notice != nullptr) << first->RowText(8);
  if (folder.history != nullptr) {
    // After the results' notice, when there is one.
    const Screen* history = t.backend.FrameAt(notice_shown ? 25 : 10);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(Trimmed(history->RowText(8)), " THIS CALCULATION WAS NOT ADDED TO THE HISTORY");
    EXPECT_EQ(Trimmed(history->RowText(10)),
              "The history parthist.db in the folder " + scratch.path().string() + ":");
    EXPECT_EQ(Trimmed(std::string(history->RowText(11)) + std::string(history->RowText(12))),
              folder.history);
    // Last, below the message.
    int last = 24;
    while (last > 12 && Trimmed(history->RowText(last)).empty()) --last;
    EXPECT_EQ(Trimmed(history->RowText(last)), folder.retry
                                                   ? "PRESS ANY KEY TO TRY AGAIN, ESC TO GO ON "
                                                     "WITHOUT ADDING IT."
                                                   : "PRESS ANY KEY");
  }
  if (folder.notice != nullptr) {
    EXPECT_EQ(testing::Trimmed(first->RowText(10)), folder.notice);
    // A long place runs on to the next row.
    std::string when = folder.when;
    if (const std::size_t at = when.find("{folder}"); at != std::string::npos)
      when.replace(at, 8, scratch.path().string());
    EXPECT_EQ(testing::Trimmed(std::string(first->RowText(11)) + std::string(first->RowText(12))),
              when);
  }
  if (folder.label_shown != nullptr) {
    const Screen* results = t.backend.FrameAt(folder.history ? 35 : notice_shown ? 30 : 10);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(testing::Trimmed(results->RowText(6)),
              testing::Trimmed(std::string("RESULTS FOR ") + folder.label_shown));
  }
  if (folder.check) {
    folder.check(scratch);
  } else {
    EXPECT_EQ(scratch.Read("parthist.db"), history_before) << "the history file was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileFolder, ::testing::ValuesIn(kFolders),
                         [](const auto& test) {
                           std::string name;
                           for (const char* c = test.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Another program holds the history locked for 3 seconds, longer than a run waits for it: the
// notice offers to try again, a key does, and the calculation is added once the lock is gone.
TEST(LockedHistory, AKeyAtTheNoticeTriesAgainAndTheCalculationIsAdded) {
  ScratchDirectory scratch("partshare-locked");
  Usual(scratch);
  CalculationRecord earlier;
  earlier.Settings.DoctorCount = 1;
  earlier.Settings.DoctorNames = {"DOC"};
  RecordCalculation(earlier);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t parent = ::getpid();
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    Database db("parthist.db");
    db.Execute("BEGIN EXCLUSIVE");
    (void)!::write(ready[1], "r", 1);
    ::sleep(3);
    ::_exit(0);  // the lock goes with the process
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  TestConsole t;
  WindowKit kit(t.console);
  t.backend.set_record_frames(true);
  t.backend.PushText("500\rn");
  t.backend.PushChar('h', 20);  // at the notice: try again
  t.backend.PushChar('k', 30);
  t.backend.PushChar(kEsc, 100);
  try {
    t.console.recovery().SetErrorRecovery(RecoveryMode::kSkip);
    ComputeProfitShares(t.console, kit, LoadSettings(t.console), "JANUARY", 100, 100, {100}, {});
  } catch (const ScriptExhausted&) {
  }
  ::waitpid(holder, nullptr, 0);

  const Screen* notice = t.backend.FrameAt(10);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(Trimmed(notice->RowText(8)), " THIS CALCULATION WAS NOT ADDED TO THE HISTORY");
  EXPECT_EQ(Trimmed(std::string(notice->RowText(11)) + std::string(notice->RowText(12))),
            "parthist.db is in use by another program, for more than 2 seconds (database is "
            "locked)");
  EXPECT_EQ(Trimmed(notice->RowText(14)),
            "PRESS ANY KEY TO TRY AGAIN, ESC TO GO ON WITHOUT ADDING IT.");
  // Tried again after the key, and added: no second notice before the results.
  const Screen* results = t.backend.FrameAt(25);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(Trimmed(results->RowText(6)), "RESULTS FOR JANUARY");
  EXPECT_EQ(HistoryReader().LastNumber(), 2);
  EXPECT_EQ(scratch.Read("partend.dat"), kNew);
}

}  // namespace
}  // namespace partshare
