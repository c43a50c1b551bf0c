#pragma once
// Helpers shared by the unit tests: a scratch working directory and condition numbers.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/condition.h"
#include "support/scratch_folder.h"

namespace partshare::testing {

// A scratch folder (scratch_folder.h) made the current directory (the data files live in the
// current directory); on destruction goes back, and the folder goes with everything in it.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view name = "partshare-test");
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  // Reads or replaces a file of the directory byte for byte.
  std::string Read(std::string_view file) const;
  void Write(std::string_view file, std::string_view bytes) const;
  // The names in the directory, sorted.
  std::vector<std::string> Entries() const;

  // Makes the directory an empty file system of its own of `size` ("16k"), so that a test
  // can fill it; false when that is not allowed here (it takes root). The current directory
  // stays the scratch directory, now the new file system.
  bool MountSmall(std::string_view size);
  // Fills the mounted file system to the last byte with a file of its own.
  void Fill(std::string_view file) const;
  // Makes the directory read-only, or writable again. Root, whom permissions do not stop,
  // needs a file system of its own (MountSmall first); false when it cannot be done here.
  bool SetReadOnly(bool read_only);

 private:
  ScratchFolder folder_;
  std::filesystem::path previous_;
  bool mounted_ = false;
};

// Noon UTC of a day, so that the local date is that day in every zone within eleven hours.
inline std::time_t Noon(int year, int month, int day) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = 12;
  return ::timegm(&utc);
}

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
