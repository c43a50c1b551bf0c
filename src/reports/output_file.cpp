#include "reports/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/text_file.h"

namespace partshare::reports {

namespace {

// A name as the message shows it: on one line, control characters as "?".
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& ch : shown)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  return shown;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a file of type `mode` is, when it is not a regular file the document can replace.
const char* NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return S_ISREG(mode) ? nullptr : "it is not a regular file";
}

bool DiskFull(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

}  // namespace

OutputFile::OutputFile(std::string path, std::FILE* standard_output) : path_(std::move(path)) {
  if (path_ == "-") {
    out_ = standard_output;
    return;
  }
  if (path_.empty()) Fail("no file name given");
  const std::string folder = FolderOf(path_);
  struct stat old_file {};
  bool old_regular = false;
  if (::lstat(path_.c_str(), &old_file) == 0) {
    struct stat target = old_file;
    // A symlink is replaced, never written through; where it leads to something that is not
    // a file, that is refused all the same (/dev/stdout, a link to a FIFO).
    if (S_ISLNK(old_file.st_mode) && ::stat(path_.c_str(), &target) != 0) target.st_mode = S_IFREG;
    if (const char* what = NotAFile(target.st_mode))
      Fail(std::string(what) + ", not a file that can be replaced");
    old_regular = S_ISREG(old_file.st_mode);
    // On a read-only file system it is the folder that cannot be written: said below.
    if (old_regular && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno != EROFS)
      Fail(std::string("the file is write-protected (") + std::strerror(errno) + ")");
  } else if (errno == ENOENT || errno == ENOTDIR) {
    struct stat folder_stat {};
    if (::stat(folder.c_str(), &folder_stat) != 0 || !S_ISDIR(folder_stat.st_mode))
      Fail("the folder " + Shown(folder) + " does not exist");
  } else {
    Fail(std::string("(") + std::strerror(errno) + ")");
  }
  RemoveLeftoverTemporaries(path_);
  std::string pattern = TemporaryPattern(path_);
  UniqueFd fd = MakeLockedTemporary(pattern);
  if (!fd) {
    const int error_number = errno;
    if (DiskFull(error_number)) FailWriting(error_number);
    if (error_number == EACCES || error_number == EPERM || error_number == EROFS)
      Fail("the folder " + Shown(folder) + " cannot be written (" + std::strerror(error_number) +
           ")");
    Fail(std::string("(") + std::strerror(error_number) + ")");
  }
  fd_ = std::move(fd);
  temporary_path_ = pattern;
  bool kept;
  if (old_regular) {
    kept = KeepGroupAndMode(fd_.get(), old_file);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    kept = ::fchmod(fd_.get(), 0666 & ~mask) == 0;
  }
  if (!kept) Fail(std::string("(") + std::strerror(errno) + ")");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // Removed while still locked, so that no other writer's clean-up can take it in between.
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  fd_.reset();
}

void OutputFile::Fail(const std::string& why) {
  Discard();
  failure_ = "cannot write " + Shown(path_) + (why.starts_with("(") ? " " : ": ") + why;
  throw OutputFailed(failure_);
}

void OutputFile::FailWriting(int error_number) {
  if (out_ != nullptr) {
    failure_ = std::string("the output could not be written: ") + std::strerror(error_number);
    throw OutputFailed(failure_);
  }
  if (DiskFull(error_number))
    Fail(std::string("the disk is full (") + std::strerror(error_number) + ")");
  Fail(std::string("(") + std::strerror(error_number) + ")");
}

void OutputFile::Write(std::string_view bytes) {
  if (!failure_.empty()) throw OutputFailed(failure_);
  if (out_ != nullptr) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())
      FailWriting(errno != 0 ? errno : EIO);
    return;
  }
  if (!fd_) Fail("(the file is closed)");
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWriting(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void OutputFile::Commit() {
  if (!failure_.empty()) throw OutputFailed(failure_);
  if (out_ != nullptr) {
    errno = 0;
    if (std::fflush(out_) != 0 || std::ferror(out_)) FailWriting(errno != 0 ? errno : EIO);
    return;
  }
  if (!fd_) return;  // put in place already
  if (::fsync(fd_.get()) != 0) FailWriting(errno);
  // Renamed while the lock is held, so that no clean-up takes the file for a leftover first.
  if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) FailWriting(errno);
  temporary_path_.clear();
  fd_.reset();
  // The rename is durable once the folder is flushed too; the file is whole and in place
  // either way.
  const UniqueFd folder(::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

void WriteOutput(const std::string& path, std::string_view bytes, std::FILE* standard_output) {
  OutputFile output(path, standard_output);
  output.Write(bytes);
  output.Commit();
}

}  // namespace partshare::reports
