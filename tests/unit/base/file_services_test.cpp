#include "base/file_services.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

TEST(LoadFile, AcceptsSizesWithinLimitsOnly) {
  TempDir dir;
  struct Case {
    std::size_t size;
    const char* failure;  // nullptr: loaded whole
  } cases[] = {{0, "File too short\n"},
               {11, "File too short\n"},
               {12, nullptr},
               {0xFFFFFF, nullptr},
               {0x1000000, "File too big\n"}};
  for (const Case& c : cases) {
    Bytes data(c.size);
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(i * 7);
    dir.write("f.bin", data);
    if (c.failure) {
      EXPECT_EQ(failure_of([&] { load_file(dir.path("f.bin")); }), c.failure) << c.size;
    } else {
      EXPECT_EQ(load_file(dir.path("f.bin")), data) << c.size;
    }
  }
}

TEST(LoadFile, MissingFileOrFolderIsAnOpenError) {
  TempDir dir;
  EXPECT_EQ(failure_of([&] { load_file(dir.path("missing.msg")); }), "File open error\n");
  std::filesystem::create_directory(dir.path("folder.msg"));
  EXPECT_EQ(failure_of([&] { load_file(dir.path("folder.msg")); }), "File open error\n");
}

TEST(SaveFile, ReplacesLongerFileAndLeavesNoTemporary) {
  TempDir dir;
  dir.write("out.new", Bytes(100, 0xAA));
  save_file(dir.path("out.new"), bytes({1, 2, 3}));
  EXPECT_EQ(dir.read("out.new"), bytes({1, 2, 3}));
  save_file(dir.path("empty.new"), {});
  EXPECT_EQ(dir.read("empty.new"), Bytes{});
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.new", "out.new"}));
}

// Many small outputs replaced one after another, without backups: the old
// files are freed beside the run, and no name of them is left; a reader
// that holds an old file open still reads it whole, and a second name of an
// old file keeps it. (On Windows an open file cannot be replaced.)
TEST(SaveFile, ReplacedFilesGoWithoutTraceAndOpenReadersKeepThem) {
  TempDir dir;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 200; ++i) {
    // Appended in steps: g++ 12 warns falsely (-Wrestrict) on "f" + std::string.
    std::string name = "f";
    name += std::to_string(1000 + i);
    name += ".new";
    names.push_back(name);
    dir.write(names.back(), Bytes(100 + i, 0xAA));
  }
  std::filesystem::create_hard_link(dir.path(names[7]), dir.path("second.name"));
#ifndef _WIN32
  std::ifstream reader(dir.path(names[3]), std::ios::binary);
#endif
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < 200; ++i)
      save_file(dir.path(names[i]), Bytes(50 + i, round == 0 ? 1 : 2));
  }
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_EQ(dir.read(names[i]), Bytes(50 + i, 2)) << i;
  std::vector<std::string> expected = names;
  expected.push_back("second.name");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.names(), expected);
  EXPECT_EQ(dir.read("second.name"), Bytes(107, 0xAA));
#ifndef _WIN32
  const std::string old((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, std::string(103, '\xAA'));
#endif
}

TEST(SaveFile, UnwritablePlaceIsACreateErrorAndKeepsTheTarget) {
  TempDir dir;
  EXPECT_EQ(failure_of([&] { save_file(dir.path("no/such/dir.txt"), bytes({1})); }),
            "File create error\n");
  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(dir.path("taken.txt"));
  EXPECT_EQ(failure_of([&] { save_file(dir.path("taken.txt"), bytes({1})); }),
            "File create error\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("taken.txt")));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.txt"});
}

