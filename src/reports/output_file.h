#pragma once
// The file a command's document is written to (--output FILE), replaced as the data files
// are: the bytes go to a new file beside it (".report.pdf.XXXXXX" for report.pdf), which is
// flushed to the disk and renamed over the old name only when the whole document is there.
// A failed or abandoned document leaves the old file whole and no new file behind; there is
// never a half-written file under the name. The new file takes an old regular file's group
// and read and write permissions (text_file.h's KeepGroupAndMode), otherwise the umask's. A
// symlink in its place is replaced by the file, as for the data files, if it leads to a
// regular file or to nothing.
//
// Refused before anything is written: a folder, a FIFO, a device or a socket in the file's
// place (or where a symlink there leads), a write-protected file, a folder that does not
// exist or cannot be written. "-" is standard output, written as it comes.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "system/unique_fd.h"

namespace partshare::reports {

// The document could not be written: what() is the one line the command writes after
// "partshare: ", naming the file as given ("cannot write report.pdf: the disk is full (No
// space left on device)").
class OutputFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  // Checks the place of `path` and makes the new file beside it; "-" is `standard_output`.
  // Raises OutputFailed.
  OutputFile(std::string path, std::FILE* standard_output);
  // Removes the new file unless Commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Raises OutputFailed; after a failure every later call raises it again.
  void Write(std::string_view bytes);
  // Flushes the document to the disk and renames it over the old name (standard output: flushes
  // it). Raises OutputFailed, the old file then left whole.
  void Commit();

  bool to_standard_output() const { return out_ != nullptr; }

 private:
  [[noreturn]] void Fail(const std::string& why);
  [[noreturn]] void FailWriting(int error_number);
  void Discard();

  std::string path_;
  std::FILE* out_ = nullptr;  // standard output, for "-"
  UniqueFd fd_;
  std::string temporary_path_;
  std::string failure_;  // the message of the first failure, raised again
};

// Writes a whole document to `path` as OutputFile does.
void WriteOutput(const std::string& path, std::string_view bytes, std::FILE* standard_output);

}  // namespace partshare::reports
