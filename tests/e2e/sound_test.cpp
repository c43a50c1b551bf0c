// The title melody as the program sounds it, captured through PARTSHARE_SOUND=wav:PATH and
// measured in the file: where each note starts, how long it sounds, and its pitch. And the
// default sound: silent without the sound library where no device can exist, through the
// library wherever a configuration may name one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/adapters/sound_probe.h"
#include "program_screens.h"
#include "pty_terminal.h"
#include "support/wav_file.h"

namespace partshare::e2e {
namespace {

using testing::ReadWav;
using testing::WavFile;

struct Sounded {
  double start = 0;  // seconds from the start of the file
  double length = 0;
  double frequency = 0;
};

// The stretches of sound, split where at least 5 ms of silence lies between them, each with
// its pitch from the sign changes over its middle: half the changes less one, over the time
// from the first change to the last.
std::vector<Sounded> FindSounds(const WavFile& wav) {
  std::vector<Sounded> out;
  const std::size_t gap = static_cast<std::size_t>(wav.rate) / 200;
  auto loud = [&](std::size_t i) { return std::abs(wav.samples[i]) > 64; };
  for (std::size_t i = 0; i < wav.samples.size();) {
    if (!loud(i)) {
      ++i;
      continue;
    }
    std::size_t first = i;
    std::size_t last = i;
    for (std::size_t quiet = 0; i < wav.samples.size() && quiet < gap; ++i) {
      if (loud(i)) {
        last = i;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    std::size_t span = last - first + 1;
    std::size_t from = first + span / 10;
    std::size_t to = last - span / 10;
    int changes = 0;
    std::size_t first_change = 0;
    std::size_t last_change = 0;
    bool negative = wav.samples[from] < 0;
    for (std::size_t k = from + 1; k <= to; ++k) {
      if (wav.samples[k] == 0 || (wav.samples[k] < 0) == negative) continue;
      negative = !negative;
      if (changes++ == 0) first_change = k;
      last_change = k;
    }
    Sounded sound;
    sound.start = static_cast<double>(first) / wav.rate;
    sound.length = static_cast<double>(span) / wav.rate;
    if (changes > 2)
      sound.frequency =
          (changes - 1) / 2.0 / (static_cast<double>(last_change - first_change) / wav.rate);
    out.push_back(sound);
  }
  return out;
}

TEST(Sound, TheTitleMelodyIsPlayedAsWritten) {
  PtyOptions options;
  options.environment = {{"PARTSHARE_SOUND", "wav:title.wav"}};
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(t.WaitExit(), ExitedWith(0));

  WavFile wav = ReadWav(std::filesystem::path(t.Directory()) / "title.wav");
  ASSERT_GT(wav.rate, 0) << "no WAV file written";
  // At 180 quarter notes a minute: a rest of 5/6 s, three G eighths (1/6 s each), an E flat
  // half note (2/3 s), a rest of 2/9 s, three F eighths, a D half note; each note sounds for
  // seven eighths of its length.
  const double eighth = 1.0 / 6;
  const double half = 2.0 / 3;
  const struct {
    double start;
    double sound;
    int frequency;
  } expected[] = {
      {5.0 / 6, eighth * 7 / 8, 392},
      {5.0 / 6 + eighth, eighth * 7 / 8, 392},
      {5.0 / 6 + 2 * eighth, eighth * 7 / 8, 392},
      {5.0 / 6 + 3 * eighth, half * 7 / 8, 311},
      {2 + 2.0 / 9, eighth * 7 / 8, 349},
      {2 + 2.0 / 9 + eighth, eighth * 7 / 8, 349},
      {2 + 2.0 / 9 + 2 * eighth, eighth * 7 / 8, 349},
      {2 + 2.0 / 9 + 3 * eighth, half * 7 / 8, 294},
  };
  std::vector<Sounded> sounds = FindSounds(wav);
  ASSERT_EQ(sounds.size(), std::size(expected)) << "notes heard in " << wav.Seconds() << " s";
  // The file may begin a moment before the melody does; within the melody the timing is exact.
  const double origin = sounds[0].start - expected[0].start;
  EXPECT_NEAR(origin, 0, 0.05);
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    EXPECT_NEAR(sounds[i].start - origin, expected[i].start, 0.005);
    EXPECT_NEAR(sounds[i].length, expected[i].sound, 0.005);
    EXPECT_NEAR(sounds[i].frequency, expected[i].frequency, 1.5);
  }
  // The last D starts at 2.72 s and the melody, its closing silence included, lasts 3.39 s.
  EXPECT_NEAR(sounds.back().start, 2.7222, 0.05);
  EXPECT_NEAR(wav.Seconds() - origin, 3.3889, 0.01);
}

// The program with its default sound and `home` as its HOME, from the start to the menu and
// out with Esc; `after` gets the terminal's text once it has ended (the kept standard error is
// shown then).
::testing::AssertionResult RunWithDefaultSound(const TemporaryFolder& home, std::string& after) {
  PtyOptions options;
  options.unset = {"PARTSHARE_SOUND"};
  options.environment = {{"HOME", home.string()}};
  PtyTerminal t(options);
  if (!ReachMenu(t)) return ::testing::AssertionFailure() << "no menu: " << t.Dump();
  t.SendKey(VTERM_KEY_ESCAPE);
  if (t.WaitExit() != ExitedWith(0)) return ::testing::AssertionFailure() << t.Dump();
  after = t.Dump();
  return ::testing::AssertionSuccess();
}

TEST(Sound, DefaultIsSilentWithoutTheLibraryWhereNoDeviceCanExist) {
  TemporaryFolder home("partshare-home");
  AlsaPlaces places;
  places.environment = [&](const char* name) -> const char* {
    return std::string_view(name) == "HOME" ? home.path().c_str() : nullptr;
  };
  if (!AlsaCannotPlay(places)) GTEST_SKIP() << "this machine may have sound";
  std::string after;
  ASSERT_TRUE(RunWithDefaultSound(home, after));
  // The library, once asked, complains on the standard error (shown after the end) that it
  // found no device: it never was.
  EXPECT_EQ(after.find("ALSA lib"), std::string::npos) << after;
}

TEST(Sound, AlsaWithoutTheLibrarySaysWhyAfterTheEnd) {
  PtyOptions options;
  options.environment =
      WithShim({{"PARTSHARE_SOUND", "alsa"}, {"PARTSHARE_SHIM_NO_LIBRARY", "libasound.so.2"}});
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  EXPECT_FALSE(t.ScreenContains("no sound")) << "never on the screen";
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(t.WaitExit(), ExitedWith(0)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] {
    return t.ScreenContains("partshare: no sound: the ALSA library cannot be loaded");
  })) << t.Dump();
  EXPECT_TRUE(t.ScreenContains("cannot open shared object file")) << t.Dump();
}

TEST(Sound, DefaultSoundsWhereTheUsersConfigurationNamesADevice) {
  TemporaryFolder home("partshare-home");
  const std::string captured = home.string() + "/captured.wav";
  std::ofstream(home.string() + "/.asoundrc")
      << "pcm.!default { type file slave.pcm \"null\" file \"" << captured
      << "\" format \"wav\" }\n";
  std::string after;
  ASSERT_TRUE(RunWithDefaultSound(home, after));

  const WavFile wav = ReadWav(captured);
  ASSERT_GT(wav.rate, 0) << "nothing sounded through the configured device";
  const std::vector<Sounded> sounds = FindSounds(wav);
  const int melody[] = {392, 392, 392, 311, 349, 349, 349, 294};
  ASSERT_EQ(sounds.size(), std::size(melody));
  for (std::size_t i = 0; i < sounds.size(); ++i)
    EXPECT_NEAR(sounds[i].frequency, melody[i], 1.5) << i;
}

}  // namespace
}  // namespace partshare::e2e
