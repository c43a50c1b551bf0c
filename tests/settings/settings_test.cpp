#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/condition.h"
#include "console/recovery.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using Names = NumberedList<std::string>;
using testing::RowsMatch;
using testing::TestConsole;

constexpr const char* kDefaultFile = "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n";

// Runs each test in a fresh current directory (a scratch directory), as the program finds its
// files there, with the missing-file hook the program installs.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    recovery().set_missing_file([this] { CreateDefaultSettings(t_.console); });
  }
  Recovery& recovery() { return t_.console.recovery(); }
  static std::string Contents() {
    std::ifstream in(kSettingsFile, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void Put(std::string_view bytes) {
    std::ofstream(kSettingsFile, std::ios::binary) << bytes;
  }
  // Makes the current directory read-only, holding `contents` as partdat.dat when not null;
  // false when that cannot be done here. Root, whom permissions do not stop, gets a read-only
  // file system of its own.
  bool ReadOnlyDirectory(const char* contents) {
    if (::geteuid() == 0 && !scratch_.MountSmall("64k")) return false;
    if (contents) Put(contents);
    return scratch_.SetReadOnly(true);
  }
  // The report the program ends with; "" when it goes on.
  std::string EndOf(auto&& call) {
    try {
      call();
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_status(), kExitCondition);
      return end.message();
    }
    return "";
  }

  testing::ScratchDirectory scratch_{"partshare-settings"};
  TestConsole t_;
};

TEST_F(SettingsFile, MissingFileUnderStandardIsCreatedWithTheDefaultsAndRead) {
  recovery().SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(t_.console);
  EXPECT_EQ(Contents(), kDefaultFile);
  EXPECT_EQ(settings.DoctorCount, 2);
  EXPECT_EQ(settings.EqualSharePercent, 100);
  EXPECT_EQ(settings.DoctorNames, (Names{"No Name", "No Name"}));
  EXPECT_TRUE(RowsMatch(t_.console, 1, "\n")) << "no message";
}

TEST_F(SettingsFile, MissingFileUnderSkipLeavesTheValuesAndMakesNoFile) {
  recovery().SetErrorRecovery(RecoveryMode::kSkip);
  const PracticeSettings settings = LoadSettings(t_.console, true);
  EXPECT_FALSE(fs::exists(kSettingsFile));
  // The count that was never read is 0, which becomes the one doctor every screen can show.
  EXPECT_EQ(settings.DoctorCount, 1);
  EXPECT_EQ(settings.EqualSharePercent, 0);
  EXPECT_EQ(settings.DoctorNames, Names(10, ""));
}

TEST_F(SettingsFile, MissingFileWithRecoveryOffEndsTheProgram) {
  t_.console.PlaceCursor(10, 1);
  EXPECT_EQ(EndOf([&] { LoadSettings(t_.console); }), "File not found in opening partdat.dat");
  EXPECT_TRUE(RowsMatch(t_.console, 11, "File not found in opening partdat.dat\n"));
  EXPECT_FALSE(fs::exists(kSettingsFile));
}

TEST_F(SettingsFile, SavedSettingsAreWrittenInTheTextFormAndReadBack) {
  struct Case {
    PracticeSettings settings;
    const char* file;
    double percent_read;  // the file keeps 16 significant digits
  } cases[] = {
      {{3, 50, {"DR ONE", "DR TWO", "DR THREE"}},
       "3,50\r\n\"DR ONE\"\r\n\"DR TWO\"\r\n\"DR THREE\"\r\n",
       50},
      {{1, 33.5, {"SOLO"}}, "1,33.5\r\n\"SOLO\"\r\n", 33.5},
      {{2, 12.25, {"A, B", ""}}, "2,12.25\r\n\"A, B\"\r\n\"\"\r\n", 12.25},
      {{2, 100.0 / 3, {" X ", "\x8e\x99"}},
       "2,33.33333333333334\r\n\" X \"\r\n\"\x8e\x99\"\r\n",
       33.33333333333334},
  };
  for (const Case& c : cases) {
    SaveSettings(t_.console, c.settings);
    EXPECT_EQ(Contents(), c.file);
    const PracticeSettings read = LoadSettings(t_.console);
    EXPECT_EQ(read.DoctorCount, c.settings.DoctorCount) << c.file;
    EXPECT_EQ(read.EqualSharePercent, c.percent_read) << c.file;
    EXPECT_EQ(read.DoctorNames, c.settings.DoctorNames) << c.file;
  }
}

TEST_F(SettingsFile, ANameWithAQuotationMarkIsStoredWithAnApostrophe) {
  SaveSettings(t_.console, {3, 100, {"DR O\"NEIL", "\"", "DR LAST"}});
  EXPECT_EQ(Contents(), "3,100\r\n\"DR O'NEIL\"\r\n\"'\"\r\n\"DR LAST\"\r\n");
  EXPECT_EQ(LoadSettings(t_.console).DoctorNames, (Names{"DR O'NEIL", "'", "DR LAST"}));
}

