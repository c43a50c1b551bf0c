/*
 * Gives a test a temporary folder as its working directory, with file access inside it and ways to
 * make writes there fail. Construction enters the folder, and destruction leaves it before it is
 * removed. Root gets a full or read-only disk from a tmpfs mounted over the folder, so it calls
 * MountSmall before SetReadOnly.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace partshare::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view name)
    : folder_(name), previous_(fs::current_path()) {
  fs::current_path(folder_.path());
}

ScratchDirectory::~ScratchDirectory() {
  // The order matters: a file system that is still the working directory is busy and cannot be
  // unmounted. The folder goes after this body, when folder_ is destroyed.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  if (mounted_) ::umount(path().c_str());
}

std::string ScratchDirectory::Read(std::string_view file) const {
  std::ifstream in(path() / file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ScratchDirectory::Write(std::string_view file, std::string_view bytes) const {
  std::ofstream out(path() / file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ScratchDirectory::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ScratchDirectory::MountSmall(std::string_view size) {
  if (::geteuid() != 0) return false;
  const std::string options = "size=" + std::string(size);
  // A working directory held across the mount would still be the covered folder; entering by path
  // afterwards lands in the new file system.
  fs::current_path(previous_);
  mounted_ = ::mount("tmpfs", path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  fs::current_path(path());
  return mounted_;
}

void ScratchDirectory::Fill(std::string_view file) const {
  const int fd = ::open((path() / file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make the filler file");
  const std::string block(4096, 'x');
  // When a block no longer fits whole, the size halves, from 4096 down to 1, to use up the last
  // free bytes.
  for (std::size_t size = block.size(); size > 0; size /= 2)
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

bool ScratchDirectory::SetReadOnly(bool read_only) {
  if (mounted_)
    return ::mount("tmpfs", path().c_str(), "tmpfs", MS_REMOUNT | (read_only ? MS_RDONLY : 0),
                   "") == 0;
  if (::geteuid() == 0) return false;
  fs::permissions(path(),
                  read_only ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
  return true;
}

}  // namespace partshare::testing
