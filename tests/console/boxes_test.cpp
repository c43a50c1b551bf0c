/*
 * Checks the framed box, the rising tone, silent tones and the title banner on headless consoles.
 * Box tests read back characters and attributes from the screen, mostly at the corners and edges
 * where clipping or a title changes the result. Tone tests compare the scheduled tones with the
 * backend's clock, since a call may return before its last tone has ended. A silent sink must keep
 * the same timing as a sounding one.
 */
#include "console/boxes.h"

#include <gtest/gtest.h>

#include "console/condition.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::Cp437;
using testing::TestConsole;
using testing::TextAt;

TEST(DrawFramedBox, StylesAndShape) {
  TestConsole t;
  DrawFramedBox(t.console, "", 7, 25, 30, 10, 1, 14, 4);
  EXPECT_EQ(TextAt(t.console, 7, 25, 30), Cp437("╔") + std::string(28, '\xCD') + "\xBB");
  EXPECT_EQ(TextAt(t.console, 8, 25, 30), "\xBA" + std::string(28, ' ') + "\xBA");
  EXPECT_EQ(TextAt(t.console, 16, 25, 30), "\xC8" + std::string(28, '\xCD') + "\xBC");
  EXPECT_EQ(TextAt(t.console, 17, 25, 1), " ") << "height 10 covers rows 7 to 16";
  EXPECT_TRUE(testing::AttrsAre(t.console, 12, 25, 30, MakeAttribute(14, 4)));
  // The box's colours stay set on the console after the call.
  EXPECT_EQ(t.console.screen().foreground(), 14);
  EXPECT_EQ(t.console.screen().background(), 4);

  // Style 4 draws the frame with the given character. Styles 0 and 5 ignore that character and
  // draw a frame of blanks.
  struct Case {
    int style;
    int frame_char;
    std::string top;
  } cases[] = {
      {2, 0, "\xDA\xC4\xC4\xBF"},
      {3, 0, "\xD5\xCD\xCD\xB8"},
      {4, 42, "****"},
      {0, 42, "    "},
      {5, 42, "    "},
  };
  for (const Case& c : cases) {
    TestConsole u;
    u.console.PlaceCursor(1, 1);
    // The row is filled with "x" first, so that a blank frame can be told from a frame that was
    // not drawn.
    u.console.PrintText(std::string(80, 'x'));
    DrawFramedBox(u.console, "", 1, 1, 4, 3, c.style, 7, 1, c.frame_char);
    EXPECT_EQ(TextAt(u.console, 1, 1, 4), c.top) << "style " << c.style;
    EXPECT_TRUE(testing::AttrsAre(u.console, 1, 1, 4, MakeAttribute(7, 1))) << c.style;
  }
}

