#include "results/results_file.h"

#include <vector>

#include "console/console.h"
#include "console/recovery.h"
#include "console/text_file.h"

namespace partshare {

namespace {

const std::string kResultsFile = "partend.dat";

}  // namespace

std::optional<ErrorCondition> WriteResultsFile(Console &console, const PeriodResults &results) {
  Recovery &recovery = console.recovery();
  std::optional<ErrorCondition> failure;
  // A step of the writer's that notes its first failure before the recovery answers it.
  const auto step = [&](auto &&work) {
    recovery.Step([&] {
      try {
        work();
      } catch (const ErrorCondition &error) {
        if (!failure) failure = error;
        throw;
      }
    });
  };
  TextFileWriter writer;
  step([&] { writer.Open(kResultsFile); });
  step([&] {
    writer.WriteRecord({results.TotalPayments, results.AdjustedExpenses, results.TotalProfit,
                        results.ReportLabel});
  });
  for (int i = 1; i <= results.doctor_count(); ++i) {
    step([&] {
      writer.WriteRecord({results.ExpenseShare[i], results.Profit[i], results.ProfitShare[i]});
    });
  }
  // Only a writer that wrote every record puts the new file in place; after any
  // failure the earlier file stays whole.
  step([&] { writer.Close(); });
  return failure;
}

PeriodResults ReadResultsFile(Console &console, int n) {
  Recovery &recovery = console.recovery();
  PeriodResults results = PeriodResults::ForDoctors(n);
  TextFileReader reader;
  recovery.Step([&] { reader.Open(kResultsFile); });
  recovery.Step([&] {
    const std::vector<FileItem> items = reader.ReadItems(
        {ItemKind::kDouble, ItemKind::kDouble, ItemKind::kDouble, ItemKind::kText});
    results.TotalPayments = std::get<double>(items[0]);
    results.AdjustedExpenses = std::get<double>(items[1]);
    results.TotalProfit = std::get<double>(items[2]);
    results.ReportLabel = std::get<std::string>(items[3]);
  });
  for (int i = 1; i <= n; ++i) {
    // A doctor's three values are stored together or not at all: a line cut
    // short leaves the whole doctor at 0.
    recovery.Step([&] {
      const std::vector<FileItem> items =
          reader.ReadItems({ItemKind::kDouble, ItemKind::kDouble, ItemKind::kDouble});
      results.ExpenseShare.at(i) = std::get<double>(items[0]);
      results.Profit.at(i) = std::get<double>(items[1]);
      results.ProfitShare.at(i) = std::get<double>(items[2]);
    });
  }
  recovery.Step([&] { reader.Close(); });
  return results;
}

}  // namespace partshare
