#pragma once
// A history command run in the test's own process, its output and errors gathered.
#include <stdio.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/print_channel.h"
#include "history/commands.h"

namespace partshare {

// What a command wrote, and its exit status.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Runs `partshare ARGS...` in the current directory; `device` stands in for the printer;
// `utf8`: the locale's character set is UTF-8.
inline Ran RunCommand(std::vector<std::string_view> args, PrinterDevice* device = nullptr,
                      bool terminal = false, int width = 80, bool utf8 = true) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  CommandStreams streams;
  streams.out = ::open_memstream(&out_text, &out_size);
  streams.err = ::open_memstream(&err_text, &err_size);
  streams.out_is_terminal = terminal;
  streams.width = width;
  streams.utf8 = utf8;
  // Hands the test's device over without giving it away.
  struct Borrowed : PrinterDevice {
    PrinterDevice& to;
    explicit Borrowed(PrinterDevice& device) : to(device) {}
    void BeginReport() override { to.BeginReport(); }
    void WriteLine(std::string_view line) override { to.WriteLine(line); }
    void EndReport() override { to.EndReport(); }
    ReportFate AbandonReport() override { return to.AbandonReport(); }
  };
  streams.make_printer = [device]() -> std::unique_ptr<PrinterDevice> {
    return std::make_unique<Borrowed>(*device);
  };
  Ran ran{RunHistoryCommand(args, streams), "", ""};
  std::fclose(streams.out);
  std::fclose(streams.err);
  ran.out.assign(out_text, out_size);
  ran.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return ran;
}

}  // namespace partshare
