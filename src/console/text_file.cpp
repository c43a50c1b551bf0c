#include "console/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The new file of a replacement: "." + name + "." + six letters or digits (mkstemp's).
std::string TemporaryPattern(const std::string& path) {
  return DirectoryOf(path) + "." + NameOf(path) + ".XXXXXX";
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

// Removes the new files of earlier replacements of `path` that never reached their rename (a
// run killed in between). Only regular files of exactly that naming are touched; one that
// cannot be removed is left, as it harms nothing.
void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string directory = DirectoryOf(path).empty() ? "." : DirectoryOf(path);
  DIR* folder = ::opendir(directory.c_str());
  if (folder == nullptr) return;
  const std::string prefix = "." + NameOf(path) + ".";
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

}  // namespace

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
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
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
  // mkstemp makes the new file private: it gets the old file's read and write permissions,
  // or those a new file gets from the umask. lstat: a symlink's target is none of our
  // business, as the rename replaces the link itself.
  struct stat old_file {};
  mode_t mode;
  if (::lstat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    // On a read-only file system it is the folder that cannot be written: said below.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != EROFS) {
      const int error_number = errno;
      Fail(error_number, "", "opening for writing the write-protected " + path);
    }
    mode = old_file.st_mode & 0666;
  } else if (S_ISDIR(old_file.st_mode)) {
    Fail(EISDIR, "opening for writing ");
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  RemoveLeftoverTemporaries(path);
  std::string pattern = TemporaryPattern(path);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    // Never written in place instead: that would give up the old file's safety.
    Fail(errno, "opening for writing ");
  }
  fd_ = fd;
  temporary_path_ = pattern;
  state_ = State::kOpen;
  if (::fchmod(fd_, mode) != 0) Fail(errno, "opening for writing ");
}

void TextFileWriter::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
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
  if (::fsync(fd_) != 0) Fail(errno, "closing ");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno, "closing ");
  if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) Fail(errno, "closing ");
  temporary_path_.clear();
  state_ = State::kClosed;
  // The rename is durable once the directory is flushed too. The new file is complete and in
  // place either way, so a directory that cannot be flushed is not a failure of the write.
  const std::string directory = DirectoryOf(path_).empty() ? "." : DirectoryOf(path_);
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    ::fsync(directory_fd);
    ::close(directory_fd);
  }
}

// --- Reading -------------------------------------------------------------------------------

namespace {

[[noreturn]] void FailOpening(int error_number, const std::string& path) {
  const bool missing = error_number == ENOENT || error_number == ENOTDIR;
  throw ErrorCondition(missing ? condition::kFileNotFound : FileCondition(error_number),
                       "opening " + path, std::strerror(error_number));
}

[[noreturn]] void FailNotAFile(const std::string& path) {
  throw ErrorCondition(condition::kBadFileNameOrNumber,
                       "opening " + path + ", which is not a regular file");
}

[[noreturn]] void FailTooLarge(const std::string& path) {
  throw ErrorCondition(condition::kOutOfMemory, "reading " + path + ", larger than " +
                                                    std::to_string(kLargestDataFile) + " bytes");
}

// Closes the descriptor whichever way the reading ends.
struct OpenFile {
  int fd;
  ~OpenFile() { ::close(fd); }
};

}  // namespace

void TextFileReader::Open(const std::string& path) {
  Close();
  // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device can
  // do things of its own. Checked again on what was opened, in case the name changed between.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) FailOpening(errno, path);
  if (!S_ISREG(info.st_mode)) FailNotAFile(path);
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) FailOpening(errno, path);
  if (::fstat(file.fd, &info) != 0) FailOpening(errno, path);
  if (!S_ISREG(info.st_mode)) FailNotAFile(path);
  if (info.st_size > static_cast<off_t>(kLargestDataFile)) FailTooLarge(path);
  // The size is read again as the bytes come: the file may grow while it is read.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      throw ErrorCondition(FileCondition(error_number), "reading " + path,
                           std::strerror(error_number));
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kLargestDataFile) FailTooLarge(path);
  }
  OpenText(std::move(text));
  path_ = path;
}

void TextFileReader::OpenText(std::string text) {
  text_ = std::move(text);
  at_ = 0;
  open_ = true;
  path_ = "a text";
}

void TextFileReader::Close() {
  open_ = false;
  text_.clear();
  at_ = 0;
}

bool TextFileReader::AtLineEnd() const {
  return at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n');
}

// CR LF, LF, or a CR alone.
void TextFileReader::TakeLineEnd() {
  if (text_[at_] == '\r') ++at_;
  if (at_ < text_.size() && text_[at_] == '\n') ++at_;
}

void TextFileReader::SkipToItem() {
  while (at_ < text_.size() && (IsBlank(text_[at_]) || AtLineEnd())) ++at_;
  if (at_ >= text_.size()) throw ErrorCondition(condition::kInputPastEnd, "reading " + path_);
}

void TextFileReader::EndItem() {
  while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  if (at_ >= text_.size()) return;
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
      const std::size_t close = text_.find('"', at_ + 1);
      const std::size_t end = close == std::string::npos ? text_.size() : close;
      text = text_.substr(at_ + 1, end - at_ - 1);
      at_ = close == std::string::npos ? text_.size() : close + 1;
      while (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd()) ++at_;
    } else {
      const std::size_t start = at_;
      while (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd()) ++at_;
      text = text_.substr(start, at_ - start);
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
    }
    EndItem();
    return text;
  }
  const std::size_t start = at_;
  while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != ',' && !AtLineEnd()) ++at_;
  const std::string_view token = std::string_view(text_).substr(start, at_ - start);
  // Converted before the item's end is taken, so that a failure leaves the reader on the
  // failing record's line.
  const double value = TextToNumber(token);
  FileItem item = value;
  if (kind == ItemKind::kInteger) item = ToInteger16(value, ("reading " + path_).c_str());
  EndItem();
  return item;
}

void TextFileReader::SkipRestOfLine() {
  while (at_ < text_.size() && !AtLineEnd()) ++at_;
  if (at_ < text_.size()) TakeLineEnd();
}

std::vector<FileItem> TextFileReader::ReadItems(std::initializer_list<ItemKind> kinds) {
  if (!open_) throw ErrorCondition(condition::kBadFileNameOrNumber, "reading a file not open");
  std::vector<FileItem> items;
  items.reserve(kinds.size());
  try {
    for (ItemKind kind : kinds) items.push_back(ReadItem(kind));
  } catch (const ErrorCondition&) {
    SkipRestOfLine();
    throw;
  }
  return items;
}

}  // namespace partshare
