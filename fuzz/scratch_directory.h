#pragma once
// For fuzz targets that read the data files: a private working directory for the whole run,
// removed with its files when the run ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace partshare::fuzz {

inline std::filesystem::path& ScratchPath() {
  static std::filesystem::path path;
  return path;
}

// Makes the directory and enters it; called once, from LLVMFuzzerInitialize.
inline void EnterScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "partshare-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
  ScratchPath() = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchPath(), ignored);
  });
}

inline void PutFile(const char* name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The input after its first byte, cut at its first NUL byte into two files' contents.
struct TwoFiles {
  std::string_view first, second;
};
inline TwoFiles SplitInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  if (cut == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, cut), rest.substr(cut + 1)};
}

}  // namespace partshare::fuzz
