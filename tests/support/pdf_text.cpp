/*
 * Rebuilds the text layout of a PDF set in one fixed-width font. pdftotext gives a box for each
 * word, and MonospacedPages turns those positions into rows and columns, padding with blanks.
 * AsPages cuts plain lines into the same nested shape, pages of lines, so that expected text can
 * be set beside text read back.
 */
#include "support/pdf_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace partshare::testing {

namespace {

std::string Unescaped(std::string text) {
  // "&amp;" comes last: "&amp;lt;" must end as "&lt;", and decoding the ampersand first would turn
  // it into "<".
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                                  {"&quot;", "\""}, {"&apos;", "'"},
                                                                  {"&#39;", "'"},   {"&amp;", "&"}};
  for (const auto& [entity, ch] : kEntities)
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::string(entity).size(), ch);
  return text;
}

std::size_t Characters(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char ch) {
    // Continuation bytes (10xxxxxx) are skipped, so a two-byte letter counts as one column.
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

std::string TrimmedRight(std::string line) {
  // On a line of blanks only, npos + 1 wraps to 0 and the whole line goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

struct Word {
  double x;
  double y;
  double width;
  std::string text;
};

}  // namespace

// A pipe that cannot be opened gives an empty string, and the command's exit status is not passed
// on.
std::string ToolOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::vector<std::vector<std::string>> MonospacedPages(const std::string& path) {
  const std::string xhtml = ToolOutput("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<std::vector<Word>> pages;
  static const std::regex kItem(
      R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" )re"
      R"re(yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(xhtml.begin(), xhtml.end(), kItem);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    // A page tag matches without filling the groups, which is how it is told from a word; it must
    // come first, since words go to pages.back().
    if (!m[1].matched) {
      pages.emplace_back();
      continue;
    }
    const double x = std::stod(m[1]);
    pages.back().push_back({x, std::stod(m[2]), std::stod(m[3]) - x, Unescaped(m[4])});
  }
  // The advance of a character, from the longest word; the left edge, from the leftmost.
  double advance = 0;
  std::size_t longest = 0;
  double left = 1e9;
  for (const auto& page : pages)
    for (const Word& w : page) {
      // The longest word spreads the rounding of its box over the most characters. 10 characters
      // 60 wide give an advance of 6.
      if (Characters(w.text) > longest) {
        longest = Characters(w.text);
        advance = w.width / static_cast<double>(longest);
      }
      left = std::min(left, w.x);
    }
  std::vector<std::vector<std::string>> result;
  for (const auto& page : pages) {
    // The lines, by their height, and the distance from one to the next.
    std::vector<double> heights;
    for (const Word& w : page) heights.push_back(w.y);
    std::sort(heights.begin(), heights.end());
    // Heights within 1 of each other count as one line. Heights 50, 62 and 86 give a leading of 12
    // and rows 0, 1 and 3.
    double leading = 1e9;
    for (std::size_t k = 1; k < heights.size(); ++k)
      if (heights[k] - heights[k - 1] > 1) leading = std::min(leading, heights[k] - heights[k - 1]);
    std::map<long, std::vector<Word>> rows;
    for (const Word& w : page)
      rows[heights.empty() ? 0 : std::lround((w.y - heights.front()) / leading)].push_back(w);
    std::vector<std::string> lines;
    for (auto& [row, words] : rows) {
      // Rows without words become empty lines: before row 3, two lines grow to three.
      if (lines.size() < static_cast<std::size_t>(row)) lines.resize(static_cast<std::size_t>(row));
      std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.x < b.x; });
      std::string line;
      std::size_t width = 0;  // in characters
      for (const Word& w : words) {
        // With left 72 and advance 6, a word at 96 starts in column 4.
        const auto column = static_cast<std::size_t>(std::lround((w.x - left) / advance));
        if (column > width)
          line.append(column - width, ' '), width = column;
        else if (width > 0)
          line += ' ', ++width;  // overlapping: at least a blank between
        line += w.text;
        width += Characters(w.text);
      }
      lines.push_back(line);
    }
    result.push_back(lines);
  }
  return result;
}

std::vector<std::vector<std::string>> AsPages(const std::vector<std::string>& lines,
                                              std::size_t per_page) {
  std::vector<std::vector<std::string>> pages;
  // Empty input still gives one page, with no lines. per_page must be above zero or start never
  // advances.
  for (std::size_t start = 0; start < lines.size() || pages.empty(); start += per_page) {
    std::vector<std::string> page;
    for (std::size_t k = start; k < std::min(lines.size(), start + per_page); ++k)
      page.push_back(TrimmedRight(lines[k]));
    while (!page.empty() && page.front().empty()) page.erase(page.begin());
    while (!page.empty() && page.back().empty()) page.pop_back();
    // Blank lines at the top and bottom are gone by now, as a PDF has no words to show them; those
    // in between stay.
    pages.push_back(page);
    if (lines.empty()) break;
  }
  return pages;
}

}  // namespace partshare::testing
