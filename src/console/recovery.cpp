#include "console/recovery.h"

#include "console/console.h"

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
  throw ProgramEnd(kExitCondition, text, error.reason());
}

void Recovery::Advise(const char* first_line, const char* second_line) {
  if (alert_) alert_();
  console_.PrintText(first_line, true);
  console_.PrintText(second_line, true);
  console_.ReadKey();
}

bool Recovery::Answer(const ErrorCondition& error, bool& file_made) {
  if (mode_ == RecoveryMode::kOff) EndProgram(error);
  if (mode_ == RecoveryMode::kSkip) return false;
  try {
    AtWork at_work(at_work_);
    switch (error.number()) {
      case condition::kDeviceFault:
        Advise("IT USUALLY WORKS BETTER IF THE PRINTER IS TURNED ON",
               "PRESS ANY KEY AFTER TURNING IT ON.");
        return true;
      case condition::kOutOfPaper:
        Advise("IT HELPS TO HAVE PAPER IN THE PRINTER!", "INSERT PAPER THEN PRESS ANY KEY");
        return true;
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
