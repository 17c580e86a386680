// The crash-recovery store in a temporary folder: entry records, listing, part and assembly entries,
// pictures, folder and file modes, and the entry locks across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/core.h>

#include "base/hash.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_process.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"

namespace {

namespace files = tarnel_fe::engine::files;
namespace fs = std::filesystem;
using cadkernel::support::TempDir;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

files::Entry bracket_entry() {
  files::Entry e;
  e.title = "Bracket";
  e.origin = files::Origin{files::FromFile{"/w/Bracket.part"}};
  e.saved = 42;
  e.at = 1700000000;
  e.disk = 7;
  e.key = files::DesignKey{0x1f};
  return e;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

ombric_core::picture::Bytes picture_bytes(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(RecoveryEntry, TextAndReadingBack) {
  const files::Entry e = bracket_entry();
  EXPECT_EQ(e.text(),
            "title\tBracket\nfile\t/w/Bracket.part\nsaved\t42\nat\t1700000000\ndisk\t7\nkey\t000000000000001f\n");
  EXPECT_EQ(files::Entry::read(e.text()), e);

  // Every origin and the place round-trip.
  const files::Origin origins[] = {files::Origin{files::Untitled{}}, files::Origin{files::Example{"Enclosure"}},
                                   files::Origin{files::FromKept{"/k/a.part"}},
                                   files::Origin{files::FromPack{"/p/set.zip"}}};
  for (const auto& origin : origins) {
    files::Entry other;
    other.title = "T";
    other.origin = origin;
    other.place = "opened 10:15";
    EXPECT_EQ(files::Entry::read(other.text()), other) << other.text();
  }
  files::Entry bare;
  bare.title = "New";
  EXPECT_EQ(bare.text(), "title\tNew\nuntitled\nsaved\t0\nat\t0\n");
}

TEST(RecoveryEntry, ReadingRules) {
  const std::string head = "title\tT\nuntitled\n";
  struct EntryReadCase {
    std::string text;
    bool readable;
    std::optional<std::uint64_t> disk;
    std::optional<std::uint64_t> key;
    std::uint64_t at;
  };
  const EntryReadCase cases[] = {
      {head + "at\t12\n", true, {}, {}, 12},
      {head + "at\t12x\n", false, {}, {}, 0},
      {head + "at\t+12\r\n", true, {}, {}, 12},
      {head + "at\t+\n", false, {}, {}, 0},
      {head + "at\t-1\n", false, {}, {}, 0},
      {head + "at\t\n", false, {}, {}, 0},
      {head + "at\t18446744073709551615\n", true, {}, {}, 18446744073709551615ull},
      {head + "at\t18446744073709551616\n", false, {}, {}, 0},
      {head + "saved\tx\n", false, {}, {}, 0},
      {head + "disk\t12x\n", true, {}, {}, 0},
      {head + "disk\t12\ndisk\tno\n", true, {}, {}, 0},
      {head + "disk\t+12\n", true, 12, {}, 0},
      {head + "key\t000000000000001F\n", true, {}, 0x1f, 0},
      {head + "key\t+00000000000001f\n", true, {}, 0x1f, 0},
      {head + "key\t00000000000001f\n", true, {}, {}, 0},
      {head + "key\t0000000000000001f\n", true, {}, {}, 0},
      {head + "key\t000000000000001g\n", true, {}, {}, 0},
      {"untitled\nat\t3\n", false, {}, {}, 0},
      {"title\t\nat\t3\n", false, {}, {}, 0},
      {"title\tA\ntitle\t\n", false, {}, {}, 0},
      {"title\n", false, {}, {}, 0},
      {head + "unknown\tx\nkeyless\n", true, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = files::Entry::read(c.text);
    ASSERT_EQ(read.has_value(), c.readable);
    if (!read) continue;
    EXPECT_EQ(read->disk, c.disk);
    EXPECT_EQ(read->key ? std::optional(read->key->value) : std::nullopt, c.key);
    EXPECT_EQ(read->at, c.at);
  }
}

TEST(RecoveryStore, PartEntriesAndListing) {
  TempDir dir;
  const std::string app = dir.path().string();
  EXPECT_TRUE(files::recovery_ids(app).empty());

  files::Entry e = bracket_entry();
  ASSERT_FALSE(files::write_recovery(app, "b", e, "PART 2\n"));
  e.at = 5;
  ASSERT_FALSE(files::write_recovery(app, "c", e, "PART 2\n"));
  ASSERT_FALSE(files::write_recovery(app, "a", e, "PART 2\n"));
  const auto back = files::read_recovery(app, "b");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "PART 2\n");
  EXPECT_EQ(back->entry, bracket_entry());

  // Unlisted: no title, no design text, a design text that isn't UTF-8, a plain file.
  put_text(dir / "Recovery/untitled-entry/entry", "untitled\nat\t1\n");
  put_text(dir / "Recovery/untitled-entry/design.part", "PART 2\n");
  put_text(dir / "Recovery/no-design/entry", "title\tX\nat\t1\n");
  put_text(dir / "Recovery/latin1/entry", "title\tX\nat\t1\n");
  put_text(dir / "Recovery/latin1/design.part", "caf\xe9");
  put_text(dir / "Recovery/loose", "title\tX\n");
  // Equal "at" values list in byte order of the ids; the older entry first.
  EXPECT_EQ(files::recovery_ids(app), (std::vector<std::string>{"a", "c", "b"}));

  files::remove_recovery(app, "c");
  EXPECT_FALSE(fs::exists(dir / "Recovery/c"));
  EXPECT_EQ(files::recovery_ids(app), (std::vector<std::string>{"a", "b"}));

  // Ids that are not plain names reach nothing outside the store.
  put_text(dir / "entry", e.text());
  put_text(dir / "design.part", "PART 2\n");
  EXPECT_FALSE(files::read_recovery(app + "/Recovery/a", ".."));
  files::remove_recovery(app + "/Recovery/a", "..");
  EXPECT_TRUE(fs::exists(dir / "Recovery/a/entry"));
  EXPECT_TRUE(files::write_recovery(app, "../x", e, "PART 2\n"));
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(RecoveryStore, FirstWriteFailureKeepsTheOldRecord) {
  TempDir dir;
  const std::string app = dir.path().string();
  files::Entry e = bracket_entry();
  ASSERT_FALSE(files::write_recovery(app, "e", e, "PART 2\nold\n"));
  // A folder where "design.part" should go: the write fails and "entry" stays as it was.
  fs::remove(dir / "Recovery/e/design.part");
  fs::create_directories(dir / "Recovery/e/design.part/x");
  e.saved = 99;
  const auto error = files::write_recovery(app, "e", e, "PART 2\nnew\n");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("design.part: ")) << *error;
  EXPECT_EQ(text_in(dir / "Recovery/e/entry"), bracket_entry().text());
}

TEST(RecoveryStore, PrivateModes) {
  TempDir dir;
  const std::string app = dir.path().string();
  const mode_t old = ::umask(022);
  const auto [free, fd] = files::hold_recovery(app, "m");
  ASSERT_TRUE(free);
  ASSERT_GE(fd, 0);
  ASSERT_FALSE(files::write_recovery(app, "m", bracket_entry(), "PART 2\n"));
  ASSERT_FALSE(files::write_recovery_picture(app, "m", "pictures/a.png", {1, 2}));
  ::umask(old);
  EXPECT_EQ(mode_of(dir / "Recovery"), 0700u);
  EXPECT_EQ(mode_of(dir / "Recovery/m"), 0700u);
  for (const char* name : {"lock", "entry", "design.part", "pictures/a.png"}) {
    EXPECT_EQ(mode_of(dir / (std::string("Recovery/m/") + name)), 0600u) << name;
  }
  // The lock descriptor is close-on-exec.
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ::close(fd);

  // A store an older run left open to others is closed again on the next write.
  fs::create_directories(dir / "Recovery/open");
  ::chmod((dir / "Recovery").c_str(), 0777);
  ::chmod((dir / "Recovery/open").c_str(), 0777);
  ASSERT_FALSE(files::write_recovery(app, "open", bracket_entry(), "PART 2\n"));
  EXPECT_EQ(mode_of(dir / "Recovery"), 0700u);
  EXPECT_EQ(mode_of(dir / "Recovery/open"), 0700u);

  // A folder that cannot be made: free, without a lock.
  put_text(dir / "plain", "x");
  EXPECT_EQ(files::hold(dir / "plain/sub", "lock"), (std::pair<bool, int>{true, -1}));
}

// Reads one byte, or nothing at end of file.
bool one_byte(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1;
}

// The other process of RecoveryLocks.AcrossProcesses: holds entry e1, says whether it got it, waits to be killed.
TEST(RecoveryLocksChild, DISABLED_HoldAndWait) {
  const char* app = std::getenv("OMBRIC_CHILD_APP");
  const char* ready = std::getenv("OMBRIC_CHILD_READY");
  if (app == nullptr || ready == nullptr) GTEST_SKIP() << "run by RecoveryLocks.AcrossProcesses";
  const auto held = files::hold_recovery(std::string(app), "e1");
  const char c = held.second >= 0 ? 'y' : 'n';
  (void)::write(std::atoi(ready), &c, 1);
  ::pause();
  ::_exit(0);
}

TEST(RecoveryLocks, AcrossProcesses) {
  TempDir dir;
  const std::string app = dir.path().string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = tarnel_fe::support::start_test_process(
      "RecoveryLocksChild.DISABLED_HoldAndWait",
      {"OMBRIC_CHILD_APP=" + app, "OMBRIC_CHILD_READY=" + std::to_string(ready[1])});
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(files::hold_recovery(app, "e1"), (std::pair<bool, int>{false, -1}));
  // Another entry is free meanwhile.
  const auto other = files::hold_recovery(app, "e2");
  EXPECT_TRUE(other.first);
  EXPECT_GE(other.second, 0);
  ::close(other.second);

  // A crash frees the entry at once.
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const auto after = files::hold_recovery(app, "e1");
  EXPECT_TRUE(after.first);
  ASSERT_GE(after.second, 0);

  // A program started from this one after the lock was taken does not keep it: once this process lets go,
  // the entry is free although the started program still runs.
  int execed[2];
  ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
  const pid_t started = ::fork();
  ASSERT_GE(started, 0);
  if (started == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(execed[1]);
  EXPECT_FALSE(one_byte(execed[0]));  // end of file: the child has run exec
  ::close(execed[0]);
  ::close(after.second);
  const auto again = files::hold_recovery(app, "e1");
  EXPECT_TRUE(again.first);
  EXPECT_GE(again.second, 0);
  if (again.second >= 0) ::close(again.second);
  ::kill(started, SIGKILL);
  ASSERT_EQ(::waitpid(started, &status, 0), started);
}

TEST(RecoveryPictures, OnlyPlainNamesInsideTheEntry) {
  TempDir dir;
  const std::string app = dir.path().string();
  ASSERT_FALSE(files::write_recovery(app, "p", bracket_entry(), "PART 2\n"));
  ASSERT_FALSE(files::write_recovery_picture(app, "p", "pictures/cat.png", {1, 2, 3}));
  for (const char* bad : {"pictures/../../x", "pictures/../entry", "pictures/a/b.png", "pictures/", "pictures/.",
                          "pictures/..", "cat.png", "/tmp/x", "../pictures/x"}) {
    EXPECT_TRUE(files::write_recovery_picture(app, "p", bad, {9})) << bad;
  }
  EXPECT_TRUE(files::write_recovery_picture(app, "p", std::string_view("pictures/a\0b", 12), {9}));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_EQ(text_in(dir / "Recovery/p/entry"), bracket_entry().text());

  // Reading takes the plain files of the folder only.
  fs::create_directories(dir / "Recovery/p/pictures/sub");
  put_text(dir / "Recovery/p/pictures/sub/deep.png", "d");
  const auto pictures = files::recovery_pictures(app, "p");
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_TRUE(pictures.contains("pictures/cat.png"));
  EXPECT_EQ(*pictures.at("pictures/cat.png"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(files::recovery_pictures(app, "none").empty());
}

ombric_core::assembly_doc::HeldDesign held_design(std::string path, ombric_core::picture::Pictures pictures) {
  return {std::move(path), ombric_part::part::Part::new_(), std::move(pictures)};
}

TEST(RecoverySets, IndexPicturesAndCopies) {
  TempDir dir;
  const std::string app = dir.path().string();
  ombric_core::assembly_doc::Recovery rec;
  rec.folder = "/w/asm";
  rec.text = "ASSEMBLY 4\n";
  rec.file = "/w/asm/top.asm";
  const auto same = picture_bytes("PNGDATA");
  rec.designs.push_back(held_design("/w/asm/a.part", {{"pictures/one.png", same}}));
  rec.designs.push_back(held_design("/w/asm/b.part", {{"pictures/two.png", same}, {"pictures/z.png", picture_bytes("Z")}}));
  const std::string copied = dir / "source/plate.step";
  put_text(copied, "STEP");
  const std::string gone_copy = dir / "source/gone.stl";
  put_text(gone_copy, "STL");
  int reads = 0;
  const files::ReadCopy read_copy = [&](const files::Path& path) -> std::expected<cadkernel::vfs::Bytes, std::string> {
    ++reads;
    const std::string text = text_in(path);
    return cadkernel::vfs::Bytes(text.begin(), text.end());
  };
  const files::KeyOf key_of = [](const files::Path& path) -> std::optional<files::DesignKey> {
    if (path.ends_with("a.part")) return files::DesignKey{0xabc};
    return std::nullopt;
  };
  const files::Entry e = bracket_entry();
  ASSERT_FALSE(files::write_recovery_set(app, "s", e, rec, {copied, gone_copy}, read_copy, key_of));
  EXPECT_EQ(reads, 2);

  const std::string hash = fmt::format("{:016x}", base::hash_bytes("PNGDATA"));
  const std::string z = fmt::format("{:016x}", base::hash_bytes("Z"));
  EXPECT_EQ(text_in(dir / "Recovery/s/designs"),
            "root\t/w/asm\nfile\t/w/asm/top.asm\n"
            "held\t0\t/w/asm/a.part\nheld-key\t0\t0000000000000abc\npicture\t0\t" + hash + "\tpictures/one.png\n"
            "held\t1\t/w/asm/b.part\npicture\t1\t" + hash + "\tpictures/two.png\npicture\t1\t" + z + "\tpictures/z.png\n"
            "copy\t0\t" + copied + "\ncopy\t1\t" + gone_copy + "\n");
  // Equal picture bytes share one file.
  std::size_t picture_files = 0;
  for (const auto& item : fs::directory_iterator(dir / "Recovery/s/pictures")) picture_files += item.is_regular_file();
  EXPECT_EQ(picture_files, 2u);
  EXPECT_EQ(text_in(dir / "Recovery/s/copies/0/plate.step"), "STEP");

  // A second write reads no copy again.
  ASSERT_FALSE(files::write_recovery_set(app, "s", e, rec, {copied, gone_copy}, read_copy, key_of));
  EXPECT_EQ(reads, 2);

  // Reading back: a copy whose file is there again gives its own path, a gone one the kept copy.
  fs::remove(gone_copy);
  const auto back = files::read_recovery_set(app, "s");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entry, e);
  EXPECT_EQ(back->recovery.folder, "/w/asm");
  EXPECT_EQ(back->recovery.file, "/w/asm/top.asm");
  EXPECT_EQ(back->recovery.text, "ASSEMBLY 4\n");
  ASSERT_EQ(back->recovery.designs.size(), 2u);
  EXPECT_EQ(back->recovery.designs[1].path, "/w/asm/b.part");
  ASSERT_EQ(back->recovery.designs[1].pictures.size(), 2u);
  EXPECT_EQ(*back->recovery.designs[1].pictures.at("pictures/two.png"), *same);
  EXPECT_EQ(back->copies, (std::vector<std::string>{copied, dir / "Recovery/s/copies/1/gone.stl"}));
  ASSERT_EQ(back->keys.size(), 1u);
  EXPECT_EQ(back->keys[0], (std::pair<files::Path, files::DesignKey>{"/w/asm/a.part", files::DesignKey{0xabc}}));

  // A copy that cannot be read ends the write with its name; the old record stays.
  const files::ReadCopy refuses = [](const files::Path&) -> std::expected<cadkernel::vfs::Bytes, std::string> {
    return std::unexpected(std::string("it isn't there any more"));
  };
  EXPECT_EQ(files::write_recovery_set(app, "s2", e, rec, {dir / "source/lost.obj"}, refuses, key_of),
            "lost.obj: it isn't there any more");
  EXPECT_FALSE(fs::exists(dir / "Recovery/s2/entry"));
}

TEST(RecoverySets, EmptySetsAndDamagedIndexes) {
  TempDir dir;
  const std::string app = dir.path().string();
  ombric_core::assembly_doc::Recovery rec;
  rec.folder = "/w";
  rec.text = "ASSEMBLY 4\n";
  ASSERT_FALSE(files::write_recovery_set(app, "n", bracket_entry(), rec, {}, nullptr, nullptr));
  EXPECT_EQ(text_in(dir / "Recovery/n/designs"), "root\t/w\n");
  rec.file = "/w/a.asm";
  ASSERT_FALSE(files::write_recovery_set(app, "f", bracket_entry(), rec, {}, nullptr, nullptr));
  EXPECT_EQ(text_in(dir / "Recovery/f/designs"), "root\t/w\nfile\t/w/a.asm\n");
  EXPECT_EQ(fs::directory_iterator(dir / "Recovery/f") == fs::directory_iterator(), false);
  for (const char* name : {"design.part", "designs", "entry"}) EXPECT_TRUE(fs::exists(dir.path() / "Recovery/f" / name));

  // A held design that does not read makes the set unreadable; bad picture and key lines are passed over,
  // and no line reaches outside the entry.
  put_text(dir / "Recovery/f/designs", "root\t/w\nheld\t0\t/w/x.part\n");
  EXPECT_FALSE(files::read_recovery_set(app, "f"));
  put_text(dir / "Recovery/f/designs", "root\t/w\nheld\t../../x\t/w/x.part\n");
  EXPECT_FALSE(files::read_recovery_set(app, "f"));
  put_text(dir / "secret", "S");
  put_text(dir / "Recovery/f/held0.part", ombric_part::part::Part::new_().text(true));
  put_text(dir / "Recovery/f/designs",
           "root\t/w\nheld\t0\t/w/x.part\nheld-key\t0\t123\npicture\t0\t../../../secret\tpictures/s.png\n"
           "picture\t9\t0000000000000000\tpictures/t.png\npicture\t0\tnotab\ncopy\t../..\t/gone/secret\n");
  const auto back = files::read_recovery_set(app, "f");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->recovery.designs.size(), 1u);
  EXPECT_TRUE(back->recovery.designs[0].pictures.empty());
  EXPECT_TRUE(back->keys.empty());
  EXPECT_EQ(back->copies, (std::vector<std::string>{"/gone/secret"}));
  // A part entry has no index: not a set.
  ASSERT_FALSE(files::write_recovery(app, "part", bracket_entry(), "PART 2\n"));
  EXPECT_FALSE(files::read_recovery_set(app, "part"));
}

}  // namespace

namespace {

// A field ending in CR was written as it is, and the line reader took that CR for the line's own: the
// entry and the index now write one CR more, which reading drops.
TEST(RecoveryEntry, FieldsEndingInCrReadBackWhole) {
  TempDir dir;
  const std::string app = dir.path().string();
  files::Entry e = bracket_entry();
  e.title = "Bracket\r";
  e.place = "Desk\r";
  ASSERT_FALSE(files::write_recovery(app, "cr", e, "PART 2\n"));
  const auto back = files::read_recovery(app, "cr");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entry, e);
  // An entry without such a field keeps its bytes.
  ASSERT_FALSE(files::write_recovery(app, "plain", bracket_entry(), "PART 2\n"));
  EXPECT_EQ(text_in(dir / "Recovery/plain/entry"), bracket_entry().text());

  ombric_core::assembly_doc::Recovery rec;
  rec.folder = "/w\r";
  rec.file = "/w/a.asm\r";
  rec.text = "ASSEMBLY 4\n";
  ASSERT_FALSE(files::write_recovery_set(app, "set", e, rec, {}, nullptr, nullptr));
  const auto set = files::read_recovery_set(app, "set");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->recovery.folder, "/w\r");
  EXPECT_EQ(set->recovery.file, "/w/a.asm\r");
  EXPECT_EQ(set->entry, e);
}

}  // namespace
