#pragma once
// The audio sinks that the tone queue feeds: the sound device, a WAV file of what would
// sound, and silence. All play square waves of 16-bit mono samples at 44100 Hz.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/backend.h"
#include "system/unique_fd.h"

namespace partshare {

inline constexpr int kSampleRate = 44100;

class SilentSink : public AudioSink {
 public:
  void Play(const ScheduledTone&) override {}
  bool silent() const override { return true; }
};

// Writes what would sound into a WAV file: the file starts with the first element, a gap
// between one element's end and the next one's start is silence, and every element is its
// square wave for the sound part and silence for the rest. The header's sizes are rewritten
// after every element, so the file is a valid WAV file even when the program is killed.
// Writing stops (the file staying valid) at the format's limit of 4 GiB, or at a write error.
class WavSink : public AudioSink {
 public:
  explicit WavSink(const std::string& path);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;
  // False when the file could not be created; the sink is then silent.
  bool is_open() const { return !failed_; }
  void Play(const ScheduledTone& tone) override;

 private:
  void WriteSamples(std::int64_t count, int frequency);
  void WriteSizes();
  void WriteAt(const char* bytes, std::size_t count, std::int64_t offset);

  UniqueFd fd_;
  bool failed_ = false;
  std::optional<double> origin_;  // start of the first element
  std::int64_t samples_ = 0;      // samples written
};

// Square waves on an ALSA playback device. A worker thread opens the device (so the program
// does not wait for it at start) and writes the samples; Play only hands the tone over. When
// the device cannot be opened the sink is silent and nothing is printed: libasound's own
// error messages are switched off, as they would garble the screen.
//
// Timing: while the stream runs, a gap between elements is written as silence, so elements
// keep their spacing; when nothing more is queued the stream is drained once what it holds
// has played, and the next element starts the stream afresh at once.
class AlsaSink : public AudioSink {
 public:
  // With `say_why_silent`, a library that cannot be loaded is said on the standard error
  // (which the program shows once the terminal is restored): nothing else would tell why the
  // sound asked for is not heard.
  explicit AlsaSink(std::string device = "default", bool say_why_silent = false);
  ~AlsaSink() override;
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  void Play(const ScheduledTone& tone) override;
  // Once the device has failed to open.
  bool silent() const override { return failed_; }

  // Waits until the device has been tried; true when it opened.
  bool WaitForDevice();
  // Waits until every tone handed over has been written and the stream has played out.
  void WaitUntilPlayed();

 private:
  enum class DeviceState { kOpening, kOpen, kFailed };
  void Run();
  bool TakeTone(std::optional<double> timeout, ScheduledTone& tone);

  const std::string device_;
  const bool say_why_silent_;
  std::mutex mutex_;
  std::condition_variable wake_;     // a tone arrived, or the sink is stopping
  std::condition_variable changed_;  // the device state or the idle flag changed
  std::deque<ScheduledTone> queue_;
  DeviceState device_state_ = DeviceState::kOpening;
  bool idle_ = true;  // nothing queued, being written or still playing
  std::atomic<bool> failed_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread worker_;  // last: starts once everything above exists
};

// What PARTSHARE_SOUND asks for (`setting` is its value, nullptr when unset): unset or empty
// the default, "alsa" the ALSA default device; "off" silence; "wav:PATH" the WAV file PATH. Any
// other form, and a WAV file whose folder does not exist or that is there but is not a regular
// file (a FIFO would hold the program before the terminal is even taken, a device is no file
// to write), raise std::invalid_argument whose text says what is wrong and which forms there
// are.
struct SoundSetting {
  enum class Kind { kDefault, kAlsa, kOff, kWav };
  Kind kind = Kind::kDefault;
  std::string path;  // the WAV file's
  bool operator==(const SoundSetting&) const = default;
};
SoundSetting ParseSoundSetting(const char* setting);

// The sink PARTSHARE_SOUND names: "alsa" the ALSA default device (silent when it cannot be
// opened); unset or empty the same, except that where ALSA certainly has no device
// (AlsaCannotPlay) it is silent without loading the library; "wav:PATH" the WAV file PATH
// (silent when it cannot be created); "off", and a setting ParseSoundSetting refuses, silent.
std::unique_ptr<AudioSink> MakeAudioSink(const char* setting);

}  // namespace partshare
