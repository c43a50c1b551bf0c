#pragma once
// What every benchmark shares: the clock, the figures written as text, the median, the tools
// and the partshare executable it starts, and the report of a failure. Header-only, since
// every bench/*.cpp builds one program of its own.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace partshare::bench {

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::string Fixed(double value, int decimals) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, end);
}

inline std::string Whole(long long value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

inline long long ParseWhole(std::string_view text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The middle value (the upper one of the two middle values of an even count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// An executable found on the usual system paths; no value when it is not installed.
inline std::optional<std::string> FindTool(std::string_view name) {
  for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    std::string path = std::string(directory) + "/" + std::string(name);
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// The partshare executable the benchmarks start: the one PARTSHARE_BENCH_EXE names when it is
// set and not empty (an installed package's /usr/bin/partshare, say), else this build's own.
inline std::string PartshareExecutable() {
  const char* named = std::getenv("PARTSHARE_BENCH_EXE");
  std::string path = named != nullptr && *named != '\0' ? named : PARTSHARE_EXE;
  if (access(path.c_str(), X_OK) != 0)
    throw std::runtime_error(path +
                             " is not an executable (PARTSHARE_BENCH_EXE names the one to start)");
  return path;
}

// Runs `body`, printing what went wrong instead of a stack of exceptions.
template <typename Body>
int RunBenchmark(Body body) {
  try {
    body();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "benchmark failed: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace partshare::bench
