#pragma once
// `partshare chart`: each doctor's share of the profit, and each doctor's profit, period by
// period over the calculations chosen, as a text chart on a terminal, as tab-separated rows
// into a pipe or a file, or as a drawn chart in an SVG, PNG or PDF file (--output).
#include <string>
#include <string_view>
#include <vector>

#include "history/command_line.h"
#include "history/history.h"
#include "reports/share_chart.h"

namespace partshare {

// One kind at a time: the kind given, or else the kind most of the standing calculations
// chosen have (monthly before quarterly before yearly on a tie). Void calculations and those
// of no known period are left out, and of two calculations of one period the later (the
// higher number, the one that redid it) is shown; the notes say what was left out. Raises
// ChartRefused when nothing is left to chart.
ShareChart MakeShareChart(HistoryReader& history, const command_line::Selection& selection);

// Why there is nothing to chart: the command's message.
struct ChartRefused {
  std::string message;
};

// The text chart, `width` columns wide (at least 80), no line reaching its last column: per
// doctor, one line a period with a bar of the share, the share and the profit. Bars are of
// block characters when `utf8`, else of "#".
std::string TextChart(const ShareChart& chart, int width, bool utf8);

// The chart's figures for other programs: a line of column names, then one tab-separated line
// per period and doctor shown.
std::string ChartRows(const ShareChart& chart);

// Runs `partshare chart ...` (`args`, its name first).
int RunChart(command_line::Command& command, const std::vector<std::string_view>& args);

}  // namespace partshare
