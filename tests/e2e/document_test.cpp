// The documents of the real program: cairo and pango are opened by the commands that draw, and
// only by them; without them a PDF is one line saying what to install.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/history.h"
#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

// A folder with a history of one calculation of two doctors.
void RecordOne(const TemporaryFolder& folder) {
  CalculationRecord record;
  record.Settings.DoctorCount = 2;
  record.Settings.DoctorNames = {"ONE", "TWO"};
  record.Payments = NumberedList<double>(2, 1000);
  record.Results = PeriodResults::ForDoctors(2);
  RecordCalculation(record, (folder.path() / "parthist.db").string());
}

// Runs `arguments` in `folder` with `environment` before them ("NAME='value' ...").
PlainRun RunIn(const TemporaryFolder& folder, const std::string& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  std::string settings;
  for (const auto& [name, value] : environment) settings += name + "='" + value + "' ";
  return RunWithoutTerminal({"/bin/sh", "-c",
                             "cd '" + folder.string() + "' && " + settings + "exec '" +
                                 ProgramPath() + "' " + arguments});
}

TEST(DocumentCommands, WithoutPangocairoAPdfIsOneLineSayingWhatToInstallAndNoFile) {
  TemporaryFolder folder("partshare-document");
  RecordOne(folder);
  for (const char* missing : {"libpangocairo-1.0.so.0", "libcairo.so.2"}) {
    const PlainRun run = RunIn(folder, "show 1 --output report.pdf",
                               WithShim({{"PARTSHARE_SHIM_NO_LIBRARY", missing}}));
    EXPECT_EQ(run.exit, ExitedWith(1)) << missing;
    EXPECT_EQ(run.err,
              "partshare: charts and PDF files need libpangocairo-1.0-0: apt-get install "
              "libpangocairo-1.0-0\n")
        << missing;
    EXPECT_FALSE(fs::exists(folder.path() / "report.pdf")) << missing;
  }
  // The text form needs none of them.
  const PlainRun text = RunIn(folder, "show 1 --output report.txt",
                              WithShim({{"PARTSHARE_SHIM_NO_LIBRARY", "libpangocairo-1.0.so.0"}}));
  EXPECT_EQ(text.exit, ExitedWith(0)) << text.err;
  EXPECT_NE(ReadFile(folder.path() / "report.txt").find("Dr. ONE\n"), std::string::npos);
  // With them, the real program writes the PDF.
  const PlainRun pdf = RunIn(folder, "show 1 --output report.pdf");
  EXPECT_EQ(pdf.exit, ExitedWith(0)) << pdf.err;
  EXPECT_TRUE(ReadFile(folder.path() / "report.pdf").starts_with("%PDF-"));
}

TEST(DocumentCommands, TheScreensNeverMapTheDrawingLibraries) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  const std::string maps = ReadFile("/proc/" + std::to_string(t.Pid()) + "/maps");
  ASSERT_NE(maps.find("libc"), std::string::npos) << "the map of the program's memory";
  for (const char* library : {"libcairo", "libpango", "libgobject", "libfontconfig"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  t.SendKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(t.WaitExit(), ExitedWith(0));
}

}  // namespace
}  // namespace partshare::e2e
