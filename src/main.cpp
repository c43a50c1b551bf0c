// partshare: profit shares of the doctors of a group practice.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "console/audio.h"
#include "console/condition.h"
#include "console/console.h"
#include "console/kit/window_kit.h"
#include "console/terminal/kept_stderr.h"
#include "console/terminal/terminal_backend.h"
#include "shell/shell.h"

int main() {
  using namespace partshare;
  if (!StdinIsTerminal()) {
    std::cerr << "partshare: standard input is not a terminal; start it in a terminal window.\n";
    return kExitNoTerminal;
  }

  // From here to the terminal's restoring, what libraries write there is kept off the screen.
  KeptStandardError kept_stderr;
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
  kept_stderr.Restore();
  if (!message.empty()) std::cerr << message << "\n";
  return status;
}
