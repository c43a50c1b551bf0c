#include "console/adapters/audio.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/adapters/sound_probe.h"
#include "system/shared_library.h"

namespace partshare {

namespace {

constexpr std::int16_t kAmplitude = 8000;

// Sample `index` (counted from the tone's start) of a square wave that begins high. Silence
// for a rest and for frequencies the sample rate cannot carry.
std::int16_t SquareSample(int frequency, std::int64_t index) {
  if (frequency <= 0 || frequency > kSampleRate / 2) return 0;
  const std::int64_t half_periods = 2 * std::int64_t{frequency} * index / kSampleRate;
  return half_periods % 2 == 0 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
}

// --- WAV -----------------------------------------------------------------------------------

constexpr std::int64_t kWavHeaderBytes = 44;
// The RIFF size field (file size - 8) must fit 32 bits.
constexpr std::int64_t kMaxWavSamples = (0xFFFFFFFFLL - (kWavHeaderBytes - 8)) / 2;

void PutLittleEndian(char* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Whole samples in `seconds`; negative, not-a-number and absurdly long times are clamped so
// the count always stays a sane 64-bit number.
std::int64_t SampleAt(double seconds) {
  if (!(seconds > 0)) return 0;
  return std::llround(std::min(seconds, 1e9) * kSampleRate);
}

}  // namespace

WavSink::WavSink(const std::string& path) {
  // Opened without waiting: a FIFO in its place (made after the setting was checked) fails
  // here or is refused below, and never holds the program.
  fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  struct stat info {};
  if (!fd_ || ::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::ftruncate(fd_.get(), 0) != 0) {
    failed_ = true;
    return;
  }
  std::array<char, kWavHeaderBytes> header{};
  std::memcpy(header.data(), "RIFF", 4);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  PutLittleEndian(header.data() + 16, 16, 4);  // size of the format block
  PutLittleEndian(header.data() + 20, 1, 2);   // PCM
  PutLittleEndian(header.data() + 22, 1, 2);   // mono
  PutLittleEndian(header.data() + 24, kSampleRate, 4);
  PutLittleEndian(header.data() + 28, kSampleRate * 2, 4);  // bytes a second
  PutLittleEndian(header.data() + 32, 2, 2);                // bytes a sample frame
  PutLittleEndian(header.data() + 34, 16, 2);               // bits a sample
  std::memcpy(header.data() + 36, "data", 4);
  WriteAt(header.data(), header.size(), 0);
  WriteSizes();
}

WavSink::~WavSink() = default;

// A write that fails (a full disk, a file-size limit) stops the writing for good.
void WavSink::WriteAt(const char* bytes, std::size_t count, std::int64_t offset) {
  while (count > 0 && !failed_) {
    const ssize_t written = ::pwrite(fd_.get(), bytes, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      return;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
    offset += written;
  }
}

void WavSink::Play(const ScheduledTone& tone) {
  if (failed_) return;
  if (!origin_) origin_ = tone.start;
  // Positions come from the element's times, not from adding up lengths, so rounding to
  // whole samples never accumulates over a long run.
  const std::int64_t begin = std::max(samples_, SampleAt(tone.start - *origin_));
  const std::int64_t end = std::max(begin, SampleAt(tone.start + tone.length - *origin_));
  const std::int64_t sound_end =
      std::clamp(SampleAt(tone.start + tone.sound - *origin_), begin, end);
  WriteSamples(begin - samples_, 0);
  WriteSamples(sound_end - begin, tone.frequency);
  WriteSamples(end - sound_end, 0);
  WriteSizes();
}

void WavSink::WriteSamples(std::int64_t count, int frequency) {
  count = std::min(count, kMaxWavSamples - samples_);
  std::vector<char> chunk;
  for (std::int64_t done = 0; done < count && !failed_;) {
    const std::int64_t now = std::min<std::int64_t>(count - done, 8192);
    chunk.resize(static_cast<std::size_t>(now) * 2);
    for (std::int64_t i = 0; i < now; ++i) {
      const auto sample = static_cast<std::uint16_t>(SquareSample(frequency, done + i));
      PutLittleEndian(chunk.data() + 2 * i, sample, 2);
    }
    WriteAt(chunk.data(), chunk.size(), kWavHeaderBytes + samples_ * 2);
    done += now;
    samples_ += now;
  }
}

void WavSink::WriteSizes() {
  if (failed_) return;
  const auto data_bytes = static_cast<std::uint32_t>(samples_ * 2);
  char field[4];
  PutLittleEndian(field, data_bytes + (kWavHeaderBytes - 8), 4);
  WriteAt(field, 4, 4);
  PutLittleEndian(field, data_bytes, 4);
  WriteAt(field, 4, 40);
}

// --- ALSA ----------------------------------------------------------------------------------

namespace {

constexpr unsigned kLatencyMicroseconds = 50000;
constexpr snd_pcm_uframes_t kChunkFrames = 1024;
// A gap longer than this cannot occur while the stream still runs; it only guards the
// silence written for one.
constexpr double kLongestGapSeconds = 1.0;

// The functions of libasound the sink uses. The library is opened by the sink's worker, so a
// run with the sound off, or that never gets this far, maps none of it.
#define PARTSHARE_ALSA_FUNCTIONS(X)                                           \
  X(lib_error_set_handler, snd_lib_error_set_handler)                         \
  X(config_update_free_global, snd_config_update_free_global)                 \
  X(pcm_open, snd_pcm_open)                                                   \
  X(pcm_close, snd_pcm_close)                                                 \
  X(pcm_nonblock, snd_pcm_nonblock)                                           \
  X(pcm_set_params, snd_pcm_set_params)                                       \
  X(pcm_sw_params_malloc, snd_pcm_sw_params_malloc)                           \
  X(pcm_sw_params_free, snd_pcm_sw_params_free)                               \
  X(pcm_sw_params_current, snd_pcm_sw_params_current)                         \
  X(pcm_sw_params_set_start_threshold, snd_pcm_sw_params_set_start_threshold) \
  X(pcm_sw_params, snd_pcm_sw_params)                                         \
  X(pcm_state, snd_pcm_state)                                                 \
  X(pcm_delay, snd_pcm_delay)                                                 \
  X(pcm_writei, snd_pcm_writei)                                               \
  X(pcm_recover, snd_pcm_recover)                                             \
  X(pcm_drain, snd_pcm_drain)                                                 \
  X(pcm_prepare, snd_pcm_prepare)                                             \
  X(pcm_drop, snd_pcm_drop)
PARTSHARE_LOADED_FUNCTIONS(Alsa, PARTSHARE_ALSA_FUNCTIONS);

snd_pcm_t* OpenPcm(const Alsa& alsa, const std::string& device) {
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open: a busy device fails at once instead of holding the worker.
  if (alsa.pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  bool ok = alsa.pcm_nonblock(pcm, 0) == 0 &&
            alsa.pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                kSampleRate, 1, kLatencyMicroseconds) == 0 &&
            alsa.pcm_sw_params_malloc(&sw) == 0;
  // Start with the first sample written: a short tone must not wait for the buffer to fill.
  ok = ok && alsa.pcm_sw_params_current(pcm, sw) == 0 &&
       alsa.pcm_sw_params_set_start_threshold(pcm, sw, 1) == 0 && alsa.pcm_sw_params(pcm, sw) == 0;
  if (sw) alsa.pcm_sw_params_free(sw);
  if (!ok) {
    alsa.pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Seconds of samples written and not yet played; 0 when the stream does not run.
double PendingSeconds(const Alsa& alsa, snd_pcm_t* pcm) {
  if (alsa.pcm_state(pcm) != SND_PCM_STATE_RUNNING) return 0;
  snd_pcm_sframes_t frames = 0;
  if (alsa.pcm_delay(pcm, &frames) < 0 || frames <= 0) return 0;
  return static_cast<double>(frames) / kSampleRate;
}

}  // namespace

AlsaSink::AlsaSink(std::string device, bool say_why_silent)
    : device_(std::move(device)), say_why_silent_(say_why_silent) {
  // The worker takes no signals: they belong to the main thread's terminal handling.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  worker_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AlsaSink::~AlsaSink() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AlsaSink::Play(const ScheduledTone& tone) {
  {
    std::unique_lock lock(mutex_);
    if (device_state_ == DeviceState::kFailed && worker_.joinable()) {
      // Without a device the worker has ended: its thread goes now, not at exit.
      lock.unlock();
      worker_.join();
      return;
    }
    if (device_state_ == DeviceState::kFailed || stopping_) return;
    queue_.push_back(tone);
    idle_ = false;
  }
  wake_.notify_one();
}

bool AlsaSink::WaitForDevice() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return device_state_ != DeviceState::kOpening; });
  return device_state_ == DeviceState::kOpen;
}

void AlsaSink::WaitUntilPlayed() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return idle_ || device_state_ == DeviceState::kFailed; });
}

