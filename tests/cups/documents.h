#pragma once
// What a printed document says: the tools a user has (pdftotext, pdfinfo, Ghostscript) read
// the document a test queue printed, so a test can search its text and count its pages.
#include <string>

namespace partshare::testing {

// The text of a PDF (pdftotext -layout) or PostScript document (Ghostscript's txtwrite
// device), in UTF-8; empty for anything else or when the tool finds nothing.
std::string DocumentText(const std::string& document);

// The pages of a PDF (pdfinfo), PostScript (Ghostscript) or PCL document (its form feeds); -1
// when that cannot be told.
int PageCount(const std::string& document);

}  // namespace partshare::testing
