#include "console/adapters/audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/adapters/sound_probe.h"
#include "console/console.h"
#include "console/headless.h"
#include "support/scratch_folder.h"
#include "support/wav_file.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;

// A 16-bit mono 44100 Hz WAV file: its samples, after its header has been checked.
std::vector<std::int16_t> ReadWav(const fs::path& path) {
  const testing::WavFile wav = testing::ReadWav(path);
  EXPECT_GE(wav.file_size, 44u) << path;
  if (wav.file_size < 44) return {};
  EXPECT_TRUE(wav.riff) << "RIFF WAVE";
  EXPECT_EQ(wav.format_at, 12u) << "the format chunk first";
  EXPECT_EQ(wav.format, 1) << "PCM";
  EXPECT_EQ(wav.channels, 1) << "mono";
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.bits, 16);
  // The data chunk follows the format chunk (a writer may add chunks between them).
  EXPECT_NE(wav.data_at, 0u) << "no data chunk";
  if (wav.data_at == 0) return {};
  EXPECT_EQ(wav.riff_size, wav.file_size - 8) << "RIFF size";
  EXPECT_EQ(wav.data_size, wav.file_size - wav.data_at - 8) << "data size";
  return wav.samples;
}

// Frequency in a window of samples, from the sign changes of the wave: n changes spread over
// t seconds are (n - 1) / 2 periods in t.
double MeasureFrequency(const std::vector<std::int16_t>& samples, double from, double to) {
  const auto first = static_cast<std::size_t>(from * kSampleRate);
  const auto last = std::min(samples.size(), static_cast<std::size_t>(to * kSampleRate));
  std::vector<std::size_t> changes;
  for (std::size_t i = first + 1; i < last; ++i)
    if ((samples[i] > 0) != (samples[i - 1] > 0)) changes.push_back(i);
  if (changes.size() < 3) return 0;
  const double seconds = static_cast<double>(changes.back() - changes.front()) / kSampleRate;
  return static_cast<double>(changes.size() - 1) / 2 / seconds;
}

bool SilentBetween(const std::vector<std::int16_t>& samples, double from, double to) {
  const auto first = static_cast<std::size_t>(from * kSampleRate);
  const auto last = std::min(samples.size(), static_cast<std::size_t>(to * kSampleRate));
  for (std::size_t i = first; i < last; ++i)
    if (samples[i] != 0) return false;
  return true;
}

// The tones of the title melody at tempo 180 (rests left out): start, sound, frequency.
struct Expected {
  double start, sound;
  int frequency;
};
std::vector<Expected> TitleTones() {
  const double eighth = 1.0 / 6;
  const double half = 2.0 / 3;
  std::vector<Expected> tones;
  double at = 5.0 / 6;
  for (int i = 0; i < 3; ++i, at += eighth) tones.push_back({at, eighth * 7 / 8, 392});
  tones.push_back({at, half * 7 / 8, 311});
  at += half + 2.0 / 9;
  for (int i = 0; i < 3; ++i, at += eighth) tones.push_back({at, eighth * 7 / 8, 349});
  tones.push_back({at, half * 7 / 8, 294});
  return tones;
}

void ExpectTones(const std::vector<std::int16_t>& samples, const std::vector<Expected>& tones,
                 double offset) {
  for (const Expected& tone : tones) {
    const double start = tone.start + offset;
    EXPECT_NEAR(MeasureFrequency(samples, start + 0.005, start + tone.sound - 0.005),
                tone.frequency, 1.5)
        << "tone at " << tone.start;
    EXPECT_TRUE(SilentBetween(samples, start + tone.sound + 0.001, start + tone.sound / 7 * 8))
        << "the last eighth of the note at " << tone.start << " is silent";
  }
}

