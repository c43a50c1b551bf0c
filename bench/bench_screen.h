#pragma once
// A terminal emulator (libvterm) fed with what a program wrote, for counting the cells that
// one key changed on the screen. Header-only, like bench_pty.h.
#include <vterm.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace partshare::bench {

class Screen {
 public:
  using Cells = std::vector<VTermScreenCell>;

  explicit Screen(int rows = 25, int columns = 80)
      : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    // The emulator's answers to queries go nowhere: the benchmarks' terminal answers none.
    vterm_output_set_callback(
        vterm_, [](const char*, std::size_t, void*) {}, nullptr);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vterm_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Takes in what `output`, a program's whole output so far, has gained since the last call.
  void Catch(std::string_view output) {
    if (output.size() > fed_) vterm_input_write(vterm_, output.data() + fed_, output.size() - fed_);
    fed_ = output.size();
  }

  Cells Snapshot() const {
    Cells cells(static_cast<std::size_t>(rows_ * columns_));
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c)
        vterm_screen_get_cell(screen_, VTermPos{r, c},
                              &cells[static_cast<std::size_t>(r * columns_ + c)]);
    return cells;
  }

  // Cells whose character, attributes or colours differ.
  static int Changed(const Cells& before, const Cells& after) {
    int changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
      if (!Same(before[i], after[i])) ++changed;
    return changed;
  }

 private:
  static bool Same(const VTermScreenCell& a, const VTermScreenCell& b) {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
      if (a.chars[i] != b.chars[i]) return false;
      if (a.chars[i] == 0) break;
    }
    const VTermScreenCellAttrs& x = a.attrs;
    const VTermScreenCellAttrs& y = b.attrs;
    return a.width == b.width && x.bold == y.bold && x.underline == y.underline &&
           x.italic == y.italic && x.blink == y.blink && x.reverse == y.reverse &&
           x.strike == y.strike && x.font == y.font && x.dwl == y.dwl && x.dhl == y.dhl &&
           vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg);
  }

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_ = nullptr;
  std::size_t fed_ = 0;
};

}  // namespace partshare::bench
