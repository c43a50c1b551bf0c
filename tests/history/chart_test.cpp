// `partshare chart`: the figures it takes from the history, the text chart, the rows for
// other programs, and the drawn chart read back from its SVG, PNG and PDF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "calc/engine.h"
#include "history/chart_command.h"
#include "history/command_runner.h"
#include "history/commands.h"
#include "history/history.h"
#include "model/month_names.h"
#include "support/pdf_text.h"
#include "support/test_support.h"

namespace partshare {
namespace {

using testing::Noon;
using testing::ScratchDirectory;

// Calculation `k` of `names`' practice, its payments changing the shares from one to the next.
CalculationRecord Calculation(CalculationKind kind, const std::string& label, int k,
                              const NumberedList<std::string>& names) {
  // The number of names fixes the size of every list below, so a caller changes the size of the
  // practice by passing a longer or shorter list. The lists count from 1, as the loop over the
  // doctors does.
  const int n = names.count();
  CalculationRecord r;
  r.Entered.Kind = kind;
  r.Settings.DoctorCount = static_cast<std::int16_t>(n);
  r.Settings.EqualSharePercent = 40;
  r.Settings.DoctorNames = names;
  r.Entered.Figures.Salaries = NumberedList<double>(n, 0.0);
  r.Payments = NumberedList<double>(n, 0.0);
  double salaries = 0;
  for (int i = 1; i <= n; ++i) {
    r.Entered.Figures.Salaries.at(i) = 3000 + 250.5 * i;
    salaries += r.Entered.Figures.Salaries[i];
    // The second and third terms vary with k, so the shares move from one calculation to the next.
    // For k = 1 the second doctor gets 15000 + 1234.567 * 2 * 2 + 2500 * 2 = 24938.268, for k = 5
    // only 22438.268. The payments repeat when k grows by 12, and the third doctor never gets the
    // 2500 step, since 3k divides by 3.
    r.Payments.at(i) = 15000 + 1234.567 * i * (k % 4 + 1) + 2500 * ((k * i) % 3);
  }
  r.Entered.Figures.SalaryTotal = salaries;
  r.Entered.Figures.AdjustedExpenses = 24000.7 + 10.01 * k;
  // The real engine works out the results, so the tests compare the chart with the program's own
  // figures and not with numbers typed in here. The 40 must stay equal to EqualSharePercent above,
  // or the record would contradict its own settings.
  r.Results = ComputePeriodResults(40, r.Entered.Figures.AdjustedExpenses, salaries,
                                   r.Entered.Figures.Salaries, r.Payments);
  // Set after the results are computed, because the assignment above replaces the whole of Results
  // and would wipe out a label given earlier.
  r.Results.ReportLabel = label;
  return r;
}

// A month of 2026 (1 to 12), recorded early in the next.
void RecordMonth(int month, const NumberedList<std::string>& names, int k = 0) {
  // The label holds a month's name without a year, so the time of recording has to place it:
  // December recorded on 4 January 2027 is charted as 2026-12. A k of 0 means "use the month's own
  // number"; another k gives a month that is redone different payments.
  RecordCalculation(Calculation(CalculationKind::kMonthly, std::string(kMonthNames[month - 1]),
                                k ? k : month, names),
                    kHistoryFile, month == 12 ? Noon(2027, 1, 4) : Noon(2026, month + 1, 3));
}

// The test year: twelve months of three doctors, the second renamed from July (to a name with
// an accent: code page 437's "Ü").
void RecordTheYear() {
  // In an empty folder the months are recorded in order, so calculation number and month agree: 1
  // is January and 12 December. Tests rely on this when they index the recorded year or ask
  // whether a number is below 7.
  for (int m = 1; m <= 12; ++m)
    RecordMonth(m, m < 7 ? NumberedList<std::string>{"ADAMS", "BAKER", "CLARK"}
                         : NumberedList<std::string>{"ADAMS", "M\x9aLLER", "CLARK"});
}

// Reads the whole history back through the program's own reader, from number 1 upwards. Callers
// index the result by position, so after RecordTheYear element 0 is January; a record added later
// comes behind the twelve.
std::vector<CalculationRecord> Recorded() {
  std::vector<CalculationRecord> all;
  HistoryReader().ForEachCalculation(1, INT64_MAX,
                                     [&](const CalculationRecord& r) { all.push_back(r); });
  return all;
}

// Tests compare this with the chart's share for exact equality, so the order of the operations
// matters: multiplying by 100 before dividing can differ in the last bit from dividing first.
double ShareOf(const CalculationRecord& r, int doctor) {
  return 100 * r.Results.ProfitShare[doctor] / r.Results.TotalProfit;
}

// Takes the arguments through the real option parser but stops before anything is printed, so that
// a test can look at the figures of the chart themselves. It reads the history of the current
// folder, which must therefore be the test's scratch folder.
ShareChart ChartOf(const std::vector<std::string_view>& args) {
  command_line::Options options;
  CommandStreams streams;
  streams.err = std::fopen("/dev/null", "w");
  command_line::Command command(streams);
  std::vector<std::string_view> all = {"chart"};
  all.insert(all.end(), args.begin(), args.end());
  // A false result means that parsing found nothing to stop for and the options are filled in.
  // What the parser might say goes to /dev/null, and the check here reports the failure instead.
  EXPECT_FALSE(command_line::ParseOptions(command, all, command_line::kOutput, options));
  std::fclose(streams.err);
  HistoryReader history;
  return MakeShareChart(history, options.selection);
}

TEST(ChartFigures, EachDoctorsShareOfTheProfitPeriodByPeriodWithEveryNameOfAPosition) {
  ScratchDirectory scratch("partshare-chart");
  RecordTheYear();
  const ShareChart chart = ChartOf({});
  EXPECT_EQ(chart.title,
            "Each doctor's share of the profit: monthly calculations, 2026-01 to 2026-12");
  EXPECT_EQ(chart.notes, std::vector<std::string>{});
  ASSERT_EQ(chart.periods.size(), 12u);
  EXPECT_EQ(chart.periods.front(), "2026-01");
  EXPECT_EQ(chart.periods.back(), "2026-12");
  ASSERT_EQ(chart.doctors.size(), 3u);
  EXPECT_EQ(chart.doctors[0].legend, "1 ADAMS");
  EXPECT_EQ(chart.doctors[1].legend, "2 BAKER / M\u00dcLLER");
  EXPECT_EQ(chart.doctors[2].legend, "3 CLARK");
  const std::vector<CalculationRecord> year = Recorded();
  for (std::size_t c = 0; c < 12; ++c) {
    EXPECT_EQ(chart.calculations[c], year[c].Number);
    double sum = 0;
    for (int i = 1; i <= 3; ++i) {
      const ShareChart::Doctor& doctor = chart.doctors[static_cast<std::size_t>(i - 1)];
      ASSERT_TRUE(doctor.share_percent[c]);
      // Exact equality is meant: the chart must hold the unrounded share. Only the sum of the
      // three shares, where rounding errors add up, is given a tolerance.
      EXPECT_EQ(*doctor.share_percent[c], ShareOf(year[c], i));
      EXPECT_EQ(*doctor.profit[c], year[c].Results.Profit[i]);
      sum += *doctor.share_percent[c];
    }
    EXPECT_NEAR(sum, 100, 1e-9);
  }
}

TEST(ChartFigures, OneKindAtATimeTheOneMostChosenMonthlyBeforeQuarterlyBeforeYearly) {
  const NumberedList<std::string> two = {"ADAMS", "BAKER"};
  // Records `count` calculations of one kind for successive periods: January onwards, the quarters
  // from the first, or the years from 2021. The single recording date late in 2026 puts the months
  // and quarters in that year, and a quarterly count above 4 would run past its end.
  const auto record = [&](CalculationKind kind, int count) {
    for (int k = 1; k <= count; ++k) {
      const std::string label =
          kind == CalculationKind::kYearly    ? "Year " + std::to_string(2020 + k)
          : kind == CalculationKind::kMonthly ? std::string(kMonthNames[k - 1])
                                              : "Quarter";
      CalculationRecord r = Calculation(kind, label, k, two);
      if (kind == CalculationKind::kQuarterly) {
        // A quarter's label does not say which quarter it is, so the beginning month does: k = 1,
        // 2, 3, 4 gives months 1, 4, 7, 10.
        r.Entered.BeginningMonth = 3 * k - 2;
        r.Entered.Periods.push_back({"QUARTER", r.Entered.Figures});
      }
      RecordCalculation(r, kHistoryFile, Noon(2026, 12, 20));
    }
  };
  // Rows two and three are ties: with 2, 2 and 2 monthly wins, with 1, 2 and 2 quarterly wins over
  // yearly. The fourth shows that a kind with no calculations is not mentioned in the note. The
  // last two expect no note, one because --kind made the choice, the other because there is just
  // one kind.
  const struct {
    int monthly, quarterly, yearly;
    std::vector<std::string_view> args;
    const char* kind;
    const char* note;  // "" for none
  } cases[] = {
      {3,
       2,
       1,
       {},
       "monthly",
       "Monthly, the kind most of the calculations chosen are; 2 quarterly and 1 yearly left out "
       "(--kind charts them)."},
      {2,
       2,
       2,
       {},
       "monthly",
       "Monthly, the kind most of the calculations chosen are; 2 quarterly and 2 yearly left out "
       "(--kind charts them)."},
      {1,
       2,
       2,
       {},
       "quarterly",
       "Quarterly, the kind most of the calculations chosen are; 1 monthly and 2 yearly left out "
       "(--kind charts them)."},
      {1,
       0,
       3,
       {},
       "yearly",
       "Yearly, the kind most of the calculations chosen are; 1 monthly left out (--kind charts "
       "them)."},
      {3, 1, 0, {"--kind", "quarterly"}, "quarterly", ""},
      {0, 4, 0, {}, "quarterly", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.monthly << " monthly, " << c.quarterly << " quarterly, "
                                      << c.yearly << " yearly");
    // A new folder for each case, so that the calculations of the case before are not counted in
    // this one.
    ScratchDirectory scratch("partshare-chart-kind");
    record(CalculationKind::kMonthly, c.monthly);
    record(CalculationKind::kQuarterly, c.quarterly);
    record(CalculationKind::kYearly, c.yearly);
    const ShareChart chart = ChartOf(c.args);
    EXPECT_EQ(chart.kind, c.kind);
    EXPECT_NE(chart.title.find(std::string(c.kind) + " calculations"), std::string::npos)
        << chart.title;
    // The first character of the note tells whether one is expected: for "" it is the terminating
    // zero, and the chart must then have no notes at all.
    EXPECT_EQ(chart.notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
  }
}

TEST(ChartFigures, AMissingPeriodIsAGapVoidAndEarlierRedoneCalculationsAreLeftOut) {
  ScratchDirectory scratch("partshare-chart-gaps");
  const NumberedList<std::string> two = {"ADAMS", "BAKER"};
  const NumberedList<std::string> three = {"ADAMS", "BAKER", "CLARK"};
  RecordMonth(1, two);                            // 1
  RecordMonth(2, two);                            // 2
  RecordMonth(5, two);                            // 3: March and April missing
  RecordMonth(5, three, 9);                       // 4: May redone with a third doctor
  RecordMonth(6, three);                          // 5, made void
  RecordMonth(7, three);                          // 6
  RecordMonth(8, three, 11);                      // 7, made void: August has none standing
  RecordMonth(9, {"ADAMS", "BA\aKER", "CLARK"});  // 8, a bell in a name
  // 9: of no known period.
  RecordCalculation(Calculation(CalculationKind::kMonthly, "SPECIAL RUN", 3, two), kHistoryFile,
                    Noon(2026, 6, 15));
  // One calculation is made void with a reason and one without, so both forms of the command are
  // used. The two leave June and August with nothing to show, and the notes must count both.
  ASSERT_EQ(RunCommand({"void", "5", "mistyped"}).status, 0);
  ASSERT_EQ(RunCommand({"void", "7"}).status, 0);

  const ShareChart chart = ChartOf({});
  EXPECT_EQ(chart.periods,
            (std::vector<std::string>{"2026-01", "2026-02", "2026-03", "2026-04", "2026-05",
                                      "2026-06", "2026-07", "2026-08", "2026-09"}));
  // A 0 marks a period with no calculation to show. March and April were never recorded, June and
  // August are void, and May shows 4 because the later of its two calculations counts. Calculation
  // 9 has no period and so appears in none.
  EXPECT_EQ(chart.calculations, (std::vector<std::int64_t>{1, 2, 0, 0, 4, 0, 6, 0, 8}));
  ASSERT_EQ(chart.doctors.size(), 3u);
  EXPECT_EQ(chart.doctors[1].legend, "2 BAKER / BA?KER") << "a control character is \"?\"";
  // The third doctor only where the calculation had one.
  const auto& clark = chart.doctors[2].share_percent;
  // A share can be absent for two reasons. In January there is a calculation but it has only two
  // doctors; in June, index 5, there is no calculation standing, although the void one had three.
  EXPECT_FALSE(clark[0]);
  EXPECT_FALSE(clark[1]);
  EXPECT_TRUE(clark[4]);
  EXPECT_FALSE(clark[5]);
  EXPECT_TRUE(clark[8]);
  EXPECT_EQ(chart.notes,
            (std::vector<std::string>{
                "Left out: 2 void calculations.",
                "Left out, of no known period (partshare period N PERIOD sets it): calculation 9.",
                "Of two calculations of one period the later is shown: 2026-05 (4 shown, 3 left "
                "out)."}));

  // On a terminal a run of periods without a calculation is one line.
  const Ran shown = RunCommand({"chart"}, nullptr, true);
  // March and April share one line that names the last month of the run, while June, a gap of a
  // single month, gets a line without "to". January's line for the third doctor must say something
  // else, since a calculation exists there.
  EXPECT_NE(shown.out.find("\n  2026-03  no calculation to 2026-04\n  2026-05  "),
            std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("\n  2026-06  no calculation\n  2026-07  "), std::string::npos);
  EXPECT_NE(shown.out.find("\n  2026-01  not in the set-up\n"), std::string::npos);

  // Quarters and years have their gaps too.
  ScratchDirectory other("partshare-chart-gaps");
  // The first and third quarters, recorded on 5 April and 5 October, just after each has ended.
  // The second is left out and must appear as a gap in the list of periods.
  for (int first : {1, 7}) {
    CalculationRecord q = Calculation(CalculationKind::kQuarterly, "Quarter", first, two);
    q.Entered.BeginningMonth = first;
    q.Entered.Periods.push_back({"QUARTER", q.Entered.Figures});
    RecordCalculation(q, kHistoryFile, Noon(2026, first + 3, 5));
  }
  for (const char* year : {"Year 2023", "Year 2026"})
    RecordCalculation(Calculation(CalculationKind::kYearly, year, 1, two), kHistoryFile,
                      Noon(2027, 1, 10));
  EXPECT_EQ(ChartOf({"--kind", "quarterly"}).periods,
            (std::vector<std::string>{"2026-Q1", "2026-Q2", "2026-Q3"}));
  EXPECT_EQ(ChartOf({"--kind", "yearly"}).periods,
            (std::vector<std::string>{"2023", "2024", "2025", "2026"}));
  // The calculations are numbered in one series across the kinds: the two quarters took 1 and 2,
  // so the years 2023 and 2026 are 3 and 4, with 2024 and 2025 empty between them.
  EXPECT_EQ(ChartOf({"--kind", "yearly"}).calculations, (std::vector<std::int64_t>{3, 0, 0, 4}));
}

// --- the text chart and the rows -----------------------------------------------------------

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // After the loop `at` is one past the last newline. For "a\nb" it is 2 while the size is 3, so a
  // last line without its newline fails here instead of being dropped unnoticed.
  EXPECT_EQ(at, text.size()) << "the last line ends";
  return lines;
}

// Counts the bytes that begin a UTF-8 character by skipping the continuation bytes, whose top two
// bits are 10. "MÜLLER" is 7 bytes but 6 columns. This holds for text whose characters are each
// one column wide.
std::size_t Columns(const std::string& utf8) {
  std::size_t columns = 0;
  for (char ch : utf8) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return columns;
}

TEST(TextChart, FitsTheTerminalWithABarAShareAndAProfitPerPeriodInBlocksOrAscii) {
  ScratchDirectory scratch("partshare-chart-text");
  RecordTheYear();
  // A long name, cut to fit.
  RecordMonth(1, {"ADAMS", "BAKER", std::string(100, 'C')}, 20);
  const std::vector<CalculationRecord> year = Recorded();
  const struct {
    int width;
    bool utf8;
  } cases[] = {{80, true}, {80, false}, {132, true}, {40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << (c.utf8 ? " UTF-8" : " ASCII"));
    const Ran ran = RunCommand({"chart"}, nullptr, true, c.width, c.utf8);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> lines = LinesOf(ran.out);
    // A terminal narrower than 80 columns still gets the layout for 80, so the case of 40 expects
    // the same widths as 80.
    const std::size_t width = static_cast<std::size_t>(std::max(c.width, 80));
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Columns(line));
    // The widest line must leave the last column free yet come close to it: for 80 columns it is
    // 77, 78 or 79 wide.
    EXPECT_LT(widest, width) << ran.out;
    EXPECT_GT(widest, width - 4) << "the bars take the width";
    EXPECT_EQ(ran.out.find("\u2588") != std::string::npos, c.utf8);
    if (!c.utf8) {
      // Without UTF-8 the bars turn to ASCII but the names keep their accents, so the name is
      // removed before looking for other bytes of 128 or more. It is 7 bytes long, the Ü taking
      // two. Only its first appearance goes, and a name that is missing makes erase throw, which
      // fails the test.
      std::string names_aside = ran.out;
      for (const char* name : {"M\u00dcLLER"}) names_aside.erase(names_aside.find(name), 7);
      EXPECT_TRUE(std::all_of(names_aside.begin(), names_aside.end(),
                              [](char ch) { return static_cast<unsigned char>(ch) < 128; }));
    }
    // Each doctor's block: one line a period, its share to a tenth and its profit.
    for (int i = 1; i <= 3; ++i) {
      // A doctor's heading begins with the number and a space. The period lines are indented by
      // two spaces, so they cannot be taken for a heading.
      const auto heading = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with(std::to_string(i) + " ");
      });
      ASSERT_NE(heading, lines.end());
      for (int m = 1; m <= 12; ++m) {
        // The twelve periods must follow the heading directly and in order, so the line m places
        // below it is month m.
        const std::string& line = *(heading + m);
        // January was redone as the thirteenth calculation, so its figures are at index 12 and not
        // 0. The other months are at m - 1, for example July at 6.
        const CalculationRecord& r = year[static_cast<std::size_t>(m == 1 ? 12 : m - 1)];
        char share[16];
        std::snprintf(share, sizeof share, "%.1f %%", ShareOf(r, i));
        EXPECT_TRUE(
            line.starts_with("  2026-" + std::string(m < 10 ? "0" : "") + std::to_string(m)))
            << line;
        EXPECT_NE(line.find(share), std::string::npos) << line << " " << share;
        EXPECT_TRUE(line.ends_with(command_line::ListedAmount(r.Results.Profit[i]))) << line;
      }
    }
    // Notes are wrapped to the width of the terminal, so where their lines break differs between
    // the cases. Turning the newlines back into spaces lets one search text serve for all the
    // widths.
    std::string flowing = ran.out;
    std::replace(flowing.begin(), flowing.end(), '\n', ' ');
    EXPECT_NE(flowing.find("Of two calculations of one period the later is shown: 2026-01 (13 "
                           "shown, 1 left out)."),
              std::string::npos);
  }
  // The bars' lengths follow the shares: the longest bar is the largest share's.
  const Ran ascii = RunCommand({"chart"}, nullptr, true, 80, false);
  // The ASCII chart is used because each step of a bar is then one '#' byte that can simply be
  // counted. Of several bars equally long the first is kept.
  std::size_t longest = 0;
  std::string longest_line;
  for (const std::string& line : LinesOf(ascii.out)) {
    const std::size_t bar = static_cast<std::size_t>(std::count(line.begin(), line.end(), '#'));
    if (bar > longest) longest = bar, longest_line = line;
  }
  // Starts at index 1 because index 0 is the first January, which the redone one replaces in the
  // chart. Its share must not be taken for the largest shown.
  double largest = 0;
  for (std::size_t k = 1; k < year.size(); ++k)
    for (int i = 1; i <= 3; ++i) largest = std::max(largest, ShareOf(year[k], i));
  char share[16];
  std::snprintf(share, sizeof share, "%.1f %%", largest);
  EXPECT_NE(longest_line.find(share), std::string::npos) << longest_line;
}

