// partshare: profit shares of the doctors of a group medical practice.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/adapters/audio.h"
#include "console/adapters/printer_devices.h"
#include "console/condition.h"
#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/print_channel.h"
#include "console/terminal/charset.h"
#include "console/terminal/kept_stderr.h"
#include "console/terminal/terminal_backend.h"
#include "history/commands.h"
#include "program_version.h"
#include "shell/shell.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: partshare [--help | --version | history | show N | print N | export | totals | "
    "period N PERIOD | void [--undo] N [REASON] | chart]";

constexpr const char* kHelp =
    "usage: partshare [--help | --version]\n"
    "       partshare history [CHOICE] | show N [DOCUMENT] | print N\n"
    "       partshare export [--format csv|json] [--all] [--exact] [CHOICE]\n"
    "       partshare totals [--format csv|json] [--exact] [CHOICE]\n"
    "       partshare totals [CHOICE] DOCUMENT\n"
    "       partshare period N PERIOD | void N [REASON] | void --undo N\n"
    "       partshare chart [CHOICE] [--output FILE.svg|.png|.pdf|.txt|-]\n"
    "\n"
    "Works out the profit shares of the doctors of a group medical practice (one to\n"
    "nine doctors) for a month, a quarter or a year, on an 80x25 text screen worked\n"
    "with the keyboard and the mouse. It starts with no arguments.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Every calculation is kept in a history, with the period it is for; these\n"
    "commands read it and mark it, without the screens:\n"
    "  history        one line per calculation, oldest first: number, period, kind,\n"
    "                 label, doctors, total payments, total profit, VOID\n"
    "                 (tab-separated when standard output is not a terminal)\n"
    "  show N         the report of calculation N as the printout has it, in UTF-8\n"
    "  print N        prints the report of calculation N on PARTSHARE_PRINTER\n"
    "  export         the calculations for a spreadsheet: CSV, one row per doctor\n"
    "                 (the default), or JSON; amounts rounded to the cent (--exact:\n"
    "                 as stored); void calculations left out (--all: kept, marked)\n"
    "  totals         each doctor's sums, per kind, over the calculations chosen\n"
    "  period N PERIOD  sets or corrects the period of calculation N\n"
    "  void N [REASON]  marks calculation N void (kept); void --undo N takes it back\n"
    "  chart          each doctor's share of the profit and profit, period by period,\n"
    "                 of one kind (no --kind: the kind most chosen), void ones left\n"
    "                 out, of two of one period the later; bars on a terminal, else\n"
    "                 tab-separated rows; --output draws it: FILE.svg or FILE.png\n"
    "                 (1600x1000 pixels), FILE.pdf (an A4 page, landscape) or - (that\n"
    "                 PDF on standard output); FILE.txt, the bars in UTF-8\n"
    "\n"
    "CHOICE: --kind monthly|quarterly|yearly, --period P or --from P --to P, and\n"
    "numbers N. A period P: 2026 (a year), 2026-Q4, 2026-12 or 2026-11..2027-01.\n"
    "\n"
    "DOCUMENT: --output FILE.pdf, a PDF (60 lines a page, DejaVu Sans Mono embedded),\n"
    "FILE.txt, the same text in UTF-8, or - (a PDF on standard output), with\n"
    "--paper a4|letter for a PDF (else the system's: PAPERSIZE, /etc/papersize, A4).\n"
    "The file is replaced whole or not at all.\n"
    "\n"
    "Files, in the current directory:\n"
    "  partdat.dat  the practice's set-up (doctors, percentage shared equally, names)\n"
    "  partend.dat  the results of the last calculation\n"
    "  parthist.db  the history of every calculation (SQLite)\n"
    "\n"
    "Environment:\n"
    "  PARTSHARE_SOUND    alsa (the default), off, or wav:PATH\n"
    "  PARTSHARE_PRINTER  unset: the CUPS default destination; cups:QUEUE; file:PATH;\n"
    "                     or a printer device under /dev, such as /dev/usb/lp0\n"
    "  PRINTER, LPDEST    the CUPS default destination, as for lp\n"
    "  PAPERSIZE          the paper of a PDF (a4, letter), as for libpaper\n"
    "  ESCDELAY           milliseconds before a lone Esc counts as Esc (default 25)\n"
    "  NO_COLOR           set and not empty: draw without colours\n"
    "  TERM, LANG         the terminal type and the locale\n"
    "\n"
    "Exit status: 0 after Exit or Esc in the main menu (and after --help or\n"
    "--version); 1 when an error ends the program; 2 for a wrong argument, no usable\n"
    "terminal or a PARTSHARE_PRINTER or PARTSHARE_SOUND of no known form; 130 after\n"
    "Ctrl+C; 128 + N after signal N (SIGTERM, SIGHUP and the others that end a\n"
    "program).\n"
    "A command: 0 once done; 1 when the history cannot be read or the report is not\n"
    "printed, written or marked; 2 for a wrong use, a number that names no\n"
    "calculation or a document of nothing chosen.\n"
    "\n"
    "See partshare(1) for the keys, printing and more.\n";

