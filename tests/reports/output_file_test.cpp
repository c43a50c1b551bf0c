/*
 * Writes a short document over every sort of obstacle a path can hold and checks three things: the
 * message raised, the names left in the folder and the contents of the old file. A table of cases
 * drives the first test, where each case prepares its own obstacle in a fresh scratch directory
 * before the write. The remaining tests cover the group and mode of a replaced file, a document
 * dropped before it is committed, and output to a stream instead of a file. Relative paths work
 * throughout because the scratch directory is the current directory while it exists.
 */
#include "reports/output_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace partshare::reports {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

constexpr std::string_view kOld = "%PDF-1.5 the old report\n";
constexpr std::string_view kNew = "%PDF-1.5 the new report, longer than the old one\n";

// The expected messages take the system's own error text from here, so they follow the C library
// in use rather than a fixed wording.
std::string Reason(int error_number) { return std::strerror(error_number); }

// The message of the OutputFailed that writing kNew to `path` raises, empty when none.
std::string Failure(const std::string& path) {
  try {
    WriteOutput(path, kNew, stdout);
  } catch (const OutputFailed& failure) {
    return failure.what();
  }
  return {};
}

struct Case {
  const char* name;
  // Makes the scratch directory's fault; false when it cannot be made here (the test is then
  // skipped).
  std::function<bool(ScratchDirectory&)> make;
  // The path handed to WriteOutput, relative to the scratch directory.
  const char* output;
  std::string message;  // empty: written
  // The directory's entries afterwards: never a new file left beside the old one.
  std::vector<std::string> entries;
  // Null skips the check, for the cases where report.pdf is absent or is not a regular file.
  const char* old_contents;  // what report.pdf holds afterwards, when it is a file
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Returns true so that it can serve as a whole `make` or as one link in a chain of && conditions.
bool WithOld(ScratchDirectory& d) {
  d.Write("report.pdf", kOld);
  return true;
}

// These two strings must stay above kCases, whose rows keep pointers into them: objects at
// namespace scope in one file are initialised from top to bottom.
const std::string kNewText(kNew);
const std::string kOldText(kOld);

const Case kCases[] = {
    {"a new file",
     [](ScratchDirectory&) { return true; },
     "report.pdf",
     "",
     {"report.pdf"},
     kNewText.c_str()},
    {"an old file replaced", WithOld, "report.pdf", "", {"report.pdf"}, kNewText.c_str()},
    {"a symlink replaced by the file",
     [](ScratchDirectory& d) {
       d.Write("elsewhere.pdf", kOld);
       fs::create_symlink("elsewhere.pdf", "report.pdf");
       return true;
     },
     "report.pdf",
     "",
     {"elsewhere.pdf", "report.pdf"},
     kNewText.c_str()},
    {"a folder that does not exist",
     [](ScratchDirectory&) { return true; },
     "missing/report.pdf",
     "cannot write missing/report.pdf: the folder missing does not exist",
     {},
     nullptr},
    {"a folder in the file's place",
     [](ScratchDirectory&) { return fs::create_directory("report.pdf"); },
     "report.pdf",
     "cannot write report.pdf: it is a folder, not a file that can be replaced",
     {"report.pdf"},
     nullptr},
    {"a FIFO in the file's place",
     [](ScratchDirectory&) { return ::mkfifo("report.pdf", 0600) == 0; },
     "report.pdf",
     "cannot write report.pdf: it is a FIFO, not a file that can be replaced",
     {"report.pdf"},
     nullptr},
    {"a link to a device in the file's place",
     [](ScratchDirectory&) {
       // The link is judged by what it leads to: the link to a regular file above is replaced,
       // while this one is refused as a device.
       fs::create_symlink("/dev/null", "report.pdf");
       return true;
     },
     "report.pdf",
     "cannot write report.pdf: it is a device, not a file that can be replaced",
     {"report.pdf"},
     nullptr},
    {"a socket in the file's place",
     [](ScratchDirectory&) {
       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::strcpy(address.sun_path, "report.pdf");
       // Binding creates the socket's entry in the folder, and closing the descriptor does not
       // remove it, so the obstacle is still there for the write.
       const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
       ::close(fd);
       return bound;
     },
     "report.pdf",
     "cannot write report.pdf: it is a socket, not a file that can be replaced",
     {"report.pdf"},
     nullptr},
    {"a write-protected file",
     [](ScratchDirectory& d) {
       // Root writes it all the same.
       return ::geteuid() != 0 && WithOld(d) && ::chmod("report.pdf", 0444) == 0;
     },
     "report.pdf",
     "cannot write report.pdf: the file is write-protected (" + Reason(EACCES) + ")",
     {"report.pdf"},
     kOldText.c_str()},
    {"a folder that cannot be written",
     [](ScratchDirectory& d) {
       // Permission bits do not stop root, so root needs a small file system made read-only, which
       // gives EROFS where another user gets EACCES. The mount comes first, so that the old file
       // lies on it, and the read-only step last, once that file is written.
       if (::geteuid() == 0 && !d.MountSmall("64k")) return false;
       return WithOld(d) && d.SetReadOnly(true);
     },
     "report.pdf",
     "cannot write report.pdf: the folder . cannot be written (" +
         Reason(::geteuid() == 0 ? EROFS : EACCES) + ")",
     {"report.pdf"},
     kOldText.c_str()},
    {"a full disk",
     [](ScratchDirectory& d) {
       if (!d.MountSmall("16k")) return false;
       // The old file goes in before the disk is filled, otherwise there would be no room for it.
       WithOld(d);
       d.Fill("filler");
       return true;
     },
     "report.pdf",
     "cannot write report.pdf: the disk is full (" + Reason(ENOSPC) + ")",
     {"filler", "report.pdf"},
     kOldText.c_str()},
    {"a name with a control character shown with ?",
     [](ScratchDirectory&) { return true; },
     "no\nfolder/report.pdf",
     "cannot write no?folder/report.pdf: the folder no?folder does not exist",
     {},
     nullptr},
};

class OutputFileFaults : public ::testing::TestWithParam<Case> {};

TEST_P(OutputFileFaults, WritesTheWholeDocumentOrNothing) {
  const Case& c = GetParam();
  ScratchDirectory d("partshare-output");
  if (!c.make(d)) GTEST_SKIP() << "the fault cannot be made here";
  EXPECT_EQ(Failure(c.output), c.message);
  // The comparison depends on order, so a row with two names lists them alphabetically.
  std::vector<std::string> entries = d.Entries();
  EXPECT_EQ(entries, c.entries);
  if (c.old_contents != nullptr) {
    EXPECT_EQ(d.Read("report.pdf"), c.old_contents);
  }
}

// GoogleTest wants names of letters and digits, so "an old file replaced" becomes
// "anoldfilereplaced". Two cases must still differ once their spaces and signs are gone.
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char* ch = param.param.name; *ch != '\0'; ++ch)
    if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFileFaults, ::testing::ValuesIn(kCases), CaseName);

