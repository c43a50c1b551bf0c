#pragma once
// The main menu's three calculations. Each asks for its period, collects the period's figures
// (the quarterly one for each month or once for the quarter) and hands them to the payments
// screen, which computes, stores and shows the results; then it returns to the menu.
namespace partshare {

class Console;
class WindowKit;

// The month's name, upper-cased into the report label.
void RunMonthlyCalculation(Console& console, WindowKit& kit);

// The beginning month (asked again until it is one of the twelve names), month by month or
// as one set of quarter totals; the results are always stored as "Quarter".
void RunQuarterlyCalculation(Console& console, WindowKit& kit);

// The year's name, kept as typed for the report label.
void RunYearlyCalculation(Console& console, WindowKit& kit);

}  // namespace partshare
