#include "shell/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "console/condition.h"
#include "console/kit/window_kit.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::Cp437;
using testing::TextAt;

namespace fs = std::filesystem;

// The title screen ends at about 5.72 s (melody 2.72 s, then the 3-second pause): keys
// scripted from here reach the main menu.
constexpr double kMenuTime = 10;

// Runs the whole program on the headless console in a scratch directory until it ends or
// the key script runs out.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { t_.backend.set_record_frames(true); }

  // The exit status when the program ended, nothing when it was still waiting for a key.
  std::optional<int> Run() {
    WindowKit kit(t_.console);
    try {
      RunProgram(t_.console, kit);
    } catch (const ProgramEnd& end) {
      return end.exit_status();
    } catch (const ScriptExhausted&) {
    }
    return std::nullopt;
  }

  void MenuKeys(std::initializer_list<KeyPress> keys, double at = kMenuTime) {
    for (KeyPress key : keys) t_.backend.PushKey(key, at);
  }

  testing::ScratchDirectory scratch_{"partshare-shell"};
  testing::TestConsole t_;
};

constexpr KeyPress kEnter{13, 0};
constexpr KeyPress kEsc{27, 0};
constexpr KeyPress kEnd{0, scan::kEnd};
constexpr KeyPress kDown{0, scan::kDown};

TEST_F(ShellTest, TitleScreenThenMenu) {
  EXPECT_FALSE(Run());
  const Screen* title = t_.backend.FrameAt(3.0);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(TextAt(*title, 8, 30, 19), "VORANTIQUELLASTRIDE");
  EXPECT_EQ(TextAt(*title, 10, 39, 2), "BY");
  EXPECT_EQ(TextAt(*title, 12, 28, 24), std::string(kCreditLine));
  EXPECT_EQ(TextAt(*title, 14, 38, 4), "199O");
  EXPECT_TRUE(AttrsAre(*title, 14, 38, 4, MakeAttribute(15, 4)));
  EXPECT_TRUE(AttrsAre(*title, 8, 30, 19, MakeAttribute(14, 4)));
  EXPECT_EQ(TextAt(*title, 7, 25, 1), Cp437("╔"));
  EXPECT_EQ(TextAt(*title, 16, 54, 1), Cp437("╝"));
  EXPECT_TRUE(AttrsAre(*title, 17, 27, 30, MakeAttribute(0, 0))) << "shadow row";
  EXPECT_TRUE(AttrsAre(*title, 1, 1, 80, MakeAttribute(1, 3)));
  // "BY" comes only after the melody, whose last note starts at 2.72 s.
  const Screen* during_melody = t_.backend.FrameAt(2.5);
  ASSERT_NE(during_melody, nullptr);
  EXPECT_EQ(TextAt(*during_melody, 10, 39, 2), "  ");
  EXPECT_EQ(t_.backend.tones().size(), 12u);

  // The pause runs its full 3 seconds, then one beep and the menu.
  ASSERT_EQ(t_.backend.bells().size(), 1u);
  EXPECT_NEAR(t_.backend.bells()[0], 2.7222 + 3, 0.01);
  const Console& c = t_.console;
  const std::string five(5, '\xCD');
  EXPECT_EQ(TextAt(c, 7, 21, 39),
            "\xC9" + five + "\xB5 Vorantiquellastride 1.0 \xC6" + five + "\xBB");
  EXPECT_EQ(TextAt(c, 8, 21, 39), "\xBA             MAIN MENU               \xBA");
  EXPECT_EQ(TextAt(c, 17, 21, 39), "\xC8" + std::string(37, '\xCD') + "\xBC");
  EXPECT_EQ(TextAt(c, 9, 22, 35), "    Monthly Calculation            ");
  EXPECT_EQ(TextAt(c, 15, 22, 35), "    Exit                           ");
  EXPECT_TRUE(AttrsAre(c, 8, 22, 35, 112)) << "item 1 highlighted";
  EXPECT_TRUE(AttrsAre(c, 9, 22, 35, 71));
  EXPECT_TRUE(AttrsAre(c, 16, 22, 35, 71));
  EXPECT_TRUE(AttrsAre(c, 7, 21, 1, 49));
  EXPECT_TRUE(AttrsAre(c, 1, 1, 80, MakeAttribute(15, 1))) << "the screen under the menu is blue";
  EXPECT_TRUE(AttrsAre(c, 25, 1, 80, MakeAttribute(15, 1)));
  EXPECT_FALSE(c.screen().cursor().visible);
}

TEST_F(ShellTest, KeyEndsTheTitlePauseAndIsDiscarded) {
  t_.backend.PushChar('x', 4.0);   // ends the pause, then discarded
  t_.backend.PushKey(kEsc, 20.0);  // reaches the menu
  EXPECT_EQ(Run(), 0);
  ASSERT_GE(t_.backend.bells().size(), 1u);
  EXPECT_DOUBLE_EQ(t_.backend.bells()[0], 4.0);
}

