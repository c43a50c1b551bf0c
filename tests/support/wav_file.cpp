/*
 * Loads a whole file into memory and walks its RIFF chunks, collecting header figures and samples.
 * The first usable format chunk and the first data chunk count, and samples are decoded only if
 * the format came earlier. A truncated file yields what could be read.
 */
#include "support/wav_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace partshare::testing {
namespace {

// Goes from the highest byte down: bytes 44 AC give 0xAC44, 44100. The caller keeps the range
// inside `bytes`.
std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

WavFile ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  WavFile wav;
  wav.file_size = bytes.size();
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return wav;
  wav.riff = true;
  wav.riff_size = Little(bytes, 4, 4);
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = Little(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && wav.format_at == 0 && body + 16 <= bytes.size()) {
      wav.format_at = at;
      wav.format = static_cast<int>(Little(bytes, body, 2));
      wav.channels = static_cast<int>(Little(bytes, body + 2, 2));
      wav.rate = static_cast<int>(Little(bytes, body + 4, 4));
      wav.bits = static_cast<int>(Little(bytes, body + 14, 2));
    } else if (id == "data" && wav.data_at == 0) {
      wav.data_at = at;
      wav.data_size = static_cast<std::uint32_t>(size);
      if (wav.bits == 16 && wav.channels > 0) {
        // The header may claim more than the file holds. With two channels a frame is 4 bytes, of
        // which the first 2 are taken.
        const std::size_t end = std::min(bytes.size(), body + size);
        const std::size_t frame = 2 * static_cast<std::size_t>(wav.channels);
        for (std::size_t s = body; s + frame <= end; s += frame)
          wav.samples.push_back(static_cast<std::int16_t>(Little(bytes, s, 2)));
      }
    }
    // Chunks are padded to even length: one of size 5 at 12 has its body at 20 and its successor
    // at 26.
    at = body + size + (size & 1);
  }
  return wav;
}

}  // namespace partshare::testing
