#include "console/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/condition.h"
#include "console/numbers.h"

namespace partshare {

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The number text of the file form: the standard numeric form without its sign blank.
std::string NumberText(double value) {
  std::string text = FormatNumber(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string NumberText(std::int16_t value) {
  std::string text = FormatNumber(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// The directory part of `path` ("" for the current directory) and the file name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
  if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) return false;
  for (char ch : entry.substr(prefix.size())) {
    const bool letter_or_digit =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

}  // namespace

std::string TemporaryPattern(const std::string& path) {
  return DirectoryOf(path) + "." + NameOf(path) + ".XXXXXX";
}

// Removes the new files of earlier replacements of `path` that never reached their rename (a
// run killed in between). A writer holds a lock on its new file from the moment it has made it
// until the rename has put it in place, so a file whose lock is taken belongs to a writer still
// at work and is left alone; one whose lock can be had belongs to no one. After taking the
// lock the name must still name the file that was locked (the same device and inode): in the
// meantime its writer may have renamed it into place, or another clean-up removed it and a
// writer made a new file of the same name. Only regular files of exactly that naming are
// touched; one that cannot be removed is left, as it harms nothing.
void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string directory = DirectoryOf(path).empty() ? "." : DirectoryOf(path);
  DIR* folder = ::opendir(directory.c_str());
  if (folder == nullptr) return;
  const std::string prefix = "." + NameOf(path) + ".";
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    const UniqueFd fd(::openat(::dirfd(folder), entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.get(), &locked) == 0 && S_ISREG(locked.st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(::dirfd(folder), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

// Makes the new file of a replacement from `pattern` and takes its lock. A clean-up of another
// writer may remove the file between its making and its locking: it is then made afresh.
UniqueFd MakeLockedTemporary(std::string& pattern) {
  const std::string unfilled = pattern;
  for (int attempt = 0; attempt < 100; ++attempt) {
    pattern = unfilled;
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return fd;
    int locked;
    while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    // Where the file system has no locks (ENOLCK), the file is written as before.
    if (locked != 0) return fd;
    struct stat made {};
    struct stat named {};
    if (::fstat(fd.get(), &made) == 0 && ::stat(pattern.c_str(), &named) == 0 &&
        named.st_dev == made.st_dev && named.st_ino == made.st_ino)
      return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

bool KeepGroupAndMode(int fd, const struct stat& old_file) {
  // The owner can be kept only by root; the group by anyone who belongs to it. Either is
  // changed before the mode, as a change of owner clears set-id bits.
  if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
    [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid);
  }
  return ::fchmod(fd, old_file.st_mode & 0666) == 0;
}

int FileCondition(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
      return condition::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return condition::kPermissionDenied;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return condition::kDiskNotReady;
    default:
      return condition::kDeviceIoError;
  }
}

// --- Writing -------------------------------------------------------------------------------

TextFileWriter::~TextFileWriter() { Discard(); }

void TextFileWriter::Discard() {
  // Removed while still locked, so that no other writer's clean-up can take it in between.
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  fd_.reset();
}

void TextFileWriter::Fail(int error_number, const char* doing, std::string place) {
  Discard();
  state_ = State::kFailed;
  failure_ = FileCondition(error_number);
  failure_reason_ = std::strerror(error_number);
  throw ErrorCondition(failure_, place.empty() ? doing + path_ : std::move(place), failure_reason_);
}

void TextFileWriter::Open(const std::string& path) {
  // A writer opened again starts afresh; what it had not put in place is dropped.
  Discard();
  state_ = State::kClosed;
  path_ = path;
  // mkstemp makes the new file private: it gets the old file's group and read and write
  // permissions, or those a new file gets from the umask. lstat: a symlink's target is none
  // of our business, as the rename replaces the link itself.
  struct stat old_file {};
  const bool old_regular = ::lstat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);
  mode_t mode = 0;
  if (old_regular) {
    // On a read-only file system it is the folder that cannot be written: said below.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS) {
      const int error_number = errno;
      Fail(error_number, "", "opening for writing the write-protected " + path);
    }
  } else if (S_ISDIR(old_file.st_mode)) {
    Fail(EISDIR, "opening for writing ");
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  RemoveLeftoverTemporaries(path);
  std::string pattern = TemporaryPattern(path);
  UniqueFd fd = MakeLockedTemporary(pattern);
  if (!fd) {
    // Never written in place instead: that would give up the old file's safety.
    Fail(errno, "opening for writing ");
  }
  fd_ = std::move(fd);
  temporary_path_ = pattern;
  state_ = State::kOpen;
  if (old_regular ? !KeepGroupAndMode(fd_.get(), old_file) : ::fchmod(fd_.get(), mode) != 0)
    Fail(errno, "opening for writing ");
}

void TextFileWriter::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "writing ");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TextFileWriter::WriteRecord(std::initializer_list<FileItem> items) {
  WriteRecord(std::vector<FileItem>(items));
}

void TextFileWriter::WriteRecord(const std::vector<FileItem>& items) {
  if (state_ == State::kFailed) throw ErrorCondition(failure_, "writing " + path_, failure_reason_);
  if (state_ != State::kOpen)
    throw ErrorCondition(condition::kBadFileNameOrNumber, "writing a file not open");
  // The whole line is made first, so a number that has no form (condition 6) writes nothing.
  std::string line;
  for (const FileItem& item : items) {
    if (!line.empty()) line += ',';
    if (const auto* integer = std::get_if<std::int16_t>(&item)) {
      line += NumberText(*integer);
    } else if (const auto* number = std::get_if<double>(&item)) {
      line += NumberText(*number);
    } else {
      line += '"';
      for (char ch : std::get<std::string>(item)) line += ch == '"' ? '\'' : ch;
      line += '"';
    }
  }
  line += "\r\n";
  WriteAll(line);
}

void TextFileWriter::Close() {
  if (state_ == State::kClosed) return;
  if (state_ == State::kFailed) {
    state_ = State::kClosed;
    throw ErrorCondition(failure_, "closing " + path_, failure_reason_);
  }
  if (::fsync(fd_.get()) != 0) Fail(errno, "closing ");
  // Renamed while the lock is held, so that no clean-up takes the file for a leftover before
  // it is in place; the data is on the disk already, so the closing cannot lose any.
  if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) Fail(errno, "closing ");
  fd_.reset();
  temporary_path_.clear();
  state_ = State::kClosed;
  // The rename is durable once the directory is flushed too. The new file is complete and in
  // place either way, so a directory that cannot be flushed is not a failure of the write.
  const std::string directory = DirectoryOf(path_).empty() ? "." : DirectoryOf(path_);
  const UniqueFd directory_fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory_fd) ::fsync(directory_fd.get());
}

// --- Reading -------------------------------------------------------------------------------

namespace {

[[noreturn]] void FailOpening(int error_number, const std::string& path) {
  const bool missing = error_number == ENOENT || error_number == ENOTDIR;
  throw ErrorCondition(missing ? condition::kFileNotFound : FileCondition(error_number),
                       "opening " + path, std::strerror(error_number));
}

[[noreturn]] void FailNotAFile(const std::string& path, const struct stat& info) {
  throw ErrorCondition(condition::kBadFileNameOrNumber, "opening " + path,
                       S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
}

}  // namespace

TextFileReader::~TextFileReader() { Close(); }

void TextFileReader::Open(const std::string& path) {
  Close();
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device can
  // do things of its own. Checked again on what was opened, in case the name changed between.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) FailOpening(errno, path);
  if (!S_ISREG(info.st_mode)) FailNotAFile(path, info);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) FailOpening(errno, path);
  fd_.reset(fd);
  path_ = path;
  if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error_number = errno;
    Close();
    if (!S_ISREG(info.st_mode)) FailNotAFile(path, info);
    FailOpening(error_number, path);
  }
  open_ = true;
  try {
    SkipByteOrderMark();
  } catch (const ErrorCondition&) {
    Close();
    throw;
  }
}

void TextFileReader::OpenText(std::string text) {
  Close();
  text_ = std::move(text);
  open_ = true;
  path_ = "a text";
  SkipByteOrderMark();
}

void TextFileReader::Close() {
  fd_.reset();
  open_ = false;
  text_.clear();
  at_ = 0;
  taken_ = 0;
}

// A UTF-8 byte order mark, which some editors put first in a file they save, is no item.
void TextFileReader::SkipByteOrderMark() {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (Has(kMark.size() - 1) && std::string_view(text_).starts_with(kMark)) at_ = kMark.size();
}

bool TextFileReader::Has(std::size_t index) {
  while (index >= text_.size()) {
    if (!fd_) return false;
    if (index >= kLongestLine) {
      throw ErrorCondition(condition::kOutOfMemory, "reading " + path_ + ": a line longer than " +
                                                        std::to_string(kLongestLine) + " bytes");
    }
    if (taken_ > kMostRead) {
      throw ErrorCondition(condition::kOutOfMemory, "reading " + path_ +
                                                        ": records beyond its first " +
                                                        std::to_string(kMostRead) + " bytes");
    }
    // One byte beyond the bound is asked for, to tell the file's end from more bytes.
    char buffer[4096];
    const ssize_t got = ::read(fd_.get(), buffer, std::min(sizeof buffer, kMostRead + 1 - taken_));
    if (got == 0) {
      fd_.reset();
    } else if (got < 0 && errno != EINTR) {
      const int error_number = errno;
      throw ErrorCondition(FileCondition(error_number), "reading " + path_,
                           std::strerror(error_number));
    } else if (got > 0) {
      taken_ += static_cast<std::size_t>(got);
      // The byte beyond the bound is not kept: it only tells that the file goes on.
      text_.append(buffer, static_cast<std::size_t>(got) - (taken_ > kMostRead ? 1 : 0));
    }
  }
  return true;
}

void TextFileReader::DropTaken() {
  text_.erase(0, at_);
  at_ = 0;
}

bool TextFileReader::AtLineEnd() { return Has(at_) && (text_[at_] == '\r' || text_[at_] == '\n'); }

// CR LF, LF, or a CR alone.
void TextFileReader::TakeLineEnd() {
  if (text_[at_] == '\r') ++at_;
  if (Has(at_) && text_[at_] == '\n') ++at_;
}

// What lies before the item is dropped as it is passed, so that the item starts the text held
// and the line limit counts from there.
void TextFileReader::SkipToItem() {
  for (;; ++at_) {
    if (at_ >= text_.size()) {
      DropTaken();
      if (!Has(0)) throw ErrorCondition(condition::kInputPastEnd, "reading " + path_);
    }
    const char ch = text_[at_];
    if (!IsBlank(ch) && ch != '\r' && ch != '\n') break;
  }
  DropTaken();
}

void TextFileReader::EndItem() {
  while (Has(at_) && IsBlank(text_[at_])) ++at_;
  if (!Has(at_)) return;
  if (text_[at_] == ',') {
    ++at_;
  } else if (AtLineEnd()) {
    TakeLineEnd();
  }
}

FileItem TextFileReader::ReadItem(ItemKind kind) {
  SkipToItem();
  if (kind == ItemKind::kText) {
    std::string text;
    if (text_[at_] == '"') {
      std::size_t close = text_.find('"', at_ + 1);
      for (std::size_t searched = text_.size(); close == std::string::npos && Has(searched);
           searched = text_.size())
        close = text_.find('"', searched);
      const std::size_t end = close == std::string::npos ? text_.size() : close;
      text = text_.substr(at_ + 1, end - at_ - 1);
      at_ = close == std::string::npos ? text_.size() : close + 1;
      while (Has(at_) && text_[at_] != ',' && !AtLineEnd()) ++at_;
    } else {
      const std::size_t start = at_;
      while (Has(at_) && text_[at_] != ',' && !AtLineEnd()) ++at_;
      text = text_.substr(start, at_ - start);
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
    }
    EndItem();
    return text;
  }
  const std::size_t start = at_;
  while (Has(at_) && text_[at_] != ' ' && text_[at_] != ',' && !AtLineEnd()) ++at_;
  const std::string token = text_.substr(start, at_ - start);
  // Converted before the item's end is taken, so that a failure leaves the reader on the
  // failing record's line.
  const double value = TextToNumber(token);
  FileItem item = value;
  if (kind == ItemKind::kInteger) item = ToInteger16(value, ("reading " + path_).c_str());
  EndItem();
  return item;
}

// A line too long to hold is passed over without being held.
void TextFileReader::SkipRestOfLine() {
  for (;; ++at_) {
    if (at_ >= text_.size()) {
      DropTaken();
      if (!Has(0)) return;
    }
    if (text_[at_] == '\r' || text_[at_] == '\n') break;
  }
  TakeLineEnd();
}

std::vector<FileItem> TextFileReader::ReadItems(std::initializer_list<ItemKind> kinds) {
  if (!open_) throw ErrorCondition(condition::kBadFileNameOrNumber, "reading a file not open");
  std::vector<FileItem> items;
  items.reserve(kinds.size());
  try {
    for (ItemKind kind : kinds) items.push_back(ReadItem(kind));
  } catch (const ErrorCondition&) {
    try {
      SkipRestOfLine();
    } catch (const ErrorCondition&) {
      // The file fails again: the first failure is the one to tell.
    }
    throw;
  }
  return items;
}

}  // namespace partshare
