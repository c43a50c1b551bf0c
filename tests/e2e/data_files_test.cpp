// The data files as a practice's folder really holds them: two people saving at the same time
// on a slow disk, a folder shared by a group, and a settings file that is there but cannot be
// read, each met by the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSelectionPrompt = "Type your selection : ";  // row 23, column 29
constexpr std::string_view kSaveQuestion = " SAVE NEW SETTINGS?    YES OR NO ";
constexpr std::string_view kNotReadHeading = " THE PRACTICE'S SETTINGS COULD NOT BE READ ";
constexpr std::string_view kThreeDoctors = "3,50\r\n\"DR ONE\"\r\n\"DR TWO\"\r\n\"DR THREE\"\r\n";

// The program copied where any user may run it (the build may lie under /root).
const std::string& ProgramForOtherUsers() {
  static TemporaryFolder folder("partshare-e2e-bin");
  static const std::string copy = [] {
    const fs::path path = folder.path() / "partshare";
    fs::copy_file(ProgramPath(), path);
    fs::permissions(folder.path(), static_cast<fs::perms>(0755));
    fs::permissions(path, static_cast<fs::perms>(0755));
    return path.string();
  }();
  return copy;
}

// The program run as user `uid` of primary group `gid` and the extra group `groups`, numeric
// IDs that need no account.
std::vector<std::string> AsUser(int uid, int gid, int groups) {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
          "--groups=" + std::to_string(groups), ProgramForOtherUsers()};
}

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& o) {
  return out << o.uid << ":" << o.gid << " mode " << std::oct << o.mode << std::dec;
}

Owner OwnerOf(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// From the menu with item 1 highlighted: the set-up screen.
bool ReachSetUp(PtyTerminal& t) {
  return ChooseItem(t, 6) && t.WaitForText(23, 29, kSelectionPrompt) && t.Settle();
}

// E: the save question.
void AskToSave(PtyTerminal& t) {
  t.SendText("E");
  t.SendKey(VTERM_KEY_ENTER);
}

// " Yes " at the save question; true once the menu is back (a failed save shows its notice
// instead).
bool SaveAtTheQuestion(PtyTerminal& t) {
  if (!t.WaitForText(9, 26, kSaveQuestion) || !t.Settle()) return false;
  t.SendKey(VTERM_KEY_RIGHT);
  t.SendKey(VTERM_KEY_ENTER);
  return t.WaitFor([&] { return MenuShown(t) || t.ScreenContains("could not be saved"); }, 10) &&
         MenuShown(t);
}

// Two programs in one folder on a disk whose every flush takes 1.5 s save the settings at the
// same time: both saves succeed, the file is one of them whole, and nothing is left beside it.
TEST(TwoPrograms, SaveInOneFolderAtTheSameTimeOnASlowDisk) {
  TemporaryFolder folder("partshare-e2e-shared");
  WriteFile(folder.path() / "partdat.dat", kThreeDoctors);
  PtyOptions options;
  options.directory = folder.string();
  options.environment = WithShim({{"PARTSHARE_SHIM_FSYNC_MS", "1500"}});
  PtyTerminal first(options);
  PtyTerminal second(options);
  for (PtyTerminal* t : {&first, &second}) {
    ASSERT_TRUE(ReachMenu(*t)) << t->Dump();
    ASSERT_TRUE(ReachSetUp(*t)) << t->Dump();
    AskToSave(*t);
    ASSERT_TRUE(t->WaitForText(9, 26, kSaveQuestion) && t->Settle()) << t->Dump();
  }
  for (int round = 0; round < 2; ++round) {
    for (PtyTerminal* t : {&first, &second}) {
      t->SendKey(VTERM_KEY_RIGHT);
      t->SendKey(VTERM_KEY_ENTER);
    }
    for (PtyTerminal* t : {&first, &second}) {
      ASSERT_TRUE(t->WaitFor([&] { return MenuShown(*t) || t->ScreenContains("saved:"); }, 15))
          << t->Dump();
      ASSERT_TRUE(MenuShown(*t)) << "round " << round << ": the save failed\n" << t->Dump();
    }
    EXPECT_EQ(ReadFile(folder.path() / "partdat.dat"), kThreeDoctors);
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"partdat.dat"});
    if (round == 0) {
      for (PtyTerminal* t : {&first, &second}) {
        ASSERT_TRUE(t->Settle() && ReachSetUp(*t)) << t->Dump();
        AskToSave(*t);
        ASSERT_TRUE(t->WaitForText(9, 26, kSaveQuestion) && t->Settle()) << t->Dump();
      }
    }
  }
}

