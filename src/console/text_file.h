#pragma once
// The text form of the data files: one record a line, items separated by commas, numbers in
// the standard numeric form without blanks, texts between double quotation marks, every line
// ended by CR LF. A record of the integer 2 and the double 100 is the line "2,100"; the text
// No Name is written "\"No Name\"".
//
// Writing replaces the file atomically: the records go to a new file in the same directory,
// which is flushed to the disk and renamed over the old one only when Close() succeeds. A
// failed or abandoned writer leaves the old file whole. The new file is named after the old
// one, ".partend.dat.XXXXXX" for partend.dat; one that a killed run left behind is removed by
// the next writer of the same file. Its writer holds an advisory lock (flock) on it from its
// making until the rename has put it in place, and the clean-up removes only a file whose
// lock it can take at once, so writers in several programs at the same time in one folder
// never remove each other's new file: every save succeeds, and the last rename wins. The old
// name is replaced, never written through: a symlink there is replaced by the new file. The
// new file takes the group (and for root the owner) of an old regular file and its read and
// write permissions (without set-id or execute bits), otherwise the umask's permissions, so
// a folder shared by a group stays writable by the group. An old regular file that may not
// be written is not replaced (condition 70), as a plain opening for writing would refuse it.
//
// Reading takes the file as its items are asked for, a few kilobytes at a time, and never
// more than the items need: a file of any size is read as far as its records go. What bounds
// memory is the line: an item (with what follows it on its line) beyond kLongestLine bytes is
// condition 7 ("Out of memory"), and its line is then passed over without being held. What
// bounds time is the file's beginning: no byte beyond the first kMostRead is ever taken, so
// records that are not complete within them (blanks, NUL bytes and line ends before them
// included) are condition 7 as well, at once, however large the file. Only a
// regular file is read: anything else in its place (a directory, a FIFO, a device) is
// condition 52 without waiting for it. A UTF-8 byte order mark at the start of the file is
// passed over.
//
// Failures raise these conditions (errno in brackets):
//   53 "File not found"     opening a missing file for reading (ENOENT, ENOTDIR)
//   61 "Disk full"          ENOSPC, EDQUOT
//   62 "Input past end of file"   reading more items than the file holds
//   70 "Permission denied"  EACCES, EPERM, EROFS
//   71 "Disk not ready"     ENXIO, ENODEV, ENOMEDIUM
//   57 "Device I/O error"   every other failure (EIO included)
//   52 "Bad file name or number"   writing or reading through an object that is not open;
//                                  reading something that is not a regular file
//   7  "Out of memory"      reading a line longer than kLongestLine, or beyond kMostRead
// Each condition carries the system's reason (ErrorCondition::reason) for a screen to show.
// The file names are fixed by the program; no name typed by the user is ever opened.
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "system/unique_fd.h"

namespace partshare {

using FileItem = std::variant<std::int16_t, double, std::string>;

enum class ItemKind { kInteger, kDouble, kText };

inline constexpr std::size_t kLongestLine = 64 * 1024;  // bytes
inline constexpr std::size_t kMostRead = 1024 * 1024;   // bytes from the start of a file

// The condition for a failed file operation's errno (the table above; ENOENT is 57 here).
int FileCondition(int error_number);

// Gives the file open as `fd` what a replacement keeps of the file it replaces: the group of
// `old_file` (and its owner, where the system allows that: for root) and its read and write
// permissions. A group or owner that cannot be kept is left as the system made it; false (with
// errno) when the permissions could not be set.
bool KeepGroupAndMode(int fd, const struct stat& old_file);

// The pieces of a replacement, for other writers of whole files: the pattern of the new file
// beside `path` (".partend.dat.XXXXXX" for partend.dat), the clean-up of those a killed run
// left behind (only those whose lock can be taken), and the making of a new file from the
// pattern with its lock held (an invalid descriptor and errno when it cannot be made).
std::string TemporaryPattern(const std::string& path);
void RemoveLeftoverTemporaries(const std::string& path);
UniqueFd MakeLockedTemporary(std::string& pattern);

class TextFileWriter {
 public:
  TextFileWriter() = default;
  // Discards the new file unless Close() put it in place.
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Starts the new contents of `path` (the old ones stay until Close).
  void Open(const std::string& path);

  // Writes one record. A double quotation mark inside a text would end the text early and
  // shift every item after it, so it is written as an apostrophe: "DR O"NEIL" is stored as
  // "DR O'NEIL".
  void WriteRecord(std::initializer_list<FileItem> items);
  void WriteRecord(const std::vector<FileItem>& items);

  // Flushes the new file to the disk and renames it over the old one. After any failure of
  // this writer nothing is renamed: the failure is raised again here and the new file removed.
  // Closing a writer that was never opened does nothing.
  void Close();

  bool is_open() const { return state_ == State::kOpen; }

 private:
  enum class State { kClosed, kOpen, kFailed };
  void WriteAll(std::string_view bytes);
  // The condition of `error_number` with the system's reason, failing in `place`, or when
  // that is empty in `doing` and the file's name.
  [[noreturn]] void Fail(int error_number, const char* doing, std::string place = {});
  void Discard();

  State state_ = State::kClosed;
  int failure_ = 0;  // condition raised again after a failure, with its reason
  std::string failure_reason_;
  UniqueFd fd_;
  std::string path_;
  std::string temporary_path_;
};

class TextFileReader {
 public:
  TextFileReader() = default;
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // Opens the file (a missing one is condition 53) and reads its first bytes; it stays open
  // until Close, the end of its bytes, or the reader's end.
  void Open(const std::string& path);
  // Reading from a text held in memory, for tests and for callers that have the bytes.
  void OpenText(std::string text);
  void Close();
  bool is_open() const { return open_; }

  // The next items, one of each kind in order, from wherever they stand: blanks, tabs and line
  // ends before an item are skipped; a number runs to a blank, comma or line end and is read
  // by the decimal conversion (an integer must round into -32768..32767, else condition 6); a
  // text starting with a double quotation mark runs to the next one, any other text to the
  // next comma or line end without its trailing blanks. The comma or line end after an item
  // is consumed; after a quoted text, anything up to that comma or line end is passed over.
  // A quoted text ends only at a quotation mark, whatever lines lie between: a closing mark
  // missing in a hand-edited line takes the lines after it into that text, up to the next
  // mark (or the end of the file, or kLongestLine), and the items they held are not read as
  // items. Reading past the end is condition 62.
  //
  // The items are returned only when all of them were read: a caller that stores them after
  // the call keeps its old values when the call fails. A record that fails (a number out of
  // range, a line too long) passes over the rest of its line, so the records after it stay in
  // their places.
  std::vector<FileItem> ReadItems(std::initializer_list<ItemKind> kinds);

 private:
  FileItem ReadItem(ItemKind kind);
  // True when the byte at `index` of text_ is there, reading more of the file for it.
  bool Has(std::size_t index);
  // Drops the bytes before at_.
  void DropTaken();
  void SkipByteOrderMark();
  void SkipToItem();
  void EndItem();
  bool AtLineEnd();
  void TakeLineEnd();
  void SkipRestOfLine();

  bool open_ = false;
  UniqueFd fd_;       // the file while bytes are left in it
  std::string path_;  // for the place of a failure
  std::string text_;  // the bytes read and not yet dropped
  std::size_t at_ = 0;
  std::size_t taken_ = 0;  // bytes read from the file so far
};

}  // namespace partshare
