/*
 * Lays out the whole chart in page points, with the origin at the top left and y growing
 * downwards, and returns it as PDF, SVG or PNG bytes. DrawShareChart creates the cairo surface for
 * the requested form, wraps its context in a Canvas and passes that to Draw. Draw measures the
 * title, notes, legend and tick labels first, because the two panels get only the space these
 * leave. Canvas multiplies points by its scale on the way to cairo, so one layout serves both the
 * PDF and the pixel forms. Output gathers in one string through Append, and it is complete only
 * once the surface has been finished.
 */
#include "reports/chart_drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reports/drawing_library.h"

namespace partshare::reports {

namespace {

// Channels run from 0 to 1, the range cairo_set_source_rgb takes.
struct Rgb {
  double red;
  double green;
  double blue;
};
// Unpacks 0xRRGGBB: 0xD55E00 gives red 213/255, green 94/255 and blue 0.
constexpr Rgb Hex(unsigned value) {
  return {((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0};
}

// Okabe and Ito's palette, told apart with every kind of colour blindness; its yellow, faint
// on white, late, and grey the ninth.
constexpr std::array<Rgb, 9> kColours = {Hex(0x0072B2), Hex(0xD55E00), Hex(0x009E73),
                                         Hex(0xCC79A7), Hex(0xE69F00), Hex(0x56B4E9),
                                         Hex(0x000000), Hex(0xF0E442), Hex(0x999999)};
constexpr Rgb kBlack = Hex(0x000000);
constexpr Rgb kText = Hex(0x222222);
constexpr Rgb kOutline = Hex(0x333333);
constexpr Rgb kFrame = Hex(0x808080);
constexpr Rgb kGrid = Hex(0xDDDDDD);
// For the label of a period whose entry in `calculations` is 0.
constexpr Rgb kMissing = Hex(0x909090);

// The dash patterns of the doctors' lines, in points: solid, dashed, dotted, dash-dot, ...
const std::vector<double> kDashes[9] = {{},          {6, 3},
                                        {1.5, 2.5},  {8, 3, 1.5, 3},
                                        {3, 3},      {10, 3, 1.5, 3, 1.5, 3},
                                        {12, 4},     {1.5, 2.5, 6, 2.5},
                                        {6, 2, 2, 2}};

enum class Marker {
  kCircle,
  kSquare,
  kTriangleUp,
  kDiamond,
  kTriangleDown,
  kPentagon,
  kStar,
  kPlus,
  kHexagon
};
// Indexed by the same i % 9 as kColours and kDashes, so a doctor keeps one colour, dash and marker
// in both panels and the legend; a tenth would look like the first.
constexpr Marker kMarkers[9] = {Marker::kCircle,  Marker::kSquare,       Marker::kTriangleUp,
                                Marker::kDiamond, Marker::kTriangleDown, Marker::kPentagon,
                                Marker::kStar,    Marker::kPlus,         Marker::kHexagon};

// The page in points: the PDF's A4 landscape; the PNG and the SVG are drawn at the same height
// and scaled to their 1000 pixels.
constexpr double kPageHeight = 595.28;
constexpr double kA4Width = 841.89;

// The axis of a panel: from `low` to `high` in steps of `step`, a round number.
struct Axis {
  double low;
  double high;
  double step;
  // Maps a value to a y on the page; a larger value gives a smaller y. With an axis of 0 to 50
  // between top 100 and bottom 300, the value 20 lands at 300 - 0.4 * 200 = 220. It needs high
  // above low, which RoundAxis sees to.
  double At(double value, double top, double bottom) const {
    return bottom - (value - low) / (high - low) * (bottom - top);
  }
};

// Aims at about five steps and takes the first round step not below a fifth of the span. For -300
// to 12000 the fifth is 2460 and the power 1000, so the step is 2500 and the axis runs from -2500
// to 12500. For 0 to 43 the fifth is 8.6, no listed factor reaches it, and the step stays at 10.
Axis RoundAxis(double low, double high) {
  // With nothing but zeros or missing values the span would be 0 and its logarithm infinite; such
  // an axis runs from 0 to 1 in steps of 0.2.
  if (!(high > low)) high = low + 1;
  const double rough = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10;
  for (double factor : {1.0, 2.0, 2.5, 5.0}) {
    // The small tolerance keeps a fifth that is already round, such as 0.2, from being pushed to
    // the next factor by a rounding error.
    if (power * factor >= rough * (1 - 1e-9)) {
      step = power * factor;
      break;
    }
  }
  // Both ends move outwards to whole steps, and the tolerance stops an end that already lies on
  // one from gaining an empty step.
  return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step, step};
}

// A tick's number with `decimals` decimals, the whole part grouped by thousands: "12,500".
std::string Grouped(double value, int decimals) {
  // Room for the largest double in fixed notation, 309 digits, with its sign, point and decimals.
  char digits[400];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  const std::string_view number(digits, error == std::errc() ? std::size_t(end - digits) : 0);
  // No sign on a zero: "-0" is "0".
  const bool negative =
      number.starts_with('-') && number.find_first_not_of("-0.") != std::string_view::npos;
  const std::string_view unsigned_part = number.substr(number.starts_with('-') ? 1 : 0);
  // Without a point find() returns npos, and the minimum turns that into the full length.
  const std::size_t whole = std::min(unsigned_part.find('.'), unsigned_part.size());
  std::string text = negative ? "-" : "";
  for (std::size_t k = 0; k < whole; ++k) {
    // A comma goes before a digit when the digits left in the whole part are a multiple of three:
    // in "12500" that is at k = 2, giving "12,500".
    if (k > 0 && (whole - k) % 3 == 0) text += ',';
    text += unsigned_part[k];
  }
  text += unsigned_part.substr(whole);
  return text;
}

// The fewest decimals that write the step without loss: 20 needs 0, 2.5 needs 1, 0.25 needs 2.
// Ticks are multiples of the step, so the same count suits the whole axis.
int DecimalsOf(double step) {
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6) return decimals;
  }
  return 6;
}

// The write callback for cairo's stream surfaces and its PNG writer. `closure` is the std::string
// being filled; cairo may call this many times, and the pieces are appended in order.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Drawing in points of the page, scaled to the surface; the text laid out by pango.
class Canvas {
 public:
  // Borrows the context and owns one layout and two fonts, which every text call reuses. The
  // context has to outlive the canvas.
  Canvas(const DrawingFunctions& d, cairo_t* cr, double scale)
      : d_(d), cr_(cr), scale_(scale), layout_(d.pangocairo.create_layout(cr)) {
    regular_ = d.pango.font_description_from_string("DejaVu Sans");
    bold_ = d.pango.font_description_from_string("DejaVu Sans Bold");
  }
  ~Canvas() {
    d_.pango.font_description_free(regular_);
    d_.pango.font_description_free(bold_);
    // The layout is a GObject and is released by reference count, unlike the font descriptions,
    // which have a free function of their own.
    d_.gobject.object_unref(layout_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // In page points, with the scale already divided out.
  struct Extent {
    double width;
    double height;
  };

  // `text` in `size` points; `width` (0: none) wraps it, or cuts it with "..." when `cut`.
  Extent Measure(const std::string& text, double size, bool bold, double width = 0,
                 bool cut = false) {
    // The layout keeps its properties from one call to the next, so each call sets them all;
    // otherwise a width or cut from an earlier text would carry over. It is left holding this
    // text, ready for Text to show.
    PangoFontDescription* font = bold ? bold_ : regular_;
    // An absolute size is in device units times PANGO_SCALE, so it does not depend on a font
    // resolution. Size 8 at the pixel forms' scale of about 1.68 comes to some 13.4 pixels.
    d_.pango.font_description_set_absolute_size(font, size * scale_ * PANGO_SCALE);
    d_.pango.layout_set_font_description(layout_, font);
    // A width of -1 tells pango not to wrap at all.
    d_.pango.layout_set_width(layout_, width > 0 ? int(width * scale_ * PANGO_SCALE) : -1);
    d_.pango.layout_set_ellipsize(layout_, cut ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    // A word too long for the width is broken between its characters.
    d_.pango.layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    d_.pango.layout_set_text(layout_, text.c_str(), -1);
    int w = 0;
    int h = 0;
    d_.pango.layout_get_size(layout_, &w, &h);
    return {double(w) / PANGO_SCALE / scale_, double(h) / PANGO_SCALE / scale_};
  }
  // Draws `text` with its top at `y`, its left at `x` less `align` times its width (0 left,
  // 0.5 centred, 1 right).
  Extent Text(double x, double y, const std::string& text, double size, bool bold, Rgb colour,
              double align = 0, double width = 0, bool cut = false) {
    // Measuring also loads the layout that show_layout draws below, so no other Measure may come
    // between the two.
    const Extent extent = Measure(text, size, bold, width, cut);
    Colour(colour);
    d_.cairo.move_to(cr_, (x - align * extent.width) * scale_, y * scale_);
    d_.pangocairo.show_layout(cr_, layout_);
    // Drops the current point the text leaves behind, so that it cannot become part of the next
    // path.
    d_.cairo.new_path(cr_);
    return extent;
  }

  void Colour(Rgb c) { d_.cairo.set_source_rgb(cr_, c.red, c.green, c.blue); }
  void MoveTo(double x, double y) { d_.cairo.move_to(cr_, x * scale_, y * scale_); }
  void LineTo(double x, double y) { d_.cairo.line_to(cr_, x * scale_, y * scale_); }
  // The first point of a line, or the next.
  void PathTo(bool first, double x, double y) { first ? MoveTo(x, y) : LineTo(x, y); }
  void Line(double x0, double y0, double x1, double y1, double width, Rgb colour) {
    MoveTo(x0, y0);
    LineTo(x1, y1);
    Stroke(width, colour);
  }
  // Strokes and clears the current path. The dash pattern is set each time, and an empty one means
  // a solid line, so no pattern leaks from one stroke into the next.
  void Stroke(double width, Rgb colour, const std::vector<double>& dashes = {}) {
    std::vector<double> scaled;
    for (double dash : dashes) scaled.push_back(dash * scale_);
    d_.cairo.set_dash(cr_, scaled.data(), int(scaled.size()), 0);
    d_.cairo.set_line_width(cr_, width * scale_);
    Colour(colour);
    d_.cairo.stroke(cr_);
  }
  void Frame(double left, double top, double right, double bottom) {
    d_.cairo.rectangle(cr_, left * scale_, top * scale_, (right - left) * scale_,
                       (bottom - top) * scale_);
    Stroke(0.8, kFrame);
  }

  // A marker of `shape` centred on (x, y), `radius` points from its centre to its edge.
  void Mark(Marker shape, double x, double y, double radius, Rgb colour) {
    // cairo_arc joins an existing current point to the start of the arc with a line, so the path
    // has to be empty here.
    d_.cairo.new_path(cr_);
    // Adds a closed shape with corners spaced evenly around a circle, the first at `turn` radians
    // clockwise from straight up. An `inner` above 0 doubles the points and pulls every second one
    // in to that fraction of the radius, which makes the star; `reach` enlarges the whole shape.
    const auto polygon = [&](int corners, double turn, double inner = 0, double reach = 1) {
      const int points = inner > 0 ? corners * 2 : corners;
      // Corners on a circle, then the shape moved so that its box is centred on the point.
      std::vector<std::pair<double, double>> at;
      double low_y = 1e9;
      double high_y = -1e9;
      for (int k = 0; k < points; ++k) {
        const double r = (inner > 0 && k % 2 == 1 ? radius * inner : radius) * reach;
        const double angle = turn + 2 * M_PI * k / points;
        at.push_back({r * std::sin(angle), -r * std::cos(angle)});
        low_y = std::min(low_y, at.back().second);
        high_y = std::max(high_y, at.back().second);
      }
      // A triangle of radius 1 pointing up spans y from -1 to 0.5; moving it by 0.25 makes that
      // -0.75 to 0.75. Without this, its box would sit off the value it marks.
      const double shift = -(low_y + high_y) / 2;
      for (std::size_t k = 0; k < at.size(); ++k)
        PathTo(k == 0, x + at[k].first, y + at[k].second + shift);
      d_.cairo.close_path(cr_);
    };
    const double r = radius;
    switch (shape) {
      case Marker::kCircle:
        d_.cairo.arc(cr_, x * scale_, y * scale_, r * scale_, 0, 2 * M_PI);
        d_.cairo.close_path(cr_);
        break;
      // The corners a little further out than the circle's edge, so that the shapes look as
      // large as the circle.
      case Marker::kSquare:
        // An eighth of a turn sets the sides level; unturned, four corners make the diamond.
        polygon(4, M_PI / 4, 0, 1.2);
        break;
      case Marker::kTriangleUp:
        polygon(3, 0, 0, 1.35);
        break;
      case Marker::kDiamond:
        polygon(4, 0, 0, 1.25);
        break;
      case Marker::kTriangleDown:
        polygon(3, M_PI, 0, 1.35);
        break;
      case Marker::kPentagon:
        polygon(5, 0, 0, 1.1);
        break;
      case Marker::kStar:
        polygon(5, 0, 0.45, 1.3);
        break;
      case Marker::kPlus: {
        // Half the thickness of the arms. The twelve corners run clockwise from the top left of
        // the upper arm.
        const double a = r * 0.35;
        const double xs[] = {-a, a, a, r, r, a, a, -a, -a, -r, -r, -a};
        const double ys[] = {-r, -r, -a, -a, a, a, r, r, a, a, -a, -a};
        for (int k = 0; k < 12; ++k) PathTo(k == 0, x + xs[k], y + ys[k]);
        d_.cairo.close_path(cr_);
        break;
      }
      case Marker::kHexagon:
        polygon(6, 0);
        break;
    }
    Colour(colour);
    // Keeps the path after filling, so that the same shape can be outlined.
    d_.cairo.fill_preserve(cr_);
    Stroke(0.6, kOutline);
  }

 private:
  const DrawingFunctions& d_;
  cairo_t* cr_;
  double scale_;
  PangoLayout* layout_;
  PangoFontDescription* regular_;
  PangoFontDescription* bold_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// The figures of one panel: per doctor, per column.
using Values = std::vector<const std::vector<std::optional<double>>*>;

// Both panels' axes hold zero: the shares start there, and a loss shows below it.
Axis AxisOf(const Values& values) {
  // Starting both ends at 0 is what keeps zero on the axis, whether the values are all positive or
  // all negative.
  double low = 0;
  double high = 0;
  for (const auto* list : values) {
    for (const auto& value : *list) {
      // One infinite value would ruin the scale for everyone. The panels skip the same values when
      // they draw.
      if (!value || !std::isfinite(*value)) continue;
      low = std::min(low, *value);
      high = std::max(high, *value);
    }
  }
  return RoundAxis(low, high);
}

// `width` is the page's width in points; its height is kPageHeight in every form. The space for
// notes, legend and labels is settled before a panel is drawn.
void Draw(Canvas& canvas, const ShareChart& chart, double width) {
  const double margin = 24;
  const double middle = kPageHeight / 2;
  canvas.Text(margin, margin, chart.title, 15, true, kBlack, 0, width - 2 * margin);
  const double title_height = canvas.Measure(chart.title, 15, true, width - 2 * margin).height;
  const std::string notes = Joined(chart.notes);
  // The notes wrapped; when they would take more than a few lines from the panels (a long
  // list of redone periods), each is one line, cut short.
  const double note_line = canvas.Measure("Left", 8, false).height;
  const bool cut_notes = canvas.Measure(notes, 8, false, width - 2 * margin).height > 6 * note_line;
  // The 6 points are the gap between the panels and the notes, used again where the notes are
  // drawn.
  const double notes_height = notes.empty() ? 0
                              : cut_notes
                                  ? double(chart.notes.size()) * note_line + 6
                                  : canvas.Measure(notes, 8, false, width - 2 * margin).height + 6;
  const double bottom = kPageHeight - margin - notes_height;

  // A fifth of the page within limits: about 168 points on A4 and 190 on the wider pixel page.
  const double legend_width = std::clamp(width * 0.2, 140.0, 210.0);
  const double legend_left = width - margin - legend_width;

  Values shares;
  Values profits;
  for (const ShareChart::Doctor& doctor : chart.doctors) {
    // Pointers into `chart`, not copies, so they hold only as long as it does.
    shares.push_back(&doctor.share_percent);
    profits.push_back(&doctor.profit);
  }
  const Axis share_axis = AxisOf(shares);
  const Axis profit_axis = AxisOf(profits);
  const auto share_label = [&](double value) {
    return Grouped(value, DecimalsOf(share_axis.step)) + " %";
  };
  const auto profit_label = [&](double value) {
    return Grouped(value, DecimalsOf(profit_axis.step));
  };
  // The widest tick label of both panels together, so that both plots start at the same x and
  // their periods line up.
  double label_width = 0;
  // Half a step beyond the end, because the repeated addition may drift slightly past `high` and
  // would then lose the last tick.
  for (double v = share_axis.low; v <= share_axis.high + share_axis.step / 2; v += share_axis.step)
    label_width = std::max(label_width, canvas.Measure(share_label(v), 8, false).width);
  for (double v = profit_axis.low; v <= profit_axis.high + profit_axis.step / 2;
       v += profit_axis.step)
    label_width = std::max(label_width, canvas.Measure(profit_label(v), 8, false).width);
  const double left = margin + label_width + 6;
  const double right = legend_left - 14;
  const double heading_height = canvas.Measure("Profit", 10, true).height;
  const double period_height = canvas.Measure("2026", 8, false).height;

  const std::size_t columns = chart.periods.size();
  // Counting at least one column avoids a division by zero when there are no periods.
  const double column_width = (right - left) / double(std::max<std::size_t>(columns, 1));
  // The middle of column c: with columns 100 wide, the first lies 50 right of the plot's left
  // edge.
  const auto x_of = [&](std::size_t c) { return left + (double(c) + 0.5) * column_width; };
  // Sets how many labels are skipped: a widest label of 40 in columns of 20 gives ceil(46 / 20) =
  // 3, so every third period is named.
  double widest_period = 0;
  for (const std::string& period : chart.periods)
    widest_period = std::max(widest_period, canvas.Measure(period, 8, false).width);
  // Every period's label where they fit side by side, else every second, third, ...
  const std::size_t every =
      std::max<std::size_t>(1, std::size_t(std::ceil((widest_period + 6) / column_width)));

  // Draws one panel between `top` and `end`, heading and period labels included, and returns the
  // top of its plot so that the legend can start level with it. Grid, frame, lines and markers are
  // drawn in that order, later ones lying over earlier ones.
  const auto panel = [&](double top, double end, const std::string& heading, const Axis& axis,
                         const Values& values, const auto& tick_label) {
    canvas.Text(left, top, heading, 10, true, kBlack);
    const double plot_top = top + heading_height + 4;
    const double plot_bottom = end - period_height - 6;
    for (double v = axis.low; v <= axis.high + axis.step / 2; v += axis.step) {
      const double y = axis.At(v, plot_top, plot_bottom);
      // The zero line is darker and thicker. It is recognised within half a step, since the
      // added-up v may miss 0 by a rounding error.
      canvas.Line(left, y, right, y, std::fabs(v) < axis.step / 2 ? 0.9 : 0.5,
                  std::fabs(v) < axis.step / 2 ? kFrame : kGrid);
      const Canvas::Extent extent = canvas.Measure(tick_label(v), 8, false);
      canvas.Text(left - 5, y - extent.height / 2, tick_label(v), 8, false, kText, 1);
    }
    // `calculations` and each doctor's values are indexed by the period's column, so they need at
    // least as many entries as `periods`.
    for (std::size_t c = 0; c < columns; ++c) {
      canvas.Line(x_of(c), plot_top, x_of(c), plot_bottom, 0.4, kGrid);
      if (c % every == 0)
        canvas.Text(x_of(c), plot_bottom + 3, chart.periods[c], 8, false,
                    chart.calculations[c] == 0 ? kMissing : kText, 0.5);
    }
    canvas.Frame(left, plot_top, right, plot_bottom);
    // Markers shrink with narrow columns so that neighbours stay apart: a column of 15 gives
    // radius 3.
    const double radius = std::clamp(column_width / 5, 2.0, 3.8);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto& list = *values[i];
      // The y of a doctor's value, or nothing when it is missing or not finite.
      const auto point = [&](std::size_t c) -> std::optional<double> {
        if (!list[c] || !std::isfinite(*list[c])) return std::nullopt;
        return axis.At(*list[c], plot_top, plot_bottom);
      };
      // False makes the next point start a new piece of the line. With values in columns 0, 1 and
      // 3, the line joins 0 to 1 and stops; column 3 shows only its marker.
      bool drawing = false;
      for (std::size_t c = 0; c < columns; ++c) {
        const auto y = point(c);
        if (y) canvas.PathTo(!drawing, x_of(c), *y);
        drawing = y.has_value();
      }
      // All the pieces are one path and are stroked together, before the markers that cover the
      // line at its points.
      canvas.Stroke(1.4, kColours[i % 9], kDashes[i % 9]);
      for (std::size_t c = 0; c < columns; ++c)
        if (const auto y = point(c))
          canvas.Mark(kMarkers[i % 9], x_of(c), *y, radius, kColours[i % 9]);
    }
    return plot_top;
  };
  const double share_top = panel(margin + title_height + 8, middle - 7,
                                 "Share of the profit, percent", share_axis, shares, share_label);
  panel(middle + 7, bottom, "Profit, dollars", profit_axis, profits, profit_label);

  // The legend: each doctor's line, marker and names.
  double y = share_top;
  canvas.Text(legend_left, y, "Doctors", 10, true, kBlack);
  y += heading_height + 6;
  for (std::size_t i = 0; i < chart.doctors.size(); ++i) {
    // The names wrap in what is left beside the 26-point line sample and its 6-point gap.
    const double text_height =
        canvas.Measure(chart.doctors[i].legend, 9, false, legend_width - 32).height;
    // A row is at least 12 points high, which leaves room for the marker; sample and text share
    // its centre.
    const double centre = y + std::max(text_height, 12.0) / 2;
    canvas.MoveTo(legend_left, centre);
    canvas.LineTo(legend_left + 26, centre);
    canvas.Stroke(1.4, kColours[i % 9], kDashes[i % 9]);
    canvas.Mark(kMarkers[i % 9], legend_left + 13, centre, 3.8, kColours[i % 9]);
    canvas.Text(legend_left + 32, centre - text_height / 2, chart.doctors[i].legend, 9, false,
                kText, 0, legend_width - 32);
    y += std::max(text_height, 12.0) + 6;
  }
  if (cut_notes) {
    for (std::size_t k = 0; k < chart.notes.size(); ++k)
      canvas.Text(margin, bottom + 6 + double(k) * note_line, chart.notes[k], 8, false, kText, 0,
                  width - 2 * margin, true);
  } else if (!notes.empty()) {
    canvas.Text(margin, bottom + 6, notes, 8, false, kText, 0, width - 2 * margin);
  }
}

}  // namespace

// Creates the surface, draws, checks cairo's status and finishes the surface, in that order. An
// error in cairo sticks to the context or surface and turns later calls into no-ops, so it is
// enough to check after the drawing and again after the output.
std::string DrawShareChart(const ShareChart& chart, ChartForm form, const std::string& creator) {
  const DrawingFunctions& d = LoadDrawing();
  std::string bytes;
  const bool pdf = form == ChartForm::kPdf;
  // One point is one unit in the PDF. The pixel forms scale 595.28 points to 1000 pixels, which
  // makes their page 1600 / 1.68, about 952 points wide, against A4's 842.
  const double scale = pdf ? 1 : 1000 / kPageHeight;
  cairo_surface_t* surface = nullptr;
  switch (form) {
    case ChartForm::kPdf:
      // cairo keeps the address of `bytes` and may write to it until the surface is finished or
      // destroyed. The string is declared before the surface's owner, so it outlives the surface
      // even when an exception is thrown.
      surface = d.cairo.pdf_surface_create_for_stream(Append, &bytes, kA4Width, kPageHeight);
      d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, chart.title.c_str());
      d.cairo.pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
      break;
    case ChartForm::kSvg:
      surface = d.cairo.svg_surface_create_for_stream(Append, &bytes, 1600, 1000);
      // Makes the 1600 by 1000 of the surface count as pixels.
      d.cairo.svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
      break;
    case ChartForm::kPng:
      surface = d.cairo.image_surface_create(CAIRO_FORMAT_RGB24, 1600, 1000);
      break;
  }
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> owned_surface(
      surface, d.cairo.surface_destroy);
  cairo_t* cr = d.cairo.create(surface);
  {
    // The inner scope releases the context before the surface is finished below.
    const std::unique_ptr<cairo_t, void (*)(cairo_t*)> owned_cr(cr, d.cairo.destroy);
    // The background is painted white explicitly; a new image surface starts out black.
    d.cairo.set_source_rgb(cr, 1, 1, 1);
    d.cairo.paint(cr);
    d.cairo.set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    {
      // A scope of its own, so that the layout and fonts are freed while the context still exists.
      Canvas canvas(d, cr, scale);
      Draw(canvas, chart, pdf ? kA4Width : 1600 / scale);
    }
    d.cairo.show_page(cr);
    if (const cairo_status_t status = d.cairo.status(cr); status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("the chart could not be drawn: ") +
                               d.cairo.status_to_string(status));
  }
  if (form == ChartForm::kPng) {
    // An image surface has no stream of its own, so it is encoded here, before it is finished and
    // its pixels can no longer be used.
    const cairo_status_t status = d.cairo.surface_write_to_png_stream(surface, Append, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("the chart could not be drawn: ") +
                               d.cairo.status_to_string(status));
  }
  // Writes out whatever the PDF or SVG surface still holds, such as the end of the document. A
  // failure may show only now, hence the second status check.
  d.cairo.surface_finish(surface);
  if (const cairo_status_t status = d.cairo.surface_status(surface); status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("the chart could not be drawn: ") +
                             d.cairo.status_to_string(status));
  return bytes;
}

}  // namespace partshare::reports