bool AlsaSink::TakeTone(std::optional<double> timeout, ScheduledTone& tone) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !queue_.empty() || stopping_; };
  if (timeout)
    wake_.wait_for(lock, std::chrono::duration<double>(*timeout), ready);
  else
    wake_.wait(lock, ready);
  if (stopping_ || queue_.empty()) return false;
  tone = queue_.front();
  queue_.pop_front();
  return true;
}

void AlsaSink::Run() {
  SharedLibrary library("libasound.so.2");
  Alsa alsa;
  alsa.BindAll(library);
  snd_pcm_t* pcm = nullptr;
  if (library.loaded()) {
    // The library's own handler writes its complaints to the standard error, which the
    // program keeps off the screen and shows once the terminal is restored.
    alsa.lib_error_set_handler(nullptr);
    pcm = OpenPcm(alsa, device_);
    if (!pcm) {
      // No device: the configuration the library read for the attempt is of no further use,
      // and neither is what this thread's allocations hold.
      alsa.config_update_free_global();
      malloc_trim(0);
    }
  } else if (say_why_silent_) {
    const std::string line = "partshare: no sound: the ALSA library cannot be loaded (" +
                             library.error() + "); install libasound2\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  {
    std::lock_guard lock(mutex_);
    device_state_ = pcm ? DeviceState::kOpen : DeviceState::kFailed;
    failed_ = pcm == nullptr;
    // Tones handed over while the device opened are played; without a device they are dropped.
    if (!pcm) {
      queue_.clear();
      idle_ = true;
    }
  }
  changed_.notify_all();
  if (!pcm) return;

  std::vector<std::int16_t> chunk(kChunkFrames);
  // Writes `count` samples of a wave of `frequency` that starts with the first of them.
  auto write = [&](std::int64_t count, int frequency) {
    for (std::int64_t done = 0; done < count && !stopping_;) {
      const auto now = std::min<std::int64_t>(count - done, kChunkFrames);
      for (std::int64_t i = 0; i < now; ++i)
        chunk[static_cast<std::size_t>(i)] = SquareSample(frequency, done + i);
      snd_pcm_sframes_t written =
          alsa.pcm_writei(pcm, chunk.data(), static_cast<snd_pcm_uframes_t>(now));
      if (written < 0) {
        if (alsa.pcm_recover(pcm, static_cast<int>(written), 1) < 0) return;
        continue;
      }
      done += written;
    }
  };

  bool running = false;  // the stream holds samples of the last element
  double previous_end = 0;
  while (!stopping_) {
    ScheduledTone tone;
    const std::optional<double> timeout =
        running ? std::optional<double>(PendingSeconds(alsa, pcm) + 0.005) : std::nullopt;
    if (!TakeTone(timeout, tone)) {
      if (stopping_) break;
      // Nothing more came while the stream played out: let it finish and stop.
      alsa.pcm_drain(pcm);
      running = false;
      {
        std::lock_guard lock(mutex_);
        idle_ = queue_.empty();
      }
      changed_.notify_all();
      continue;
    }
    const snd_pcm_state_t state = alsa.pcm_state(pcm);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) {
      alsa.pcm_prepare(pcm);
      running = false;
    }
    if (running && tone.start > previous_end) {
      const double gap = std::min(tone.start - previous_end, kLongestGapSeconds);
      write(SampleAt(gap), 0);
    }
    const std::int64_t length = SampleAt(tone.length);
    const std::int64_t sound = std::clamp<std::int64_t>(SampleAt(tone.sound), 0, length);
    write(sound, tone.frequency);
    write(length - sound, 0);
    previous_end = tone.start + tone.length;
    running = true;
  }
  alsa.pcm_drop(pcm);
  alsa.pcm_close(pcm);
}

