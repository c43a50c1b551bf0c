#pragma once
// What a PDF holds, read back with poppler's tools (poppler-utils): the output of a command,
// and the text of a monospaced document line by line, each word in its column.
#include <string>
#include <vector>

namespace partshare::testing {

// The standard output of the shell command `command`.
std::string ToolOutput(const std::string& command);

// The pages of the PDF `path`, each its lines as a monospaced text: each word (pdftotext
// -bbox) put in the column its position gives, the columns counted from the leftmost word of
// the document and the lines from the first of the page that holds a word, the empty lines
// between kept; trailing blanks left out.
std::vector<std::vector<std::string>> MonospacedPages(const std::string& path);

// `lines` as MonospacedPages gives a document of them: `per_page` lines a page, the empty
// lines before the first word of each page and after its last one left out, trailing blanks
// too.
std::vector<std::vector<std::string>> AsPages(const std::vector<std::string>& lines,
                                              std::size_t per_page);

}  // namespace partshare::testing
