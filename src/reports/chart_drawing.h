#pragma once
// The chart of the doctors' shares drawn with cairo and pango: the title, a panel of each
// doctor's share of the profit in percent and under it a panel of each doctor's profit, the
// periods along the bottom of both, a legend of the doctors at the right and the notes under
// the panels. Text is set in DejaVu Sans through pango: real text in a PDF, which can be
// selected and searched.
//
// Each doctor is told apart by more than colour, for black-and-white prints and colour-blind
// readers: a colour of Okabe and Ito's palette, a dash pattern of the line and a marker shape
// of its own (circle, square, triangle, diamond, ...). A period without a calculation breaks
// the lines; its label stands on the axis in grey.
//
// Every doctor's markers are drawn in its colour, with a dark outline, centred on the point
// they mark; the share panel lies in the upper half of the page, the profit panel in the lower,
// and the legend right of both (the tests read the markers back by these facts).
#include <string>

#include "reports/share_chart.h"

namespace partshare::reports {

enum class ChartForm {
  kSvg,  // 1600 x 1000 px
  kPng,  // 1600 x 1000 px
  kPdf,  // one A4 page, landscape; its metadata the chart's title and `creator`
};

// The document's bytes. Raises DrawingUnavailable (drawing_library.h) when the libraries
// cannot be had, std::runtime_error when cairo fails (out of memory).
std::string DrawShareChart(const ShareChart& chart, ChartForm form, const std::string& creator);

}  // namespace partshare::reports
