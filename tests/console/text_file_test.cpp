#include "console/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/condition.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;

using testing::ConditionOf;

// Binary mode keeps carriage returns visible to the comparisons. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Creates the file or replaces its contents. The temporary stream is destroyed at the end of the
// statement, so the bytes are in the file before the caller's next step.
void Put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory (a scratch folder) for each test, removed afterwards.
class DataDirectory : public ::testing::Test {
 protected:
  void TearDown() override {
    if (mounted_) ::umount(dir_.path().c_str());
  }
  std::string File(const char* name = "partdat.dat") const { return (dir_ / name).string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Makes the directory a small file system of its own; false when that is not allowed here.
  bool MountSmall(const char* size) {
    if (::geteuid() != 0) return false;
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  // Makes the directory read-only (for root, whom permissions do not stop, by remounting a
  // file system of its own read-only); false when that cannot be done here.
  bool MakeReadOnly() {
    if (::geteuid() != 0) {
      fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
      return true;
    }
    return mounted_ &&
           ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "") == 0;
  }

  testing::ScratchFolder dir_{"partshare-files"};
  // Set by MountSmall and read by TearDown, which unmounts only when this is true.
  bool mounted_ = false;
};

// Contents is read after Close, since the new bytes are not under the final name before then. A
// condition raised by the writer passes through to the caller.
std::string Written(const std::vector<std::vector<FileItem>>& records, const std::string& path) {
  TextFileWriter writer;
  writer.Open(path);
  for (const auto& record : records) writer.WriteRecord(record);
  writer.Close();
  return Contents(path);
}

std::string Show(const FileItem& item) {
  if (const auto* integer = std::get_if<std::int16_t>(&item)) return std::to_string(*integer);
  if (const auto* number = std::get_if<double>(&item)) {
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so a mismatch in the last
    // place is visible in the failure message.
    out.precision(17);
    out << *number;
    return out.str();
  }
  return "\"" + std::get<std::string>(item) + "\"";
}

// The table fixes the exact bytes. 100.0/3 is cut to 16 significant digits, 0.5 loses its leading
// zero, 1e16 takes a D exponent, a quotation mark inside a string becomes an apostrophe, and an
// empty record is a bare line end.
TEST_F(DataDirectory, WritesTheTextForm) {
  struct Case {
    std::vector<FileItem> record;
    const char* line;
  } cases[] = {
      {{std::int16_t{2}, 100.0}, "2,100\r\n"},
      {{100.0 / 3, -12.5, 0.5, 1e16}, "33.33333333333334,-12.5,.5,1D+16\r\n"},
      {{std::int16_t{-7}, 0.0}, "-7,0\r\n"},
      {{std::string("No Name")}, "\"No Name\"\r\n"},
      {{20000.0, 10000.0, 10000.0, std::string("JANUARY")}, "20000,10000,10000,\"JANUARY\"\r\n"},
      {{std::string("DR O\"NEIL")}, "\"DR O'NEIL\"\r\n"},
      {{std::string()}, "\"\"\r\n"},
      {{}, "\r\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const FileItem& item : c.record) shown += Show(item) + " ";
    // All cases write to the same path, so each one after the first also replaces an existing
    // file.
    EXPECT_EQ(Written({c.record}, File()), c.line) << "record: " << shown;
  }
}

TEST_F(DataDirectory, RecordsReadBackAsWritten) {
  const std::vector<FileItem> record_one = {std::int16_t{2}, 100.0};
  // Numbers keep 16 significant digits: 100/3 comes back as 33.33333333333334.
  const std::vector<FileItem> record_two = {
      33.33333333333334, -12.5, 0.5, 1e16, 1.5e-16, std::int16_t{32767}, std::int16_t{-32768}};
  // None of these holds a quotation mark, because the writer turns it into an apostrophe and it
  // would not read back equal. Commas, line breaks and outer blanks survive because the text is
  // quoted.
  const std::vector<std::string> texts = {"No Name",
                                          "",
                                          "  leading and trailing  ",
                                          "comma, inside",
                                          "tab\there",
                                          "control \x01\x1b\x7f",
                                          "line\r\nbreak",
                                          "\x80\x9a\xe1 code page bytes",
                                          "apostrophe's"};
  std::vector<std::vector<FileItem>> records = {record_one, record_two};
  for (const std::string& text : texts) records.push_back({text});
  Written(records, File());

  TextFileReader reader;
  reader.Open(File());
  // Comparing FileItem values compares the held type too: an integer 2 does not equal a double
  // 2.0, so the requested kinds are checked along with the values.
  EXPECT_EQ(reader.ReadItems({ItemKind::kInteger, ItemKind::kDouble}), record_one);
  EXPECT_EQ(
      reader.ReadItems({ItemKind::kDouble, ItemKind::kDouble, ItemKind::kDouble, ItemKind::kDouble,
                        ItemKind::kDouble, ItemKind::kInteger, ItemKind::kInteger}),
      record_two);
  for (const std::string& text : texts)
    EXPECT_EQ(reader.ReadItems({ItemKind::kText}), std::vector<FileItem>{text}) << text;
  // Shows that nothing is left over: the line end after the last record does not count as one more
  // empty item.
  EXPECT_EQ(ConditionOf([&] { reader.ReadItems({ItemKind::kText}); }), condition::kInputPastEnd);
}

TEST(TextFileReader, ReadsItemsWhereverTheyStand) {
  using K = ItemKind;
  // Blanks, commas and line ends all separate items, but a comma with nothing before it yields an
  // empty item, so ",7" reads as 0 and 7. Halves round to the even integer: 2.5 gives 2, 3.5 gives
  // 4 and -2.5 gives -2. A number stops at the first character that does not fit, so "12x" gives
  // 12 and "abc" gives 0.
  struct Case {
    const char* text;
    std::vector<ItemKind> kinds;
    std::vector<FileItem> items;
  } cases[] = {
      {"2,100\n\"No Name\"\n",
       {K::kInteger, K::kDouble, K::kText},
       {std::int16_t{2}, 100.0, std::string("No Name")}},
      {"2,100\r\n\"A\"",
       {K::kInteger, K::kDouble, K::kText},
       {std::int16_t{2}, 100.0, std::string("A")}},
      {"2\r\n100\r\n", {K::kInteger, K::kDouble}, {std::int16_t{2}, 100.0}},
      {"  \t 3 , 33.5  \r\n", {K::kInteger, K::kDouble}, {std::int16_t{3}, 33.5}},
      {"2 100", {K::kInteger, K::kDouble}, {std::int16_t{2}, 100.0}},
      {"2,\r\n\r\n100", {K::kInteger, K::kDouble}, {std::int16_t{2}, 100.0}},
      {"1D+16,.5,-12.5", {K::kDouble, K::kDouble, K::kDouble}, {1e16, 0.5, -12.5}},
      {"2.5,3.5,-2.5",
       {K::kInteger, K::kInteger, K::kInteger},
       {std::int16_t{2}, std::int16_t{4}, std::int16_t{-2}}},
      {"abc,12x", {K::kDouble, K::kDouble}, {0.0, 12.0}},
      {",7", {K::kDouble, K::kDouble}, {0.0, 7.0}},
      {"DR ONE   ,DR TWO\r\nDR THREE",
       {K::kText, K::kText, K::kText},
       {std::string("DR ONE"), std::string("DR TWO"), std::string("DR THREE")}},
      {"\"a,b\",\"c\"", {K::kText, K::kText}, {std::string("a,b"), std::string("c")}},
      // A stray quotation mark from a hand-edited file costs the rest of that name only.
      {"\"AB\"C\"\r\n\"NEXT\"\r\n", {K::kText, K::kText}, {std::string("AB"), std::string("NEXT")}},
      {"\"open to the end", {K::kText}, {std::string("open to the end")}},
      {"42,\"label\"", {K::kText, K::kText}, {std::string("42"), std::string("label")}},
  };
  for (const Case& c : cases) {
    TextFileReader reader;
    reader.OpenText(c.text);
    std::vector<FileItem> items;
    // One call per item, so a successful read must leave the rest of its line for the next call.
    for (ItemKind kind : c.kinds) items.push_back(reader.ReadItems({kind})[0]);
    EXPECT_EQ(items, c.items) << "file: " << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(TextFileReader, RaisesForMissingItemsAndIntegersOutOfRange) {
  struct Case {
    const char* text;
    // How many reads to try. For "2,100" it is 3: the first two succeed and the third runs past
    // the end.
    int items;
    ItemKind kind;
    int condition;
  } cases[] = {
      {"", 1, ItemKind::kInteger, condition::kInputPastEnd},
      {" \r\n\t\r\n", 1, ItemKind::kText, condition::kInputPastEnd},
      {"2,100\r\n", 3, ItemKind::kDouble, condition::kInputPastEnd},
      {"32768", 1, ItemKind::kInteger, condition::kOverflow},
      {"-32769", 1, ItemKind::kInteger, condition::kOverflow},
      {"1D+400", 1, ItemKind::kDouble, condition::kOverflow},
  };
  for (const Case& c : cases) {
    TextFileReader reader;
    reader.OpenText(c.text);
    int raised = 0;
    // Stops at the first condition raised, so raised keeps that number and is not overwritten by a
    // later read.
    for (int i = 0; i < c.items && raised == 0; ++i)
      raised = ConditionOf([&] { reader.ReadItems({c.kind}); });
    EXPECT_EQ(raised, c.condition) << "file: " << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(TextFileReader, AFailedRecordCostsItsOwnLineOnly) {
  TextFileReader reader;
  // 5 fits, 99999 is beyond the 16-bit range, and the unread 6 is dropped with the rest of its
  // line, so the next read starts at 7.
  reader.OpenText("5,99999,6\r\n7");
  EXPECT_EQ(ConditionOf([&] {
              reader.ReadItems({ItemKind::kInteger, ItemKind::kInteger});
            }),
            condition::kOverflow);
  EXPECT_EQ(reader.ReadItems({ItemKind::kInteger}), std::vector<FileItem>{std::int16_t{7}});
  // A failure on the last item of a line does not take the next line with it.
  reader.OpenText("99999\r\n8\r\n");
  // Here the failing item is already at the end of its line. Skipping one more line after it would
  // lose the 8.
  EXPECT_EQ(ConditionOf([&] { reader.ReadItems({ItemKind::kInteger}); }), condition::kOverflow);
  EXPECT_EQ(reader.ReadItems({ItemKind::kInteger}), std::vector<FileItem>{std::int16_t{8}});
}

TEST_F(DataDirectory, OpeningAMissingFileIsFileNotFound) {
  TextFileReader reader;
  // A plain try block instead of ConditionOf, because the place and the reason of the error are
  // checked as well as its number.
  try {
    reader.Open(File("missing.dat"));
    FAIL() << "opened a missing file";
  } catch (const ErrorCondition& error) {
    EXPECT_EQ(error.number(), condition::kFileNotFound);
    EXPECT_NE(error.place().find("missing.dat"), std::string::npos) << error.place();
    EXPECT_EQ(error.reason(), std::strerror(ENOENT));
  }
  // A failed Open leaves the reader closed, and reading from it then raises a different condition
  // from the one Open raised.
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(ConditionOf([&] { reader.ReadItems({ItemKind::kText}); }),
            condition::kBadFileNameOrNumber);
}

TEST_F(DataDirectory, ReplacingKeepsThePermissionsAndLeavesNoTemporaryFile) {
  Put(File(), "old\r\n");
  // The mode is set explicitly, 0644 in octal, so the expectation does not depend on the umask of
  // whoever runs the tests.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  EXPECT_EQ(Written({{std::int16_t{1}}}, File()), "1\r\n");
  EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Entries(), std::vector<std::string>{"partdat.dat"});
}

TEST_F(DataDirectory, WriterLeftWithoutClosingChangesNothing) {
  Put(File(), "2,100\r\n");
  {
    // The inner block destroys the writer without Close, and its destructor has to remove the
    // unfinished file before the checks below run.
    TextFileWriter writer;
    writer.Open(File());
    writer.WriteRecord({std::int16_t{9}, 0.0});
    // Two entries while the writer is open: the untouched old file and the new one being built
    // beside it.
    EXPECT_EQ(Entries().size(), 2u);
  }
  EXPECT_EQ(Contents(File()), "2,100\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"partdat.dat"});
}

TEST_F(DataDirectory, WritingIntoAReadOnlyDirectoryLeavesTheOldFileWhole) {
  // Root ignores permission bits and so needs a file system that can be made read-only. It is
  // mounted before Put, or the mount would hide the old file.
  if (::geteuid() == 0 && !MountSmall("64k")) GTEST_SKIP() << "no tmpfs mount allowed here";
  Put(File(), "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n");
  if (!MakeReadOnly()) GTEST_SKIP() << "cannot make the directory read-only here";
  TextFileWriter writer;
  // Open fails at once because the new file has to be created in this directory, even though the
  // old file itself may be writable.
  EXPECT_EQ(ConditionOf([&] { writer.Open(File()); }), condition::kPermissionDenied);
  // The writer remembers its failure, so later calls raise the same condition again.
  EXPECT_EQ(ConditionOf([&] { writer.WriteRecord({std::int16_t{3}}); }),
            condition::kPermissionDenied);
  EXPECT_EQ(ConditionOf([&] { writer.Close(); }), condition::kPermissionDenied);
  EXPECT_EQ(Contents(File()), "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"partdat.dat"});
}

// A folder removed while the program runs (deleted from another window, say) fails the
// save with the cause, not with the system's "No such file or directory" for a file that was
// being made: whether the folder was named in the path or was the current directory, and
// whether it went before the opening or between the opening and the closing.
TEST_F(DataDirectory, ASaveIntoAFolderThatNoLongerExistsSaysSo) {
  const fs::path previous = fs::current_path();
  struct Case {
    const char* name;
    bool current;        // the folder is the current directory, the file named without it
    bool after_opening;  // removed between the opening and the closing
  } cases[] = {
      {"a folder named in the path, before the opening", false, false},
      {"the current folder, before the opening", true, false},
      {"a folder named in the path, before the closing", false, true},
      {"the current folder, before the closing", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / "practice";
    fs::create_directory(folder);
    const std::string path = c.current ? "partdat.dat" : (folder / "partdat.dat").string();
    if (c.current) fs::current_path(folder);
    TextFileWriter writer;
    if (c.after_opening) {
      writer.Open(path);
      writer.WriteRecord({std::int16_t{2}, 100.0});
    }
    fs::remove_all(folder);
    try {
      if (!c.after_opening) writer.Open(path);
      writer.Close();
      ADD_FAILURE() << "saved";
    } catch (const ErrorCondition& error) {
      EXPECT_EQ(error.number(), condition::kDeviceIoError);
      EXPECT_EQ(error.reason(), kFolderRemoved);
      EXPECT_NE(error.place().find("partdat.dat"), std::string::npos) << error.place();
    }
    fs::current_path(previous);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(DataDirectory, AFullDiskLeavesTheOldFileWhole) {
  if (!MountSmall("16k")) GTEST_SKIP() << "needs root and a tmpfs mount";
  const std::string old_contents = "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n";
  // Written before the filler, while there is still room for it.
  Put(File("partend.dat"), old_contents);
  // Fill what is left of the file system.
  {
    std::ofstream filler(File("filler"), std::ios::binary);
    const std::string block(1024, 'x');
    // Up to 64 KiB is offered to a 16 KiB file system, so the stream fails before the count runs
    // out. Flushing each block makes that failure visible to the loop condition at once.
    for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
  }
  TextFileWriter writer;
  // Open and the writes share one check because buffering may delay the error. At about 80 bytes a
  // record, 2000 records come to some 160,000 bytes, far beyond the space there is.
  int raised = ConditionOf([&] {
    writer.Open(File("partend.dat"));
    for (int i = 0; i < 2000; ++i)
      writer.WriteRecord({1.0 / 3, 2.0 / 3, 4.0 / 3, std::string("A LONG LABEL OF A PERIOD")});
  });
  EXPECT_EQ(raised, condition::kDiskFull);
  // Every later use of the failed writer says so again, and nothing is put in place.
  EXPECT_EQ(ConditionOf([&] { writer.WriteRecord({1.0}); }), condition::kDiskFull);
  EXPECT_EQ(ConditionOf([&] { writer.Close(); }), condition::kDiskFull);
  EXPECT_EQ(Contents(File("partend.dat")), old_contents);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"filler", "partend.dat"}));
}

TEST_F(DataDirectory, OnlyARegularFileIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    // The condition Open should raise, or 0 when the file should open. The very long line opens,
    // since its length matters only when it is read.
    int condition;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       condition::kBadFileNameOrNumber},
      {"a directory", [](const std::string& path) { fs::create_directory(path); },
       condition::kBadFileNameOrNumber},
      {"a link to /dev/zero",
       [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
       condition::kBadFileNameOrNumber},
      {"a file far beyond a line's limit",
       [](const std::string& path) { Put(path, std::string(4 * kLongestLine, '1')); }, 0},
      {"a link to a regular file",
       [this](const std::string& path) {
         // The link is followed to its target, so what counts is the kind of file at its end, not
         // the link itself.
         Put(File("elsewhere"), "2,100\r\n");
         fs::create_symlink(File("elsewhere"), path);
       },
       0},
  };
  int made = 0;
  for (const Case& c : cases) {
    // Each case gets a new name, since a FIFO, directory or link cannot be created over an earlier
    // entry.
    const std::string path = File(("file" + std::to_string(++made)).c_str());
    c.make(path);
    TextFileReader reader;
    EXPECT_EQ(ConditionOf([&] { reader.Open(path); }), c.condition) << c.name;
    EXPECT_EQ(reader.is_open(), c.condition == 0) << c.name;
  }
}

// The file is taken a few kilobytes at a time: whatever the place where one read ends, in an
// item, a line end or a byte order mark, the items come out as from the same bytes in memory.
TEST_F(DataDirectory, ItemsReadFromTheFileAsFromTheSameBytesInMemory) {
  const std::string records =
      "\xEF\xBB\xBF"
      "3,33.5\r\n\"DR ONE\"\r\n\"DR, TWO\"  x\r\nDR THREE  \r\n12345\n-7\r";
  using K = ItemKind;
  // The kinds follow the records in order, with one text more than there is, so that the end of
  // the file is compared too.
  const std::vector<K> kinds = {K::kInteger, K::kDouble, K::kText,    K::kText,
                                K::kText,    K::kDouble, K::kInteger, K::kText};
  auto read_all = [&](TextFileReader& reader) {
    std::vector<std::string> shown;
    for (K kind : kinds) {
      // A condition becomes a text entry of its own instead of ending the loop, so both readers
      // can be compared by one list.
      const int raised = ConditionOf([&] { shown.push_back(Show(reader.ReadItems({kind})[0])); });
      if (raised != 0) shown.push_back("condition " + std::to_string(raised));
    }
    return shown;
  };
  TextFileReader memory;
  memory.OpenText(records);
  const std::vector<std::string> expected = read_all(memory);
  // The result from memory is checked against fixed values first, or the loop below could compare
  // against a wrong answer. The x after the closing quotation mark is dropped, and so are the
  // blanks after DR THREE.
  ASSERT_EQ(expected, (std::vector<std::string>{"3", "33.5", "\"DR ONE\"", "\"DR, TWO\"",
                                                "\"DR THREE\"", "12345", "-7", "condition 62"}));
  // Blank lines before the records move every byte of them across the end of the first read.
  for (std::size_t blanks = 4060; blanks <= 4100; ++blanks) {
    // substr(3) drops the three-byte mark, which belongs at the very start of a file and would
    // otherwise follow the blank lines.
    Put(File(), std::string(blanks, '\n') + records.substr(3));
    TextFileReader reader;
    reader.Open(File());
    EXPECT_EQ(read_all(reader), expected) << blanks << " line ends first";
  }
}

// A name of the settings of a practice ends the reading of partdat.dat: a file of three
// doctors followed by thousands of lines is read as its three doctors. A line beyond the limit
// costs that line's record only.
TEST_F(DataDirectory, AFileOfAnySizeIsReadAsFarAsItsRecordsGoAndALineOnlyIsLimited) {
  std::string bytes =
      "\xEF\xBB\xBF"
      "3,50\r\n\"DR ONE\"\r\n\"DR TWO\"\r\n\"DR THREE\"\r\n";
  // 8000 lines of 14 bytes add 112,000 bytes that are never asked for.
  for (int i = 0; i < 8000; ++i) bytes += "\"EXTRA NAME\"\r\n";
  Put(File(), bytes);
  // Guards the test itself: if the limit were raised above this size, a successful read would no
  // longer prove that only lines are limited.
  ASSERT_GT(bytes.size(), kLongestLine);
  TextFileReader reader;
  reader.Open(File());
  EXPECT_EQ(reader.ReadItems({ItemKind::kInteger, ItemKind::kDouble}),
            (std::vector<FileItem>{std::int16_t{3}, 50.0}));
  for (const char* name : {"DR ONE", "DR TWO", "DR THREE"})
    EXPECT_EQ(reader.ReadItems({ItemKind::kText}), std::vector<FileItem>{std::string(name)});

  // Three parts: a quoted name longer than the limit, a normal name, and blanks for three times
  // the limit before a number.
  Put(File(), "\"" + std::string(kLongestLine + 10, 'A') + "\"\r\n\"NEXT\"\r\n" +
                  std::string(3 * kLongestLine, ' ') + "\r\n7\r\n");
  // The same reader is opened again with most of the earlier file unread, and it must start afresh
  // on the new contents.
  reader.Open(File());
  EXPECT_EQ(ConditionOf([&] { reader.ReadItems({ItemKind::kText}); }), condition::kOutOfMemory);
  EXPECT_EQ(reader.ReadItems({ItemKind::kText}), std::vector<FileItem>{std::string("NEXT")});
  // Blanks before an item are passed over, however many, without being held.
  EXPECT_EQ(reader.ReadItems({ItemKind::kInteger}), std::vector<FileItem>{std::int16_t{7}});
}

// One limit for every line, wherever it stands: a line of kLongestLine bytes before its line
// end is read, one byte more is condition 7, whatever comes before it in the file (so wherever
// the file's reads of a few kilobytes end in it), whatever it holds (blanks before its first
// item and items before the long one counted) and however it ends. Either way the record
// after it is read.
TEST_F(DataDirectory, EveryLineHasTheSameLimitWhereverItStands) {
  using K = ItemKind;
  struct Before {
    const char* name;
    std::string bytes;
    bool record;  // a record ("7") to read first
  } befores[] = {
      {"first in the file", "", false},
      {"after a byte order mark", "\xEF\xBB\xBF", false},
      {"after a record", "7\r\n", true},
      {"after 4095 line ends", std::string(4095, '\n'), false},
      {"after 4096 line ends", std::string(4096, '\n'), false},
      {"after a record and 4097 blanks", "7\r\n" + std::string(4097, ' ') + "\n", true},
      {"after a line of 70000 blanks", std::string(70000, ' ') + "\r\n", false},
  };
  // A line of `length` bytes, its reading and what that gives.
  using Read = std::function<std::vector<FileItem>(TextFileReader&)>;
  const Read text = [](TextFileReader& r) { return r.ReadItems({K::kText}); };
  struct Form {
    const char* name;
    std::function<std::string(std::size_t length)> line;
    Read read;
    std::function<std::vector<FileItem>(std::size_t length)> items;
  } forms[] = {
      {"a quoted text", [](std::size_t n) { return "\"" + std::string(n - 2, 'A') + "\""; }, text,
       [](std::size_t n) { return std::vector<FileItem>{std::string(n - 2, 'A')}; }},
      {"a text without marks", [](std::size_t n) { return std::string(n, 'B'); }, text,
       [](std::size_t n) { return std::vector<FileItem>{std::string(n, 'B')}; }},
      {"a number", [](std::size_t n) { return std::string(n - 1, '0') + "5"; },
       [](TextFileReader& r) { return r.ReadItems({K::kInteger}); },
       [](std::size_t) { return std::vector<FileItem>{std::int16_t{5}}; }},
      {"blanks and a quoted text",
       [](std::size_t n) { return "    \"" + std::string(n - 6, 'C') + "\""; }, text,
       [](std::size_t n) { return std::vector<FileItem>{std::string(n - 6, 'C')}; }},
      {"three numbers and a label",
       [](std::size_t n) { return "1,2,3,\"" + std::string(n - 8, 'D') + "\""; },
       [](TextFileReader& r) {
         return r.ReadItems({K::kDouble, K::kDouble, K::kDouble, K::kText});
       },
       [](std::size_t n) {
         return std::vector<FileItem>{1.0, 2.0, 3.0, std::string(n - 8, 'D')};
       }},
  };
  const char* endings[] = {"\r\n", "\n", "\r", ""};
  for (const Before& before : befores) {
    for (const Form& form : forms) {
      for (const char* ending : endings) {
        for (const std::size_t length : {kLongestLine, kLongestLine + 1}) {
          SCOPED_TRACE(std::string(form.name) + " " + before.name + ", ended by \"" +
                       (*ending == '\r' ? "CR" : "") +
                       (std::string_view(ending).ends_with('\n') ? "LF" : "") + "\", " +
                       std::to_string(length) + " bytes");
          const bool last = *ending == '\0';
          Put(File(), before.bytes + form.line(length) + ending + (last ? "" : "\"NEXT\"\r\n"));
          TextFileReader reader;
          reader.Open(File());
          if (before.record) {
            EXPECT_EQ(reader.ReadItems({K::kInteger}), std::vector<FileItem>{std::int16_t{7}});
          }
          std::vector<FileItem> items;
          EXPECT_EQ(ConditionOf([&] { items = form.read(reader); }),
                    length == kLongestLine ? 0 : condition::kOutOfMemory);
          if (length == kLongestLine) {
            EXPECT_TRUE(items == form.items(length));
          }
          if (last) {
            EXPECT_EQ(ConditionOf([&] { reader.ReadItems({K::kText}); }), condition::kInputPastEnd);
          } else {
            EXPECT_EQ(reader.ReadItems({K::kText}), std::vector<FileItem>{std::string("NEXT")});
          }
        }
      }
    }
  }
}

// Time is bounded by the file's beginning: records complete within its first megabyte are
// read, whatever follows them; records that are not, behind blanks, line ends or NUL bytes,
// are condition 7 at once, as is every later record, however large the file.
TEST_F(DataDirectory, RecordsAreReadOnlyWithinTheFilesFirstMegabyte) {
  const std::string record = "3,50\r\n";
  struct Case {
    const char* name;
    std::string before;        // the bytes before the record
    std::int64_t sparse_size;  // the file made this long with nothing after its bytes; 0: not
    int condition;
  } cases[] = {
      {"ending at the megabyte's last byte", std::string(kMostRead - record.size(), '\n'), 0, 0},
      {"ending one byte beyond it", std::string(kMostRead - record.size() + 1, '\n'), 0,
       condition::kOutOfMemory},
      {"behind a megabyte of blanks", std::string(kMostRead, ' '), 0, condition::kOutOfMemory},
      {"behind a megabyte of NUL bytes", std::string(kMostRead, '\0'), 0, condition::kOutOfMemory},
      {"first in a file of 32 GB", "", std::int64_t{32} << 30, 0},
      {"a file of 32 GB of NUL bytes", "", std::int64_t{32} << 30, condition::kOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool nothing = c.sparse_size != 0 && c.condition != 0;
    Put(File(), nothing ? "" : c.before + record);
    if (c.sparse_size != 0) {
      ASSERT_EQ(::truncate(File().c_str(), c.sparse_size), 0);
    }
    const auto start = std::chrono::steady_clock::now();
    TextFileReader reader;
    reader.Open(File());
    std::vector<FileItem> items;
    EXPECT_EQ(ConditionOf([&] {
                items = reader.ReadItems({ItemKind::kInteger, ItemKind::kDouble});
              }),
              c.condition);
    if (c.condition == 0) {
      EXPECT_EQ(items, (std::vector<FileItem>{std::int16_t{3}, 50.0}));
    } else {
      EXPECT_EQ(ConditionOf([&] { reader.ReadItems({ItemKind::kText}); }), c.condition)
          << "the next record";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST_F(DataDirectory, ALeftoverNewFileGoesAtTheNextWriteAndNothingElse) {
  Put(File(), "old\r\n");
  // The form that is cleaned up is a dot, the file's own name, a dot and six letters or digits.
  const std::vector<std::string> leftovers = {".partdat.dat.Ab12Cd", ".partdat.dat.zzzzzz"};
  for (const std::string& name : leftovers) Put(File(name.c_str()), "2,1");
  // Like them, but not of this file's writer, not of its naming, or not a regular file.
  const std::vector<std::string> others = {
      ".partend.dat.Ab12Cd", ".partdat.dat.Ab12C",  ".partdat.dat.Ab12Cde", ".partdat.dat.Ab-2Cd",
      "partdat.dat.Ab12Cd",  ".partdat.dat.Dir123", ".partdat.dat.Link12"};
  for (const std::string& name : others) {
    // These two names fit the form exactly, so only their being a directory and a link keeps them
    // from being removed.
    if (name == ".partdat.dat.Dir123")
      fs::create_directory(File(name.c_str()));
    else if (name == ".partdat.dat.Link12")
      fs::create_symlink(File(".partend.dat.Ab12Cd"), File(name.c_str()));
    else
      Put(File(name.c_str()), "keep");
  }
  EXPECT_EQ(Written({{std::int16_t{1}}}, File()), "1\r\n");
  std::vector<std::string> expected = others;
  expected.push_back("partdat.dat");
  // Entries returns sorted names, so the expected list has to be in the same order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(Contents(File(".partend.dat.Ab12Cd")), "keep");
}

TEST_F(DataDirectory, TheNewFileTakesOnlyReadAndWritePermissionsOfAnOldRegularFile) {
  // The new mode is the old one masked with 0666: 0755 loses its execute bits and becomes 0644,
  // and 06775 also loses set-user-ID and set-group-ID and becomes 0664.
  struct Case {
    fs::perms old_mode;
    fs::perms new_mode;
  } cases[] = {
      {static_cast<fs::perms>(0600), static_cast<fs::perms>(0600)},
      {static_cast<fs::perms>(0755), static_cast<fs::perms>(0644)},
      {static_cast<fs::perms>(06775), static_cast<fs::perms>(0664)},
  };
  for (const Case& c : cases) {
    Put(File(), "old\r\n");
    fs::permissions(File(), c.old_mode);
    Written({{std::int16_t{1}}}, File());
    // symlink_status looks at the entry itself without following a link.
    EXPECT_EQ(fs::symlink_status(File()).permissions(), c.new_mode)
        << std::oct << static_cast<int>(c.old_mode);
  }
}

// A file of a shared folder stays its group's (and, saved by root, its owner's).
TEST_F(DataDirectory, TheNewFileKeepsTheOwnerAndGroupOfTheOldOneWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner and group";
  Put(File(), "old\r\n");
  // The numbers need no matching accounts, since chown takes any numeric IDs from root.
  ASSERT_EQ(::chown(File().c_str(), 1001, 2000), 0);
  fs::permissions(File(), static_cast<fs::perms>(0664));
  Written({{std::int16_t{1}}}, File());
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1001u);
  EXPECT_EQ(info.st_gid, 2000u);
  // st_mode also holds the file type, so the mask keeps just the permission and set-ID bits.
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST(FileCondition, MapsTheSystemsErrors) {
  // Lack of space or quota gives 61, refused access or a read-only file system 70, an absent
  // device or medium 71. Other errors, shown by EIO and ENOENT, fall to 57.
  struct Case {
    int error_number;
    int condition;
  } cases[] = {
      {ENOSPC, 61}, {EDQUOT, 61}, {EACCES, 70},    {EPERM, 70}, {EROFS, 70},
      {ENXIO, 71},  {ENODEV, 71}, {ENOMEDIUM, 71}, {EIO, 57},   {ENOENT, 57},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileCondition(c.error_number), c.condition) << "errno " << c.error_number;
}

}  // namespace
}  // namespace partshare
