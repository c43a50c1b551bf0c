/*
 * Builds the profit-share chart from the history and writes it in the form asked for. RunChart
 * reads the options, has MakeShareChart gather the figures, then hands the finished ShareChart to
 * TextChart, ChartRows or the drawing code, so the forms share one set of figures. In a ShareChart
 * the periods, the calculation numbers and each doctor's names, shares and profits are parallel
 * lists with one entry a column. Number 0 marks a column without a calculation, and an empty share
 * a doctor who has no figures in that column. No chart output is written until the whole chart is
 * built.
 */
#include "history/chart_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/period.h"
#include "program_version.h"
#include "reports/chart_drawing.h"
#include "reports/output_file.h"

namespace partshare {

namespace {

using namespace command_line;  // NOLINT(google-build-using-namespace)

// A period as one key: its first month, then its length, so that periods sort by time.
using PeriodKey = std::pair<int, int>;

PeriodKey KeyOf(const CalculationPeriod& period) {
  return {MonthIndex(period.FirstYear, period.FirstMonth), period.Months};
}

// The inverse of KeyOf, for a month index of 12 * year + month - 1: 24243 gives year 2020 and
// 24243 % 12 + 1 = 4, April.
CalculationPeriod PeriodOf(PeriodKey key) {
  return {key.first / 12, key.first % 12 + 1, key.second};
}

// What the chart takes of one calculation.
struct Charted {
  // 0 until a calculation has been taken; MakeShareChart tells a fresh map entry from a redone one
  // by it.
  std::int64_t number = 0;
  std::vector<std::string> names;  // UTF-8, doctors 1 to N at 0 to N-1
  std::vector<double> share_percent;
  std::vector<double> profit;
  bool no_profit = false;            // the practice made none: nobody has a share
  std::vector<std::int64_t> redone;  // earlier calculations of the same period, left out
};

std::string Counted(int count, const char* one, const char* many) {
  return Number(std::int64_t{count}) + " " + (count == 1 ? one : many);
}

std::string NumberList(const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (std::int64_t number : numbers) text += (text.empty() ? "" : ", ") + Number(number);
  return text;
}

// `text` broken at blanks into lines of at most `width` characters, each ending in a line end.
std::string Paragraph(const std::string& text, std::size_t width) {
  std::string out;
  std::string line;
  std::size_t at = 0;
  // `<=` lets the last word through when the text ends in a blank; an empty text runs the loop
  // once, adds nothing and gives an empty result.
  while (at <= text.size()) {
    std::size_t next = text.find(' ', at);
    if (next == std::string::npos) next = text.size();
    const std::string word = text.substr(at, next - at);
    // The 1 is the blank before the word. A word wider than `width` is never split: it gets a line
    // of its own, which is then too long.
    if (!line.empty() && Width(line) + 1 + Width(word) > width) {
      out += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = next + 1;
  }
  if (!line.empty()) out += line + '\n';
  return out;
}

// What --output writes, by the file's extension: the text chart, or a drawing. "-" is
// standard output, written as a PDF.
enum class Form { kText, kSvg, kPng, kPdf };

// Nothing when the name has no known ending, which RunChart reports as a wrong use.
std::optional<Form> FormOf(std::string_view path) {
  if (path == "-") return Form::kPdf;
  const std::size_t dot = path.rfind('.');
  // A dot with a slash after it belongs to a folder: "charts.pdf/june" has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return std::nullopt;
  std::string extension(path.substr(dot + 1));
  // Only A to Z are lowered, whatever the locale, so "JUNE.PDF" is a PDF too.
  for (char& ch : extension) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (extension == "txt") return Form::kText;
  if (extension == "svg") return Form::kSvg;
  if (extension == "png") return Form::kPng;
  if (extension == "pdf") return Form::kPdf;
  return std::nullopt;
}

// A share as the text chart shows it: "33.4 %".
std::string PercentText(double percent) {
  char text[32];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed, 1);
  // Were the number not to fit in the buffer, only " %" would be left, not stray characters.
  return std::string(text, error == std::errc() ? end : text) + " %";
}

}  // namespace

ShareChart MakeShareChart(HistoryReader& history, const Selection& selection) {
  // The headings first, to choose the kind: only the chosen kind's calculations are read.
  std::array<int, 3> standing{};
  // Counts every calculation chosen, void ones included; `standing` counts only those not void, by
  // kind.
  int chosen = 0;
  int voids = 0;
  std::int64_t last = 0;
  history.ForEachCalculation(
      1, INT64_MAX, [](const CalculationRecord&) {}, false,
      [&](const HistoryReader::Heading& h) {
        // Returning false passes over the calculation's record, so this pass gathers its counts
        // from headings alone.
        if (!selection.Chooses(h)) return false;
        ++chosen;
        // Ends the second pass at the last calculation chosen, as nothing after it can be charted.
        last = h.Number;
        if (h.Void) {
          ++voids;
        } else {
          ++standing[static_cast<std::size_t>(h.Kind)];
        }
        return false;
      });
  if (chosen == 0)
    throw ChartRefused{history.LastNumber() == 0
                           ? "there is nothing to chart: no calculation has been recorded in "
                             "this folder yet"
                           : "there is nothing to chart: no calculation recorded in this "
                             "folder is chosen"};
  // Past this check at least one calculation stands, so without a kind given the choice below
  // finds one with a count above 0.
  if (chosen == voids)
    throw ChartRefused{"there is nothing to chart: " +
                       std::string(chosen == 1 ? "the calculation chosen is void"
                                               : "the calculations chosen are all void")};
  CalculationKind kind = CalculationKind::kMonthly;
  if (selection.kind) {
    kind = *selection.kind;
  } else {
    // Only a strictly greater count replaces the kind held, so the order of the list settles ties:
    // counts of 2, 3 and 3 give quarterly, 2, 2 and 1 monthly.
    for (CalculationKind k : {CalculationKind::kQuarterly, CalculationKind::kYearly})
      if (standing[static_cast<std::size_t>(k)] > standing[static_cast<std::size_t>(kind)])
        kind = k;
  }

  // Keyed by period because a period may be calculated, or redone, long after later ones; the map
  // puts the columns in order of time.
  std::map<PeriodKey, Charted> periods;
  std::vector<std::int64_t> unknown;
  history.ForEachCalculation(
      1, last,
      [&](const CalculationRecord& r) {
        Charted& charted = periods[KeyOf(r.Period)];
        // Relies on the calculations coming in rising number. Numbers 3, 7 and 9 of one period
        // leave 9 in `number` and 3 and 7 in `redone`.
        if (charted.number != 0) charted.redone.push_back(charted.number);
        charted.number = r.Number;
        const int n = r.Settings.DoctorCount;
        const double total = r.Results.TotalProfit;
        // Written as a negation so that a total that is not a number also counts as no profit. The
        // shares are then 0, which avoids the division, while the profits are kept as recorded.
        charted.no_profit = !(total > 0);
        // The lists are emptied first because a redone calculation may have another number of
        // doctors; appending would mix the two set-ups.
        charted.names.clear();
        charted.share_percent.clear();
        charted.profit.clear();
        for (int i = 1; i <= n; ++i) {
          charted.names.push_back(OutputText(r.Settings.DoctorNames[i]));
          charted.share_percent.push_back(total > 0 ? 100 * r.Results.ProfitShare[i] / total : 0.0);
          charted.profit.push_back(r.Results.Profit[i]);
        }
      },
      false,
      [&](const HistoryReader::Heading& h) {
        if (h.Void || h.Kind != kind || !selection.Chooses(h)) return false;
        // Without a known period there is no column to put it in; the number is kept for the note
        // or the refusal.
        if (!h.Period.Known()) {
          unknown.push_back(h.Number);
          return false;
        }
        return true;
      });
  const std::string kind_name(KindName(kind));
  // Can still happen after the checks above, for one when every calculation of the kind lacks a
  // known period. The hint about setting the period is added only in that case.
  if (periods.empty())
    throw ChartRefused{
        "there is nothing to chart: " +
        (unknown.empty()
             ? "no " + kind_name + " calculation recorded in this folder is chosen"
             : std::string(unknown.size() == 1
                               ? "the " + kind_name + " calculation chosen has no known period"
                               : "the " + kind_name + " calculations chosen have no known period") +
                   " (partshare period N PERIOD sets it)")};

  // The columns: the periods charted and, between two that do not follow each other, each
  // period of the kind missing there.
  ShareChart chart;
  chart.kind = kind_name;
  std::vector<const Charted*> columns;
  const int length = MonthsOf(kind);
  std::optional<int> next_month;  // the month after the last column's period
  for (const auto& [key, charted] : periods) {
    // Fills a gap only where a whole period fits. With quarters, after January to March 2020
    // `next_month` is 24243; if the next one charted starts in October (24249), April and July get
    // columns, and the loop stops as 24249 + 3 is beyond 24249.
    while (next_month && *next_month + length <= key.first) {
      chart.periods.push_back(PeriodText(PeriodOf({*next_month, length})));
      columns.push_back(nullptr);
      *next_month += length;
    }
    chart.periods.push_back(PeriodText(PeriodOf(key)));
    // Points into `periods`, which must not change from here on; the gaps pushed above are null.
    columns.push_back(&charted);
    // The maximum keeps a period that overlaps the one before from moving the mark back and
    // bringing up a gap already covered.
    next_month = std::max(next_month.value_or(key.first), key.first + key.second);
  }
  std::size_t doctors = 0;
  // The largest set-up decides the number of rows; a doctor is known by position only, not by
  // name.
  for (const auto& [key, charted] : periods) doctors = std::max(doctors, charted.names.size());
  chart.doctors.resize(doctors);
  for (std::size_t i = 0; i < doctors; ++i) {
    ShareChart::Doctor& doctor = chart.doctors[i];
    std::vector<std::string> names;
    for (const Charted* column : columns) {
      // False in a gap and where the calculation had fewer doctors. Share and profit are both set
      // by it, so wherever a share is present the profit is too.
      const bool has = column != nullptr && i < column->names.size();
      doctor.names.push_back(has ? column->names[i] : "");
      doctor.share_percent.push_back(has ? std::optional(column->share_percent[i]) : std::nullopt);
      doctor.profit.push_back(has ? std::optional(column->profit[i]) : std::nullopt);
      // Each different name is kept once, in order of time: doctor 2 named Ann, then Bob, then Ann
      // again gets the legend "2 Ann / Bob".
      if (has && !column->names[i].empty() &&
          std::find(names.begin(), names.end(), column->names[i]) == names.end())
        names.push_back(column->names[i]);
    }
    doctor.legend = Number(static_cast<std::int64_t>(i + 1));
    for (const std::string& name : names)
      doctor.legend += (&name == &names.front() ? " " : " / ") + name;
  }
  for (const Charted* column : columns) chart.calculations.push_back(column ? column->number : 0);

  std::string kind_title = kind_name;
  // Needs a kind name that starts with a lower-case ASCII letter.
  kind_title[0] = static_cast<char>(kind_title[0] - 'a' + 'A');
  chart.title = "Each doctor's share of the profit: " + kind_name + " calculations, " +
                chart.periods.front() +
                (chart.periods.size() > 1 ? " to " + chart.periods.back() : "");
  // With a kind given, leaving out the others was the user's own choice and needs no note.
  if (!selection.kind) {
    std::string others;
    for (CalculationKind k :
         {CalculationKind::kMonthly, CalculationKind::kQuarterly, CalculationKind::kYearly}) {
      const int count = standing[static_cast<std::size_t>(k)];
      if (k == kind || count == 0) continue;
      others += (others.empty() ? "" : " and ") + Number(std::int64_t{count}) + " " +
                std::string(KindName(k));
    }
    if (!others.empty())
      chart.notes.push_back(kind_title + ", the kind most of the calculations chosen are; " +
                            others + " left out (--kind charts them).");
  }
  if (voids > 0)
    chart.notes.push_back("Left out: " + Counted(voids, "void calculation.", "void calculations."));
  if (!unknown.empty())
    chart.notes.push_back("Left out, of no known period (partshare period N PERIOD sets it): " +
                          std::string(unknown.size() == 1 ? "calculation " : "calculations ") +
                          NumberList(unknown) + ".");
  std::string redone;  // the first six periods said, the others counted
  int shown_redone = 0;
  int more_redone = 0;
  std::string no_profit;
  for (const auto& [key, charted] : periods) {
    const std::string period = PeriodText(PeriodOf(key));
    // From the seventh redone period on only the count grows, which keeps the note short: eight
    // such periods list six and end in "and in 2 periods more".
    if (!charted.redone.empty() && shown_redone == 6) {
      ++more_redone;
    } else if (!charted.redone.empty()) {
      ++shown_redone;
      redone += (redone.empty() ? "" : ", ") + period + " (" + Number(charted.number) + " shown, " +
                NumberList(charted.redone) + " left out)";
    }
    if (charted.no_profit) no_profit += (no_profit.empty() ? "" : ", ") + period;
  }
  if (more_redone > 0) redone += " and in " + Number(std::int64_t{more_redone}) + " periods more";
  if (!redone.empty())
    chart.notes.push_back("Of two calculations of one period the later is shown: " + redone + ".");
  if (!no_profit.empty())
    chart.notes.push_back("No profit was made, so no doctor has a share, in " + no_profit + ".");
  return chart;
}

std::string TextChart(const ShareChart& chart, int width, bool utf8) {
  // One column short of the width, so at 80 columns lines are laid out for 79.
  const std::size_t line_width = static_cast<std::size_t>(std::max(width, 80)) - 1;
  std::size_t label_width = 6;
  // The least width is that of the heading "Profit".
  std::size_t profit_width = 6;
  // Sets the scale below. 33.4 gives a scale of 40; the small amount taken off there keeps a 30
  // that is over by a rounding error from becoming 40, and with no share above 0 the scale is 10,
  // never 0, as the bars divide by it.
  double top = 0;
  for (const std::string& period : chart.periods)
    label_width = std::max(label_width, Width(period));
  for (const ShareChart::Doctor& doctor : chart.doctors) {
    for (const auto& profit : doctor.profit)
      if (profit) profit_width = std::max(profit_width, ListedAmount(*profit).size());
    for (const auto& share : doctor.share_percent)
      if (share) top = std::max(top, *share);
  }
  // The bar's whole width: the largest share rounded up to tens of percent.
  const double scale = std::clamp(std::ceil(top / 10 - 1e-9) * 10, 10.0, 100.0);
  const std::size_t lead = 2 + label_width + 2;
  const std::size_t share_width = 7;  // "100.0 %"
  // What the other columns leave over. With labels and profits of 6 characters at 80 columns: 79 -
  // 10 - 1 - 7 - 2 - 6 = 53.
  const std::size_t bar_width = line_width - lead - 1 - share_width - 2 - profit_width;

  std::string out = Paragraph(chart.title, line_width) + '\n';
  // The scale of the bars over them: 0, the half and the whole.
  std::string scale_line(lead, ' ');
  const std::string half = Number(scale / 2) + " %";
  const std::string whole = Number(scale) + " %";
  std::string marks = "0 %";
  const auto blanks_to = [&](std::size_t column) {
    // At least one blank, so that two marks never run together.
    return std::string(column > marks.size() ? column - marks.size() : 1, ' ');
  };
  // The half is centred on the middle of the bar and the whole ends at its right edge. For 53
  // cells and a scale of 40, "20 %" starts at column 24 and "40 %" at 49, counted from 0 at the
  // start of the bar.
  marks += blanks_to(bar_width / 2 - half.size() / 2) + half;
  marks += blanks_to(bar_width - whole.size()) + whole;
  out += scale_line + marks + ' ' + PadLeft("Share", share_width) + "  " +
         PadLeft("Profit", profit_width) + '\n';

  // U+2588 the full block, U+258F to U+2589 the blocks of one to seven eighths.
  static constexpr const char* kEighths[] = {"",       "\u258F", "\u258E", "\u258D",
                                             "\u258C", "\u258B", "\u258A", "\u2589"};
  const auto bar = [&](double percent) {
    std::string text;
    if (utf8) {
      // Counted in eighths of a cell: 33.4 % on a scale of 40 over 53 cells is 354 eighths, so 44
      // full blocks and the two-eighths one.
      const auto eighths =
          static_cast<std::size_t>(std::lround(percent / scale * double(bar_width) * 8));
      for (std::size_t k = 0; k < eighths / 8; ++k) text += "\u2588";
      text += kEighths[eighths % 8];
      // PadRight counts characters, not bytes; a block character takes three bytes, and padding by
      // bytes would shift the columns after it.
      return PadRight(text, bar_width);
    }
    const auto cells = static_cast<std::size_t>(std::lround(percent / scale * double(bar_width)));
    return PadRight(std::string(cells, '#'), bar_width);
  };
  for (const ShareChart::Doctor& doctor : chart.doctors) {
    out += '\n' + Fitted(doctor.legend, line_width) + '\n';
    for (std::size_t c = 0; c < chart.periods.size(); ++c) {
      std::string line = "  " + PadRight(chart.periods[c], label_width) + "  ";
      // Asked before the share, since a gap has no share either and would otherwise read as a
      // doctor missing from the set-up.
      if (chart.calculations[c] == 0) {
        // A run of periods without a calculation is one line.
        std::size_t last = c;
        while (last + 1 < chart.periods.size() && chart.calculations[last + 1] == 0) ++last;
        line += "no calculation";
        if (last > c) line += " to " + chart.periods[last];
        // The loop's own step then goes on to the first column after the run.
        c = last;
      } else if (!doctor.share_percent[c]) {
        line += "not in the set-up";
      } else {
        line += bar(*doctor.share_percent[c]) + ' ' +
                PadLeft(PercentText(*doctor.share_percent[c]), share_width) + "  " +
                PadLeft(ListedAmount(*doctor.profit[c]), profit_width);
      }
      out += line + '\n';
    }
  }
  if (!chart.notes.empty()) out += '\n';
  for (const std::string& note : chart.notes) out += Paragraph(note, line_width);
  return out;
}

std::string ChartRows(const ShareChart& chart) {
  std::string out = "kind\tperiod\tcalculation\tdoctor\tname\tshare_percent\tprofit\n";
  for (std::size_t c = 0; c < chart.periods.size(); ++c) {
    // Gaps and absent doctors get no row here, unlike in the text chart, so every row holds a real
    // figure.
    if (chart.calculations[c] == 0) continue;
    for (std::size_t i = 0; i < chart.doctors.size(); ++i) {
      const ShareChart::Doctor& doctor = chart.doctors[i];
      if (!doctor.share_percent[c]) continue;
      // The share is written with all its digits; the profit is rounded to the cent but not
      // grouped, so other programs can read both as plain numbers.
      out += chart.kind + '\t' + chart.periods[c] + '\t' + Number(chart.calculations[c]) + '\t' +
             Number(static_cast<std::int64_t>(i + 1)) + '\t' + doctor.names[c] + '\t' +
             Number(*doctor.share_percent[c]) + '\t';
      AppendCents(out, *doctor.profit[c]);
      out += '\n';
    }
  }
  return out;
}

int RunChart(Command& command, const std::vector<std::string_view>& args) {
  Options options;
  // Of the options that depend on the command only --output is let through; --format, for example,
  // ends as an unknown option. The message is already written when a status comes back.
  if (const auto wrong = ParseOptions(command, args, kOutput, options)) return *wrong;
  // Settled before the history is opened, so a bad file name is reported without reading anything.
  const std::optional<Form> form = options.output ? FormOf(*options.output) : std::nullopt;
  if (options.output && !form)
    return command.WrongUse("--output " + OutputText(*options.output) +
                            ": the name must end in .svg, .png, .pdf or .txt (- is a PDF on "
                            "standard output)");
  if (options.output && *options.output == "-" && command.streams().out_is_terminal)
    return command.WrongUse(
        "a PDF is not written to a terminal: give --output a file name, or send standard output "
        "to a file or a program");
  HistoryReader history(kHistoryFile);
  if (const auto wrong = CheckNumbers(command, history, options.selection)) return *wrong;
  ShareChart chart;
  // Made before the output file object exists, so a refusal ends the command without touching the
  // path given.
  try {
    chart = MakeShareChart(history, options.selection);
  } catch (const ChartRefused& refused) {
    return command.Fail(kExitWrongUse, refused.message);
  }
  const CommandStreams& streams = command.streams();
  // Without --output a terminal gets the text chart and a pipe or file the rows.
  if (!options.output) {
    command.Write(streams.out_is_terminal ? TextChart(chart, streams.width, streams.utf8)
                                          : ChartRows(chart));
    return command.Finish();
  }
  try {
    // The file's place is checked before the drawing; the file is made only once it is whole.
    reports::OutputFile file(*options.output, streams.out);
    const std::string creator = "partshare " + std::string(kProgramVersion);
    // `form` is set whenever --output was given, as checked above; the fallback is never used.
    switch (form.value_or(Form::kPdf)) {
      case Form::kText:
        // A file has no terminal to ask, so its text chart is fixed at 80 columns with block
        // characters.
        file.Write(TextChart(chart, 80, true));
        break;
      case Form::kSvg:
        file.Write(reports::DrawShareChart(chart, reports::ChartForm::kSvg, creator));
        break;
      case Form::kPng:
        file.Write(reports::DrawShareChart(chart, reports::ChartForm::kPng, creator));
        break;
      case Form::kPdf:
        file.Write(reports::DrawShareChart(chart, reports::ChartForm::kPdf, creator));
        break;
    }
    // Reached only when the drawing and the write have raised nothing; an OutputFailed from any
    // step skips it and becomes the failure status below.
    file.Commit();
  } catch (const reports::OutputFailed& failure) {
    return command.Fail(kExitFailed, failure.what());
  }
  return EXIT_SUCCESS;
}

}  // namespace partshare
