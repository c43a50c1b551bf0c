#pragma once
// The headless back end for tests: scripted keys and mouse events, a virtual clock, and a
// record of bells and tones. A wait costs no real time: the clock jumps to the next scripted
// event or to the end of the wait.
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace partshare {

// Thrown when the program waits without limit and the script has nothing left: the screen
// under test would wait for the user for ever.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("the key script is exhausted") {}
};

class HeadlessBackend : public Backend, public AudioSink {
 public:
  // Script. An event is delivered at the first wait or poll at or after `at` (virtual
  // seconds); at 0 it is delivered at the first one.
  void PushKey(KeyPress key, double at = 0);
  void PushChar(char ch, double at = 0) { PushKey({static_cast<std::uint8_t>(ch), 0}, at); }
  void PushText(std::string_view text, double at = 0);
  void PushScan(std::uint8_t scan, double at = 0) { PushKey({0, scan}, at); }
  void PushMouse(MouseEvent mouse, double at = 0);
  void PushClick(int row, int column, double at = 0);
  void PushSignal(int signal, double at = 0);
  // A paste as the terminal back end delivers it (code page 437, line breaks as "\n").
  void PushPaste(std::string_view text, double at = 0);
  bool script_empty() const { return script_.empty(); }

  // Backend
  double Now() override { return now_; }
  void Present(const Screen& screen, std::uint32_t damage) override;
  void WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) override;
  void Bell() override { bells_.push_back(now_); }
  void SetMouseReporting(bool on) override { mouse_reporting_ = on; }
  void RedrawScreen() override { ++redraws_; }
  void SuspendProgram() override { ++suspends_; }

  // AudioSink
  void Play(const ScheduledTone& tone) override { tones_.push_back(tone); }

  // What happened.
  const std::vector<double>& bells() const { return bells_; }
  const std::vector<ScheduledTone>& tones() const { return tones_; }
  bool mouse_reporting() const { return mouse_reporting_; }
  int present_count() const { return present_count_; }
  // The waits with a time limit the program made (waits for the clock).
  int timed_waits() const { return timed_waits_; }
  int redraws() const { return redraws_; }
  int suspends() const { return suspends_; }

  // With recording on, every Present keeps a copy of the screen and the time it was shown.
  struct Frame {
    double time;
    Screen screen;
  };
  void set_record_frames(bool on) { record_frames_ = on; }
  const std::vector<Frame>& frames() const { return frames_; }
  // The last frame shown at or before `time`; nullptr when none was.
  const Screen* FrameAt(double time) const;
  void set_now(double now) { now_ = now; }

 private:
  struct Scripted {
    InputEvent event;
    double at;
  };
  std::deque<Scripted> script_;
  double now_ = 0;
  std::vector<double> bells_;
  std::vector<ScheduledTone> tones_;
  bool mouse_reporting_ = false;
  int present_count_ = 0;
  int timed_waits_ = 0;
  int redraws_ = 0, suspends_ = 0;
  bool record_frames_ = false;
  std::vector<Frame> frames_;
};

}  // namespace partshare
