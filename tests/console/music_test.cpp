/*
 * The tests follow a melody string from the parser, which turns it into notes and rests with a
 * frequency and times, to the tones that the console schedules on a headless backend. Tempo,
 * octave and default length live in a state that the console keeps between calls and that a bad
 * string must leave as it was. The clock is virtual, so start times and the moment a call returns
 * can be checked exactly.
 */
#include "console/music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/condition.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::TestConsole;

// The title screen's two strings, joined end to end with nothing between them.
const std::string kTitleMelody =
    std::string("t180 o2 p2 p8 L8 GGG L2 E-") + std::string("p24 p8 L8 FFF L2 D");

// A whole note lasts 240 / tempo seconds, which at 180 is 4/3 s, and an eighth of that is 1/6 s.
constexpr double kEighth = 1.0 / 6;  // at tempo 180
constexpr double kHalf = 2.0 / 3;

void ExpectElement(const MusicElement& got, int frequency, double length, int index) {
  // A note sounds for 7/8 of its length and is silent for the rest, which separates repeated
  // notes. A rest has frequency 0 and its full length in both fields.
  const double sound = frequency == 0 ? length : length * 7 / 8;
  EXPECT_EQ(got.frequency, frequency) << "element " << index;
  EXPECT_NEAR(got.length, length, 1e-12) << "element " << index;
  EXPECT_NEAR(got.sound, sound, 1e-12) << "element " << index;
}

TEST(ParseMusic, TitleMelody) {
  MusicState state;
  const std::vector<MusicElement> got = ParseMusic(kTitleMelody, state);
  const struct {
    int frequency;
    double length;
  } want[] = {
      {0, kHalf},     {0, kEighth},                    // 5/6 s of rest
      {392, kEighth}, {392, kEighth}, {392, kEighth},  // G
      {311, kHalf},                                    // E flat
      {0, 1.0 / 18},  {0, kEighth},                    // 2/9 s of rest
      {349, kEighth}, {349, kEighth}, {349, kEighth},  // F
      {294, kHalf},                                    // D
  };
  // The check has to stop the test here, since the loop below indexes want by the size of got.
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i)
    ExpectElement(got[i], want[i].frequency, want[i].length, static_cast<int>(i));
  EXPECT_EQ(state.tempo, 180);
  EXPECT_EQ(state.octave, 2);
  EXPECT_EQ(state.length, 2);
}

// A note without a length of its own takes the L value, at first a quarter: 240 / 120 / 4 = 0.5 s.
// One dot makes that 0.75 and two make it 0.875. Frequencies are whole hertz and double with each
// octave. C- and B+ cross into the neighbouring octave. Blanks may stand between a letter, its
// sign and its number.
TEST(ParseMusic, PitchesLengthsAndSpelling) {
  struct Case {
    const char* text;
    int frequency;
    double length;  // seconds, from the default tempo 120 unless the text sets one
  } cases[] = {
      {"O2 A", 440, 0.5},
      {"O0 A", 110, 0.5},
      {"O6 A", 7040, 0.5},
      {"O2 C", 262, 0.5},
      {"O3 C", 523, 0.5},
      {"O2 C-", 247, 0.5},  // B below
      {"O2 B+", 523, 0.5},
      {"o2 a#", 466, 0.5},
      {"O2 D#", 311, 0.5},
      {"O0 C", 65, 0.5},
      {"O6 B", 7902, 0.5},
      {"A", 1760, 0.5},  // octave 4
      {"L8 A", 1760, 0.25},
      {"A8", 1760, 0.25},
      {"L8 A2", 1760, 1.0},
      {"A4.", 1760, 0.75},
      {"A4..", 1760, 0.875},
      {"T60 A", 1760, 1.0},
      {"T 255 A1", 1760, 240.0 / 255},
      {"  o 2 e - 16 ", 311, 0.125},
      {"P4", 0, 0.5},
      {"P4.", 0, 0.75},
      {"p64", 0, 4.0 / 64 * 0.5},
  };
  for (const Case& c : cases) {
    MusicState state;
    const std::vector<MusicElement> got = ParseMusic(c.text, state);
    ASSERT_EQ(got.size(), 1u) << c.text;
    EXPECT_EQ(got[0].frequency, c.frequency) << c.text;
    EXPECT_NEAR(got[0].length, c.length, 1e-12) << c.text;
    EXPECT_NEAR(got[0].sound, c.frequency ? c.length * 7 / 8 : c.length, 1e-12) << c.text;
  }
}

