#include "documents.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "test_queue.h"

namespace partshare::testing {

namespace {

enum class Form { kOther, kPdf, kPostScript, kPcl };

Form FormOf(std::string_view document) {
  if (document.starts_with("%PDF-")) return Form::kPdf;
  if (document.starts_with("%!")) return Form::kPostScript;
  if (document.starts_with("\x1b"
                           "E"))
    return Form::kPcl;
  return Form::kOther;
}

// The document in a file of its own for the tools to read, removed with it.
class DocumentFile {
 public:
  explicit DocumentFile(const std::string& document) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "partshare-doc-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << document;
  }
  ~DocumentFile() {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> Ghostscript(const std::string& device, const std::string& path) {
  return {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + device, "-sOutputFile=-",
          path};
}

// The form feeds of a PCL document outside its escape sequences and their data.
int PclPages(std::string_view pcl) {
  int pages = 0;
  std::size_t i = 0;
  while (i < pcl.size()) {
    const char c = pcl[i];
    if (c == '\f') ++pages;
    if (c != '\x1b') {
      ++i;
      continue;
    }
    if (i + 1 >= pcl.size()) break;
    const unsigned char kind = static_cast<unsigned char>(pcl[i + 1]);
    if (kind < 0x21 || kind > 0x2f) {  // two characters: ESC E and the like
      i += 2;
      continue;
    }
    // ESC, the kind, a group letter, then values each closed by a letter: lower case goes
    // on, upper case ends the sequence; W (and X, transparent print) carry that many bytes.
    i += 3;
    for (bool more = true; more && i < pcl.size();) {
      std::size_t value = 0;
      while (i < pcl.size() && (pcl[i] == '+' || pcl[i] == '-' || pcl[i] == '.' ||
                                (pcl[i] >= '0' && pcl[i] <= '9'))) {
        if (pcl[i] >= '0' && pcl[i] <= '9')
          value = value * 10 + static_cast<std::size_t>(pcl[i] - '0');
        ++i;
      }
      if (i >= pcl.size()) break;
      const char letter = pcl[i++];
      more = letter >= 0x60 && letter <= 0x7e;
      if (letter == 'W' || letter == 'w' || letter == 'X' || letter == 'x') i += value;
    }
  }
  return pages;
}

}  // namespace

std::string DocumentText(const std::string& document) {
  const Form form = FormOf(document);
  if (form != Form::kPdf && form != Form::kPostScript) return "";
  DocumentFile file(document);
  std::string text;
  if (form == Form::kPdf)
    RunCommand({"pdftotext", "-layout", "-enc", "UTF-8", file.path(), "-"}, text);
  else
    RunCommand(Ghostscript("txtwrite", file.path()), text);
  return text;
}

int PageCount(const std::string& document) {
  const Form form = FormOf(document);
  if (form == Form::kPcl) return PclPages(document);
  if (form != Form::kPdf && form != Form::kPostScript) return -1;
  DocumentFile file(document);
  std::string output;
  if (form == Form::kPdf) {
    if (RunCommand({"pdfinfo", file.path()}, output) != 0) return -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("Pages:")) return std::atoi(line.c_str() + 6);
    return -1;
  }
  // The bbox device reports each page's bounding box on the standard error.
  if (RunCommand(Ghostscript("bbox", file.path()), output, true) != 0) return -1;
  int pages = 0;
  for (std::size_t at = output.find("%%BoundingBox:"); at != std::string::npos;
       at = output.find("%%BoundingBox:", at + 1))
    ++pages;
  return pages;
}

}  // namespace partshare::testing
