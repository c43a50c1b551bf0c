#pragma once
// A text of fixed columns (a report, the totals) as a PDF: the lines as they are, in a
// monospaced font (DejaVu Sans Mono) embedded in the file, 60 lines a page, on A4 or Letter,
// the text selectable and found by a search; the title, the creation date and the program as
// the document's metadata.
#include <ctime>
#include <string>
#include <vector>

#include "reports/output_file.h"

namespace partshare::reports {

enum class PaperSize { kA4, kLetter };

inline constexpr int kLinesPerPage = 60;

// The system's paper as libpaper chooses it: the paper PAPERSIZE names, else the first word of
// the file PAPERCONF names or of /etc/papersize (blank lines and "#" comments passed over),
// else A4. Letter for letter and the other US sizes (legal, executive, ledger, tabloid,
// statement, halfletter), A4 for any other name: the two the documents are laid out for.
PaperSize SystemPaperSize();

struct DocumentInfo {
  std::string title;  // UTF-8
  std::time_t created = 0;
};

// Writes `lines` (UTF-8, without line ends) to `output` as a PDF on `paper`. Raises
// DrawingUnavailable (drawing_library.h) when cairo and pango cannot be had, OutputFailed when
// the file cannot be written, std::runtime_error when the drawing fails.
void WriteTextPdf(const std::vector<std::string>& lines, PaperSize paper, const DocumentInfo& info,
                  OutputFile& output);

}  // namespace partshare::reports