// A blank inside a number, as in L6 4, is refused although blanks elsewhere are fine. The last
// string shows that the text is checked to its end before anything sounds: its tempo, octave,
// length and note are all valid, yet none may take effect.
TEST(ParseMusic, OutOfRangeOrUnknownIsConditionFiveAndChangesNothing) {
  const char* bad[] = {
      "T31",
      "T256",
      "O7",
      "L0",
      "L65",
      "P0",
      "P65",
      "C0",
      "C65",
      "T",
      "O",
      "L",
      "P",
      "H",
      "X",
      "C--",
      "C-+",
      "T-5",
      "N5",
      "MN",
      ">",
      ";",
      "L6 4",
      "T99999999999999999999",
      "T200 O4 L8 C Q",  // the bad character comes after good commands
  };
  for (const char* text : bad) {
    TestConsole t;
    try {
      t.console.PlayMelody(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ErrorCondition& e) {
      EXPECT_EQ(e.number(), condition::kIllegalFunctionCall) << text;
      EXPECT_EQ(e.place(), "PlayMelody") << text;
    }
    EXPECT_TRUE(t.backend.tones().empty()) << "a bad string plays nothing: " << text;
    EXPECT_EQ(t.console.music().tempo, 120) << text;
    EXPECT_EQ(t.console.music().octave, 4) << text;
    EXPECT_EQ(t.console.music().length, 4) << text;
  }
  // The limits themselves are accepted.
  for (const char* text : {"T32", "T255", "O0", "O6", "L1", "L64", "P1 P64", "C1 C64", ""}) {
    MusicState state;
    EXPECT_NO_THROW(ParseMusic(text, state)) << text;
  }
}

TEST(PlayMelody, TitleMelodyPlaysBackToBackAndReturnsAtTheLastStart) {
  TestConsole t;
  t.console.PlayMelody(kTitleMelody);
  const std::vector<ScheduledTone>& tones = t.backend.tones();
  ASSERT_EQ(tones.size(), 12u);
  EXPECT_DOUBLE_EQ(tones[0].start, 0);
  // The next start follows the full length, not the sounding part, so the silent eighth of each
  // note is kept. Rests are scheduled as tones too, which makes 12.
  for (std::size_t i = 1; i < tones.size(); ++i)
    EXPECT_NEAR(tones[i].start, tones[i - 1].start + tones[i - 1].length, 1e-9) << i;
  EXPECT_NEAR(tones.back().start, 5.0 / 6 + 0.5 + 2.0 / 3 + 2.0 / 9 + 0.5, 1e-9);
  EXPECT_NEAR(tones.back().start, 2.7222, 1e-4);
  EXPECT_EQ(tones.back().frequency, 294);
  // The D itself, 2/3 s long, goes on sounding after the call has returned.
  EXPECT_DOUBLE_EQ(t.console.Now(), tones.back().start) << "returns when the last D starts";
}

TEST(PlayMelody, KeyPressedDuringTheMelodyWaitsInTheBuffer) {
  TestConsole t;
  // One second falls inside the melody, which holds the call until about 2.72 s, so the key
  // arrives while PlayMelody is still waiting.
  t.backend.PushChar('k', 1.0);
  t.console.PlayMelody(kTitleMelody);
  EXPECT_EQ(t.console.PollKey(), "k");
}

TEST(PlayMelody, StatePersistsAcrossCalls) {
  TestConsole t;
  Console& c = t.console;
  c.PlayMelody("T60 O2 L8");
  EXPECT_TRUE(t.backend.tones().empty()) << "commands alone play nothing";
  c.PlayMelody("A");
  try {
    // The failure is expected and dropped here. What counts is that the next A still sounds like
    // the one before it, with none of T200, O5 or L2 applied.
    c.PlayMelody("T200 O5 L2 Z");
  } catch (const ErrorCondition&) {
  }
  c.PlayMelody("A");
  const std::vector<ScheduledTone>& tones = t.backend.tones();
  ASSERT_EQ(tones.size(), 2u);
  for (const ScheduledTone& tone : tones) {
    EXPECT_EQ(tone.frequency, 440);
    EXPECT_NEAR(tone.length, 0.5, 1e-12) << "an eighth at tempo 60";
  }
  EXPECT_NEAR(tones[1].start, 0.5, 1e-12);
  EXPECT_EQ(c.music().tempo, 60);
}

TEST(ToneQueue, EachCallWaitsUntilNoEarlierToneWaitsToStart) {
  TestConsole t;
  Console& c = t.console;
  // This reference is read again after later calls and shows the tones they add.
  const std::vector<ScheduledTone>& tones = t.backend.tones();
  // Durations are given in ticks of 18.2 to the second, so 9.1 is half a second. One tone may
  // sound and one may wait behind it without holding up the caller; a further call has to wait.
  c.Tone(440, 18.2);  // one second, starts at once
  EXPECT_DOUBLE_EQ(c.Now(), 0);
  c.Tone(500, 9.1);  // waits to start at 1.0; the call returns at once
  EXPECT_DOUBLE_EQ(c.Now(), 0);
  c.Tone(600, 9.1);  // must wait until the 500 Hz tone has started
  EXPECT_DOUBLE_EQ(c.Now(), 1.0);
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_DOUBLE_EQ(tones[1].start, 1.0);
  EXPECT_DOUBLE_EQ(tones[2].start, 1.5);
  // Unlike a melody note, a plain tone sounds for its whole length.
  EXPECT_DOUBLE_EQ(tones[2].sound, 0.5);
  EXPECT_DOUBLE_EQ(tones[2].length, 0.5);
  // Once the queue has run dry, a tone starts when it is asked for.
  t.backend.set_now(5.0);
  c.Tone(700, 18.2);
  // The queue ended at 1.5 + 0.5 = 2.0, so nothing delays this tone.
  EXPECT_DOUBLE_EQ(tones.back().start, 5.0);
  EXPECT_DOUBLE_EQ(c.Now(), 5.0);
}

}  // namespace
}  // namespace partshare
