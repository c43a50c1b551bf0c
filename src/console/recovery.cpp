#include "console/recovery.h"

#include "console/console.h"
#include "console/numbers.h"

namespace partshare {

namespace {

// Marks the recovery as at work for as long as it lives.
class AtWork {
 public:
  explicit AtWork(bool& flag) : flag_(flag) { flag_ = true; }
  ~AtWork() { flag_ = false; }
  AtWork(const AtWork&) = delete;
  AtWork& operator=(const AtWork&) = delete;

 private:
  bool& flag_;
};

}  // namespace

std::string Recovery::ReportText(const ErrorCondition& error) {
  std::string text(ConditionMessage(error.number()));
  if (!error.place().empty()) text += " in " + error.place();
  return text;
}

void Recovery::EndProgram(const ErrorCondition& error) {
  const std::string text = ReportText(error);
  console_.LineEnd();
  console_.PrintText(text, true);
  throw ProgramEnd(kExitCondition, text, std::string(error.added_reason()));
}

PrinterAdvice AdviceFor(int number) {
  constexpr const char* kTryAgain = "PRESS ANY KEY TO TRY AGAIN, ESC NOT TO PRINT.";
  switch (number) {
    case condition::kDeviceFault:
      return {"IT USUALLY WORKS BETTER IF THE PRINTER IS TURNED ON",
              "PRESS ANY KEY AFTER TURNING IT ON."};
    case condition::kOutOfPaper:
      return {"IT HELPS TO HAVE PAPER IN THE PRINTER!", "INSERT PAPER THEN PRESS ANY KEY"};
    case condition::kDeviceTimeout:
      return {"THE PRINTER DOES NOT ANSWER: IS IT CONNECTED AND SET UP?", kTryAgain};
    default:
      return {"THE PRINTOUT COULD NOT BE SENT: " + UpperCase(ConditionMessage(number)), kTryAgain};
  }
}

bool Recovery::Advise(const PrinterAdvice& advice, std::string_view cause) {
  if (alert_) alert_();
  // The cause first, so that the advice always starts a line.
  console_.PrintLines(cause);
  console_.PrintText(advice.first, true);
  console_.PrintText(advice.second, true);
  // The whole key press, so that no half of a key without a character is left behind.
  const KeyPress key = console_.ReadKeyPress();
  return !(key.ch == keych::kEscape && key.scan == 0);
}

bool Recovery::Answer(const ErrorCondition& error, bool& file_made) {
  if (mode_ == RecoveryMode::kOff) EndProgram(error);
  if (mode_ == RecoveryMode::kSkip) return false;
  try {
    AtWork at_work(at_work_);
    const int number = error.number();
    if (error.from_printer() || number == condition::kDeviceFault ||
        number == condition::kOutOfPaper) {
      if (!Advise(AdviceFor(number), error.from_printer() ? error.reason() : "")) {
        throw PrintingGivenUp();
      }
      return true;
    }
    switch (number) {
      case condition::kFileNotFound:
        // The hook makes the settings file; a step whose file is still missing after that
        // (another file, or one removed again at once) is passed over instead of retried for
        // ever.
        if (!missing_file_ || file_made) return false;
        file_made = true;
        missing_file_();
        return true;
      default:
        return false;
    }
  } catch (const ErrorCondition& inner) {
    EndProgram(inner);
  }
}

}  // namespace partshare