// --- Choice --------------------------------------------------------------------------------

namespace {

[[noreturn]] void RefuseSound(std::string_view setting, std::string_view why) {
  throw std::invalid_argument("PARTSHARE_SOUND=\"" + std::string(setting) + "\" " +
                              std::string(why) +
                              ". Use alsa (the default), off, or wav:PATH (a WAV file of what "
                              "would sound).");
}

}  // namespace

SoundSetting ParseSoundSetting(const char* setting) {
  const std::string_view text = setting ? setting : "";
  if (text.empty()) return {};
  if (text == "alsa") return {SoundSetting::Kind::kAlsa, ""};
  if (text == "off") return {SoundSetting::Kind::kOff, ""};
  constexpr std::string_view kWav = "wav:";
  if (!text.starts_with(kWav)) RefuseSound(text, "is not a sound setting");
  const std::string path(text.substr(kWav.size()));
  if (path.empty()) RefuseSound(text, "names no file");
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) RefuseSound(text, "names something that is not a regular file");
  } else if (errno == ENOENT) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      RefuseSound(text, "names a file in a folder that does not exist");
  } else {
    RefuseSound(text, std::string("names a file that cannot be reached: ") + std::strerror(errno));
  }
  return {SoundSetting::Kind::kWav, path};
}

std::unique_ptr<AudioSink> MakeAudioSink(const char* setting) {
  SoundSetting sound;
  try {
    sound = ParseSoundSetting(setting);
  } catch (const std::invalid_argument&) {
    return std::make_unique<SilentSink>();
  }
  switch (sound.kind) {
    case SoundSetting::Kind::kDefault:
      // The library is not even loaded where it certainly has no device; "alsa" always asks
      // it, and its complaints (or, without it, the sink's) say why there is no sound.
      if (AlsaCannotPlay()) break;
      return std::make_unique<AlsaSink>();
    case SoundSetting::Kind::kAlsa:
      return std::make_unique<AlsaSink>("default", true);
    case SoundSetting::Kind::kWav:
      if (auto wav = std::make_unique<WavSink>(sound.path); wav->is_open()) return wav;
      break;
    case SoundSetting::Kind::kOff:
      break;
  }
  return std::make_unique<SilentSink>();
}

}  // namespace partshare
