#include "reports/drawing_library.h"

#include <initializer_list>
#include <string>

namespace partshare::reports {

namespace {

// The error of the first library in `libraries` that did not load, empty when all did.
std::string FirstError(std::initializer_list<const SharedLibrary*> libraries) {
  for (const SharedLibrary* library : libraries)
    if (!library->loaded()) return library->error();
  return {};
}

}  // namespace

const DrawingFunctions& LoadDrawing() {
  // pangocairo first: it brings pango, cairo and gobject in as its own dependencies, so that
  // the others are found where it found them.
  // Kept open to the end of the run, never closed: fontconfig's and pango's caches live on in
  // them, and a library closed at exit would leave them pointing nowhere (a leak checker sees
  // its memory lost).
  static SharedLibrary& pangocairo = *new SharedLibrary("libpangocairo-1.0.so.0");
  static SharedLibrary& pango = *new SharedLibrary("libpango-1.0.so.0");
  static SharedLibrary& cairo = *new SharedLibrary("libcairo.so.2");
  static SharedLibrary& gobject = *new SharedLibrary("libgobject-2.0.so.0");
  static const DrawingFunctions functions = [] {
    DrawingFunctions f;
    f.pangocairo.BindAll(pangocairo);
    f.pango.BindAll(pango);
    f.cairo.BindAll(cairo);
    f.gobject.BindAll(gobject);
    return f;
  }();
  static const std::string error = FirstError({&pangocairo, &pango, &cairo, &gobject});
  if (!error.empty()) throw DrawingUnavailable(error);
  return functions;
}

}  // namespace partshare::reports