TEST(SaveFile, BacksUpTheOldFileOnlyWhereItsBytesDiffer) {
  // Large enough that the comparison reads more than one block.
  Bytes data(200000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 13);
  Bytes late_change = data;
  late_change[150000] ^= 1;
  const Bytes shorter(data.begin(), data.end() - 1);
  struct Case {
    const char* name;
    const Bytes* old;  // nullptr: no file yet
    OldFile old_file;
    bool backup;
  } cases[] = {{"no old file", nullptr, OldFile::kBackUp, false},
               {"same bytes", &data, OldFile::kBackUp, false},
               {"same size, one byte differs", &late_change, OldFile::kBackUp, true},
               {"one byte shorter", &shorter, OldFile::kBackUp, true},
               {"backup not asked for", &late_change, OldFile::kDrop, false}};
  // The same bytes in parts of uneven sizes, empty ones among them, more
  // than one request of the system takes: compared and written across them.
  std::vector<std::span<const std::uint8_t>> parts;
  for (std::size_t at = 0, k = 0; at < data.size(); ++k) {
    const std::size_t size = std::min(data.size() - at, k % 5 == 0 ? 0 : k * 37 % 3001);
    parts.push_back({data.data() + at, size});
    at += size;
  }
  ASSERT_GT(parts.size(), 130u);
  for (const bool in_parts : {false, true}) {
    for (const Case& c : cases) {
      TempDir dir;
      dir.write("a.txt.bak", bytes({1, 2, 3}));
      if (c.old) dir.write("a.txt", *c.old);
      // An older backup stays: the old file goes to the next name of the series.
      const std::string made = in_parts ? save_parts(dir.path("a.txt"), parts, c.old_file)
                                        : save_file(dir.path("a.txt"), data, c.old_file);
      EXPECT_EQ(dir.read("a.txt"), data) << c.name << in_parts;
      EXPECT_EQ(dir.read("a.txt.bak"), bytes({1, 2, 3})) << c.name << in_parts;
      EXPECT_EQ(made, c.backup ? dir.path("a.txt.bak2") : "") << c.name << in_parts;
      if (c.backup) {
        EXPECT_EQ(dir.read("a.txt.bak2"), *c.old) << c.name << in_parts;
      }
      std::vector<std::string> names{"a.txt", "a.txt.bak"};
      if (c.backup) names.push_back("a.txt.bak2");
      EXPECT_EQ(dir.names(), names) << c.name << in_parts;
    }
  }
}

