#pragma once
// A fresh folder of a test's own: NAME-XXXXXX in the system's temporary folder (or in another
// one), removed with all it holds at the end. Header-only and free of the test framework, so
// that the fuzz targets and the benchmarks take theirs from here as the tests do.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace partshare::testing {

class ScratchFolder {
 public:
  // Throws when the folder cannot be made.
  explicit ScratchFolder(
      std::string_view name = "partshare-test",
      const std::filesystem::path& under = std::filesystem::temp_directory_path()) {
    std::string pattern = (under / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed: " + pattern);
    path_ = pattern;
  }
  ~ScratchFolder() {
    if (kept_) return;
    std::error_code ignored;
    // A test may have made the folder read-only: its files can go once it is writable again.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Leaves the folder and its files in place at the end.
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace partshare::testing