TEST_F(ShellTest, KeysTypedDuringTheMelodyDoNotShortenThePause) {
  t_.backend.PushChar('x', 1.0);  // discarded after the pause
  t_.backend.PushKey(kEsc, 1.5);  // the second key reaches the menu
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(t_.backend.bells().size(), 1u);
  EXPECT_NEAR(t_.backend.bells()[0], 2.7222 + 3, 0.01);
}

TEST_F(ShellTest, ExitAndEscEndWithStatusZero) {
  for (auto keys : {std::vector<KeyPress>{kEsc}, std::vector<KeyPress>{{'E', 0}, kEnter},
                    std::vector<KeyPress>{{'e', 0}, kEnter}}) {
    testing::TestConsole fresh;
    WindowKit kit(fresh.console);
    for (KeyPress key : keys) fresh.backend.PushKey(key, kMenuTime);
    std::optional<int> status;
    try {
      RunProgram(fresh.console, kit);
    } catch (const ProgramEnd& end) {
      status = end.exit_status();
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(status, 0) << "key " << int(keys[0].ch);
    EXPECT_TRUE(AttrsAre(fresh.console, 12, 1, 80, MakeAttribute(15, 1))) << "screen cleared";
    EXPECT_EQ(TextAt(fresh.console, 7, 21, 1), " ");
  }
}

TEST_F(ShellTest, WrongEntriesBeepTwiceThenWarnEveryTime) {
  // wrong, valid (item 1), wrong, valid, wrong, wrong
  MenuKeys({kEnd, kEnter, kEnter, kEnd, kEnter, kEnter, kEnd, kEnter});
  MenuKeys({kEnd, kEnter}, 30);
  EXPECT_FALSE(Run());
  const auto& bells = t_.backend.bells();
  ASSERT_EQ(bells.size(), 3u) << "the title's beep and two wrong entries";
  EXPECT_DOUBLE_EQ(bells[1], kMenuTime);
  EXPECT_DOUBLE_EQ(bells[2], kMenuTime);

  // The third wrong entry: the warning, the rising tone, then "BE CAREFUL!" for 2 seconds.
  const double warned = kMenuTime + 1.6;
  const Screen* warning = t_.backend.FrameAt(warned);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(TextAt(*warning, 8, 32, 15), "CORRECT ENTRIES");
  EXPECT_EQ(TextAt(*warning, 10, 38, 3), "ARE");
  EXPECT_EQ(TextAt(*warning, 12, 31, 17), "ONLY THOSE LISTED");
  EXPECT_EQ(TextAt(*warning, 14, 34, 11), "BE CAREFUL!");
  EXPECT_TRUE(AttrsAre(*warning, 14, 34, 11, MakeAttribute(15, 4)));
  EXPECT_TRUE(AttrsAre(*warning, 1, 1, 80, MakeAttribute(0, 11)));
  EXPECT_TRUE(AttrsAre(*warning, 17, 27, 30, 0));
  // The fourth wrong entry warns again.
  const Screen* again = t_.backend.FrameAt(31.7);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TextAt(*again, 14, 34, 11), "BE CAREFUL!");
  // 86 tones of the rising sweep each time, after the 12 of the title melody.
  EXPECT_EQ(t_.backend.tones().size(), 12u + 2 * 86u);
  EXPECT_EQ(TextAt(t_.console, 8, 22, 35), "             MAIN MENU             ");
}

TEST_F(ShellTest, KeyDuringTheWarningReachesTheNextMenu) {
  MenuKeys({kEnd, kEnter, kEnd, kEnter, kEnd, kEnter});
  // The warning's rising tone ends at about kMenuTime + 1.55; Esc during its pause ends the
  // pause at once and then ends the program from the menu.
  t_.backend.PushKey(kEsc, kMenuTime + 2.0);
  EXPECT_EQ(Run(), 0);
  EXPECT_DOUBLE_EQ(t_.backend.Now(), kMenuTime + 2.0);
  const Screen* warning = t_.backend.FrameAt(kMenuTime + 1.99);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(TextAt(*warning, 14, 34, 11), "BE CAREFUL!") << "the warning stays until the key";
}

TEST_F(ShellTest, MenuHighlightStartsOnItemOneAfterAChoice) {
  MenuKeys({kDown, kDown, kEnd});
  MenuKeys({kEnter}, 12);  // blank line: a beep, then a new menu
  EXPECT_FALSE(Run());
  EXPECT_TRUE(AttrsAre(t_.console, 8, 22, 35, 112));
  EXPECT_TRUE(AttrsAre(t_.console, 16, 22, 35, 71));
}

TEST_F(ShellTest, TheHelpItemShowsTheHelpUntilEscThenTheMenu) {
  MenuKeys({{'H', 0}, kEnter});
  MenuKeys({kEsc}, 12);
  EXPECT_FALSE(Run());
  const Screen* help = t_.backend.FrameAt(11);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(TextAt(*help, 4, 30, 23), "VORANTIQUELLASTRIDE 1.0");
  EXPECT_EQ(TextAt(*help, 6, 13, 31), "                          HELP ");
  EXPECT_EQ(TextAt(t_.console, 8, 22, 35), "             MAIN MENU             ");
  EXPECT_EQ(TextAt(t_.console, 4, 30, 23), std::string(23, ' ')) << "the help is gone";
}

}  // namespace
}  // namespace partshare
