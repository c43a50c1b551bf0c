/*
 * Checks that AskYesNo reads keys until one is y or n in either case, beeps once for each other
 * key, and leaves the screen and later keys untouched.
 */
#include <gtest/gtest.h>

#include "console/headless.h"
#include "console/line_entry.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::TestConsole;

TEST(AskYesNo, AnswersAndBeeps) {
  // "x y" beeps twice, for the "x" and the blank; in "yes" the first letter already answers, so
  // nothing beeps.
  struct Case {
    std::string keys;
    bool yes;
    std::size_t beeps;
  } cases[] = {
      {"y", true, 0},   {"Y", true, 0},    {"n", false, 0},  {"N", false, 0},
      {"x y", true, 2}, {"\rN", false, 1}, {"yes", true, 0},
  };
  for (const Case& c : cases) {
    TestConsole t;
    t.backend.PushText(c.keys);
    EXPECT_EQ(AskYesNo(t.console), c.yes) << "keys \"" << c.keys << "\"";
    EXPECT_EQ(t.backend.bells().size(), c.beeps) << "keys \"" << c.keys << "\"";
  }
}

TEST(AskYesNo, KeyWithoutCharacterBeepsOnce) {
  TestConsole t;
  // Taking these scan codes for characters would answer the question without a beep.
  t.backend.PushScan(89);   // Shift+F6: its scan code is the code of "Y"
  t.backend.PushScan(110);  // Alt+F7: the code of "n"
  t.backend.PushChar('n');
  EXPECT_FALSE(AskYesNo(t.console));
  EXPECT_EQ(t.backend.bells().size(), 2u);
}

TEST(AskYesNo, NoEchoAndTheRestStaysInTheBuffer) {
  TestConsole t;
  t.backend.PushText("yes");
  EXPECT_TRUE(AskYesNo(t.console));
  EXPECT_EQ(testing::Row(t.console, 1), std::string(80, ' '));
  // Only the "y" was consumed; "e" is the next key waiting.
  EXPECT_EQ(t.console.ReadKey(), 'e');
}

}  // namespace
}  // namespace partshare