TEST(WavSink, TitleMelodyHasItsFrequenciesAndLength) {
  testing::ScratchFolder dir("partshare-audio");
  const fs::path path = dir / "melody.wav";
  HeadlessBackend backend;
  WavSink wav(path.string());
  ASSERT_TRUE(wav.is_open());
  Console console(backend, wav);
  console.PlayMelody("t180 o2 p2 p8 L8 GGG L2 E-");
  // The file is complete after every element, as if the program were killed here.
  EXPECT_EQ(ReadWav(path).size(), static_cast<std::size_t>(std::llround(2.0 * kSampleRate)));
  console.PlayMelody("p24 p8 L8 FFF L2 D");

  const std::vector<std::int16_t> samples = ReadWav(path);
  const double total = 5.0 / 6 + 0.5 + 2.0 / 3 + 2.0 / 9 + 0.5 + 2.0 / 3;
  EXPECT_EQ(samples.size(), static_cast<std::size_t>(std::llround(total * kSampleRate)));
  EXPECT_TRUE(SilentBetween(samples, 0, 5.0 / 6)) << "the opening rest";
  ExpectTones(samples, TitleTones(), 0);
}

TEST(WavSink, GapBetweenTonesIsSilence) {
  testing::ScratchFolder dir("partshare-audio");
  const fs::path path = dir / "gap.wav";
  HeadlessBackend backend;
  backend.set_now(7.0);  // the file starts with the first element, not at clock zero
  WavSink wav(path.string());
  Console console(backend, wav);
  console.Tone(440, 18.2);  // 7.0 to 8.0
  backend.set_now(9.5);
  console.Tone(880, 9.1);  // 9.5 to 10.0
  const std::vector<std::int16_t> samples = ReadWav(path);
  EXPECT_EQ(samples.size(), static_cast<std::size_t>(3 * kSampleRate));
  EXPECT_NEAR(MeasureFrequency(samples, 0.01, 0.99), 440, 1.5);
  EXPECT_TRUE(SilentBetween(samples, 1.0, 2.5));
  EXPECT_NEAR(MeasureFrequency(samples, 2.51, 2.99), 880, 1.5);
}

TEST(WavSink, UncreatableFileLeavesItSilent) {
  testing::ScratchFolder dir("partshare-audio");
  WavSink wav((dir / "missing" / "x.wav").string());
  EXPECT_FALSE(wav.is_open());
  wav.Play({440, 0, 1, 1});  // nothing to write to, and no failure
}

TEST(MakeAudioSink, ReadsTheSetting) {
  testing::ScratchFolder dir("partshare-audio");
  const std::string wav_setting = "wav:" + (dir / "out.wav").string();
  const std::string bad_wav_setting = "wav:" + (dir / "no" / "out.wav").string();
  enum Kind { kSilent, kAlsa, kWav };
  // Unset, the library is asked unless this machine certainly has no sound (the probe's own
  // tests show when that is).
  const Kind unset = AlsaCannotPlay() ? kSilent : kAlsa;
  const struct {
    const char* setting;
    Kind kind;
  } cases[] = {
      {nullptr, unset},   {"alsa", kAlsa},
      {"off", kSilent},   {wav_setting.c_str(), kWav},
      {"wav:", kSilent},  {bad_wav_setting.c_str(), kSilent},
      {"", unset},        {"ALSA", kSilent},
      {"pulse", kSilent}, {"offx", kSilent},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<AudioSink> sink = MakeAudioSink(c.setting);
    const char* shown = c.setting ? c.setting : "(unset)";
    ASSERT_NE(sink, nullptr) << shown;
    switch (c.kind) {
      case kSilent:
        EXPECT_NE(dynamic_cast<SilentSink*>(sink.get()), nullptr) << shown;
        break;
      case kAlsa:
        EXPECT_NE(dynamic_cast<AlsaSink*>(sink.get()), nullptr) << shown;
        break;
      case kWav:
        EXPECT_NE(dynamic_cast<WavSink*>(sink.get()), nullptr) << shown;
        break;
    }
  }
  EXPECT_TRUE(fs::exists(dir / "out.wav"));
}

