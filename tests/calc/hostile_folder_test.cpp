// The data files' folder as a careless user or an attacker might leave it: what the user sees
// of a calculation or a redisplay there, and what the folder holds afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "calc/profit_shares.h"
#include "console/kit/window_kit.h"
#include "console/recovery.h"
#include "results/display.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::TestConsole;
using testing::TextAt;

constexpr char kEsc = 27;
constexpr const char* kSettings = "1,100\r\n\"DOC\"\r\n";
constexpr const char* kEarlier = "5,6,7,\"EARLIER\"\r\n1,2,3\r\n";
constexpr const char* kNew = "500,100,400,\"JANUARY\"\r\n100,400,400\r\n";

enum class Run { kCalculation, kRedisplay };

struct Folder {
  const char* name;
  // Makes the folder; false when it cannot be made here (the row is then skipped).
  std::function<bool(ScratchDirectory&)> make;
  Run run;
  // What the notice before the results says after its heading, the failure and when it
  // happened ("{folder}" standing for the folder's path); nullptr: no notice.
  const char* notice;
  const char* when;
  const char* label_shown;  // after "RESULTS FOR "; nullptr: no results shown
  std::function<void(ScratchDirectory&)> check;
  // The reason the notice of settings that could not be read gives; nullptr: no such notice.
  const char* settings_not_read = nullptr;
};

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool Write(ScratchDirectory& d, const char* file, const char* bytes) {
  d.Write(file, bytes);
  return true;
}

// The results, settings and, for a calculation, the earlier results file in place.
bool Usual(ScratchDirectory& d) { return Write(d, "partdat.dat", kSettings); }
bool WithEarlier(ScratchDirectory& d) { return Usual(d) && Write(d, "partend.dat", kEarlier); }

void ExpectEarlierKept(ScratchDirectory& d) {
  EXPECT_EQ(d.Read("partend.dat"), kEarlier);
  EXPECT_EQ(d.Entries(), (std::vector<std::string>{"partdat.dat", "partend.dat"}));
}

const Folder kFolders[] = {
    {"a FIFO for the results",
     [](ScratchDirectory& d) { return Usual(d) && ::mkfifo("partend.dat", 0644) == 0; },
     Run::kRedisplay, nullptr, nullptr, "",
     [](ScratchDirectory& d) { EXPECT_TRUE(S_ISFIFO(ModeOf(d.path() / "partend.dat"))); }},
    {"a FIFO for the settings",
     [](ScratchDirectory&) { return ::mkfifo("partdat.dat", 0644) == 0; }, Run::kRedisplay, nullptr,
     nullptr, nullptr,
     [](ScratchDirectory& d) {
       EXPECT_TRUE(S_ISFIFO(ModeOf(d.path() / "partdat.dat")));
       EXPECT_EQ(d.Entries(), std::vector<std::string>{"partdat.dat"});
     },
     "Bad file name or number (Not a regular file)"},
    {"a directory for the results, redisplayed",
     [](ScratchDirectory& d) { return Usual(d) && fs::create_directory("partend.dat"); },
     Run::kRedisplay, nullptr, nullptr, "",
     [](ScratchDirectory& d) { EXPECT_TRUE(fs::is_directory(d.path() / "partend.dat")); }},
    {"a directory for the results, calculated",
     [](ScratchDirectory& d) { return Usual(d) && fs::create_directory("partend.dat"); },
     Run::kCalculation, "Device I/O error (Is a directory)",
     "when opening for writing partend.dat in the folder {folder}", "",
     [](ScratchDirectory& d) {
       EXPECT_TRUE(fs::is_directory(d.path() / "partend.dat"));
       EXPECT_EQ(d.Entries(), (std::vector<std::string>{"partdat.dat", "partend.dat"}));
     }},
    {"the settings a link to /dev/zero",
     [](ScratchDirectory& d) {
       fs::create_symlink("/dev/zero", d.path() / "partdat.dat");
       return Write(d, "partend.dat", kEarlier);
     },
     Run::kRedisplay, nullptr, nullptr, nullptr,
     [](ScratchDirectory& d) {
       EXPECT_TRUE(fs::is_symlink(d.path() / "partdat.dat"));
       EXPECT_EQ(d.Read("partend.dat"), kEarlier);
     },
     "Bad file name or number (Not a regular file)"},
    {"a results file of 100 MB",
     [](ScratchDirectory& d) {
       Write(d, "partend.dat", kEarlier);
       fs::resize_file(d.path() / "partend.dat", 100'000'000);
       return Usual(d);
     },
     // Read as far as its records go, the rest never.
     Run::kRedisplay, nullptr, nullptr, "EARLIER",
     [](ScratchDirectory& d) { EXPECT_EQ(fs::file_size(d.path() / "partend.dat"), 100'000'000u); }},
    {"the results a link to a set-uid file",
     [](ScratchDirectory& d) {
       Write(d, "program", "#!/bin/sh\n");
       fs::permissions(d.path() / "program", static_cast<fs::perms>(04755));
       fs::create_symlink("program", d.path() / "partend.dat");
       return Usual(d) && (ModeOf(d.path() / "program") & 07777) == 04755;
     },
     Run::kCalculation, nullptr, nullptr, "JANUARY",
     [](ScratchDirectory& d) {
       // The link is replaced, not written through, and the new file is no program.
       EXPECT_EQ(d.Read("partend.dat"), kNew);
       EXPECT_EQ(ModeOf(d.path() / "partend.dat") & 07777, NewFileMode());
       EXPECT_EQ(d.Read("program"), "#!/bin/sh\n");
       EXPECT_EQ(ModeOf(d.path() / "program") & 07777, 04755u);
     }},
    {"a write-protected results file",
     [](ScratchDirectory& d) {
       WithEarlier(d);
       fs::permissions(d.path() / "partend.dat", static_cast<fs::perms>(0444));
       return true;
     },
     Run::kCalculation, ::geteuid() == 0 ? nullptr : "Permission denied (Permission denied)",
     "when opening for writing the write-protected partend.dat in the folder {folder}",
     ::geteuid() == 0 ? "JANUARY" : "EARLIER",
     [](ScratchDirectory& d) {
       // Root may write any file, so a plain opening would have let him; the mode stays.
       EXPECT_EQ(d.Read("partend.dat"), ::geteuid() == 0 ? kNew : kEarlier);
       EXPECT_EQ(ModeOf(d.path() / "partend.dat") & 07777, 0444u);
     }},
    {"a full disk",
     [](ScratchDirectory& d) {
       if (!d.MountSmall("16k")) return false;
       WithEarlier(d);
       d.Fill("filler");
       return true;
     },
     Run::kCalculation, "Disk full (No space left on device)",
     "when writing partend.dat in the folder {folder}", "EARLIER",
     [](ScratchDirectory& d) {
       EXPECT_EQ(d.Read("partend.dat"), kEarlier);
       EXPECT_EQ(d.Entries(), (std::vector<std::string>{"filler", "partdat.dat", "partend.dat"}));
     }},
    {"a read-only folder",
     [](ScratchDirectory& d) {
       if (::geteuid() == 0 && !d.MountSmall("64k")) return false;
       return WithEarlier(d) && d.SetReadOnly(true);
     },
     Run::kCalculation,
     ::geteuid() == 0 ? "Permission denied (Read-only file system)"
                      : "Permission denied (Permission denied)",
     "when opening for writing partend.dat in the folder {folder}", "EARLIER", ExpectEarlierKept},
};