TEST_F(SettingsFile, HandEditedFilesAreReadByTheirCount) {
  struct Case {
    const char* file;
    std::int16_t count;
    double percent;
    Names names;
  } cases[] = {
      // More name lines than the count: the rest is never read.
      {"3,50\r\n\"A\"\r\n\"B\"\r\n\"C\"\r\n\"D\"\r\n\"E\"\r\n", 3, 50, {"A", "B", "C"}},
      // Fewer: the names not in the file stay empty.
      {"3,50\r\n\"A\"\r\n", 3, 50, {"A", "", ""}},
      {"3,50", 3, 50, {"", "", ""}},
      // Line feeds alone, no last line end, unquoted names.
      {"2,75\n\"A\"\nDR B  ", 2, 75, {"A", "DR B"}},
      // Counts the screens cannot show are brought into 1 to 9.
      {"0,100\r\n", 1, 100, {""}},
      {"-5,100\r\n\"A\"\r\n", 1, 100, {"A"}},
      {"12,"
       "100\r\n\"1\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n\"5\"\r\n\"6\"\r\n\"7\"\r\n\"8\"\r\n\"9\"\r\n",
       9,
       100,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      // A count beyond a 16-bit integer fails the whole first line, which is passed over.
      {"40000,100\r\n\"A\"\r\n", 1, 0, {"A"}},
      {"", 1, 0, {""}},
      // A UTF-8 byte order mark that an editor put first.
      {"\xEF\xBB\xBF"
       "3,50\r\n\"A\"\r\n\"B\"\r\n\"C\"\r\n",
       3,
       50,
       {"A", "B", "C"}},
  };
  for (RecoveryMode mode : {RecoveryMode::kStandard, RecoveryMode::kSkip}) {
    recovery().SetErrorRecovery(mode);
    for (const Case& c : cases) {
      const std::string shown = ::testing::PrintToString(std::string(c.file));
      Put(c.file);
      const PracticeSettings settings = LoadSettings(t_.console);
      EXPECT_EQ(settings.DoctorCount, c.count) << shown;
      EXPECT_EQ(settings.EqualSharePercent, c.percent) << shown;
      EXPECT_EQ(settings.DoctorNames, c.names) << shown;
      EXPECT_EQ(Contents(), c.file) << "reading changes nothing";
    }
  }
  EXPECT_TRUE(RowsMatch(t_.console, 1, "\n")) << "every failure passed over without a word";
}

TEST_F(SettingsFile, AFileOfThreeDoctorsAndThousandsOfExtraLinesIsReadAsItsThreeDoctors) {
  std::string bytes = "3,50\r\n\"DR ONE\"\r\n\"DR TWO\"\r\n\"DR THREE\"\r\n";
  for (int i = 0; i < 8000; ++i) bytes += "\"EXTRA\"\r\n";
  Put(bytes);
  recovery().SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(t_.console);
  EXPECT_EQ(settings.DoctorCount, 3);
  EXPECT_EQ(settings.EqualSharePercent, 50);
  EXPECT_EQ(settings.DoctorNames, (Names{"DR ONE", "DR TWO", "DR THREE"}));
  EXPECT_EQ(Contents(), bytes);
}

// A file of 32 GB that holds nothing (sparse, so it takes no disk) is told at once: no more
// than its first megabyte is read.
TEST_F(SettingsFile, AHugeFileOfNothingIsToldWithinASecond) {
  Put("");
  ASSERT_EQ(::truncate(kSettingsFile, std::int64_t{32} << 30), 0);
  recovery().SetErrorRecovery(RecoveryMode::kStandard);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(LoadSettings(t_.console), SettingsNotRead);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A file that is there but cannot be read is never taken for a missing or a short one: no
// recovery answers it, nothing is written, and the failure says why.
TEST_F(SettingsFile, AFileThatIsThereButCannotBeReadIsRaisedUnderEveryRecovery) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here
    int condition;
    const char* reason;
  } cases[] = {
      {"a directory", [] { return fs::create_directory(kSettingsFile); },
       condition::kBadFileNameOrNumber, "Is a directory"},
      {"a FIFO", [] { return ::mkfifo(kSettingsFile, 0644) == 0; }, condition::kBadFileNameOrNumber,
       "Not a regular file"},
      // Reading a process's memory at address 0 is an I/O error.
      {"an I/O error", [] { return ::symlink("/proc/self/mem", kSettingsFile) == 0; },
       condition::kDeviceIoError, "Input/output error"},
      {"a first line beyond the limit",
       [] {
         Put("3," + std::string(70000, '0') + "5\r\n\"A\"\r\n");
         return true;
       },
       condition::kOutOfMemory, ""},
      {"names not complete within the file's first megabyte",
       [] {
         Put("3,50\r\n\"A\"\r\n" + std::string(1024 * 1024, '\n') + "\"B\"\r\n\"C\"\r\n");
         return true;
       },
       condition::kOutOfMemory, ""},
      {"a file that may not be read",
       [] {
         Put(kDefaultFile);
         fs::permissions(kSettingsFile, fs::perms::owner_write);
         return ::geteuid() != 0;  // root reads it all the same
       },
       condition::kPermissionDenied, "Permission denied"},
  };
  for (const Case& c : cases) {
    for (RecoveryMode mode : {RecoveryMode::kOff, RecoveryMode::kStandard, RecoveryMode::kSkip}) {
      fs::remove_all(kSettingsFile);
      if (!c.make()) continue;
      const bool regular = fs::symlink_status(kSettingsFile).type() == fs::file_type::regular;
      const std::string before = regular ? Contents() : "";
      recovery().SetErrorRecovery(mode);
      try {
        LoadSettings(t_.console);
        ADD_FAILURE() << c.name << ": read";
      } catch (const SettingsNotRead& error) {
        EXPECT_EQ(error.failure().number(), c.condition) << c.name;
        EXPECT_EQ(error.failure().reason(), c.reason) << c.name;
        EXPECT_NE(error.failure().place().find(kSettingsFile), std::string::npos) << c.name;
      }
      if (regular) {
        fs::permissions(kSettingsFile, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(Contents(), before) << c.name;
      }
    }
  }
  EXPECT_TRUE(RowsMatch(t_.console, 1, "\n")) << "nothing said by the reading itself";
}

// The notice of a file that cannot be read: every line of it on a row of its own, none
// reaching the screen's last column, so that no word runs on to the next row.
TEST_F(SettingsFile, TheNoticeOfAnUnreadableFileFitsEachLineOnItsRow) {
  const std::string folder_line =
      "when opening partdat.dat in the folder " + fs::current_path().string();
  ASSERT_LT(folder_line.size(), 80u) << "the scratch folder's path is too long for this test";
  t_.backend.PushChar('x');
  ShowSettingsNotRead(t_.console,
                      SettingsNotRead(ErrorCondition(condition::kPermissionDenied,
                                                     "opening partdat.dat", "Permission denied")));
  EXPECT_TRUE(RowsMatch(
      t_.console, 8,
      " THE PRACTICE'S SETTINGS COULD NOT BE READ \n\nPermission denied\n" + folder_line +
          "\n\nNOTHING WAS COMPUTED OR SAVED, AND partdat.dat IS AS IT WAS: MEND IT\n"
          "(OR REMOVE IT FOR TWO DOCTORS NAMED No Name), THEN CHOOSE AGAIN.\n\nPRESS ANY KEY\n"
          "\n"));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(testing::TextAt(t_.console, row, 80, 1), " ") << "row " << row << " is full";
}

TEST_F(SettingsFile, TheSetUpScreensCopyHasRoomForTenNames) {
  Put("2,100\r\n\"A\"\r\n\"B\"\r\n\"C\"\r\n");
  const PracticeSettings settings = LoadSettings(t_.console, true);
  EXPECT_EQ(settings.DoctorNames, (Names{"A", "B", "", "", "", "", "", "", "", ""}));
}

TEST_F(SettingsFile, SavingACountOutsideOneToNineWritesAUsableFile) {
  SaveSettings(t_.console, {0, 100, {"kept"}});
  EXPECT_EQ(Contents(), "1,100\r\n\"kept\"\r\n");
  SaveSettings(t_.console, {11, 100, {"A"}});
  std::string nine_names = "9,100\r\n\"A\"\r\n";
  for (int i = 2; i <= 9; ++i) nine_names += "\"\"\r\n";
  EXPECT_EQ(Contents(), nine_names);
}

TEST_F(SettingsFile, DefaultsThatCannotBeWrittenEndTheProgram) {
  if (!ReadOnlyDirectory(nullptr)) GTEST_SKIP() << "cannot make a read-only directory here";
  recovery().SetErrorRecovery(RecoveryMode::kStandard);
  EXPECT_EQ(EndOf([&] { LoadSettings(t_.console); }),
            "Permission denied in opening for writing partdat.dat");
  EXPECT_TRUE(RowsMatch(t_.console, 1, "\nPermission denied in opening for writing partdat.dat"));
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileWhole) {
  if (!ReadOnlyDirectory(kDefaultFile)) GTEST_SKIP() << "cannot make a read-only directory here";
  EXPECT_EQ(EndOf([&] {
              SaveSettings(t_.console, {3, 50, {"A", "B", "C"}});
            }),
            "Permission denied in opening for writing partdat.dat");
  EXPECT_EQ(Contents(), kDefaultFile);
  // Under the skip-and-continue recovery every step is passed over and nothing changes.
  recovery().SetErrorRecovery(RecoveryMode::kSkip);
  SaveSettings(t_.console, {3, 50, {"A", "B", "C"}});
  EXPECT_EQ(Contents(), kDefaultFile);
  EXPECT_EQ(LoadSettings(t_.console).DoctorNames, (Names{"No Name", "No Name"}));
}

}  // namespace
}  // namespace partshare
