#pragma once
// The command-line reports over the history: `partshare history`, `show N`, `print N`,
// `export` and `totals`, and the marks made on a recorded calculation: `period N PERIOD` and
// `void [--undo] N [REASON]`. None of them starts the screens or needs a terminal.
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "console/print_channel.h"

namespace partshare {

// Whether `word`, the program's first argument, names one of the commands.
bool IsHistoryCommand(std::string_view word);

// Where a command writes, and how it gets its printer.
struct CommandStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // Standard output is a terminal: the list is aligned for reading; otherwise it is
  // tab-separated for other programs.
  bool out_is_terminal = false;
  // The terminal's width in columns, which the list and the totals fit on a terminal.
  int width = 80;
  // The locale's character set is UTF-8: the text chart draws its bars in block characters.
  bool utf8 = true;
  // The destination PARTSHARE_PRINTER names, made when `print` needs it; raises
  // std::invalid_argument for a setting of no known form.
  std::function<std::unique_ptr<PrinterDevice>()> make_printer;
};

// Runs the command `args` (its name first) on the history in the current directory and
// returns the exit status: 0 when it did its work, 1 when the history could not be read or
// the report not printed or written, 2 for a wrong use (an unknown command, a number that
// is missing or names no calculation). Every failure is one line on `err`, "partshare: "
// first.
int RunHistoryCommand(const std::vector<std::string_view>& args, const CommandStreams& streams);

// The usage of the commands, for the program's own.
inline constexpr const char* kHistoryUsage =
    "partshare history | show N | print N | export | totals | period N PERIOD | void [--undo] N "
    "[REASON] | chart (partshare --help gives their options)";

}  // namespace partshare
