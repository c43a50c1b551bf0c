#include "settings/setup_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/boxes.h"
#include "console/kit/window_kit.h"
#include "console/recovery.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::RowsMatch;
using testing::TextAt;

constexpr std::uint8_t kRedOnGrey = MakeAttribute(4, 15);
constexpr std::uint8_t kField = MakeAttribute(15, 4);
constexpr const char* kDefaultFile = "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n";

// The headless back end with one piece of the world changed at a set time, the way a user
// frees space or fixes a folder while the program waits for a key.
class ChangingBackend : public HeadlessBackend {
 public:
  void ChangeAt(double time, std::function<void()> change) {
    change_time_ = time;
    change_ = std::move(change);
  }
  void WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) override {
    HeadlessBackend::WaitInput(timeout, events);
    if (change_ && Now() >= change_time_) std::exchange(change_, nullptr)();
  }

 private:
  double change_time_ = 0;
  std::function<void()> change_;
};

// "E", then the save dialog's answer: Enter takes " No " (current first), Right and Enter
// " Yes ", Esc leaves it.
void PushLeave(HeadlessBackend& backend, std::string_view answer, double at) {
  backend.PushText("E\r", at);
  if (answer == "yes") backend.PushScan(scan::kRight, at + 0.5);
  backend.PushText(answer == "esc" ? "\x1b" : "\r", at + 0.5);
}

