#pragma once
// What the chart of the doctors' shares shows, made from the history by `partshare chart` and
// drawn as a text chart or, through the drawing library, as SVG, PNG or PDF. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partshare {

struct ShareChart {
  // "Each doctor's share of the profit: monthly calculations, 2026-01 to 2026-12".
  std::string title;
  // What was left out and why, one sentence each, shown under the chart.
  std::vector<std::string> notes;
  // The horizontal axis: one period a column, oldest first, the periods without a
  // calculation among them (their columns are the chart's gaps).
  std::vector<std::string> periods;
  // The calculation shown in each column; 0 for none.
  std::vector<std::int64_t> calculations;
  std::string kind;  // "monthly", "quarterly" or "yearly"

  // One position of the set-up: doctor 1 to 9.
  struct Doctor {
    // "2 BAKER / BROWN": the number and every name the position had, in the order they came.
    std::string legend;
    // Per column: the name the calculation gave the position; empty where it has none.
    std::vector<std::string> names;
    // Per column: the doctor's share of the practice's profit in percent (0 where the practice
    // made no profit), and the doctor's profit; none where the column's period has no
    // calculation or the calculation had fewer doctors.
    std::vector<std::optional<double>> share_percent;
    std::vector<std::optional<double>> profit;
  };
  std::vector<Doctor> doctors;
};

}  // namespace partshare
