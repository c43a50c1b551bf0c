#pragma once
// The program-wide error recovery and its steps.
//
// A screen marks each statement that may fail as a step:
//   console.recovery().Step([&] { reader.Open(kSettingsFile); });
// When the step raises an ErrorCondition, the recovery in force answers:
//   off       the program ends: a line end, the message and its place, a line end at the
//             cursor, then ProgramEnd(kExitCondition, the same text);
//   standard  25 and 27, and every other condition of the printer channel: the alert, the
//             cause the printer gave (the condition's reason, when it has one) on lines of
//             its own, two lines of advice, one key, and the step again from its start; Esc at that
//             key gives the printing up (PrintingGivenUp); 53: the missing-file hook (the default
//             settings file), then the step again; anything else: the rest of the step is
//             passed over;
//   skip      the rest of the step is passed over, whatever the condition.
// Passing over means Step returns and the caller goes on with its next step, so a value the
// step would have read keeps what it held: steps write into their variables only once their
// reads have succeeded.
//
// A condition raised while the recovery is itself at work (in a hook, or while it prints its
// messages) is not answered by it: it ends the program as with recovery off.
//
// A printer that does not answer (24), or a device or file write of the printer that fails
// (57, 61, ...), is reported and retried like a printer switched off: passed over, it would
// lose its line without a word and the report would still be called complete.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/condition.h"

namespace partshare {

class Console;

enum class RecoveryMode { kOff, kStandard, kSkip };

// Thrown out of a step when the user presses Esc at a printer fault's key wait instead of
// retrying: the printout that ran the step is given up. The printing code catches it.
class PrintingGivenUp {};

// The two lines of advice the standard recovery prints for a condition of the printer.
struct PrinterAdvice {
  std::string first;
  std::string second;
};
PrinterAdvice AdviceFor(int number);

class Recovery {
 public:
  // `console` must outlive the recovery (the console owns it).
  explicit Recovery(Console& console) : console_(console) {}

  // The setting stays in force until the next call, across screens.
  void SetErrorRecovery(RecoveryMode mode) { mode_ = mode; }
  RecoveryMode mode() const { return mode_; }

  // Played before the printer advice. Without it nothing is played.
  void set_alert(std::function<void()> alert) { alert_ = std::move(alert); }
  // Writes the default settings file. Without it condition 53 is passed over.
  void set_missing_file(std::function<void()> missing_file) {
    missing_file_ = std::move(missing_file);
  }

  template <class F>
  void Step(F&& f) {
    bool file_made = false;
    for (;;) {
      try {
        f();
        return;
      } catch (const ErrorCondition& error) {
        // Inside the recovery's own work the condition goes up to Answer, which ends the run.
        if (at_work_) throw;
        if (!Answer(error, file_made)) return;
      }
    }
  }

  // The text of the report when a condition ends the program: "Device fault in PrintResults".
  static std::string ReportText(const ErrorCondition& error);

 private:
  // True: run the step again. False: pass over the rest of it. Ends the program by throwing
  // ProgramEnd. `file_made` is set once the missing-file hook has run for this step.
  bool Answer(const ErrorCondition& error, bool& file_made);
  [[noreturn]] void EndProgram(const ErrorCondition& error);
  // False when the key that ends the wait is Esc. `cause` (lines separated by "\n", code page
  // 437) comes first, before the two lines of advice.
  bool Advise(const PrinterAdvice& advice, std::string_view cause);

  Console& console_;
  RecoveryMode mode_ = RecoveryMode::kOff;
  bool at_work_ = false;
  std::function<void()> alert_;
  std::function<void()> missing_file_;
};

}  // namespace partshare