// Two programs in one folder on a disk whose every flush takes 0.5 s finish a calculation at
// the same time: both save, the later rename is the file kept, and each shows the results it
// computed (its label, its totals), not the other's that partend.dat holds by then.
TEST(TwoPrograms, EachShowsTheResultsItComputedWhenBothSaveAtTheSameTime) {
  TemporaryFolder folder("partshare-e2e-results");
  WriteFile(folder.path() / "partdat.dat", "2,50\r\n\"ONE\"\r\n\"TWO\"\r\n");
  PtyOptions options;
  options.directory = folder.string();
  options.environment = WithShim({{"PARTSHARE_SHIM_FSYNC_MS", "500"}});
  PtyTerminal first(options);
  PtyTerminal second(options);
  constexpr std::string_view kReEnter = "Do you wish to re-enter figures?   Type (Y)es or (N)o";
  const struct {
    PtyTerminal* t;
    const char* month;
    const char* payments;
    const char* total;  // TOTAL PAYMENTS as shown
  } runs[] = {{&first, "MAY", "6000", "      $12,000.00"},
              {&second, "JUNE", "9000", "      $18,000.00"}};
  for (const auto& run : runs) {
    PtyTerminal& t = *run.t;
    ASSERT_TRUE(ReachMenu(t) && ReachMonthPrompt(t)) << t.Dump();
    t.SendText(run.month);
    t.SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText(5, 33, "REPORT FOR ") && t.Settle()) << t.Dump();
    for (const char* amount : {"10000", "2000", "3000"}) {
      t.SendText(amount);
      t.SendKey(VTERM_KEY_ENTER);
    }
    ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
    t.SendText("n");
    ASSERT_TRUE(t.WaitForText(23, 13, "Are there any Deductible Expenses?") && t.Settle())
        << t.Dump();
    t.SendText("n");
    ASSERT_TRUE(t.WaitForText(8, 1, "PAYMENTS TO Dr. ONE  ") && t.Settle()) << t.Dump();
    for (int doctor = 0; doctor < 2; ++doctor) {
      t.SendText(run.payments);
      t.SendKey(VTERM_KEY_ENTER);
    }
    ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
  }
  for (const auto& run : runs) run.t->SendText("n");
  for (const auto& run : runs) {
    PtyTerminal& t = *run.t;
    const auto results_shown = [&] { return t.Text(23, 60, 17) == "PRESS ANY KEY ..."; };
    const auto history_notice = [&] { return t.ScreenContains("NOT ADDED TO THE HISTORY"); };
    // The history, which one program holds while the other waits, may be given up with a
    // notice first.
    ASSERT_TRUE(t.WaitFor([&] { return results_shown() || history_notice(); }, 30) && t.Settle())
        << t.Dump();
    if (history_notice()) {
      t.SendText(" ");
      ASSERT_TRUE(t.WaitFor(results_shown, 30) && t.Settle()) << t.Dump();
    }
    EXPECT_EQ(t.Text(6, 1, 12 + std::strlen(run.month)), std::string("RESULTS FOR ") + run.month)
        << t.Dump();
    EXPECT_EQ(t.Text(7, 40, 16), run.total) << t.Dump();
  }
}

// A practice's folder shared by the group 2000: the settings of user 1001 saved by his
// colleague 1002 (whose own group is 3000) stay the group's, so that 1001 can save them next.
TEST(SharedFolder, ASaveKeepsTheFilesGroupSoThatTheColleagueCanSaveNext) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and groups";
  TemporaryFolder folder("partshare-e2e-group");
  // Group-writable, without the set-group-ID bit, which would give new files the group anyway.
  ASSERT_EQ(chown(folder.path().c_str(), 0, 2000), 0);
  fs::permissions(folder.path(), static_cast<fs::perms>(0775));
  const fs::path file = folder.path() / "partdat.dat";
  WriteFile(file, kThreeDoctors);
  ASSERT_EQ(chown(file.c_str(), 1001, 2000), 0);
  fs::permissions(file, static_cast<fs::perms>(0664));

  const struct {
    int uid;
    int gid;
  } savers[] = {{1002, 3000}, {1001, 1001}};
  for (const auto& saver : savers) {
    PtyOptions options;
    options.directory = folder.string();
    options.argv = AsUser(saver.uid, saver.gid, 2000);
    PtyTerminal t(options);
    ASSERT_TRUE(ReachMenu(t)) << "user " << saver.uid << "\n" << t.Dump();
    ASSERT_TRUE(ReachSetUp(t)) << t.Dump();
    AskToSave(t);
    ASSERT_TRUE(SaveAtTheQuestion(t)) << "user " << saver.uid << "\n" << t.Dump();
    EXPECT_EQ(OwnerOf(file), (Owner{static_cast<uid_t>(saver.uid), 2000, 0664}))
        << "saved by " << saver.uid;
    EXPECT_EQ(ReadFile(file), kThreeDoctors);
  }
}