// What the program refuses at its start, before the terminal is taken: a form it does not know
// and a WAV file it cannot make or must not open (a FIFO would wait for a reader for good).
TEST(ParseSoundSetting, TakesTheKnownFormsAndRefusesWhatCannotBeAWavFile) {
  testing::ScratchFolder dir("partshare-audio");
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string existing = (dir / "old.wav").string();
  std::ofstream(existing) << "old";
  using K = SoundSetting::Kind;
  const std::string fresh = (dir / "new.wav").string();
  const struct {
    std::string setting;
    bool unset;
    std::optional<SoundSetting> taken;  // no value: refused
  } cases[] = {
      {"", true, SoundSetting{}},
      {"", false, SoundSetting{}},
      {"alsa", false, SoundSetting{K::kAlsa, ""}},
      {"off", false, SoundSetting{K::kOff, ""}},
      {"wav:" + fresh, false, SoundSetting{K::kWav, fresh}},
      {"wav:" + existing, false, SoundSetting{K::kWav, existing}},
      {"wav:relative.wav", false, SoundSetting{K::kWav, "relative.wav"}},
      {"pulse", false, std::nullopt},
      {"ALSA", false, std::nullopt},
      {"wav:", false, std::nullopt},
      {"wav:" + (dir / "missing" / "x.wav").string(), false, std::nullopt},
      {"wav:" + fifo, false, std::nullopt},
      {"wav:" + (dir / "missing").parent_path().string(), false, std::nullopt},
      {"wav:/dev/null", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const char* setting = c.unset ? nullptr : c.setting.c_str();
    const std::string shown = c.unset ? "(unset)" : "\"" + c.setting + "\"";
    try {
      const SoundSetting taken = ParseSoundSetting(setting);
      EXPECT_TRUE(c.taken.has_value()) << shown << " taken";
      if (c.taken) {
        EXPECT_EQ(taken, *c.taken) << shown;
      }
    } catch (const std::invalid_argument& refusal) {
      EXPECT_FALSE(c.taken.has_value()) << shown << " refused: " << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find("PARTSHARE_SOUND=" + shown), std::string::npos)
          << refusal.what();
    }
  }
  EXPECT_FALSE(fs::exists(fresh)) << "checking makes no file";
  // A FIFO that appears after the check is not waited on either.
  WavSink wav(fifo);
  EXPECT_FALSE(wav.is_open());
}

// The library's complaint goes to the standard error, which the program keeps off the screen
// and shows after the terminal is restored (the end-to-end LibraryOutput test).
TEST(AlsaSink, MissingDeviceIsSilentAndTheLibraryReportsOnTheStandardError) {
  ::testing::internal::CaptureStderr();
  {
    AlsaSink sink("hw:97");
    EXPECT_FALSE(sink.WaitForDevice());
    sink.Play({440, 0, 0.5, 0.5});
    sink.WaitUntilPlayed();
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ALSA lib"), std::string::npos);
}

// ALSA's file plugin (over the null device, which takes samples faster than real time)
// captures what the sink writes to the device.
TEST(AlsaSink, WritesSquareWavesToTheDevice) {
  testing::ScratchFolder dir("partshare-audio");
  const fs::path path = dir / "alsa.wav";
  {
    AlsaSink sink("file:FILE=\"" + path.string() + "\",FORMAT=wav");
    ASSERT_TRUE(sink.WaitForDevice());
    HeadlessBackend backend;
    Console console(backend, sink);
    console.PlayMelody("t180 o2 p2 p8 L8 GGG L2 E-p24 p8 L8 FFF L2 D");
    sink.WaitUntilPlayed();
  }
  const std::vector<std::int16_t> samples = ReadWav(path);
  // The stream may begin with some silence before the first element; find the first G.
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LT(first, samples.size());
  const double offset = static_cast<double>(first) / kSampleRate - 5.0 / 6;
  EXPECT_NEAR(offset, 0, 0.1);
  ExpectTones(samples, TitleTones(), offset);
}

}  // namespace
}  // namespace partshare
