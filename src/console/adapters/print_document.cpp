#include "console/adapters/print_document.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "console/cp437.h"
#include "console/print_channel.h"

namespace partshare {

namespace {

// The page the layout must fit whatever the printer's paper: as narrow as A4 (595 points)
// and as short as Letter (792), less half an inch at each edge.
constexpr double kUsableWidth = 595 - 2 * 36;
constexpr double kUsableHeight = 792 - 2 * 36;
constexpr double kLargestSize = 10;  // points; Courier is 0.6 of its size wide
constexpr double kLeading = 1.2;     // line pitch, in sizes

// The character a code stands for, '?' for a control character.
char32_t Printable(unsigned char code) {
  if (code < 0x20 || code == 0x7F) return U'?';
  return kCp437ToUnicode[code];
}

std::string Number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, end.ptr);
}

// A PostScript string of a code page 437 line, in ISO Latin-1: "(Dr. M\374ller)".
std::string PostScriptString(std::string_view line) {
  std::string out = "(";
  for (const char c : line) {
    const char32_t ch = Printable(static_cast<unsigned char>(c));
    if (ch == U'(' || ch == U')' || ch == U'\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else if (ch >= 0xA0 && ch <= 0xFF) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(ch));
      out += octal;
    } else {
      out += '?';  // not in ISO Latin-1
    }
  }
  return out + ")";
}

// Only printable ASCII in a DSC comment.
std::string CommentText(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) out += (c >= 0x20 && c < 0x7F && c != '(' && c != ')') ? c : '?';
  return out;
}

}  // namespace

DocumentForm ChooseDocumentForm(std::string_view make_and_model,
                                const std::vector<std::string>& formats) {
  if (make_and_model == "Local Raw Printer") return DocumentForm::kRaw;
  auto takes = [&](std::string_view format) {
    return std::any_of(formats.begin(), formats.end(), [&](const std::string& f) {
      return f == format || (f.starts_with(format) && f[format.size()] == ';');
    });
  };
  if (takes("application/postscript")) return DocumentForm::kPostScript;
  if (takes("text/plain")) return DocumentForm::kText;
  return DocumentForm::kNone;
}

std::string_view DocumentFormat(DocumentForm form) {
  switch (form) {
    case DocumentForm::kRaw:
      return "application/vnd.cups-raw";
    case DocumentForm::kPostScript:
      return "application/postscript";
    case DocumentForm::kText:
      return "text/plain;charset=utf-8";
    case DocumentForm::kNone:
      break;
  }
  return "";
}

std::vector<std::string> PageLines(std::string_view report) {
  std::vector<std::string> lines;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
    lines.pop_back();
  return lines;
}

std::string PostScriptReport(std::string_view report, std::string_view title) {
  const std::vector<std::string> lines = PageLines(report);
  std::size_t widest = 1;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const double rows = static_cast<double>(std::max<std::size_t>(lines.size(), 1));
  const double size = std::min({kLargestSize, kUsableWidth / (0.6 * static_cast<double>(widest)),
                                kUsableHeight / (kLeading * rows)});
  const double width = 0.6 * size * static_cast<double>(widest);
  const double height = kLeading * size * rows;
  // The block starts three quarters of an inch below the top of the page, less where a
  // block as tall as Letter allows needs it.
  const double top = std::min(54.0, (792 - height) / 2);

  std::string ps =
      "%!PS-Adobe-3.0\n"
      "%%Title: " +
      CommentText(title) +
      "\n"
      "%%Creator: partshare\n"
      "%%Pages: 1\n"
      "%%DocumentNeededResources: font Courier\n"
      "%%EndComments\n"
      "%%BeginProlog\n"
      "/Courier findfont dup length dict begin\n"
      "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
      // ISO Latin-1 as PostScript defines it has curly quotes at 39 and 96: the straight
      // ones a name is typed with are put back, so that its text copies as typed.
      "  /Encoding ISOLatin1Encoding 256 array copy\n"
      "    dup 39 /quotesingle put dup 96 /grave put def\n"
      "currentdict end /Courier-ISOLatin1 exch definefont pop\n"
      "%%EndProlog\n"
      "%%Page: 1 1\n"
      "save\n"
      "/Courier-ISOLatin1 findfont " +
      Number(size) +
      " scalefont setfont\n"
      "currentpagedevice /PageSize get aload pop /PageHeight exch def /PageWidth exch def\n"
      "/X PageWidth " +
      Number(width) + " sub 2 div def\n/Y PageHeight " + Number(top + 0.8 * size) +
      " sub def\n/L { X Y moveto show /Y Y " + Number(kLeading * size) + " sub def } bind def\n";
  for (const std::string& line : lines) ps += PostScriptString(line) + " L\n";
  ps +=
      "restore\n"
      "showpage\n"
      "%%EOF\n";
  return ps;
}

std::string TextReport(std::string_view report) {
  std::string text;
  for (const std::string& line : PageLines(report)) text += Cp437ToUtf8(PrintableText(line)) + "\n";
  return text;
}

std::string MakeDocument(DocumentForm form, std::string_view report, std::string_view title) {
  switch (form) {
    case DocumentForm::kPostScript:
      return PostScriptReport(report, title);
    case DocumentForm::kText:
      return TextReport(report);
    case DocumentForm::kRaw:
    case DocumentForm::kNone:
      break;
  }
  return std::string(report);
}

}  // namespace partshare
