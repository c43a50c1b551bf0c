#pragma once
// The printed report as a print queue that is not a plain line printer takes it: a page of
// PostScript, or UTF-8 text, made from the report's lines as the printer channel made them
// (code page 437, each line ending in CR LF).
//
// A page printer needs none of the empty lines that fill a short report out to a line
// printer's form: those after the last printed line are left out, so the report is one sheet
// on A4 and on Letter alike. Control characters are printed as "?".
#include <string>
#include <string_view>
#include <vector>

namespace partshare {

// How a queue takes the report.
enum class DocumentForm {
  kRaw,         // the bytes as the channel made them, for a queue with no driver
  kPostScript,  // one page of PostScript, for any queue with a driver or driverless
  kText,        // UTF-8 text, for a queue that takes text but no PostScript
  kNone,        // nothing the program can make
};

// The form for a queue whose printer-make-and-model and document-format-supported are given.
// A raw queue lists every format, and every queue lists the raw one, so only the make and
// model ("Local Raw Printer") says a queue is raw.
DocumentForm ChooseDocumentForm(std::string_view make_and_model,
                                const std::vector<std::string>& formats);

// The MIME type the form is sent as.
std::string_view DocumentFormat(DocumentForm form);

// The report's lines without their line ends and without the empty lines at its end.
std::vector<std::string> PageLines(std::string_view report);

// One page of PostScript: the lines in Courier re-encoded to ISO Latin-1, so that a PDF made
// of it can be searched and copied; 10 points (smaller only for lines of more than 87
// characters or more than 60 lines), the block placed from the top of whatever page size
// the printer has (three quarters of an inch below it), centred across it. `title` (UTF-8) names
// the document.
std::string PostScriptReport(std::string_view report, std::string_view title);

// The lines as UTF-8 text, each ending in LF.
std::string TextReport(std::string_view report);

// The document for `form` (kRaw: `report` itself).
std::string MakeDocument(DocumentForm form, std::string_view report, std::string_view title);

}  // namespace partshare