// A settings file of 32 GB that holds nothing (sparse, so it takes no disk): the calculation
// tells it within a second, and a SIGTERM while it is read ends the program within a second.
TEST(AHugeSettingsFile, IsToldWithinASecondAndASignalIsObeyedWithinOne) {
  TemporaryFolder folder("partshare-e2e-huge");
  const fs::path file = folder.path() / "partdat.dat";
  WriteFile(file, "");
  ASSERT_EQ(truncate(file.c_str(), std::int64_t{32} << 30), 0);
  PtyOptions options;
  options.directory = folder.string();
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ChooseItem(t, 2)) << t.Dump();
  ASSERT_TRUE(t.WaitForText(8, 1, kNotReadHeading, 1)) << t.Dump();
  EXPECT_TRUE(t.ScreenContains("Out of memory")) << t.Dump();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); }) && t.Settle()) << t.Dump();
  ASSERT_TRUE(ChooseItem(t, 2)) << t.Dump();
  t.SendSignal(SIGTERM);
  const std::optional<ChildExit> exit = t.WaitExit(1);
  ASSERT_TRUE(exit.has_value()) << "still running\n" << t.Dump();
  EXPECT_EQ(*exit, ExitedWith(128 + SIGTERM));
}

// The practice's folder removed while the program runs (from another window): a save at the
// set-up screen says that the folder no longer exists and keeps the changes; at the menu, a
// calculation, which must make partdat.dat afresh, ends the program saying the same.
TEST(ARemovedFolder, IsToldAsAFolderThatNoLongerExists) {
  TemporaryFolder folder("partshare-e2e-removed");
  WriteFile(folder / "partdat.dat", kThreeDoctors);
  PtyOptions options;
  options.directory = folder.string();
  options.columns = 132;  // the closing message on one row
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachSetUp(t)) << t.Dump();
  fs::remove_all(folder.path());
  AskToSave(t);
  EXPECT_FALSE(SaveAtTheQuestion(t));
  EXPECT_TRUE(t.ScreenContains(
      "The settings could not be saved: Device I/O error (The folder no longer exists)"))
      << t.Dump();
  t.SendText(" ");
  ASSERT_TRUE(t.WaitForText(23, 29, kSelectionPrompt) && t.Settle()) << t.Dump();
  AskToSave(t);
  ASSERT_TRUE(t.WaitForText(9, 26, kSaveQuestion) && t.Settle()) << t.Dump();
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); }) && t.Settle()) << t.Dump();
  ASSERT_TRUE(ChooseItem(t, 2)) << t.Dump();
  EXPECT_EQ(t.WaitExit(), ExitedWith(1)) << t.Dump();
  EXPECT_TRUE(
      t.ScreenContains("partshare: Device I/O error in opening for writing partdat.dat: "
                       "The folder no longer exists"))
      << t.Dump();
}