TEST(ChartRows, IntoAPipeOneTabSeparatedLinePerPeriodAndDoctorWithTheExactShare) {
  ScratchDirectory scratch("partshare-chart-rows");
  RecordTheYear();
  const Ran ran = RunCommand({"chart", "--from", "2026-06"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> lines = LinesOf(ran.out);
  // The heading and then seven months, June to December, with three doctors each: 22 lines.
  ASSERT_EQ(lines.size(), 1u + 7 * 3);
  EXPECT_EQ(lines[0], "kind\tperiod\tcalculation\tdoctor\tname\tshare_percent\tprofit");
  const std::vector<CalculationRecord> year = Recorded();
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const CalculationRecord& r = year[5 + (k - 1) / 3];
    const int i = static_cast<int>((k - 1) % 3) + 1;
    // Starts with one empty field and opens another at each tab, so empty fields are kept and six
    // tabs give seven fields.
    std::vector<std::string> fields(1);
    for (char ch : lines[k]) {
      if (ch == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += ch;
      }
    }
    ASSERT_EQ(fields.size(), 7u) << lines[k];
    EXPECT_EQ(fields[0], "monthly");
    EXPECT_EQ(fields[2], std::to_string(r.Number));
    EXPECT_EQ(fields[3], std::to_string(i));
    // The record holds the name in code page 437 and the row is UTF-8, so the second doctor's name
    // is spelled out here. The other two names are plain ASCII, the same in both, and can be
    // compared directly.
    EXPECT_EQ(fields[4], i != 2         ? r.Settings.DoctorNames[i]
                         : r.Number < 7 ? "BAKER"
                                        : "M\u00dcLLER");
    double share = 0;
    // The share must be written with enough digits to give back the very same double, which is why
    // it is compared without a tolerance. from_chars reads a decimal point whatever the locale.
    std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), share);
    EXPECT_EQ(share, ShareOf(r, i)) << "read back exactly";
    std::string cents;
    command_line::AppendCents(cents, r.Results.Profit[i]);
    EXPECT_EQ(fields[6], cents);
  }
}