TEST(DrawFramedBox, ClippingAndSmallHeights) {
  // The box is cut at row 23 and column 80. From row 20, a height of 10 would end in row 29, so 4
  // rows remain; from column 60, a width of 30 would end in column 89, so 21 columns remain.
  struct Case {
    int row, column, width, height;
    int last_row, last_column;
  } cases[] = {
      {20, 5, 10, 10, 23, 14},  // cut to height 4
      {3, 60, 30, 5, 7, 80},    // cut to width 21
      {3, 5, 10, 2, 4, 14},     // top and bottom lines only
      {3, 5, 10, 1, 4, 14},     // below 2: the same two lines
  };
  for (const Case& c : cases) {
    TestConsole t;
    DrawFramedBox(t.console, "", c.row, c.column, c.width, c.height, 2, 7, 0);
    // 0xD9 is the lower right corner of style 2, so finding it proves where the box ends.
    EXPECT_EQ(TextAt(t.console, c.last_row, c.last_column, 1), "\xD9")
        << c.row << "," << c.column << " " << c.width << "x" << c.height;
    EXPECT_EQ(TextAt(t.console, c.last_row + 1, c.last_column, 1), " ");
  }
  TestConsole t;
  try {
    // One column has no room for a left and a right corner, and the call raises condition 5
    // instead of drawing a narrower box.
    DrawFramedBox(t.console, "", 3, 80, 30, 5, 1, 7, 0);  // clipped to width 1
    ADD_FAILURE() << "no condition";
  } catch (const ErrorCondition& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

TEST(DrawFramedBox, TitlePlacement) {
  // The title gets a blank on each side and is centred at column + (width - length - 2) / 2; a
  // half goes to the even column. For column 26, width 30 and 7 characters that is 26 + 21 / 2 =
  // 36.5, so 36. A title of exactly width - 2 covers the corners too.
  struct Case {
    int column, width;
    std::string title;
    int blank_column;
  } cases[] = {
      {26, 30, "SEVEN..", 36},  // 36.5 goes to 36
      {27, 30, "SEVEN..", 38},  // 37.5 goes to 38
      {26, 30, "EIGHT...", 36},   {27, 30, "EIGHT...", 37},
      {10, 12, "TEN CHARS!", 10},  // exactly width - 2
  };
  for (const Case& c : cases) {
    TestConsole t;
    DrawFramedBox(t.console, c.title, 5, c.column, c.width, 4, 1, 14, 4);
    EXPECT_EQ(TextAt(t.console, 5, c.blank_column, c.title.size() + 2), " " + c.title + " ")
        << c.title << " at " << c.column;
    // The title swaps the box's foreground and background; the check after this one shows that the
    // normal colour is set again.
    EXPECT_TRUE(
        testing::AttrsAre(t.console, 5, c.blank_column, c.title.size() + 2, MakeAttribute(4, 14)));
    EXPECT_EQ(t.console.screen().foreground(), 14);
  }
  TestConsole t;
  // Eleven characters and two blanks need 13 columns in a box of 12, so the title is left out and
  // the top line stays whole.
  DrawFramedBox(t.console, "ELEVEN CHAR", 5, 10, 12, 4, 1, 14, 4);
  EXPECT_EQ(TextAt(t.console, 5, 10, 12), "\xC9" + std::string(10, '\xCD') + "\xBB");
}

TEST(RisingTone, EightySixTonesThenReturnsAtTheLastStart) {
  TestConsole t;
  RisingTone(t.console);
  const auto& tones = t.backend.tones();
  // 600 to 4000 in steps of 40 makes 85 steps, hence 86 tones.
  ASSERT_EQ(tones.size(), 86u);
  EXPECT_EQ(tones.front().frequency, 600);
  EXPECT_EQ(tones.back().frequency, 4000);
  EXPECT_NEAR(tones.front().length * kTicksPerSecond, 600 / 7000.0, 1e-12);
  EXPECT_NEAR(tones.back().start + tones.back().length, 1.55, 0.01);
  // The call returns when the last tone starts, so that tone is still sounding while the program
  // goes on.
  EXPECT_DOUBLE_EQ(t.backend.Now(), tones.back().start);
}

// A sink that hears nothing, as on a machine without sound.
class SilentTones : public AudioSink {
 public:
  // Tones are kept although nothing is heard, so that their schedule can be compared with that of
  // a sounding console.
  void Play(const ScheduledTone& tone) override { tones.push_back(tone); }
  bool silent() const override { return true; }
  std::vector<ScheduledTone> tones;
};

TEST(RisingTone, SilentIsOneWaitAsLongAsTheSoundingOneAndKeysStayInTheBuffer) {
  TestConsole sounding;
  sounding.console.Present();
  RisingTone(sounding.console);
  EXPECT_GT(sounding.backend.timed_waits(), 80) << "a wait for each tone to start";

  // Keys typed during the tone must neither shorten the wait nor be lost, so the same checks run
  // with and without them.
  for (const bool typing : {false, true}) {
    HeadlessBackend backend;
    SilentTones sink;
    Console console(backend, sink);
    console.Present();
    if (typing) {
      backend.PushChar('a', 0.5);
      backend.PushChar('b', 1.0);
    }
    RisingTone(console);
    EXPECT_DOUBLE_EQ(backend.Now(), sounding.backend.Now()) << "typing " << typing;
    EXPECT_EQ(sink.tones, sounding.backend.tones());
    if (!typing) {
      // With no keys arriving, the silent run takes a single wait in place of more than 80.
      EXPECT_EQ(backend.timed_waits(), 1);
    }
    // Both keys are still in the buffer in the order typed; PollKey gives an empty string when
    // there is none.
    EXPECT_EQ(console.PollKey(), typing ? "a" : "");
    EXPECT_EQ(console.PollKey(), typing ? "b" : "");
  }
}

// What is drawn between silent tones is shown when it would be with sound: the third tone's
// call waits until the second starts (1 s), the fourth until the third starts (2 s), and what
// was drawn between them shows from 1 s on.
TEST(Tone, SilentTonesKeepTheTimeOfWhatIsDrawnBetweenThem) {
  HeadlessBackend backend;
  backend.set_record_frames(true);
  SilentTones sink;
  Console console(backend, sink);
  console.Present();
  // The tones start at 0, 1 and 2 s, and the third call returns at 1 s, when the second starts.
  // The "X" is therefore drawn at 1 s.
  for (int k = 0; k < 3; ++k) console.Tone(440, kTicksPerSecond);  // each a second long
  console.PrintText("X");
  console.Tone(440, kTicksPerSecond);
  EXPECT_DOUBLE_EQ(backend.Now(), 2.0);
  const Screen* before = backend.FrameAt(0.999);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(TextAt(*before, 1, 1, 1), " ");
  const Screen* after = backend.FrameAt(1.0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(TextAt(*after, 1, 1, 1), "X");
  ASSERT_EQ(sink.tones.size(), 4u);
  // The fourth tone is queued behind the third and starts at 3 s, although its call already
  // returned at 2 s.
  EXPECT_DOUBLE_EQ(sink.tones.back().start, 3.0);
}

TEST(TitleBanner, ThreeLinesAtColumn19) {
  TestConsole t;
  // The banner sets no colours of its own; it takes those in force.
  t.console.SetColour(15, 12);
  TitleBanner(t.console, 2);
  const std::string rule(32, '\xCD');
  EXPECT_EQ(TextAt(t.console, 2, 19, 44), "     \xC9" + rule + "\xBB     ");
  // Five blanks on each side of the 34-column frame make 44 columns, 19 to 62, which leaves the
  // cursor in column 63. The text ends in the letter O, not a zero.
  EXPECT_EQ(TextAt(t.console, 3, 19, 44), "     \xBA     VORANTIQUELLASTRIDE 1.O    \xBA     ");
  EXPECT_EQ(TextAt(t.console, 4, 19, 44), "     \xC8" + rule + "\xBC     ");
  EXPECT_TRUE(testing::AttrsAre(t.console, 3, 19, 44, MakeAttribute(15, 12)));
  EXPECT_EQ(t.console.screen().cursor().row, 4);
  EXPECT_EQ(t.console.screen().cursor().column, 63);
}

}  // namespace
}  // namespace partshare