// A settings file that is there but cannot be read is said so on every screen that reads it,
// nothing is computed or saved, and the file stays as it was; a byte order mark and thousands
// of lines after the names are read as the three doctors they hold.
struct SettingsCase {
  const char* name;
  // Makes partdat.dat in the folder; false when it cannot be made here.
  std::function<bool(const fs::path& folder, PtyOptions&)> make;
  const char* reason;  // the reason on the notice; nullptr: read as three doctors
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

const SettingsCase kSettingsCases[] = {
    {"NotAllowedToRead",
     [](const fs::path& folder, PtyOptions& options) {
       WriteFile(folder / "partdat.dat", kThreeDoctors);
       fs::permissions(folder / "partdat.dat", static_cast<fs::perms>(0200));
       if (geteuid() == 0) {
         // Root reads any file: the program runs as the file's owner instead.
         if (chown(folder.c_str(), 1001, 1001) != 0) return false;
         if (chown((folder / "partdat.dat").c_str(), 1001, 1001) != 0) return false;
         options.argv = AsUser(1001, 1001, 1001);
       }
       return true;
     },
     "Permission denied"},
    {"AFolder",
     [](const fs::path& folder, PtyOptions&) {
       return fs::create_directory(folder / "partdat.dat");
     },
     "Is a directory"},
    {"AFifo",
     [](const fs::path& folder, PtyOptions&) {
       return mkfifo((folder / "partdat.dat").c_str(), 0644) == 0;
     },
     "Not a regular file"},
    {"AnIoError",
     [](const fs::path& folder, PtyOptions& options) {
       WriteFile(folder / "partdat.dat", kThreeDoctors);
       options.environment = WithShim({{"PARTSHARE_SHIM_EIO_FILE", "partdat.dat"}});
       return true;
     },
     "Input/output error"},
    {"AByteOrderMark",
     [](const fs::path& folder, PtyOptions&) {
       WriteFile(folder / "partdat.dat", "\xEF\xBB\xBF" + std::string(kThreeDoctors));
       return true;
     },
     nullptr},
    {"ThreeDoctorsIn72KB",
     [](const fs::path& folder, PtyOptions&) {
       std::string bytes(kThreeDoctors);
       while (bytes.size() < 72 * 1024) bytes += "\"EXTRA NAME LINE\"\r\n";
       WriteFile(folder / "partdat.dat", bytes);
       return true;
     },
     nullptr},
};

class SettingsThatAreThere : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsThatAreThere, AreReadOrSaidToBeUnreadableOnEveryScreen) {
  const SettingsCase& c = GetParam();
  TemporaryFolder folder("partshare-e2e-settings");
  PtyOptions options;
  options.directory = folder.string();
  if (!c.make(folder.path(), options)) GTEST_SKIP() << "cannot be made here";
  const fs::path file = folder.path() / "partdat.dat";
  const bool regular = fs::symlink_status(file).type() == fs::file_type::regular;
  std::string before;
  if (regular) {
    const fs::perms mode = fs::status(file).permissions();
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
    before = ReadFile(file);
    fs::permissions(file, mode);
  }
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();

  if (c.reason != nullptr) {
    // Monthly, quarterly, yearly, the redisplay and the set-up.
    for (int item : {2, 3, 4, 5, 6}) {
      ASSERT_TRUE(ChooseItem(t, item)) << t.Dump();
      ASSERT_TRUE(t.WaitForText(8, 1, kNotReadHeading) && t.Settle()) << "item " << item << "\n"
                                                                      << t.Dump();
      EXPECT_TRUE(t.ScreenContains(c.reason)) << "item " << item << "\n" << t.Dump();
      EXPECT_TRUE(t.ScreenContains("when opening partdat.dat in the folder") ||
                  t.ScreenContains("when reading partdat.dat in the folder"))
          << t.Dump();
      t.SendText(" ");
      ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); }) && t.Settle()) << t.Dump();
    }
  } else {
    ASSERT_TRUE(ReachSetUp(t)) << t.Dump();
    EXPECT_EQ(t.Text(7, 15, 43), "1 ) NUMBER OF DOCTORS IN PARTNERSHIP   : 3 ");
    EXPECT_EQ(t.Text(13, 14, 35), " 5 ) NAME OF DOCTOR # 3  : DR THREE");
    EXPECT_EQ(t.Text(14, 14, 20), std::string(20, ' ')) << "a fourth doctor";
    // Left without saving.
    AskToSave(t);
    ASSERT_TRUE(t.WaitForText(9, 26, kSaveQuestion) && t.Settle()) << t.Dump();
    t.SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); }) && t.Settle()) << t.Dump();
    ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();
    t.SendText("may");
    t.SendKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(t.WaitForText(5, 33, "REPORT FOR MAY") && t.Settle()) << t.Dump();
    EXPECT_EQ(t.Text(14, 12, 21), "Dr. DR THREE's Salary");
  }
  t.SendText("\x03");
  EXPECT_TRUE(t.WaitExit().has_value());
  if (regular) {
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadFile(file), before) << "the file changed";
  }
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"partdat.dat"});
}

INSTANTIATE_TEST_SUITE_P(Program, SettingsThatAreThere, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace partshare::e2e
