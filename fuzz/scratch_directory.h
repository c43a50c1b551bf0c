#pragma once
// For fuzz targets that read the data files: a private working directory for the whole run
// (the tests' scratch folder), removed with its files when the run ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "support/scratch_folder.h"

namespace partshare::fuzz {

// Makes the directory and enters it; called once, from LLVMFuzzerInitialize.
inline void EnterScratchDirectory() {
  static const testing::ScratchFolder folder("partshare-fuzz");
  if (::chdir(folder.path().c_str()) != 0) std::abort();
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
