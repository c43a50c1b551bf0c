/*
 * Lays out lines of text as PDF files and reads them back with outside tools, comparing text, page
 * count, paper size, metadata and fonts with what went in. A document passes through WriteTextPdf
 * into an OutputFile and gets its final name at Commit, so the checks on the file come after that
 * call. The last test sets environment variables and small configuration files to see which paper
 * size is picked.
 */
#include "reports/text_document.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/pdf_text.h"
#include "support/test_support.h"

namespace partshare::reports {
namespace {

using testing::MonospacedPages;
using testing::ScratchDirectory;
using testing::ToolOutput;

// Lines of every kind of character the names can hold (code page 437 as UTF-8: accents, Greek,
// box drawing, blocks, symbols), in columns, with empty lines between; 130 of them: three
// pages.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int k = 0; k < 130; ++k) {
    if (k % 7 == 3) {
      lines.emplace_back();
    } else if (k % 2 == 0) {
      lines.push_back("Dr. MÜLLER-LÜDENSCHEIDT, José  " + std::to_string(k) + "  çàéñ ½¼ £¥");
    } else {
      lines.push_back("    ╔═╗ ░▒▓█ αßΓπΣσµτ ≡±≥≤÷≈°∙√ⁿ²   $1,234.5" + std::to_string(k));
    }
  }
  return lines;
}

std::string Info(const std::string& file) { return ToolOutput("pdfinfo '" + file + "'"); }

TEST(TextPdf, HoldsTheLinesInTheirColumnsSixtyAPageInTheEmbeddedMonospacedFont) {
  ScratchDirectory d("partshare-pdf");
  const std::vector<std::string> lines = Lines();
  OutputFile output("lines.pdf", stdout);
  WriteTextPdf(lines, PaperSize::kA4, {"A title: Müller", std::time(nullptr)}, output);
  output.Commit();

  EXPECT_EQ(MonospacedPages("lines.pdf"), testing::AsPages(lines, kLinesPerPage));
  const std::string info = Info("lines.pdf");
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           A title: Müller\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         partshare "), std::string::npos) << info;
  EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
  const std::string fonts = ToolOutput("pdffonts lines.pdf");
  EXPECT_NE(fonts.find("DejaVuSansMono "), std::string::npos) << fonts;
  // Every font in the file embedded (a line a font after the two of the heading).
  std::size_t fonts_listed = 0;
  std::size_t embedded = 0;
  // `at` is the line break before the font being read, starting with the one that ends the dashed
  // rule. With "---\nA\nB\n" it stands at 3, then 5, and stops at 7, where nothing follows the
  // break.
  for (std::size_t at = fonts.find('\n', fonts.find("---"));
       at != std::string::npos && at + 1 < fonts.size(); at = fonts.find('\n', at + 1)) {
    const std::string line = fonts.substr(at + 1, fonts.find('\n', at + 1) - at - 1);
    if (line.empty()) continue;
    ++fonts_listed;
    // pdffonts prints its embedded and subset columns side by side, so an embedded subset shows as
    // two yeses in a row.
    if (line.find(" yes yes ") != std::string::npos) ++embedded;
  }
  EXPECT_GT(fonts_listed, 0u) << fonts;
  EXPECT_EQ(embedded, fonts_listed) << fonts;
}

TEST(TextPdf, AnEmptyDocumentIsOneEmptyPageAndLetterIsLetter) {
  ScratchDirectory d("partshare-pdf");
  OutputFile output("empty.pdf", stdout);
  WriteTextPdf({}, PaperSize::kLetter, {"Empty", 0}, output);
  output.Commit();
  const std::string info = Info("empty.pdf");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  // Letter is 8.5 by 11 inches, which at 72 points an inch is 612 by 792.
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
}

TEST(TextPdf, ADiskThatFillsWhileItIsWrittenLeavesTheOldFile) {
  ScratchDirectory d("partshare-pdf");
  if (!d.MountSmall("32k")) GTEST_SKIP() << "a small file system of its own takes root";
  d.Write("lines.pdf", "the old one");
  d.Fill("filler");
  ::unlink("filler");
  d.Write("filler", std::string(12 * 1024, 'x'));  // 20 kB left: less than the document
  std::string message;
  try {
    // The disk may fill at any of these three steps, so they share one try. `output` is destroyed
    // before the handler runs, so its unfinished file is already gone when the entries are
    // compared.
    OutputFile output("lines.pdf", stdout);
    WriteTextPdf(Lines(), PaperSize::kA4, {"Full", 0}, output);
    output.Commit();
  } catch (const OutputFailed& failure) {
    message = failure.what();
  }
  EXPECT_EQ(message, "cannot write lines.pdf: the disk is full (No space left on device)");
  EXPECT_EQ(d.Read("lines.pdf"), "the old one");
  EXPECT_EQ(d.Entries(), (std::vector<std::string>{"filler", "lines.pdf"}));
}

// The environment variable `name` set to `value` (unset for none) for the scope.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that was set but empty is restored as empty, and one that was unset is unset again.
  ~Setting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the string literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemPaperSize, IsChosenAsLibpaperChoosesIt) {
  ScratchDirectory d("partshare-paper");
  // The first word that is not a comment decides: blank lines, indentation and the trailing remark
  // are passed over, and the later a4 has no effect.
  d.Write("letter.conf", "# the paper\n\n  letter  # US\na4\n");
  d.Write("a4.conf", "a4\n");
  d.Write("legal.conf", "Legal\n");
  d.Write("empty.conf", "# nothing\n");
  const std::string folder = d.path().string() + "/";
  // A null papersize means unset, while "" means set but empty, and both leave the choice to the
  // file. An empty paperconf means that PAPERCONF is unset.
  const struct {
    const char* papersize;
    std::string paperconf;
    PaperSize expected;
  } cases[] = {
      {"letter", folder + "a4.conf", PaperSize::kLetter},  // PAPERSIZE first
      {"a4", folder + "letter.conf", PaperSize::kA4},
      {"Letter", "", PaperSize::kLetter},
      {"a5", "", PaperSize::kA4},  // laid out on A4
      {nullptr, folder + "letter.conf", PaperSize::kLetter},
      {"", folder + "legal.conf", PaperSize::kLetter},
      {nullptr, folder + "a4.conf", PaperSize::kA4},
      {nullptr, folder + "empty.conf", PaperSize::kA4},
      {nullptr, folder + "missing.conf", PaperSize::kA4},
  };
  for (const auto& c : cases) {
    // Both settings end with each round of the loop, so no row sees the variables of the one
    // before.
    const Setting papersize("PAPERSIZE", c.papersize);
    const Setting paperconf("PAPERCONF", c.paperconf.empty() ? nullptr : c.paperconf.c_str());
    EXPECT_EQ(SystemPaperSize(), c.expected)
        << "PAPERSIZE=" << (c.papersize ? c.papersize : "(unset)") << " PAPERCONF=" << c.paperconf;
  }
}

}  // namespace
}  // namespace partshare::reports
