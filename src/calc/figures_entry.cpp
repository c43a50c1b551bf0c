/*
 * Collects one period's expenses, salaries and deductions on up to two screens and derives the
 * adjusted expenses from them; it also adds several periods into quarter sums. EnterPeriodFigures
 * fills one PeriodFigures, which both screen loops change in place and clear before a repeated
 * entry. The salary total grows while the salaries are typed, whereas the adjusted expenses are
 * worked out once, after both screens are done. Sums go through StoreAmount, so a result that is
 * not finite leaves the earlier value standing.
 */
#include "calc/figures_entry.h"

#include "console/boxes.h"
#include "console/console.h"
#include "console/line_entry.h"
#include "console/numbers.h"

namespace partshare {

namespace {

// A money field: a line entry at (row, column) whose text becomes an amount.
MoneyAmount EnterAmount(Console& console, std::string_view prompt, bool stay_on_line) {
  return ParseMoneyEntry(LineEntry(console, prompt, stay_on_line));
}

// Each pass draws the whole form first and only then returns to the fields for typing, so the user
// sees every doctor's line before the first entry. Doctor i stands on row 11 + i, so the first
// salary is on row 12; the drawing loop and the typing loop must agree on this.
void EnterExpensesAndSalaries(Console& console, std::string_view label,
                              const NumberedList<std::string>& doctor_names,
                              PeriodFigures& figures) {
  const int doctor_count = doctor_names.count();
  for (;;) {
    console.SetColour(15, 12);
    console.ClearScreen();
    TitleBanner(console, 2);
    console.PlaceCursor(5, 33);
    console.PrintText("REPORT FOR " + std::string(label), true);

    console.PlaceCursor(8, 10);
    console.PrintText("TOTAL EXPENSES");
    console.PlaceCursor(8, 50);
    console.SetColour(1, 15);
    console.PrintText(Console::Blanks(12), true);
    console.SetColour(15, 12);

    console.PlaceCursor(10, 10);
    console.PrintText("PARTNERS SALARIES:", true);
    for (int i = 1; i <= doctor_count; ++i) {
      console.PlaceCursor(11 + i, 12);
      console.PrintText("Dr. " + doctor_names[i] + "'s Salary", true);
      console.PlaceCursor(11 + i, 51);
      console.SetColour(1, 15);
      console.PrintText(Console::Blanks(11), true);
      console.SetColour(15, 12);
    }

    // The prompt blank puts the typing in column 51, inside the field drawn from 50.
    console.SetColour(14, 12);
    console.PlaceCursor(8, 50, 1, 3, 7);
    StoreAmount(figures.TotalExpenses, EnterAmount(console, " ", false));
    for (int i = 1; i <= doctor_count; ++i) {
      console.PlaceCursor(11 + i, 50);
      StoreAmount(figures.Salaries.at(i), EnterAmount(console, " ", false));
      // Running sum in doctor order: salaries of 1000 and 2000 leave 1000, then 3000.
      StoreAmount(figures.SalaryTotal, figures.SalaryTotal + figures.Salaries[i]);
    }

    console.SetColour(14, 12);
    const bool again = AskToReEnter(console, 0);
    console.SetColour(15, 12);
    if (!again) return;
    console.ClearScreen();
    // The total has to go back to 0 because the next pass adds to it: after 3000, a second entry
    // adding up to 3500 would otherwise give 6500.
    figures.SalaryTotal = 0;
    figures.TotalExpenses = 0;
    figures.Salaries.Fill(0.0);
  }
}

void EnterDeductions(Console& console, std::string_view label, int heading_column,
                     DeductionsCursor cursor, PeriodFigures& figures) {
  constexpr int kRows[3] = {10, 14, 18};
  // Runs parallel to kRows: the amount at index k is typed on the row at index k, so the two
  // arrays must keep the same order as the captions.
  MoneyAmount* const amounts[3] = {&figures.BonusPayments, &figures.PatientRefunds,
                                   &figures.OtherDeductibleExpenses};
  for (;;) {
    console.ClearScreen();
    TitleBanner(console, 2);
    console.PlaceCursor(5, heading_column);
    console.PrintText("REPORT FOR " + std::string(label), true);
    console.PlaceCursor(10, 10);
    console.PrintText("BONUS PAYMENTS", true);
    console.PlaceCursor(14, 10);
    console.PrintText("PATIENT REFUNDS", true);
    console.PlaceCursor(18, 10);
    console.PrintText("OTHER DEDUCTIBLE EXPENSES", true);
    for (int row : kRows) {
      console.PlaceCursor(row, 50);
      console.SetColour(1, 15);
      console.PrintText(Console::Blanks(11), true);
    }

    console.SetColour(14, 12);
    for (int k = 0; k < 3; ++k) {
      console.PlaceCursor(kRows[k], 50);
      StoreAmount(*amounts[k], EnterAmount(console, "", true));
    }

    console.SetColour(14, 12);
    // Hiding passes 0 to the question; an empty value leaves the cursor's visibility untouched.
    const std::optional<int> visible =
        cursor == DeductionsCursor::kHidden ? std::optional<int>(0) : std::nullopt;
    const bool again = AskToReEnter(console, visible);
    console.SetColour(15, 12);
    if (!again) return;
    console.ClearScreen();
    // Clears the three deductions only; the expenses and salaries accepted on the earlier screen
    // stay.
    for (MoneyAmount* amount : amounts) *amount = 0;
  }
}

}  // namespace

// Only asks and reports the answer; clearing the old figures before another pass is left to the
// caller.
bool AskToReEnter(Console& console, std::optional<int> visible) {
  console.PlaceCursor(23, 13, visible);
  console.PrintText("Do you wish to re-enter figures?   Type (Y)es or (N)o", true);
  return AskYesNo(console);
}

PeriodFigures EnterPeriodFigures(Console& console, std::string_view label,
                                 int deductions_heading_column,
                                 const NumberedList<std::string>& doctor_names,
                                 DeductionsCursor cursor) {
  PeriodFigures figures;
  // Sized before the entry begins, since the salary loop writes to existing entries 1 to the
  // doctor count.
  figures.Salaries = NumberedList<MoneyAmount>(doctor_names.count(), 0.0);
  EnterExpensesAndSalaries(console, label, doctor_names, figures);

  console.SetColour(15, 12);
  console.PlaceCursor(23, 3);
  // Wipes the re-enter question still standing on row 23, so that the next question is not written
  // over its remains.
  console.PrintText(Console::Blanks(75), true);
  console.SetColour(14, 12);
  console.PlaceCursor(23, 13, 0);
  console.Beep();
  console.PrintText("Are there any Deductible Expenses? Type (Y)es or (N)o", true);
  console.SetColour(15, 12);
  // On a no the deductions screen is passed over and the deductions stay as PeriodFigures started
  // them.
  if (AskYesNo(console)) {
    EnterDeductions(console, label, deductions_heading_column, cursor, figures);
  }

  // With expenses of 10000, bonuses of 500, refunds of 200 and other deductions of 300 this gives
  // 9000. Nothing holds the result at 0, so deductions larger than the expenses make it negative.
  StoreAmount(figures.AdjustedExpenses,
              ((figures.TotalExpenses - figures.BonusPayments) - figures.PatientRefunds) -
                  figures.OtherDeductibleExpenses);
  return figures;
}

void QuarterSums::Add(const PeriodFigures& period) {
  // The list grows to the longest period seen, new doctors starting at 0; a shorter period adds
  // only to the doctors it has.
  if (Salaries.count() < period.Salaries.count()) Salaries.Resize(period.Salaries.count(), 0.0);
  for (int i = 1; i <= period.Salaries.count(); ++i) {
    StoreAmount(Salaries.at(i), Salaries[i] + period.Salaries[i]);
  }
  StoreAmount(TotalExpenses, TotalExpenses + period.TotalExpenses);
  StoreAmount(BonusPayments, BonusPayments + period.BonusPayments);
  StoreAmount(PatientRefunds, PatientRefunds + period.PatientRefunds);
  StoreAmount(OtherDeductibleExpenses, OtherDeductibleExpenses + period.OtherDeductibleExpenses);
}

// Computed afresh from the salary sums at each call, so it follows later calls of Add; with no
// salaries it is 0.
MoneyAmount QuarterSums::SalaryTotal() const {
  MoneyAmount total = 0;
  for (int i = 1; i <= Salaries.count(); ++i) StoreAmount(total, Salaries[i] + total);
  return total;
}

MoneyAmount QuarterSums::AdjustedExpenses() const {
  MoneyAmount adjusted = 0;
  // Works from the summed figures and does not read the periods' own AdjustedExpenses. Two periods
  // with expenses of 1000 and 2000 and bonuses of 100 and 300 give 3000 - 400 = 2600.
  StoreAmount(adjusted,
              ((TotalExpenses - BonusPayments) - PatientRefunds) - OtherDeductibleExpenses);
  return adjusted;
}

}  // namespace partshare
