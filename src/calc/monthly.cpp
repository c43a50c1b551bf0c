/*
 * Collects one period's expenses, salaries and deductions from the keyboard and runs the monthly
 * calculation on them. RunMonthlyCalculation loads the settings, asks for the month and passes the
 * label and doctors to EnterPeriodFigures, whose result goes on to ComputeProfitShares. Both entry
 * screens fill the same PeriodFigures by reference: its salary list is sized before the first
 * screen, and the adjusted expenses are worked out after the last. Each screen loops until its
 * re-enter question is declined, clearing only its own figures between passes.
 */
#include "calc/monthly.h"

#include "calc/engine.h"
#include "console/boxes.h"
#include "console/console.h"
#include "console/line_entry.h"
#include "console/numbers.h"
#include "console/recovery.h"
#include "settings/settings.h"

namespace partshare {

namespace {

constexpr std::string_view kReEnterQuestion =
    "Do you wish to re-enter figures?   Type (Y)es or (N)o";

// An index outside the list gives an empty name, so a doctor count larger than the list prints
// "Dr. 's Salary" instead of reading past the end.
std::string NameOf(const std::vector<std::string>& names, int i) {
  return std::size_t(i) < names.size() ? names[std::size_t(i)] : std::string();
}

// A money field: a line entry at (row, column) whose text becomes an amount.
MoneyAmount EnterAmount(Console& console, std::string_view prompt, bool stay_on_line) {
  return ParseMoneyEntry(LineEntry(console, prompt, stay_on_line));
}

void EnterExpensesAndSalaries(Console& console, std::string_view label, int doctor_count,
                              const std::vector<std::string>& doctor_names,
                              PeriodFigures& figures) {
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
    // Doctor i stands on row 11 + i, doctor 1 on row 12 and doctor 3 on row 14. The entry loop
    // below repeats this sum, so the two must change together.
    for (int i = 1; i <= doctor_count; ++i) {
      console.PlaceCursor(11 + i, 12);
      console.PrintText("Dr. " + NameOf(doctor_names, i) + "'s Salary", true);
      console.PlaceCursor(11 + i, 51);
      console.SetColour(1, 15);
      console.PrintText(Console::Blanks(11), true);
      console.SetColour(15, 12);
    }

    // The prompt blank puts the typing in column 51, inside the field drawn from 50.
    console.SetColour(14, 12);
    // The 1 shows the cursor again, since on a repeat pass the re-enter question has hidden it.
    console.PlaceCursor(8, 50, 1, 3, 7);
    StoreAmount(figures.TotalExpenses, EnterAmount(console, " ", false));
    for (int i = 1; i <= doctor_count; ++i) {
      console.PlaceCursor(11 + i, 50);
      StoreAmount(figures.Salaries[std::size_t(i)], EnterAmount(console, " ", false));
      StoreAmount(figures.SalaryTotal, figures.SalaryTotal + figures.Salaries[std::size_t(i)]);
    }

    console.SetColour(14, 12);
    console.PlaceCursor(23, 13, 0);
    console.PrintText(kReEnterQuestion, true);
    console.SetColour(15, 12);
    if (!AskYesNo(console)) return;
    console.ClearScreen();
    // SalaryTotal is a running sum, so it must return to 0 before another pass: salaries of 100
    // and 200 typed twice would otherwise leave 600 instead of 300.
    figures.SalaryTotal = 0;
    figures.TotalExpenses = 0;
    for (MoneyAmount& salary : figures.Salaries) salary = 0;
  }
}

void EnterDeductions(Console& console, std::string_view label, int heading_column,
                     PeriodFigures& figures) {
  constexpr int kRows[3] = {10, 14, 18};
  // Paired with kRows by index: k = 1 puts the entry from row 14 into PatientRefunds. The pointers
  // lead into the caller's figures, so this table serves both to store the entries and to clear
  // them.
  MoneyAmount* const amounts[3] = {&figures.BonusPayments, &figures.PatientRefunds,
                                   &figures.OtherDeductibleExpenses};
  for (;;) {
    // Relies on colour 15, 12 being current: the caller sets it before the first pass, the end of
    // the loop before a repeat.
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
    console.PlaceCursor(23, 13);
    console.PrintText(kReEnterQuestion, true);
    console.SetColour(15, 12);
    if (!AskYesNo(console)) return;
    console.ClearScreen();
    for (MoneyAmount* amount : amounts) *amount = 0;
  }
}

}  // namespace

PeriodFigures EnterPeriodFigures(Console& console, std::string_view label,
                                 int deductions_heading_column, int doctor_count,
                                 const std::vector<std::string>& doctor_names) {
  PeriodFigures figures;
  const int n = doctor_count > 0 ? doctor_count : 0;
  // One element more than there are doctors, because salaries are indexed from 1: three doctors
  // give four elements. The entry loop indexes without a check, so this must come first.
  figures.Salaries.assign(std::size_t(n) + 1, 0.0);
  EnterExpensesAndSalaries(console, label, n, doctor_names, figures);

  console.SetColour(15, 12);
  // The figures screen stays up behind the next question, so columns 3 to 77 are blanked to remove
  // the re-enter question from the row.
  console.PlaceCursor(23, 3);
  console.PrintText(Console::Blanks(75), true);
  console.SetColour(14, 12);
  console.PlaceCursor(23, 13, 0);
  console.Beep();
  console.PrintText("Are there any Deductible Expenses? Type (Y)es or (N)o", true);
  console.SetColour(15, 12);
  if (AskYesNo(console)) EnterDeductions(console, label, deductions_heading_column, figures);

  // Expenses of 1000 with deductions of 100, 50 and 25 give 825. After a no above, the deductions
  // are still 0 and the result equals the total expenses.
  StoreAmount(figures.AdjustedExpenses,
              ((figures.TotalExpenses - figures.BonusPayments) - figures.PatientRefunds) -
                  figures.OtherDeductibleExpenses);
  return figures;
}

void RunMonthlyCalculation(Console& console, WindowKit& kit) {
  console.ClearScreen();
  console.SetColour(15, 12);
  console.ClearScreen();
  TitleBanner(console, 2);

  Recovery& recovery = console.recovery();
  // Standard recovery covers the settings load alone and is off again before the first prompt.
  recovery.SetErrorRecovery(RecoveryMode::kStandard);
  const PracticeSettings settings = LoadSettings(console);
  recovery.SetErrorRecovery(RecoveryMode::kOff);

  console.PlaceCursor(5, 29);
  console.PrintText("*** MONTHLY RESULTS ***", true);
  console.LineEnd();
  const std::string label = UpperCase(PromptedText(console, "              MONTH FOR REPORT "));
  console.ClearScreen();

  const PeriodFigures figures =
      EnterPeriodFigures(console, label, 30, settings.DoctorCount, settings.DoctorNames);
  ComputeProfitShares(console, kit, label, figures.SalaryTotal, figures.AdjustedExpenses,
                      figures.Salaries);
}

}  // namespace partshare