TEST(SaveFile, WritesThroughAChainOfRelativeLinks) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("real"));
  std::filesystem::create_directories(dir.path("sub"));
  dir.write("real/a.txt", bytes({9}));
  // sub/a.txt -> ../hop.txt -> real/a.txt, each relative to its own folder.
  std::filesystem::create_symlink("real/a.txt", dir.path("hop.txt"));
  std::filesystem::create_symlink("../hop.txt", dir.path("sub/a.txt"));
  save_file(dir.path("sub/a.txt"), bytes({1, 2}), OldFile::kBackUp);
  EXPECT_EQ(dir.read("real/a.txt"), bytes({1, 2}));
  EXPECT_EQ(dir.read("real/a.txt.bak"), bytes({9}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("sub/a.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("hop.txt")));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"hop.txt", "real", "sub"}));
}

#ifndef _WIN32
// The value of the attribute name of path; empty where it has none.
std::string attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

TEST(SaveFile, KeepsExtendedAttributesAndTheAccessList) {
  TempDir dir;
  dir.write("a.txt", bytes({9}));
  const std::string path = dir.path("a.txt");
  if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system";
  // An access list that gives user 12345 read access: version 2, then
  // (tag, permissions, id) for the owner, the user, the group, the mask and
  // the others.
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &permissions, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  const std::uint32_t none = 0xFFFFFFFF;
  const std::string acl = std::string("\2\0\0\0", 4) + entry(0x01, 6, none) +
                          entry(0x02, 4, 12345) + entry(0x04, 4, none) + entry(0x10, 4, none) +
                          entry(0x20, 0, none);
  const bool with_acl =
      ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  EXPECT_EQ(save_file(path, bytes({1, 2}), OldFile::kBackUp), dir.path("a.txt.bak"));
  EXPECT_EQ(dir.read("a.txt"), bytes({1, 2}));
  EXPECT_EQ(dir.read("a.txt.bak"), bytes({9}));
  EXPECT_EQ(attribute(path, "user.note"), "kept");
  if (with_acl) {
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl);
  }
}

TEST(SaveFile, RefusesWhatIsNoRegularFileAndLeavesItAlone) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.path("f.txt").c_str(), 0644), 0);
  EXPECT_EQ(failure_of([&] { save_file(dir.path("f.txt"), bytes({1})); }), "File create error\n");
  std::filesystem::create_symlink("loop.txt", dir.path("loop.txt"));
  EXPECT_EQ(failure_of([&] { save_file(dir.path("loop.txt"), bytes({1})); }),
            "File create error\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"f.txt", "loop.txt"}));
}
// A new output goes in before its name is looked at, where the last one's
// name was free: a name found taken then goes the whole way, as it would
// first. Each kind of taken name right after a new output.
TEST(SaveFile, TakenNamesAfterNewOutputsGoTheWholeWay) {
  TempDir dir;
  dir.write("edited.txt", bytes({9}));
  dir.write("same.txt", bytes({1}));
  std::filesystem::create_directory(dir.path("folder.txt"));
  std::filesystem::create_directory(dir.path("real"));
  dir.write("real/linked.txt", bytes({8}));
  std::filesystem::create_symlink("real/linked.txt", dir.path("link.txt"));
  std::filesystem::create_symlink("real/made.txt", dir.path("dangling.txt"));
  struct Case {
    const char* name;
    const char* failure;  // nullptr: saved
    const char* backup;   // the backup it makes, or ""
  } cases[] = {{"edited.txt", nullptr, "edited.txt.bak"},
               {"same.txt", nullptr, ""},
               {"folder.txt", "File create error\n", ""},
               {"link.txt", nullptr, "real/linked.txt.bak"},
               {"dangling.txt", nullptr, ""}};
  std::vector<std::string> names = {"dangling.txt", "edited.txt", "edited.txt.bak", "folder.txt",
                                    "link.txt",     "real",       "same.txt"};
  for (const Case& c : cases) {
    std::string fresh = "new-";
    fresh += c.name;
    names.push_back(fresh);
    EXPECT_EQ(save_file(dir.path(fresh), bytes({1}), OldFile::kBackUp), "") << fresh;
    const auto save = [&] { return save_file(dir.path(c.name), bytes({1}), OldFile::kBackUp); };
    if (c.failure)
      EXPECT_EQ(failure_of([&] { save(); }), c.failure) << c.name;
    else
      EXPECT_EQ(save(), *c.backup ? dir.path(c.backup) : "") << c.name;
  }
  EXPECT_EQ(dir.read("edited.txt"), bytes({1}));
  EXPECT_EQ(dir.read("edited.txt.bak"), bytes({9}));
  EXPECT_EQ(dir.read("real/linked.txt"), bytes({1}));
  EXPECT_EQ(dir.read("real/linked.txt.bak"), bytes({8}));
  EXPECT_EQ(dir.read("real/made.txt"), bytes({1}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("dangling.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("folder.txt")));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}

// A large folder is read for temporaries beside the run's start; they are
// acted on only at its first output: those of runs gone are removed, one a
// live run holds locked stays, and so does a link of the name.
TEST(SaveFile, StaleTemporariesOfALargeFolderGoAtItsFirstOutput) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "f";  // in steps: see above
    name += std::to_string(10000 + i);
    name += ".msg";
    names.push_back(name);
    dir.write(name, {});
  }
  dir.write(".kalvo-stale000", bytes({1}));
  dir.write(".kalvo-held0000", bytes({2}));
  std::filesystem::create_symlink("f10000.msg", dir.path(".kalvo-link0000"));
  const int held = ::open(dir.path(".kalvo-held0000").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  expect_outputs_beside(dir.path("f10000.msg"));
  EXPECT_TRUE(std::filesystem::exists(dir.path(".kalvo-stale000")));
  save_file(dir.path("f10000.txt"), bytes({3}));
  ::close(held);
  names.insert(names.end(), {".kalvo-held0000", ".kalvo-link0000", "f10000.txt"});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}
#endif

}  // namespace
}  // namespace kalvo::testing