TEST(OutputFile, TheReplacementKeepsTheOldFilesGroupAndMode) {
  ScratchDirectory d("partshare-output");
  WithOld(d);
  // Root can give the file to any group, so a number unlike its own shows that the group was
  // carried over; another user can count only on its own group.
  const gid_t group = ::geteuid() == 0 ? 4321 : ::getegid();
  // An owner of -1 leaves the owner as it is.
  ASSERT_EQ(::chown("report.pdf", static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod("report.pdf", 0640), 0);
  WriteOutput("report.pdf", kNew, stdout);
  struct stat written {};
  ASSERT_EQ(::stat("report.pdf", &written), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_EQ(written.st_gid, group);
  EXPECT_EQ(d.Read("report.pdf"), kNew);
}

TEST(OutputFile, ADocumentAbandonedOrFailedHalfwayLeavesTheOldFileAndNothingElse) {
  ScratchDirectory d("partshare-output");
  WithOld(d);
  {
    // The scope ends without a Commit, so the destructor has to discard the ten bytes written and
    // leave report.pdf untouched.
    OutputFile output("report.pdf", stdout);
    output.Write(kNew.substr(0, 10));
    EXPECT_EQ(d.Entries().size(), 2u);  // the new file beside the old one while it is written
  }
  EXPECT_EQ(d.Entries(), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(d.Read("report.pdf"), kOld);
}

TEST(OutputFile, ADashIsStandardOutputAndItsFailureIsSaid) {
  ScratchDirectory d("partshare-output");
  std::FILE* out = std::fopen("out", "w");
  ASSERT_NE(out, nullptr);
  WriteOutput("-", kNew, out);
  // Closing flushes the stream, so the file can be read back afterwards.
  std::fclose(out);
  EXPECT_EQ(d.Read("out"), kNew);
  EXPECT_EQ(d.Entries(), std::vector<std::string>{"out"});

  // /dev/full opens normally and refuses the data with ENOSPC. A text this short may wait in the
  // stream's buffer, so the error can appear as late as the flush, which must happen before
  // WriteOutput returns.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::string message;
  try {
    WriteOutput("-", kNew, full);
  } catch (const OutputFailed& failure) {
    message = failure.what();
  }
  std::fclose(full);
  EXPECT_EQ(message, "the output could not be written: " + Reason(ENOSPC));
}

}  // namespace
}  // namespace partshare::reports
