#pragma once
// Helpers shared by the unit tests: a scratch working directory and condition numbers.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/condition.h"

namespace partshare::testing {

// Makes a fresh directory under the system's temporary directory and makes it the current
// directory (the data files live in the current directory); on destruction goes back and
// removes it with everything in it.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view name = "partshare-test");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Reads or replaces a file of the directory byte for byte.
  std::string Read(std::string_view file) const;
  void Write(std::string_view file, std::string_view bytes) const;
  // The names in the directory, sorted.
  std::vector<std::string> Entries() const;

  // Makes the directory a file system of its own of `size` ("16k"), for a full disk; needs
  // root, false when that is not allowed here.
  bool MountSmall(const char* size);
  // Makes the directory read-only: by its permissions, or for root, whom permissions do not
  // stop, by remounting the file system MountSmall made read-only; false when that cannot be
  // done here.
  bool MakeReadOnly();

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool mounted_ = false;
};

// The number of the condition that `call` raises, 0 when it raises none.
int ConditionOf(auto&& call) {
  try {
    call();
  } catch (const ErrorCondition& error) {
    return error.number();
  }
  return 0;
}

}  // namespace partshare::testing
