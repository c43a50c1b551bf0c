#pragma once
// The 2D drawing libraries the documents and charts are made with: cairo (PDF, SVG and PNG
// surfaces, paths, colours), pango (text laid out with real fonts, embedded in a PDF) and
// pangocairo between them. They are opened by the commands that write a PDF or a chart, when
// they first need them, never linked: the screens' start-up maps none of them.
//
// Their headers declare the functions' types; the functions themselves are found with dlopen
// in libcairo.so.2, libpango-1.0.so.0, libpangocairo-1.0.so.0 and libgobject-2.0.so.0 (for
// g_object_unref, which frees a pango layout).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "system/shared_library.h"

// The functions used, one list a library, each sorted by name: X(member, symbol), the member
// being the symbol without its library's prefix.
#define PARTSHARE_CAIRO_FUNCTIONS(X)                                    \
  X(arc, cairo_arc)                                                     \
  X(close_path, cairo_close_path)                                       \
  X(create, cairo_create)                                               \
  X(destroy, cairo_destroy)                                             \
  X(fill, cairo_fill)                                                   \
  X(fill_preserve, cairo_fill_preserve)                                 \
  X(image_surface_create, cairo_image_surface_create)                   \
  X(line_to, cairo_line_to)                                             \
  X(move_to, cairo_move_to)                                             \
  X(new_path, cairo_new_path)                                           \
  X(paint, cairo_paint)                                                 \
  X(pdf_surface_create_for_stream, cairo_pdf_surface_create_for_stream) \
  X(pdf_surface_set_metadata, cairo_pdf_surface_set_metadata)           \
  X(pdf_surface_set_size, cairo_pdf_surface_set_size)                   \
  X(rectangle, cairo_rectangle)                                         \
  X(rel_line_to, cairo_rel_line_to)                                     \
  X(restore, cairo_restore)                                             \
  X(rotate, cairo_rotate)                                               \
  X(save, cairo_save)                                                   \
  X(set_dash, cairo_set_dash)                                           \
  X(set_line_cap, cairo_set_line_cap)                                   \
  X(set_line_join, cairo_set_line_join)                                 \
  X(set_line_width, cairo_set_line_width)                               \
  X(set_source_rgb, cairo_set_source_rgb)                               \
  X(show_page, cairo_show_page)                                         \
  X(status, cairo_status)                                               \
  X(status_to_string, cairo_status_to_string)                           \
  X(stroke, cairo_stroke)                                               \
  X(stroke_preserve, cairo_stroke_preserve)                             \
  X(surface_destroy, cairo_surface_destroy)                             \
  X(surface_finish, cairo_surface_finish)                               \
  X(surface_status, cairo_surface_status)                               \
  X(surface_write_to_png_stream, cairo_surface_write_to_png_stream)     \
  X(svg_surface_create_for_stream, cairo_svg_surface_create_for_stream) \
  X(svg_surface_set_document_unit, cairo_svg_surface_set_document_unit) \
  X(translate, cairo_translate)
#define PARTSHARE_GOBJECT_FUNCTIONS(X) X(object_unref, g_object_unref)
#define PARTSHARE_PANGO_FUNCTIONS(X)                                              \
  X(font_description_free, pango_font_description_free)                           \
  X(font_description_from_string, pango_font_description_from_string)             \
  X(font_description_set_absolute_size, pango_font_description_set_absolute_size) \
  X(layout_get_baseline, pango_layout_get_baseline)                               \
  X(layout_get_size, pango_layout_get_size)                                       \
  X(layout_set_ellipsize, pango_layout_set_ellipsize)                             \
  X(layout_set_font_description, pango_layout_set_font_description)               \
  X(layout_set_text, pango_layout_set_text)                                       \
  X(layout_set_width, pango_layout_set_width)                                     \
  X(layout_set_wrap, pango_layout_set_wrap)
#define PARTSHARE_PANGOCAIRO_FUNCTIONS(X)     \
  X(create_layout, pango_cairo_create_layout) \
  X(show_layout, pango_cairo_show_layout)     \
  X(update_layout, pango_cairo_update_layout)

namespace partshare::reports {

PARTSHARE_LOADED_FUNCTIONS(CairoFunctions, PARTSHARE_CAIRO_FUNCTIONS);
PARTSHARE_LOADED_FUNCTIONS(GObjectFunctions, PARTSHARE_GOBJECT_FUNCTIONS);
PARTSHARE_LOADED_FUNCTIONS(PangoFunctions, PARTSHARE_PANGO_FUNCTIONS);
PARTSHARE_LOADED_FUNCTIONS(PangoCairoFunctions, PARTSHARE_PANGOCAIRO_FUNCTIONS);

struct DrawingFunctions {
  CairoFunctions cairo;
  GObjectFunctions gobject;
  PangoFunctions pango;
  PangoCairoFunctions pangocairo;
};

// What the user is told when the libraries cannot be had: pangocairo's package brings the
// others with it.
inline constexpr const char* kDrawingMissing =
    "charts and PDF files need libpangocairo-1.0-0: apt-get install libpangocairo-1.0-0";

// The drawing libraries could not be opened, or lack a function: what() is kDrawingMissing,
// loader_error() the system loader's own words (for a developer).
class DrawingUnavailable : public std::runtime_error {
 public:
  explicit DrawingUnavailable(std::string loader_error)
      : std::runtime_error(kDrawingMissing), loader_error_(std::move(loader_error)) {}
  const std::string& loader_error() const { return loader_error_; }

 private:
  std::string loader_error_;
};

// The libraries, opened at the first call and kept for the rest of the run; raises
// DrawingUnavailable (at this call and every later one) when they cannot be had.
const DrawingFunctions& LoadDrawing();

}  // namespace partshare::reports