// --- the drawn chart -----------------------------------------------------------------------

// Whether `xml` is well-formed as far as its elements go: every tag closed in order, every
// attribute quoted, no stray "<" or "&" in the text.
bool WellFormed(const std::string& xml) {
  // The names of the elements still open, innermost last. A closing tag must match the last one,
  // so "<a><b></a>" is refused at "</a>".
  std::vector<std::string> open;
  std::size_t at = 0;
  bool root_seen = false;
  while ((at = xml.find('<', at)) != std::string::npos) {
    if (xml.compare(at, 4, "<!--") == 0) {
      at = xml.find("-->", at);
      if (at == std::string::npos) return false;
      continue;
    }
    // The first ">" is taken as the end of the tag, so this check is meant for XML without that
    // character inside an attribute's value.
    const std::size_t end = xml.find('>', at);
    if (end == std::string::npos) return false;
    const std::string tag = xml.substr(at + 1, end - at - 1);
    const std::string text_before = xml.substr(0, at);
    at = end + 1;
    if (tag.starts_with("?") || tag.starts_with("!")) continue;
    if (tag.starts_with("/")) {
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      continue;
    }
    // A second element outside the root is refused: in "<a/><b/>" nothing is open when "<b/>"
    // comes, but a root has already been seen.
    if (open.empty() && root_seen) return false;
    root_seen = true;
    const std::string name = tag.substr(0, tag.find_first_of(" \n/"));
    // Attributes: name="value", the quotes even.
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return false;
    // An element that closes itself is not pushed, because no closing tag will come to take it off
    // again.
    if (!tag.ends_with("/")) open.push_back(name);
  }
  // Text between the tags holds no "<" (found above as a tag) and every "&" begins an entity.
  for (std::size_t amp = xml.find('&'); amp != std::string::npos; amp = xml.find('&', amp + 1))
    if (xml.find(';', amp) > amp + 8) return false;
  // Asking for a root as well makes an empty text or one without elements fail, although nothing
  // is left open in it.
  return root_seen && open.empty();
}