// The program's own message on standard error: "partshare: " first, the system's reason
// last when there is one.
void Report(std::string_view message, std::string_view reason = {}) {
  std::string line = "partshare: ";
  line += message;
  if (!reason.empty()) line.append(": ").append(reason);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Standard output's text for --help and --version; fails, saying why, when it cannot be
// written whole (a full disk, a closed pipe).
int Print(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return EXIT_SUCCESS;
  const int error_number = errno;
  Report("write error", std::strerror(error_number));
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace partshare;
  if (argc > 1 && IsHistoryCommand(argv[1])) {
    // Output at a file-size limit is a write error the command reports, as a full disk is,
    // not a signal that ends it.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandStreams streams;
    streams.out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    winsize size{};
    if (streams.out_is_terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0)
      streams.width = size.ws_col;
    std::setlocale(LC_CTYPE, "");  // the character type only: number text never depends on it
    streams.utf8 = TerminalCharset::OfCurrentLocale().kind() == TerminalCharset::Kind::kUtf8;
    streams.make_printer = [] {
      // A printer connection that closes is a failure to report, not a signal that ends the
      // program (a list into a closed pipe just ends).
      std::signal(SIGPIPE, SIG_IGN);
      return MakePrinterDevice(ParsePrinterSetting(std::getenv("PARTSHARE_PRINTER")));
    };
    return RunHistoryCommand(std::vector<std::string_view>(argv + 1, argv + argc), streams);
  }
  if (argc > 1) {
    const std::string_view option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      return Print(kHelp);
    }
    if (argc == 2 && (option == "--version" || option == "-V")) {
      return Print("partshare " PARTSHARE_VERSION "\n");
    }
    // Each option stands alone: after a known one, the next argument is the one too many.
    const bool known =
        option == "--help" || option == "-h" || option == "--version" || option == "-V";
    const std::string_view wrong = argc > 2 && known ? argv[2] : option;
    Report((wrong.starts_with("-") || known ? "unexpected argument \"" : "unknown command \"") +
           std::string(wrong) + "\"; " + kUsage);
    return kExitUsage;
  }

  // A printer setting that names no destination is refused now, not when the user prints.
  std::unique_ptr<PrinterDevice> printer;
  try {
    printer = MakePrinterDevice(ParsePrinterSetting(std::getenv("PARTSHARE_PRINTER")));
  } catch (const std::invalid_argument& e) {
    Report(e.what());
    return kExitBadSetting;
  }
  // So is a sound setting, before it could hold the program on a blank terminal.
  try {
    ParseSoundSetting(std::getenv("PARTSHARE_SOUND"));
  } catch (const std::invalid_argument& e) {
    Report(e.what());
    return kExitBadSetting;
  }
  // A printer pipe or connection that closes, and a file-size limit reached, give an error
  // to report, not a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  if (!StdinIsTerminal()) {
    Report("standard input is not a terminal; start it in a terminal window.");
    return kExitNoTerminal;
  }

  // From here to the terminal's restoring, what libraries write there is kept off the screen.
  KeptStandardError kept_stderr;
  std::unique_ptr<AudioSink> audio = MakeAudioSink(std::getenv("PARTSHARE_SOUND"));
  std::unique_ptr<TerminalBackend> terminal;
  try {
    terminal = OpenTerminal();
  } catch (const std::exception& e) {
    Report(e.what());
    return kExitNoTerminal;
  }

  int status = kExitCondition;
  std::string message;
  std::string reason;
  try {
    Console console(*terminal, *audio);
    console.printer().set_device(*printer);
    WindowKit kit(console);
    RunProgram(console, kit);
  } catch (const ProgramEnd& end) {
    status = end.exit_status();
    message = end.message();
    reason = end.reason();
  } catch (const ErrorCondition& condition) {
    // A condition that no step caught ends the program as with error recovery off.
    message = std::string(condition.what()) + " in " + condition.place();
    reason = condition.added_reason();
  } catch (const std::exception& e) {
    message = std::string("internal error: ") + e.what();
  }
  terminal->Shutdown();
  kept_stderr.Restore();
  if (!message.empty()) Report(message, reason);
  return status;
}
