#pragma once
// A calculation screen's test: a headless console with the missing-settings hook, a window
// kit, and a fresh working directory of its own where the data files live.
#include <gtest/gtest.h>

#include <string>

#include "console/kit/window_kit.h"
#include "console/recovery.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare::testing {

class CalculationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.console.recovery().set_missing_file([this] { CreateDefaultSettings(t_.console); });
  }
  void WriteFile(const char* name, const std::string& bytes) { scratch_.Write(name, bytes); }
  std::string ReadFile(const char* name) { return scratch_.Read(name); }
  // `n` doctors named DOC1, DOC2, ..., `percent` of the shared expenses divided equally.
  void WriteDoctors(int n, int percent) {
    std::string settings = std::to_string(n) + "," + std::to_string(percent) + "\r\n";
    for (int i = 1; i <= n; ++i) settings += "\"DOC" + std::to_string(i) + "\"\r\n";
    WriteFile("partdat.dat", settings);
  }

  ScratchDirectory scratch_{"partshare-calc"};
  TestConsole t_;
  WindowKit kit_{t_.console};
};

}  // namespace partshare::testing