// The markers of the SVG: every filled path but the glyphs' (inside <defs>), by its fill
// colour, each as the centre of its box.
std::map<std::string, std::vector<std::pair<double, double>>> MarkersOf(const std::string& svg) {
  std::map<std::string, std::vector<std::pair<double, double>>> markers;
  const std::string body = svg.substr(svg.find("</defs>"));
  for (std::size_t at = body.find("<path"); at != std::string::npos;
       at = body.find("<path", at + 1)) {
    const std::string element = body.substr(at, body.find('>', at) - at);
    const std::size_t fill = element.find("fill:rgb(");
    if (fill == std::string::npos) continue;
    // The marker's prefix is 9 characters long, so the colour is what stands between the
    // parentheses. It serves as the key of the map, and the gap test puts it back into
    // "stroke:rgb(...)" to find the lines of the same doctor.
    const std::string colour = element.substr(fill + 9, element.find(')', fill) - fill - 9);
    // The leading space in the search text keeps an attribute such as id=" from being taken for
    // the path.
    const std::size_t d = element.find(" d=\"");
    const std::string path = element.substr(d + 4, element.find('"', d + 4) - d - 4);
    // Collects the numbers of the path and steps over the letters and spaces, where from_chars
    // fails, one character at a time. The box below takes the numbers as x and y in turn, so the
    // path must consist of commands with absolute coordinate pairs.
    std::vector<double> numbers;
    const char* p = path.data();
    const char* end = p + path.size();
    while (p < end) {
      double value = 0;
      const auto [next, error] = std::from_chars(p, end, value);
      if (error == std::errc()) {
        numbers.push_back(value);
        p = next;
      } else {
        ++p;
      }
    }
    double low_x = 1e9, high_x = -1e9, low_y = 1e9, high_y = -1e9;
    for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
      low_x = std::min(low_x, numbers[k]);
      high_x = std::max(high_x, numbers[k]);
      low_y = std::min(low_y, numbers[k + 1]);
      high_y = std::max(high_y, numbers[k + 1]);
    }
    // The middle of the box: extremes of (10, 20) and (30, 60) give (20, 40). For a symmetrical
    // marker this is the point it stands for, whatever its shape, so the markers of different
    // doctors can be measured alike.
    markers[colour].push_back({(low_x + high_x) / 2, (low_y + high_y) / 2});
  }
  return markers;
}