void PrintTo(const Folder& folder, std::ostream* out) { *out << folder.name; }

class HostileFolder : public ::testing::TestWithParam<Folder> {};

TEST_P(HostileFolder, ShowsWhatHappenedAndKeepsTheFolderSound) {
  const Folder& folder = GetParam();
  ScratchDirectory scratch("partshare-hostile");
  if (!folder.make(scratch)) GTEST_SKIP() << "this folder cannot be made here";
  // A read that waited on a FIFO would hang the run: the alarm ends it instead.
  ::alarm(60);
  TestConsole t;
  WindowKit kit(t.console);
  t.console.recovery().set_missing_file([&t] { CreateDefaultSettings(t.console); });
  t.backend.set_record_frames(true);
  if (folder.run == Run::kCalculation) t.backend.PushText("500\rn");
  t.backend.PushChar('x', 20);
  t.backend.PushChar('k', 40);
  t.backend.PushChar(kEsc, 100);
  try {
    if (folder.run == Run::kCalculation)
      ComputeProfitShares(t.console, kit, "JANUARY", 100, 100, {100});
    else
      ShowResults(t.console, kit);
  } catch (const ScriptExhausted&) {
    // Without a notice the keys meant for it go to the display, which then waits for more.
  } catch (const SettingsNotRead& error) {
    // What the main menu does with it.
    EXPECT_NE(folder.settings_not_read, nullptr) << error.failure().Explained();
    ShowSettingsNotRead(t.console, error);
  }
  ::alarm(0);

  const Screen* first = t.backend.FrameAt(10);
  ASSERT_NE(first, nullptr);
  if (folder.settings_not_read != nullptr) {
    EXPECT_EQ(TextAt(*first, 8, 1, 43), " THE PRACTICE'S SETTINGS COULD NOT BE READ ");
    EXPECT_EQ(testing::Trimmed(first->RowText(10)), folder.settings_not_read);
    EXPECT_EQ(testing::Trimmed(std::string(first->RowText(11)) + std::string(first->RowText(12))),
              "when opening partdat.dat in the folder " + scratch.path().string());
  }
  const bool notice_shown =
      TextAt(*first, 8, 1, 52) == " THE RESULTS OF THIS CALCULATION COULD NOT BE SAVED ";
  EXPECT_EQ(notice_shown, folder.notice != nullptr) << first->RowText(8);
  if (folder.notice != nullptr) {
    EXPECT_EQ(testing::Trimmed(first->RowText(10)), folder.notice);
    // A long place runs on to the next row.
    std::string when = folder.when;
    if (const std::size_t at = when.find("{folder}"); at != std::string::npos)
      when.replace(at, 8, scratch.path().string());
    EXPECT_EQ(testing::Trimmed(std::string(first->RowText(11)) + std::string(first->RowText(12))),
              when);
  }
  if (folder.label_shown != nullptr) {
    const Screen* results = t.backend.FrameAt(notice_shown ? 30 : 10);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(testing::Trimmed(results->RowText(6)),
              testing::Trimmed(std::string("RESULTS FOR ") + folder.label_shown));
  }
  folder.check(scratch);
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileFolder, ::testing::ValuesIn(kFolders),
                         [](const auto& test) {
                           std::string name;
                           for (const char* c = test.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace partshare