// Runs the set-up screen with the missing-file hook the program installs; false when it
// still waited for a key at the end of the script.
bool RunOn(Console& console) {
  console.recovery().set_missing_file([&] { CreateDefaultSettings(console); });
  WindowKit kit(console);
  try {
    RunSetUpScreen(console, kit);
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

const Screen& FrameAt(const HeadlessBackend& backend, double time) {
  const Screen* frame = backend.FrameAt(time);
  if (!frame) throw std::logic_error("no frame shown by then");
  return *frame;
}

// Each test in a scratch directory of its own, every frame recorded.
class SetUpScreen : public ::testing::Test {
 protected:
  void SetUp() override { backend_.set_record_frames(true); }
  // Typed keys from `at` on; "\r" ends a line, "\x1b" is Esc.
  void Type(std::string_view keys, double at = 0) { backend_.PushText(keys, at); }
  void LeaveWith(std::string_view answer, double at) { PushLeave(backend_, answer, at); }
  bool Run() { return RunOn(console_); }
  const Screen& At(double time) const { return FrameAt(backend_, time); }

  testing::ScratchDirectory scratch_{"partshare-setup"};
  ChangingBackend backend_;
  Console console_{backend_, backend_};
};

// One run on a console of its own in the test's directory, for tables of cases.
struct CaseRun {
  explicit CaseRun(std::string_view keys) {
    t.backend.set_record_frames(true);
    t.backend.PushText(keys);
  }
  testing::TestConsole t;
};

TEST_F(SetUpScreen, TheDefaultScreen) {
  LeaveWith("esc", 1);
  ASSERT_TRUE(Run());
  EXPECT_EQ(scratch_.Read("partdat.dat"), kDefaultFile) << "made with its defaults";
  const Screen& shown = At(0.5);
  testing::TestConsole banner;
  TitleBanner(banner.console, 1);
  for (int row = 1; row <= 3; ++row)
    EXPECT_EQ(TextAt(shown, row, 1, 80), TextAt(banner.console, row, 1, 80)) << row;
  EXPECT_TRUE(RowsMatch(shown, 4,
                        "\n"
                        "                                  SET-UP MENU\n"
                        "\n"
                        "              1 ) NUMBER OF DOCTORS IN PARTNERSHIP   : 2\n"
                        "\n"
                        "              2 ) PERCENT OF EXPENSES SHARED EQUALLY : 100\n"
                        "\n"
                        "              3 ) NAME OF DOCTOR # 1  : No Name\n"
                        "              4 ) NAME OF DOCTOR # 2  : No Name\n"
                        "\n"
                        "              E) EXIT\n"
                        "\n\n\n\n\n\n\n\n"
                        "                            Type your selection :\n"
                        "\n"
                        "            Enter the number of the item to change. Enter <E> to exit\n"));
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(AttrsAre(shown, row, 1, 80, kRedOnGrey)) << row;
  EXPECT_EQ(shown.cursor().row, 23);
  EXPECT_EQ(shown.cursor().column, 51);
}

TEST_F(SetUpScreen, SelectionsAreComparedExactly) {
  struct Case {
    const char* typed;
    bool sounds;
    int row;  // a row of the screen drawn again after it, from column 14
    const char* shows;
  } cases[] = {
      {"1\r3\r", false, 13, " 5 ) NAME OF DOCTOR # 3  :"},
      {"2\r50\r", false, 9, " 2 ) PERCENT OF EXPENSES SHARED EQUALLY : 50"},
      {"4\r  Ann Lee  \r", false, 12, " 4 ) NAME OF DOCTOR # 2  : Ann Lee"},
      {"5\r", false, 13, ""},
      {"03\r", true, 11, " 3 ) NAME OF DOCTOR # 1  : No Name"},
      {"0\r", true, 7, " 1 ) NUMBER OF DOCTORS IN PARTNERSHIP   : 2"},
      {"12\r", true, 14, " E) EXIT"},
      {"\r", true, 14, " E) EXIT"},
      {"x\r", true, 14, " E) EXIT"},
  };
  for (const Case& c : cases) {
    CaseRun run(c.typed);
    PushLeave(run.t.backend, "esc", 10);
    ASSERT_TRUE(RunOn(run.t.console)) << c.typed;
    EXPECT_EQ(run.t.backend.tones().size(), c.sounds ? 86u : 0u) << c.typed;
    EXPECT_EQ(run.t.backend.bells().size(), c.sounds ? 1u : 0u) << c.typed;
    const Screen& again = FrameAt(run.t.backend, 9.9);
    EXPECT_EQ(testing::Trimmed(TextAt(again, c.row, 14, 67)), c.shows) << c.typed;
    EXPECT_EQ(TextAt(again, 23, 29, 22), "Type your selection : ") << c.typed;
    EXPECT_EQ(scratch_.Read("partdat.dat"), kDefaultFile) << c.typed;
  }
}

TEST_F(SetUpScreen, HOpensTheHelpAndEscComesBack) {
  Type("h\r");
  Type("\x1b", 1);
  LeaveWith("esc", 2);
  ASSERT_TRUE(Run());
  EXPECT_EQ(TextAt(At(0.5), 4, 30, 23), "VORANTIQUELLASTRIDE 1.0");
  EXPECT_EQ(TextAt(At(1.5), 5, 35, 11), "SET-UP MENU");
  EXPECT_TRUE(AttrsAre(At(1.5), 20, 1, 80, kRedOnGrey)) << "drawn again in full";
}

TEST_F(SetUpScreen, ACountOutsideOneToNineLeavesTheOldCount) {
  struct Case {
    const char* typed;
    const char* count;  // columns 55 to 57 afterwards
    int exit_row;
  } cases[] = {
      {"12", " 2 ", 14}, {"0", " 2 ", 14}, {"-3", " 2 ", 14},
      {"9", " 9 ", 21},  {"1", " 1 ", 13}, {"abc\r4", " 4 ", 16},
  };
  for (const Case& c : cases) {
    CaseRun run("1\r" + std::string(c.typed) + "\r");
    PushLeave(run.t.backend, "esc", 10);
    ASSERT_TRUE(RunOn(run.t.console)) << c.typed;
    const Screen& again = FrameAt(run.t.backend, 9.9);
    EXPECT_EQ(TextAt(again, 7, 55, 3), c.count) << c.typed;
    EXPECT_EQ(TextAt(again, c.exit_row, 15, 7), "E) EXIT") << c.typed;
  }
}

TEST_F(SetUpScreen, TheCountFieldAndTheRedoOfAWrongNumber) {
  Type("1\r");
  Type("abc\r", 1);
  Type("4\r", 2);
  LeaveWith("esc", 3);
  ASSERT_TRUE(Run());
  EXPECT_EQ(TextAt(At(0.5), 7, 55, 4), "?   ");
  EXPECT_TRUE(AttrsAre(At(0.5), 7, 55, 4, kField));
  EXPECT_EQ(At(0.5).cursor().column, 57);
  EXPECT_EQ(TextAt(At(1.5), 9, 1, 15), "Redo from start");
  EXPECT_TRUE(AttrsAre(At(1.5), 9, 1, 15, kField));
  EXPECT_EQ(TextAt(At(1.5), 10, 1, 2), "? ");
}

TEST_F(SetUpScreen, APercentageAbove100IsAskedAgainWithoutAMessage) {
  Type("2\r");
  Type("150\r", 1);
  Type("33.5\r", 2);
  LeaveWith("yes", 3);
  ASSERT_TRUE(Run());
  const Screen& asked_again = At(1.5);
  EXPECT_EQ(TextAt(asked_again, 9, 55, 6), "?     ");
  EXPECT_TRUE(AttrsAre(asked_again, 9, 55, 6, kField));
  EXPECT_EQ(testing::Trimmed(TextAt(asked_again, 10, 1, 80)), "");
  EXPECT_TRUE(backend_.tones().empty() && backend_.bells().empty());
  const Screen& taken = At(2.5);
  EXPECT_EQ(TextAt(taken, 9, 55, 6), " 33.5 ");
  EXPECT_TRUE(AttrsAre(taken, 9, 55, 6, kRedOnGrey));
  EXPECT_EQ(scratch_.Read("partdat.dat"), "2,33.5\r\n\"No Name\"\r\n\"No Name\"\r\n");
}

TEST_F(SetUpScreen, NamesAboveTheCountStayInTheWorkingCopy) {
  scratch_.Write("partdat.dat", "4,100\r\n\"A\"\r\n\"B\"\r\n\"C\"\r\n\"D\"\r\n");
  Type("1\r2\r1\r3\r");                 // C comes back, D stays out of sight
  Type("1\r5\r", 5);                    // a slot never filled is empty
  Type("1\r3\r7\r5\rDR O\"NEIL\r", 6);  // item 7 is beyond the names again
  LeaveWith("yes", 10);
  ASSERT_TRUE(Run());
  EXPECT_EQ(TextAt(At(4.9), 13, 14, 28), " 5 ) NAME OF DOCTOR # 3  : C");
  EXPECT_EQ(TextAt(At(4.9), 15, 15, 7), "E) EXIT");
  EXPECT_EQ(testing::Trimmed(TextAt(At(5.9), 14, 14, 67)), " 6 ) NAME OF DOCTOR # 4  : D");
  EXPECT_EQ(testing::Trimmed(TextAt(At(5.9), 15, 14, 67)), " 7 ) NAME OF DOCTOR # 5  :");
  // Three name lines; the quotation mark cannot end the record early.
  EXPECT_EQ(scratch_.Read("partdat.dat"), "3,100\r\n\"A\"\r\n\"B\"\r\n\"DR O'NEIL\"\r\n");
  EXPECT_TRUE(backend_.tones().empty()) << "every selection was a valid one";
}

TEST_F(SetUpScreen, AnswersOfTheSaveDialog) {
  const std::string odd_file = "3,50\n\"A\"\n\"B\"\n\"C\"\n";  // LF line ends, kept byte for byte
  for (std::string answer : {"esc", "no", "yes"}) {
    scratch_.Write("partdat.dat", odd_file);
    CaseRun run("1\r2\r3\rZed\r");
    PushLeave(run.t.backend, answer, 1);
    ASSERT_TRUE(RunOn(run.t.console)) << answer;
    EXPECT_EQ(scratch_.Read("partdat.dat"),
              answer == "yes" ? "2,50\r\n\"Zed\"\r\n\"B\"\r\n" : odd_file)
        << answer;
    const Screen& dialog = FrameAt(run.t.backend, 1.2);
    EXPECT_EQ(TextAt(dialog, 9, 26, 33), " SAVE NEW SETTINGS?    YES OR NO ") << answer;
    EXPECT_TRUE(AttrsAre(dialog, 1, 1, 80, MakeAttribute(4, 1))) << "a blue screen";
    const Console& console = run.t.console;
    EXPECT_EQ(TextAt(console, 21, 1, 41),
              answer == "esc" ? "You've exited without making a selection." : std::string(41, ' '))
        << answer;
    if (answer == "esc") {
      EXPECT_TRUE(AttrsAre(console, 21, 1, 41, MakeAttribute(4, 1)));
    }
  }
}

// A save that fails keeps the user in the screen with the changes and the old file whole;
// once the folder is put right (while the message waits for a key), saving again works.
class FailedSave : public SetUpScreen {
 protected:
  // `spoil`, where given, runs while the screen waits, before the save.
  void SaveFailsThenWorks(const std::string& why, const std::string& advice,
                          std::function<void()> mend, std::function<void()> spoil = nullptr) {
    Type("1\r3\r5\rZed\r");
    LeaveWith("yes", 1);
    Type(" ", 3);
    const auto mend_at_3 = [&] {
      backend_.ChangeAt(3, [&] {
        if (!spoil) {
          EXPECT_EQ(scratch_.Read("partdat.dat"), kDefaultFile) << "the old file is whole";
        }
        mend();
      });
    };
    if (spoil)
      backend_.ChangeAt(0.5, [&] {
        spoil();
        mend_at_3();
      });
    else
      mend_at_3();
    LeaveWith("yes", 4);
    ASSERT_TRUE(Run());

    const Screen& told = At(2.5);
    EXPECT_TRUE(RowsMatch(told, 21,
                          "The settings could not be saved: " + why + "\nYour changes are kept: " +
                              advice + "\nthen choose E and Yes again.   PRESS ANY KEY ...\n"));
    EXPECT_TRUE(AttrsAre(told, 21, 1, 33, MakeAttribute(14, 1)));
    const Screen& back = At(3.5);
    EXPECT_EQ(TextAt(back, 7, 55, 3), " 3 ");
    EXPECT_EQ(TextAt(back, 13, 14, 30), " 5 ) NAME OF DOCTOR # 3  : Zed");
    EXPECT_EQ(scratch_.Read("partdat.dat"), "3,100\r\n\"No Name\"\r\n\"No Name\"\r\n\"Zed\"\r\n");
  }
};

TEST_F(FailedSave, OnAFullDisk) {
  if (!scratch_.MountSmall("16k")) GTEST_SKIP() << "needs root and a tmpfs mount";
  scratch_.Write("partdat.dat", kDefaultFile);
  scratch_.Fill("filler");
  SaveFailsThenWorks(std::string("Disk full (") + std::strerror(ENOSPC) + ")",
                     "make room on the disk,",
                     [&] { std::filesystem::remove(scratch_.path() / "filler"); });
}

TEST_F(FailedSave, InAReadOnlyFolder) {
  const bool root = ::geteuid() == 0;
  if (root && !scratch_.MountSmall("64k")) GTEST_SKIP() << "needs a tmpfs mount as root";
  scratch_.Write("partdat.dat", kDefaultFile);
  if (!scratch_.SetReadOnly(true)) GTEST_SKIP() << "cannot make the folder read-only here";
  // The reason once: EACCES says no more than the message.
  SaveFailsThenWorks(
      root ? std::string("Permission denied (") + std::strerror(EROFS) + ")" : "Permission denied",
      "allow writing in this folder and to partdat.dat,",
      [&] { EXPECT_TRUE(scratch_.SetReadOnly(false)); });
}

// Made while the screen runs: a folder there cannot be read into the screen at all.
TEST_F(FailedSave, WithAFolderInPlaceOfTheFile) {
  scratch_.Write("partdat.dat", kDefaultFile);
  const std::filesystem::path file = scratch_.path() / "partdat.dat";
  SaveFailsThenWorks(
      std::string("Device I/O error (") + std::strerror(EISDIR) + ")",
      "partdat.dat here is not a file; move it out of the way,",
      [&] {
        EXPECT_TRUE(std::filesystem::is_directory(file)) << "the folder is left alone";
        std::filesystem::remove(file);
      },
      [&] {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
      });
}

}  // namespace
}  // namespace partshare
