#include "support/test_support.h"

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace partshare::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view name) : previous_(fs::current_path()) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  if (mounted_) ::umount(path_.c_str());
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScratchDirectory::Read(std::string_view file) const {
  std::ifstream in(path_ / file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ScratchDirectory::Write(std::string_view file, std::string_view bytes) const {
  std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ScratchDirectory::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ScratchDirectory::MountSmall(const char* size) {
  if (mounted_ || ::geteuid() != 0) return mounted_;
  const std::string options = std::string("size=") + size;
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  // The working directory is still the one under the new file system.
  if (mounted_) fs::current_path(path_);
  return mounted_;
}

bool ScratchDirectory::MakeReadOnly() {
  if (::geteuid() != 0) {
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    return true;
  }
  return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "") == 0;
}

}  // namespace partshare::testing
