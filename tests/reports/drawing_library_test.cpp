/*
 * Loads the table of drawing functions and tests it at two depths: first that no entry named by
 * the function-list macros is null, then that the entries work together to draw a PDF. The second
 * test gathers the PDF's bytes in memory through a stream callback, saves them in a scratch folder
 * and lets pdftotext and pdffonts judge the text and the font. Those two programs must be on the
 * PATH for it to pass.
 */
#include "reports/drawing_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace partshare::reports {
namespace {

TEST(DrawingLibrary, EveryFunctionOfTheTableIsFound) {
  const DrawingFunctions& d = LoadDrawing();
  int missing = 0;
// Each block below binds `table` to another sub-table, so one macro body serves the four lists;
// the comma keeps the failure and the count under the same if.
#define PARTSHARE_CHECK(member, symbol) \
  if (table.member == nullptr) ADD_FAILURE() << #symbol << " not found", ++missing;
  {
    const auto& table = d.cairo;
    PARTSHARE_CAIRO_FUNCTIONS(PARTSHARE_CHECK)
  }
  {
    const auto& table = d.gobject;
    PARTSHARE_GOBJECT_FUNCTIONS(PARTSHARE_CHECK)
  }
  {
    const auto& table = d.pango;
    PARTSHARE_PANGO_FUNCTIONS(PARTSHARE_CHECK)
  }
  {
    const auto& table = d.pangocairo;
    PARTSHARE_PANGOCAIRO_FUNCTIONS(PARTSHARE_CHECK)
  }
#undef PARTSHARE_CHECK
  EXPECT_EQ(missing, 0);
  // The same table at every call: the libraries are opened once.
  EXPECT_EQ(&LoadDrawing(), &d);
}

// Cairo calls this with pieces of the file; they are appended by length because a PDF can hold
// zero bytes.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PDF written through the table's functions holds its text, selectable, in the monospaced
// font the reports use.
TEST(DrawingLibrary, APdfOfTheTablesFunctionsHoldsItsTextInTheMonospacedFont) {
  const DrawingFunctions& d = LoadDrawing();
  std::string pdf;
  // The size is A4 in points. The string must outlive the surface, which writes to it until it is
  // finished.
  cairo_surface_t* surface = d.cairo.pdf_surface_create_for_stream(Append, &pdf, 595, 842);
  d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "A test");
  cairo_t* cr = d.cairo.create(surface);
  PangoLayout* layout = d.pangocairo.create_layout(cr);
  PangoFontDescription* font = d.pango.font_description_from_string("DejaVu Sans Mono 10");
  d.pango.layout_set_font_description(layout, font);
  d.pango.layout_set_text(layout, "Dr. Müller-Lüdenscheidt 1.234,56", -1);
  d.cairo.move_to(cr, 72, 72);
  d.pangocairo.show_layout(cr, layout);
  d.cairo.show_page(cr);
  d.pango.font_description_free(font);
  d.gobject.object_unref(layout);
  d.cairo.destroy(cr);
  // Finishing sends the rest of the document to Append, so the status and the string are complete
  // from here on.
  d.cairo.surface_finish(surface);
  EXPECT_EQ(d.cairo.surface_status(surface), CAIRO_STATUS_SUCCESS);
  d.cairo.surface_destroy(surface);
  ASSERT_TRUE(pdf.starts_with("%PDF-"));

  const testing::ScratchFolder folder("partshare-drawing");
  const std::string file = (folder / "test.pdf").string();
  std::ofstream(file, std::ios::binary) << pdf;
  const auto run = [](const std::string& command) {
    std::string out;
    // If the pipe cannot be opened the result stays empty, and the searches below then fail.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  };
  EXPECT_NE(run("pdftotext '" + file + "' -").find("Dr. Müller-Lüdenscheidt 1.234,56"),
            std::string::npos);
  const std::string fonts = run("pdffonts '" + file + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;  // embedded
}

}  // namespace
}  // namespace partshare::reports
