#pragma once
// A WAV file read back: its RIFF chunks walked, the figures of its format chunk, and the
// samples of its first channel when they are 16-bit PCM. Nothing is checked here: each test
// checks what it needs of the figures.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace partshare::testing {

struct WavFile {
  std::size_t file_size = 0;
  bool riff = false;            // "RIFF", a size and "WAVE" at the start
  std::uint32_t riff_size = 0;  // the size the RIFF header gives
  std::size_t format_at = 0;    // where the "fmt " chunk starts; 0 when there is none
  int format = 0;               // 1 for PCM
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::size_t data_at = 0;      // where the "data" chunk starts; 0 when there is none
  std::uint32_t data_size = 0;  // the size its header gives
  // The first channel's samples, from a data chunk after a format chunk of 16-bit samples.
  std::vector<std::int16_t> samples;

  double Seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

// The file at `path`; all figures 0 (and riff false) when it is not a RIFF WAVE file.
WavFile ReadWav(const std::filesystem::path& path);

}  // namespace partshare::testing
