// partshare: profit shares of the doctors of a group practice.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "console/adapters/audio.h"
#include "console/adapters/printers.h"
#include "console/condition.h"
#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/printer.h"
#include "console/terminal/terminal_backend.h"
#include "shell/shell.h"

int main() {
  using namespace partshare;
  // A printer setting that names no destination is refused now, not when the user prints.
  std::unique_ptr<PrinterDevice> printer;
  try {
    printer = MakePrinterDevice(ParsePrinterSetting(std::getenv("PARTSHARE_PRINTER")));
  } catch (const std::invalid_argument& e) {
    std::cerr << "partshare: " << e.what() << "\n";
    return kExitBadSetting;
  }
  // A printer pipe or connection that closes gives an error to report, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  if (!StdinIsTerminal()) {
    std::cerr << "partshare: standard input is not a terminal; start it in a terminal window.\n";
    return kExitNoTerminal;
  }

  std::unique_ptr<AudioSink> audio = MakeAudioSink(std::getenv("PARTSHARE_SOUND"));
  std::unique_ptr<TerminalBackend> terminal;
  try {
    terminal = OpenTerminal();
  } catch (const std::exception& e) {
    std::cerr << "partshare: " << e.what() << "\n";
    return kExitNoTerminal;
  }

  int status = kExitCondition;
  std::string message;
  try {
    Console console(*terminal, *audio);
    console.printer().set_device(*printer);
    WindowKit kit(console);
    RunProgram(console, kit);
  } catch (const ProgramEnd& end) {
    status = end.exit_status();
    message = end.message();
  } catch (const ErrorCondition& condition) {
    // A condition that no step caught ends the program as with error recovery off.
    message = std::string(condition.what()) + " in " + condition.place();
  } catch (const std::exception& e) {
    message = std::string("internal error: ") + e.what();
  }
  terminal->Shutdown();
  if (!message.empty()) std::cerr << message << "\n";
  return status;
}