// The 32-bit big-endian number at `at`.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  // Each byte is made unsigned before it is added. The height 1000 is the bytes 00 00 03 E8, and
  // E8 taken as a negative char would set all the higher bits of the result.
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k)
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

TEST(DrawnChart, TheTestYearAsSvgPngAndPdf) {
  ScratchDirectory scratch("partshare-chart-drawn");
  RecordTheYear();
  const std::string history = scratch.Read(kHistoryFile);
  for (const char* file : {"year.svg", "year.png", "year.pdf", "year.PDF"}) {
    const Ran ran = RunCommand({"chart", "--output", file});
    EXPECT_EQ(ran.status, 0) << file << ": " << ran.err;
    EXPECT_EQ(ran.out + ran.err, "") << file;
  }
  // Drawing a chart reads the history and must leave the file as it was, byte for byte.
  EXPECT_EQ(scratch.Read(kHistoryFile), history);
  EXPECT_EQ(scratch.Read("year.PDF").substr(0, 5), "%PDF-") << "the extension in any case";

  // The PDF: one A4 page, landscape, its text selectable: the title, the names, the periods.
  const std::string pdf = (scratch.path() / "year.pdf").string();
  const std::string info = testing::ToolOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       841.89 x 595.28 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Each doctor's share of the profit: monthly calculations, "
                      "2026-01 to 2026-12\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Creator:         partshare "), std::string::npos) << info;
  const std::string text = testing::ToolOutput("pdftotext '" + pdf + "' -");
  for (const char* shown : {"Each doctor's share of the profit", "1 ADAMS", "2 BAKER / M\u00dcLLER",
                            "3 CLARK", "Share of the profit, percent"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  for (int m = 1; m <= 12; ++m) {
    const std::string period = "2026-" + std::string(m < 10 ? "0" : "") + std::to_string(m);
    EXPECT_NE(text.find(period), std::string::npos) << period;
  }
  const std::string fonts = testing::ToolOutput("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  // pdffonts prints yes or no for each font, and not just for embedding: it also says whether the
  // font is a subset and has a map to Unicode. A "no" in any of these columns fails the test.
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded:\n" << fonts;

  // The PNG: 1600 x 1000 pixels, as its header says.
  const std::string png = scratch.Read("year.png");
  // The header fields read below end at byte 24: the chunk's type at 12, the width at 16 and the
  // height at 20. A shorter file must stop the test here, before BigEndian reads beyond the end.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 1600u);
  EXPECT_EQ(BigEndian(png, 20), 1000u);

  // The SVG: well-formed, 1600 x 1000, and its markers where the history's figures put them.
  const std::string svg = scratch.Read("year.svg");
  EXPECT_TRUE(WellFormed(svg));
  EXPECT_NE(svg.find("<svg "), std::string::npos);
  EXPECT_NE(svg.find(" width=\"1600px\" height=\"1000px\" viewBox=\"0 0 1600 1000\""),
            std::string::npos);
  const auto markers = MarkersOf(svg);
  const std::vector<CalculationRecord> year = Recorded();
  // Each doctor's: twelve in the share panel (the upper half), twelve in the profit panel,
  // and the legend's, right of all of them.
  std::vector<std::vector<std::pair<double, double>>> share_points, profit_points;
  for (const auto& [colour, points] : markers) {
    // 12 shares, 12 profits and 1 legend marker make 25. Colours with another number of filled
    // paths belong to other parts of the drawing and are passed over.
    if (points.size() != 25) continue;
    std::vector<std::pair<double, double>> sorted = points;
    // Pairs sort by x first, so the legend's marker, the farthest right, comes last and can be
    // removed. The rest are then in the order of the months, which check_panel relies on when it
    // takes index c for month c.
    std::sort(sorted.begin(), sorted.end());
    sorted.pop_back();  // the legend's
    auto& shares = share_points.emplace_back();
    auto& profits = profit_points.emplace_back();
    // The two markers of a month have the same x and are told apart by height: y grows downwards
    // from 0 to 1000, so a y below 500 is in the upper panel.
    for (const auto& point : sorted) (point.second < 500 ? shares : profits).push_back(point);
  }
  ASSERT_EQ(share_points.size(), 3u) << "three doctors, each of its own colour";
  // The doctors in the order of their first share.
  const auto check_panel = [&](std::vector<std::vector<std::pair<double, double>>> panel,
                               const auto& figure) {
    ASSERT_EQ(panel.size(), 3u);
    std::vector<int> doctor_of(3, -1);
    for (std::size_t g = 0; g < 3; ++g) ASSERT_EQ(panel[g].size(), 12u);
    // Which doctor each colour is: fit y = a + b * figure from the first two doctors' January
    // and check all the others against it, trying each assignment.
    std::vector<int> order = {1, 2, 3};
    bool matched = false;
    do {
      // The map orders its entries by colour and not by doctor, so each assignment of doctors to
      // colours is tried. Two January points give the scale: figures 30 and 40 at heights 300 and
      // 200 give b = -10 and a = 600, and a figure of 35 must then stand at 250. The slope must be
      // negative, since a larger figure stands higher and has a smaller y.
      const double f0 = figure(year[0], order[0]);
      const double f1 = figure(year[0], order[1]);
      const double b = (panel[1][0].second - panel[0][0].second) / (f1 - f0);
      const double a = panel[0][0].second - b * f0;
      bool all = b < 0;
      for (std::size_t g = 0; g < 3 && all; ++g)
        for (std::size_t c = 0; c < 12 && all; ++c)
          all = std::fabs(panel[g][c].second - (a + b * figure(year[c], order[g]))) < 0.01;
      matched = matched || all;
    } while (!matched && std::next_permutation(order.begin(), order.end()));
    EXPECT_TRUE(matched) << "each marker's height is its figure on one scale";
    // The months evenly along the axis, every doctor's at the same place.
    const double step = (panel[0][11].first - panel[0][0].first) / 11;
    // Twelve months at more than 50 units each spread over more than 550 of the 1600, so markers
    // drawn all in one place would not pass as evenly spaced.
    EXPECT_GT(step, 50);
    for (std::size_t g = 0; g < 3; ++g)
      for (std::size_t c = 0; c < 12; ++c)
        EXPECT_NEAR(panel[g][c].first, panel[0][0].first + double(c) * step, 0.01);
  };
  check_panel(share_points, ShareOf);
  check_panel(profit_points, [](const CalculationRecord& r, int i) { return r.Results.Profit[i]; });
}

TEST(DrawnChart, AMissingPeriodBreaksTheLinesAndHasNoMarker) {
  ScratchDirectory scratch("partshare-chart-gap");
  for (int month : {1, 2, 4}) RecordMonth(month, {"ADAMS", "BAKER"});
  ASSERT_EQ(RunCommand({"chart", "--output", "gap.svg"}).status, 0);
  const std::string svg = scratch.Read("gap.svg");
  const auto markers = MarkersOf(svg);
  // Each doctor's lines (stroked, not filled, in its colour): in each panel a segment from
  // January to February, none on to April; and the legend's.
  int doctors = 0;
  for (const auto& [colour, points] : markers) {
    // Three months in each of two panels and the legend's marker: 7. A marker drawn for the
    // missing March would make it 9, the colour would be passed over, and the count of doctors at
    // the end would fail.
    if (points.size() != 3 + 3 + 1) continue;
    ++doctors;
    int lines = 0;
    for (std::size_t at = svg.find("fill:none;"); at != std::string::npos;
         at = svg.find("fill:none;", at + 1)) {
      const std::string element = svg.substr(at, svg.find('>', at) - at);
      if (element.find("stroke:rgb(" + colour + ")") == std::string::npos) continue;
      // One straight segment is a move and a single 'L'. April, with no neighbour before or after
      // it, has a marker but no line.
      const std::string path = element.substr(element.find(" d=\""));
      // One segment: none across the gap to April.
      EXPECT_EQ(std::count(path.begin(), path.end(), 'L'), 1) << path;
      ++lines;
    }
    EXPECT_EQ(lines, 3) << "the two panels' and the legend's";
  }
  // Without this check the test would pass even if no colour had the expected number of markers,
  // because the loop would then have examined nothing.
  EXPECT_EQ(doctors, 2);
}

TEST(DrawnChart, NothingToChartOrAWrongFileIsOneLineAndNoFileAndTheHistoryStaysAsItWas) {
  ScratchDirectory scratch("partshare-chart-faults");
  const struct {
    std::vector<std::string_view> args;
    int status;
    const char* message;
  } empty[] = {
      {{"chart", "--output", "c.pdf"},
       2,
       "partshare: there is nothing to chart: no calculation has been recorded in this folder "
       "yet\n"},
  };
  for (const auto& c : empty) {
    const Ran ran = RunCommand(c.args);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err, c.message);
  }
  // Asking for a chart in an empty folder must create neither the output nor an empty history.
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{}) << "no history made, no file";

  RecordMonth(1, {"ADAMS", "BAKER"});
  RecordMonth(2, {"ADAMS", "BAKER"});
  // Leaves February with a void calculation and nothing else, for the case that chooses 2026-02.
  // January still stands, so the cases about the output's name do not fail for want of something
  // to chart.
  ASSERT_EQ(RunCommand({"void", "2"}).status, 0);
  // A name with a valid extension that already exists but is no regular file. It must be refused
  // with status 1, and it must still be in the folder after each case.
  ASSERT_EQ(::mkfifo("fifo.pdf", 0600), 0);
  const std::string history = scratch.Read(kHistoryFile);
  // Status 2 is for a request that cannot be carried out as given, status 1 for an output file
  // that cannot be written. A null message means that the wording is left open.
  const struct {
    std::vector<std::string_view> args;
    int status;
    const char* message;
  } cases[] = {
      {{"chart", "--period", "2026-02", "--output", "c.pdf"},
       2,
       "partshare: there is nothing to chart: the calculation chosen is void\n"},
      {{"chart", "--kind", "yearly", "--output", "c.svg"},
       2,
       "partshare: there is nothing to chart: no calculation recorded in this folder is "
       "chosen\n"},
      {{"chart", "--output", "c.jpg"},
       2,
       "partshare: --output c.jpg: the name must end in .svg, .png, .pdf or .txt (- is a PDF on "
       "standard output); usage: "},
      {{"chart", "--output", "c"},
       2,
       "partshare: --output c: the name must end in .svg, .png, .pdf or .txt (- is a PDF on "
       "standard output); usage: "},
      {{"chart", "7", "--output", "c.png"},
       2,
       "partshare: there is no calculation 7 in parthist.db\n"},
      {{"chart", "--output", "no/such/c.pdf"}, 1, nullptr},
      {{"chart", "--output", "fifo.pdf"}, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran ran = RunCommand(c.args);
    EXPECT_EQ(ran.status, c.status);
    if (c.message) {
      // A wrong use ends with the usage.
      EXPECT_EQ(ran.err.substr(0, std::string(c.message).size()), c.message);
      EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    } else {
      // The output file's own faults, said by the writer in one line.
      EXPECT_TRUE(ran.err.starts_with("partshare: ")) << ran.err;
      EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
    }
    EXPECT_EQ(ran.out, "");
    // After each failure the folder must hold just these two entries, so a half-written or
    // temporary output left behind is found too.
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"fifo.pdf", "parthist.db"}));
    EXPECT_EQ(scratch.Read(kHistoryFile), history);
  }
  // A PDF is not written to a terminal.
  const Ran onto_terminal = RunCommand({"chart", "--output", "-"}, nullptr, true);
  EXPECT_EQ(onto_terminal.status, 2);
  EXPECT_TRUE(onto_terminal.err.starts_with("partshare: a PDF is not written to a terminal"))
      << onto_terminal.err;
  EXPECT_EQ(onto_terminal.out, "");
  // Into a pipe it is.
  EXPECT_TRUE(RunCommand({"chart", "--output", "-"}).out.starts_with("%PDF-"));
  // A history that cannot be read: status 1.
  scratch.Write(kHistoryFile, "not a history at all, but a file of text that is long enough");
  // The argument list is a valid one, so the damaged history alone causes the failure, and the
  // status is 1 and not the 2 of a wrong request.
  const Ran damaged = RunCommand({"chart", "--output", "c.pdf"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(damaged.err.starts_with("partshare: ")) << damaged.err;
  EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"fifo.pdf", "parthist.db"}));
}

}  // namespace
}  // namespace partshare
