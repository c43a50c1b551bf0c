/*
 * Replays a script of input events against a virtual clock and records the screens presented. The
 * Push methods append to one queue, and WaitInput takes from its front and moves the clock on. The
 * queue is not sorted, so an event pushed behind one with a later time waits for that one.
 */
#include "console/headless.h"

#include <algorithm>

namespace partshare {

void HeadlessBackend::PushKey(KeyPress key, double at) {
  script_.push_back({InputEvent::Key(key), at});
}

void HeadlessBackend::PushText(std::string_view text, double at) {
  for (char ch : text) PushChar(ch, at);
}

void HeadlessBackend::PushMouse(MouseEvent mouse, double at) {
  script_.push_back({InputEvent::Mouse(mouse), at});
}

void HeadlessBackend::PushClick(int row, int column, double at) {
  PushMouse({row, column, MouseEvent::Action::kPress, 1}, at);
  PushMouse({row, column, MouseEvent::Action::kRelease, 1}, at);
}

void HeadlessBackend::PushSignal(int signal, double at) {
  script_.push_back({InputEvent::Signal(signal), at});
}

void HeadlessBackend::PushPaste(std::string_view text, double at) {
  script_.push_back({InputEvent::Paste(std::string(text)), at});
}

void HeadlessBackend::Present(const Screen& screen, std::uint32_t) {
  ++present_count_;
  if (record_frames_) frames_.push_back({now_, screen});
}

// The result points into frames_, so the next recorded Present can invalidate it.
const Screen* HeadlessBackend::FrameAt(double time) const {
  const Screen* found = nullptr;
  for (const Frame& frame : frames_)
    if (frame.time <= time) found = &frame.screen;
  return found;
}

void HeadlessBackend::WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) {
  if (timeout && *timeout > 0) ++timed_waits_;
  // An event due exactly at the end of the wait is still delivered: at time 2 with a limit of 0.5,
  // one at 2.5 arrives, while one at 2.6 stays queued and the clock moves to 2.5.
  if (script_.empty() || (timeout && script_.front().at > now_ + *timeout)) {
    if (!timeout) throw ScriptExhausted();
    now_ += *timeout;
    return;
  }
  // Deliver every event due at the time the first one arrives.
  now_ = std::max(now_, script_.front().at);
  while (!script_.empty() && script_.front().at <= now_) {
    events.push_back(script_.front().event);
    script_.pop_front();
  }
}

}  // namespace partshare
