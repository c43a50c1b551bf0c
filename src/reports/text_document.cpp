#include "reports/text_document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "program_version.h"
#include "reports/drawing_library.h"

namespace partshare::reports {

namespace {

// The page, in points.
struct Page {
  double width;
  double height;
};

constexpr Page kA4{595.276, 841.89};  // 210 x 297 mm
constexpr Page kLetter{612, 792};     // 8.5 x 11 in

// 80 columns of 10-point DejaVu Sans Mono are 482 points wide; 60 lines of 11.5 points are
// 690 points high, within both papers with a margin of at least 48 points all round.
constexpr double kFontSize = 10;
constexpr double kLineHeight = 11.5;
constexpr double kTopMargin = 54;
constexpr double kColumns = 80;
constexpr double kAdvance = kFontSize * 1233.0 / 2048.0;  // DejaVu Sans Mono's advance width

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lowered;
}

PaperSize Named(std::string_view name) {
  static constexpr std::string_view kUsSizes[] = {"letter",  "legal", "executive", "ledger",
                                                  "tabloid", "11x17", "statement", "halfletter"};
  const std::string lowered = Lowered(name);
  return std::find(std::begin(kUsSizes), std::end(kUsSizes), lowered) != std::end(kUsSizes)
             ? PaperSize::kLetter
             : PaperSize::kA4;
}

// The first word of the first line of `path` that is neither blank nor a comment. Read with
// stdio: the file streams would add their code to the program's start for this one line.
std::optional<std::string> FirstWordOf(const char* path) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return std::nullopt;
  std::optional<std::string> word;
  char* buffer = nullptr;
  std::size_t capacity = 0;
  while (!word && ::getline(&buffer, &capacity, file) >= 0) {
    const std::string_view line = buffer;
    const std::size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || line[start] == '#') continue;
    word = std::string(line.substr(start, line.find_first_of(" \t\r\n#", start) - start));
  }
  std::free(buffer);
  std::fclose(file);
  return word;
}

// An ISO 8601 time with its offset from UTC, as the PDF's metadata takes it:
// 2027-01-02T20:30:00+01:00.
std::string IsoTime(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const int offset = static_cast<int>(local.tm_gmtoff / 60);  // minutes, within a day
  const int minutes = offset < 0 ? -offset : offset;
  char zone[8];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100,
                minutes % 60);
  return std::string(text) + zone;
}

// What cairo's stream gives is written to the output; the first failure is kept to be raised
// once cairo has let go, as a callback must not throw through C code.
struct Stream {
  OutputFile& output;
  std::exception_ptr failure;
};

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
  Stream& stream = *static_cast<Stream*>(closure);
  if (stream.failure) return CAIRO_STATUS_WRITE_ERROR;
  try {
    stream.output.Write({reinterpret_cast<const char*>(data), length});
  } catch (...) {
    stream.failure = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PaperSize SystemPaperSize() {
  if (const char* name = std::getenv("PAPERSIZE"); name != nullptr && *name != '\0')
    return Named(name);
  const char* file = std::getenv("PAPERCONF");
  if (const auto name = FirstWordOf(file != nullptr && *file != '\0' ? file : "/etc/papersize"))
    return Named(*name);
  return PaperSize::kA4;
}

void WriteTextPdf(const std::vector<std::string>& lines, PaperSize paper, const DocumentInfo& info,
                  OutputFile& output) {
  const DrawingFunctions& d = LoadDrawing();
  const Page page = paper == PaperSize::kLetter ? kLetter : kA4;
  Stream stream{output, nullptr};
  cairo_surface_t* surface =
      d.cairo.pdf_surface_create_for_stream(WriteToOutput, &stream, page.width, page.height);
  const std::string created = IsoTime(info.created);
  const std::string creator = "partshare " + std::string(kProgramVersion);
  d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
  d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
  d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  cairo_t* cr = d.cairo.create(surface);
  PangoLayout* layout = d.pangocairo.create_layout(cr);
  PangoFontDescription* font = d.pango.font_description_from_string("DejaVu Sans Mono");
  d.pango.font_description_set_absolute_size(font, kFontSize * PANGO_SCALE);
  d.pango.layout_set_font_description(layout, font);
  d.cairo.set_source_rgb(cr, 0, 0, 0);
  // The 80 columns in the middle of the page.
  const double left = (page.width - kColumns * kAdvance) / 2;
  const std::size_t pages =
      std::max<std::size_t>(1, (lines.size() + kLinesPerPage - 1) / kLinesPerPage);
  for (std::size_t p = 0; p < pages && !stream.failure; ++p) {
    for (std::size_t k = p * kLinesPerPage; k < std::min(lines.size(), (p + 1) * kLinesPerPage);
         ++k) {
      if (lines[k].find_first_not_of(' ') == std::string::npos) continue;
      d.pango.layout_set_text(layout, lines[k].data(), static_cast<int>(lines[k].size()));
      d.cairo.move_to(cr, left, kTopMargin + static_cast<double>(k % kLinesPerPage) * kLineHeight);
      d.pangocairo.show_layout(cr, layout);
    }
    d.cairo.show_page(cr);
  }
  d.pango.font_description_free(font);
  d.gobject.object_unref(layout);
  const cairo_status_t drawn = d.cairo.status(cr);
  d.cairo.destroy(cr);
  d.cairo.surface_finish(surface);
  const cairo_status_t finished = d.cairo.surface_status(surface);
  d.cairo.surface_destroy(surface);
  if (stream.failure) std::rethrow_exception(stream.failure);
  const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : finished;
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("the PDF could not be made: ") +
                             d.cairo.status_to_string(status));
}

}  // namespace partshare::reports
