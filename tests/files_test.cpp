// The program's folders and record files in a temporary folder, names and place labels, design keys, and
// writes through a backend that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/core.h>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace {

namespace files = tarnel_fe::engine::files;
namespace vfs = cadkernel::vfs;
using cadkernel::support::TempDir;

using tarnel_fe::support::EnvScope;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// Runs the folder lookups against a table of four environment variables, where nullptr stands for
// an unset variable and "" for one that is set but empty.
TEST(FilesFolders, EnvironmentRules) {
  struct FolderCase {
    const char *app, *documents, *home, *xdg;
    std::optional<std::string> app_dir, documents_dir, override_dir;
  };
  // The first row shows that an empty TNFE_APP_DIR counts as unset: the app folder falls back to
  // "/tmp/d/.app" under the documents folder. An override folder comes from either TNFE variable,
  // so the rows that set just HOME or XDG_DATA_HOME expect none. A relative XDG_DATA_HOME such as
  // "rel" is passed over for "/home/me/.local/share".
  const FolderCase cases[] = {
      {"", "/tmp/d", "/home/me", nullptr, "/tmp/d/.app", "/tmp/d", "/tmp/d/.app"},
      {"/x/app", "/tmp/d", "/home/me", nullptr, "/x/app", "/tmp/d", "/x/app"},
      {nullptr, nullptr, "/home/me", nullptr, "/home/me/.local/share/OMBRIC", "/home/me/Documents/OMBRIC", std::nullopt},
      {nullptr, nullptr, "/home/me", "/data", "/data/OMBRIC", "/home/me/Documents/OMBRIC", std::nullopt},
      {nullptr, nullptr, "/home/me", "rel", "/home/me/.local/share/OMBRIC", "/home/me/Documents/OMBRIC", std::nullopt},
      {nullptr, nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt},
      // An empty or relative HOME is no home: nothing lands relative to the working folder.
      {nullptr, nullptr, "", nullptr, std::nullopt, std::nullopt, std::nullopt},
      {nullptr, nullptr, "me", nullptr, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EnvScope env;
    // All four variables are set on every row, nullptr ones included, so a value from the shell or
    // from an earlier row can't decide the result.
    env.set("TNFE_APP_DIR", c.app);
    env.set("TNFE_DOCUMENTS", c.documents);
    env.set("HOME", c.home);
    env.set("XDG_DATA_HOME", c.xdg);
    SCOPED_TRACE(c.home ? c.home : "(no home)");
    EXPECT_EQ(files::app_dir(), c.app_dir);
    EXPECT_EQ(files::documents_dir(), c.documents_dir);
    EXPECT_EQ(files::override_app_dir(), c.override_dir);
  }
}

TEST(FilesRecords, SessionBytesAndReading) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // The writers return an optional error sentence, so ASSERT_FALSE means the write succeeded. The
  // same reading holds for the other write and move calls below.
  ASSERT_FALSE(files::write_session(folder,
                                    {{files::Tab::Kind::File, "/work/Bracket.part"}, {files::Tab::Kind::Recovery, "7"}},
                                    1));
  // The bytes are pinned, not just the round trip: one line per tab in tab order, then the active
  // index, with a tab between word and value.
  EXPECT_EQ(text_in(dir / "session"), "file\t/work/Bracket.part\nrecovery\t7\nactive\t1\n");
  const auto back = files::read_session(folder);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->active, 1u);
  ASSERT_EQ(back->tabs.size(), 2u);
  EXPECT_EQ(back->tabs[1], (files::Tab{files::Tab::Kind::Recovery, "7"}));

  struct SessionCase {
    std::string text;
    std::uint64_t active;
    std::vector<files::Tab> tabs;
  };
  using K = files::Tab::Kind;
  // The reader skips lines it can't use and goes on. The first active value that parses wins: "+4"
  // gives 4 and the later 5 is ignored, while "-1", an empty value and 99999999999999999999, which
  // is beyond 64 bits, are passed over until 3. "file" without a tab is dropped but "file\t" is a
  // tab with an empty path. The value is the rest of the line after the first tab, so "ab\tc"
  // stays whole.
  const SessionCase cases[] = {
      {"active\tx\nactive\t2\n", 2, {}},
      {"file\t\n", 0, {{K::File, ""}}},
      {"file\nfile\t/a\r\n", 0, {{K::File, "/a"}}},
      {"recovery\tab\tc\n", 0, {{K::Recovery, "ab\tc"}}},
      {"active\t+4\nactive\t5\n", 4, {}},
      {"active\t-1\nactive\t99999999999999999999\nactive\t\nactive\t3", 3, {}},
      {"tab\t/x\nfile\t/y", 0, {{K::File, "/y"}}},
  };
  for (const auto& c : cases) {
    put_text(dir / "session", c.text);
    const auto read = files::read_session(folder);
    ASSERT_TRUE(read) << c.text;
    // The active index is returned as written and isn't checked against the tabs: the first case
    // reads 2 with no tabs at all.
    EXPECT_EQ(read->active, c.active) << c.text;
    EXPECT_EQ(read->tabs, c.tabs) << c.text;
  }
  // The byte 0xff can't occur in UTF-8. Unlike a malformed line, it makes the whole session read
  // as nothing, the same result as for a missing file.
  put_text(dir / "session", "file\t/\xff\n");
  EXPECT_FALSE(files::read_session(folder));
  std::filesystem::remove(dir / "session");
  EXPECT_FALSE(files::read_session(folder));
}

TEST(FilesRecords, RecentKeepsEightExistingFiles) {
  TempDir dir;
  const std::string folder = dir.path().string();
  std::vector<std::string> existing;
  // Twelve files, four more than the list holds. They have to exist on disk because recent()
  // leaves out ordinary paths that are gone.
  for (int i = 0; i < 12; ++i) {
    existing.push_back(dir / ("d" + std::to_string(i) + ".part"));
    put_text(existing.back(), "x");
  }
  std::string text;
  for (const auto& p : existing) text += p + "\n";
  put_text(dir / "recent", text);
  EXPECT_EQ(files::recent(folder), std::vector<std::string>(existing.begin(), existing.begin() + 8));

  text.clear();
  // Eight missing paths come first to show that they are dropped before the limit is applied. If
  // the first eight lines were taken and then filtered, the result would be empty.
  for (int i = 0; i < 8; ++i) text += dir / ("gone" + std::to_string(i)) + "\n";
  text += existing[0] + "\n/handed/k1/a.part\n/mounted/usb/disk/b.part\n";
  put_text(dir / "recent", text);
  // The paths under /handed and /mounted are not created here and yet stay in the list, so
  // existence is not what decides for these two prefixes.
  EXPECT_EQ(files::recent(folder),
            (std::vector<std::string>{existing[0], "/handed/k1/a.part", "/mounted/usb/disk/b.part"}));

  // Remembering the third moves it first and keeps the others' order; the file holds at most 8 lines.
  put_text(dir / "recent", existing[0] + "\n" + existing[1] + "\n" + existing[2] + "\n");
  const auto list = files::remember(folder, existing[2]);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{existing[2], existing[0], existing[1]}));
  // Nine more files go in, 3 to 11, on top of the three already listed. Twelve entries are cut to
  // eight with the latest, existing[11], in front.
  for (int i = 3; i < 12; ++i) files::remember(folder, existing[static_cast<std::size_t>(i)]);
  EXPECT_EQ(files::recent(folder).size(), 8u);
  EXPECT_EQ(files::recent(folder).front(), existing[11]);
  // recent() limits its own result to eight, so its size says nothing about the file. Counting the
  // line ends shows that remember() trims what it writes.
  const std::string written = text_in(dir / "recent");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 8);
}

TEST(FilesRecords, KeptRecord) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // Later lines win, so Bracket ends up removed although it was saved first. "saved\tGear" has no
  // path and is skipped, "shown" counts whatever follows it, the field after Pin's path is
  // ignored, and so is a line with an unknown first word.
  put_text(dir / "kept", "saved\tBracket\t/x/Bracket.part\nremoved\tBracket\nsaved\tGear\nshown\tanything\n"
                         "saved\tPin\t/p/Pin.part\textra\nother\tline\n");
  const files::Kept kept = files::read_kept(folder);
  EXPECT_TRUE(kept.shown);
  // A design maps to its path when saved and to nullopt when removed. A removed design therefore
  // stays in the map and differs from one that was not mentioned.
  EXPECT_EQ(kept.designs, (std::map<std::string, std::optional<std::string>>{{"Bracket", std::nullopt},
                                                                            {"Pin", "/p/Pin.part"}}));
  ASSERT_FALSE(files::write_kept(folder, kept));
  // Writing gives one normal form: the shown line first, then the designs in the map's name order,
  // without the lines that reading skipped.
  EXPECT_EQ(text_in(dir / "kept"), "shown\nremoved\tBracket\nsaved\tPin\t/p/Pin.part\n");
  EXPECT_EQ(files::read_kept(folder), kept);
  EXPECT_EQ(files::read_kept(dir / "nowhere"), files::Kept{});
}

TEST(FilesRecords, KeptDesignsAndLegacyLayout) {
  TempDir dir;
  const std::string docs = dir.path().string();
  // Two of these names count as designs. ".part" has no name before the extension, "x.PART"
  // differs in case, "notes.txt" has another extension, and "sub/Inner.part" lies in a subfolder,
  // which is not searched.
  for (const char* name : {"Bracket.part", ".part", "x.PART", "notes.txt", "sub/Inner.part", "a.b.part"}) {
    put_text(dir / name, "x");
  }
  // A folder with the right extension is not a design either. The expected order is by bytes, so
  // the capital B comes before the small a.
  std::filesystem::create_directories(dir / "Folder.part");
  EXPECT_EQ(files::kept_designs(docs), (std::vector<std::string>{dir / "Bracket.part", dir / "a.b.part"}));

  // Legacy recent: its own list first, then the documents' designs newest first.
  put_text(dir / ".ombric/recent", dir / "sub/Inner.part" + "\n");
  // Sets the modification times outright, since files written moments apart may carry equal times
  // and leave newest-first undecided. An ASSERT inside the lambda leaves the lambda alone, not the
  // whole test.
  const auto set_time = [&](const std::string& path, long secs) {
    const struct utimbuf times{secs, secs};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  };
  set_time(dir / "Bracket.part", 1000);
  set_time(dir / "a.b.part", 2000);
  EXPECT_EQ(files::legacy_recent(docs),
            (std::vector<std::string>{dir / "sub/Inner.part", dir / "a.b.part", dir / "Bracket.part"}));

  put_text(dir / ".ombric/session", "file\t/a.part\nrecovery\t3\nfile\t/b.part\nactive\t1\n");
  // The older session yields just the paths of its file tabs, in order. The recovery tab and the
  // active index are dropped.
  EXPECT_EQ(files::legacy_session(docs), (std::vector<std::string>{"/a.part", "/b.part"}));
  put_text(dir / ".ombric/Bracket/view", "iso");
  // Bait for the bad names: joined without a check, ".." would give docs/.ombric/../view, and
  // "Bracket/../.." ends at the same file. A lookup that let them through would return "outside"
  // instead of nothing.
  put_text(dir / "view", "outside");
  EXPECT_EQ(files::legacy_view(docs, "Bracket"), "iso");
  for (const char* bad : {"..", ".", "", "../..", "Bracket/../..", "/etc"}) {
    EXPECT_FALSE(files::legacy_view(docs, bad)) << bad;
  }
}

// The real file system, with the atomic write failing as on a full disk.
struct FullDisk : vfs::Backend {
  // The overrides forward to this one real backend, so files written through the double are
  // ordinary files that text_in and std::filesystem can see. A test sets the flags and then
  // installs the object for one call with with_backend.
  std::shared_ptr<const vfs::Std> real = std::make_shared<const vfs::Std>();
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return real->read(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return real->write(p, b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real->create_dir_all(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return real->read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return real->metadata(p); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return real->remove_file(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real->remove_dir_all(p); }
  // EXDEV is what the system reports for a rename between two file systems. With the flag on,
  // move_file has to take its copy path even though both names lie in one temporary folder.
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override {
    if (fail_rename) return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, EXDEV, "cross-device link"});
    return real->rename(a, b);
  }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real->append(p, b); }
  // Full affects this method alone; write and append still go through. A test that expects the
  // disk-full sentence therefore also shows that the code under test writes atomically.
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override {
    if (full) return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, ENOSPC, "No space left on device"});
    return real->write_atomic(p, b);
  }
  bool full = false;
  bool fail_rename = false;
};

TEST(FilesWrite, WriteBytesAndReadsBack) {
  TempDir dir;
  const vfs::Bytes bytes{'P', 'A', 'R', 'T'};
  // Neither "new" nor "new/folder" exists yet, so the write has to create the parent folders
  // first.
  const std::string deep = dir / "new/folder/Gear.part";
  ASSERT_FALSE(files::write_bytes(deep, bytes));
  EXPECT_EQ(text_in(deep), "PART");
  // reads_back returns nothing when the file holds exactly these bytes, and otherwise a sentence
  // saying what is wrong. It tells a changed file from a missing one.
  EXPECT_FALSE(files::reads_back(deep, bytes));
  // Changes the file from outside. The unnamed stream is destroyed at the end of the statement,
  // which flushes the "!" before the next line reads the file.
  std::ofstream(deep, std::ios::app) << "!";
  EXPECT_EQ(files::reads_back(deep, bytes), "it doesn't read back as saved");
  EXPECT_EQ(files::reads_back(dir / "missing.part", bytes), "it isn't there any more");

  auto full = std::make_shared<FullDisk>();
  full->full = true;
  const auto error = vfs::with_backend(full, [&] { return files::write_bytes(deep, {'X'}); });
  // The sentence carries the file name without its folder. The contents checked next still include
  // the appended "!", so the failed write left the old file untouched.
  EXPECT_EQ(error, "Gear.part: the disk is full");
  EXPECT_EQ(text_in(deep), "PART!");
  // Record writers pass the sentence on.
  EXPECT_EQ(vfs::with_backend(full, [&] { return files::write_recent(dir.path().string(), {}); }),
            "recent: the disk is full");
}

TEST(FilesIdentity, MoveTakenAndAliases) {
  TempDir dir;
  put_text(dir / "A.part", "a");
  put_text(dir / "B.part", "b");
  // A target with contents refuses the move before anything changes, which is why both files are
  // read again afterwards.
  EXPECT_EQ(files::move_file(dir / "A.part", dir / "B.part"), "B.part is there already");
  EXPECT_EQ(text_in(dir / "A.part"), "a");
  EXPECT_EQ(text_in(dir / "B.part"), "b");
  EXPECT_FALSE(files::move_file(dir / "A.part", dir / "C.part"));
  EXPECT_EQ(text_in(dir / "C.part"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir / "A.part"));
  // Across disks: a copy, then the source removed.
  auto cross = std::make_shared<FullDisk>();
  cross->fail_rename = true;
  EXPECT_FALSE(vfs::with_backend(cross, [&] { return files::move_file(dir / "C.part", dir / "D.part"); }));
  EXPECT_EQ(text_in(dir / "D.part"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir / "C.part"));
  // A failed copy leaves the source and no target.
  cross->full = true;
  // fail_rename is still on, so the move goes on to the copy and fails there. The source may be
  // removed only after the copy has succeeded, or the design would be lost.
  EXPECT_EQ(vfs::with_backend(cross, [&] { return files::move_file(dir / "D.part", dir / "E.part"); }),
            "E.part: the disk is full");
  EXPECT_EQ(text_in(dir / "D.part"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir / "E.part"));

  put_text(dir / "empty.part", "");
  std::filesystem::create_directories(dir / "folder");
  // An empty file doesn't count as taken, while a folder does, and so does a file with contents. A
  // missing path is free.
  EXPECT_FALSE(files::taken(dir / "empty.part"));
  EXPECT_TRUE(files::taken(dir / "folder"));
  EXPECT_TRUE(files::taken(dir / "D.part"));
  EXPECT_FALSE(files::taken(dir / "nothing"));
  EXPECT_TRUE(files::modified(dir / "D.part"));

  EXPECT_EQ(files::real_path("/no/such/x.part"), "/no/such/x.part");
  files::same_file("/no/such/x.part", "/real/x.part");
  // The same alias in another spelling replaces the first one, so aliases are looked up by path
  // components and the last call wins. The alias is kept between calls with no object to hold it;
  // these paths are used in no other test here.
  files::same_file("/no//such/./x.part", "/real/y.part");
  EXPECT_EQ(files::real_path("/no/such/x.part"), "/real/y.part");
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  // The expected path is made canonical too, because the temporary folder itself may be reached
  // through a link on some systems.
  EXPECT_EQ(files::real_path(dir / "link/D.part"), std::filesystem::canonical(dir / "D.part").string());
}

TEST(FilesNames, NamesTitlesAndSentences) {
  struct TitleCase {
    const char *path, *name, *title;
  };
  // The title is the name without its last extension, so "a.b.c" gives "a.b". A leading dot starts
  // a hidden name, not an extension. ".." and "/" have no name at all, and a trailing slash is
  // ignored.
  for (const auto& c : {TitleCase{"/w/Bracket.part", "Bracket.part", "Bracket"}, TitleCase{"a.b.c", "a.b.c", "a.b"},
                        TitleCase{"/w/.hidden", ".hidden", ".hidden"}, TitleCase{"/w/..", "", ""},
                        TitleCase{"/", "", ""}, TitleCase{"/w/noext", "noext", "noext"},
                        TitleCase{"/w/x/", "x", "x"}}) {
    EXPECT_EQ(files::name_of(c.path), c.name) << c.path;
    EXPECT_EQ(files::title_of(c.path), c.title) << c.path;
  }
  EXPECT_EQ(files::file_safe("a/b:c\\d"), "a-b-c-d");
  EXPECT_EQ(files::design_name(" Bracket.part "), "Bracket");
  EXPECT_EQ(files::design_name("Gear.PART"), "Gear");
  // The extension is recognised as ".part" or ".PART" but not in mixed case, so "Gear.Part" stays
  // as typed.
  EXPECT_EQ(files::design_name("Gear.Part"), "Gear.Part");
  // Spaces are trimmed again after the extension is cut off: " a/b .part" leaves "a/b " at that
  // point, and the result has no space at its end. The slash becomes a dash as in file_safe.
  EXPECT_EQ(files::design_name(" a/b .part"), "a-b");
  // The text is split at its first colon: what stands before it is the file name, and the rest
  // starts with a small letter. Without a colon the whole text goes after the dot.
  EXPECT_EQ(files::open_failed("Bracket.part: Line 4: unknown record"),
            "Couldn't open Bracket.part \u00b7 line 4: unknown record");
  EXPECT_EQ(files::open_failed("no colon here"), "Couldn't open \u00b7 no colon here");
  EXPECT_EQ(files::handed_key("/handed"), std::nullopt);
  EXPECT_EQ(files::handed_key("/handed/k7/a.part"), "k7");
  EXPECT_EQ(files::mounted_root("/mounted/usb"), std::nullopt);
  // A mounted path needs a key and a folder below it. "usb" is the key and the root runs through
  // the next component, "disk"; with the key alone there is no root.
  EXPECT_EQ(files::mounted_root("/mounted/usb/disk/a.part"),
            (std::pair<std::string, std::string>{"usb", "/mounted/usb/disk"}));
  EXPECT_TRUE(files::same_path("/a/b", "/a//b/"));
  EXPECT_TRUE(files::same_path("/a/./b", "/a/b"));
  EXPECT_FALSE(files::same_path("a/b", "/a/b"));

  EnvScope env;
  env.set("HOME", "/home/me");
  EXPECT_EQ(files::shown("/home/me"), "~");
  EXPECT_EQ(files::shown("/home/me/a.part"), "~/a.part");
  // "/home/meat" begins with the same characters as "/home/me" but is another folder, so the home
  // prefix has to end at a component boundary.
  EXPECT_EQ(files::shown("/home/meat/a.part"), "/home/meat/a.part");
}

TEST(FilesNames, PlaceLabels) {
  struct PlaceCase {
    const char* path;
    const char* label;
  };
  const std::optional<std::string> home = "/home/me";
  const PlaceCase cases[] = {
      {"/home/me/Documents/a.part", "Documents"},
      {"/home/me/Documents/Projects/Gears/a.part", "Documents \u203a \u2026 \u203a Gears"},
      {"/home/me/Documents/Projects/a.part", "Documents \u203a Projects"},
      {"/home/me/a.part", "Home"},
      {"/home/me/Desktop/a.part", "Desktop"},
      {"/home/me/Library/CloudStorage/GoogleDrive-me/My Drive/a.part", "Google Drive \u203a My Drive"},
      {"/home/me/Library/CloudStorage/Other/x/a.part", "Home \u203a \u2026 \u203a x"},
      {"/handed/k/a.part", "on this computer"},
      {"/downloaded/a.part", "your downloads"},
      {"/mounted/usb/disk/cad/a.part", "disk \u203a cad"},
      {"/Volumes/Backup/cad/a.part", "Backup \u203a cad"},
      {"/media/me/Backup/cad/a.part", "Backup \u203a cad"},
      {"/run/media/me/Stick/a.part", "Stick"},
      {"/opt/data/work/a.part", "data \u203a work"},
      {"/a.part", "/"},
      {"/opt/a.part", "opt"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::place(home, c.path), c.label) << c.path;
  // Without a home folder, "Documents" has no special meaning and the last-two-folders rule
  // applies.
  EXPECT_EQ(files::place(std::nullopt, "/home/me/Documents/a.part"), "me \u203a Documents");

  // A home reached through a symbolic link gets the same labels.
  TempDir dir;
  std::filesystem::create_directories(dir / "real/Documents");
  std::filesystem::create_directory_symlink(dir / "real", dir / "home");
  const std::string real = std::filesystem::canonical(dir / "real").string();
  // The home is given as the link and the file by its real path, so the prefixes match only once
  // the home has been resolved.
  EXPECT_EQ(files::place(dir / "home", real + "/Documents/a.part"), "Documents");
}

TEST(FilesKeys, DesignKeys) {
  // Fixed results for fixed inputs pin the way the key is computed. Any change to the mixing shows
  // up here, even one that still gives distinct keys.
  EXPECT_EQ(files::DesignKey::of(0, 1234, 0).value, 0x505d52c26c60c525ull);
  EXPECT_EQ(files::DesignKey::of(1, 1234, 1700000000).value, 0x7511a1f0cd0229fdull);
  // The text form is padded to 16 hex digits: 0xabc gets thirteen zeros in front.
  EXPECT_EQ(files::DesignKey{0xabcull}.text(), "0000000000000abc");
  // Two keys minted right after each other must differ, so a clock reading too coarse to separate
  // them can't be the sole input.
  const auto a = files::DesignKey::mint(), b = files::DesignKey::mint();
  EXPECT_NE(a, b);
}

TEST(FilesRecords, OriginsCompareByComponents) {
  using files::Origin;
  // File origins compare as paths, so doubled and trailing slashes don't matter. The kind counts
  // as well: the same path as FromKept is a different origin. Example names compare exactly, case
  // included.
  EXPECT_EQ((Origin{files::FromFile{"/a/b"}}), (Origin{files::FromFile{"/a//b/"}}));
  EXPECT_NE((Origin{files::FromFile{"/a/b"}}), (Origin{files::FromKept{"/a/b"}}));
  EXPECT_EQ((Origin{files::Example{"Gear"}}), (Origin{files::Example{"Gear"}}));
  EXPECT_NE((Origin{files::Example{"Gear"}}), (Origin{files::Example{"gear"}}));
  EXPECT_EQ((Origin{files::Untitled{}}), (Origin{files::Untitled{}}));
  EXPECT_EQ((Origin{files::FromPack{"/p"}}).word(), "pack");
  EXPECT_EQ((Origin{files::Untitled{}}).word(), "untitled");
}

}  // namespace

namespace {

TEST(FilesCache, FoldersByRealPathAndTheIndex) {
  // A design that does not exist names its folder by the path itself.
  EXPECT_EQ(files::cache_of("/app", "/tmp/a/Bracket.part"), "/app/Files/3729598a8d736447");

  TempDir dir;
  const std::string app = dir / "app";
  put_text(dir / "real/Bracket.part", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(files::cache_of(app, dir / "link/Bracket.part"), files::cache_of(app, dir / "real/Bracket.part"));

  const auto touched = files::touch(app, dir / "link/Bracket.part");
  ASSERT_TRUE(touched.has_value());
  const std::string cache = *touched;
  // The cache folder records the canonical path of its design, not the link it was touched
  // through.
  EXPECT_EQ(text_in(cache + "/path"), std::filesystem::canonical(dir / "real/Bracket.part").string());

  // 201 designs: the first one touched falls off the index and its folder goes.
  std::vector<std::string> caches{cache};
  // None of these designs exists on disk; touch still gives each a folder. Since caches[0] is the
  // linked design, caches[i] belongs to d followed by i.
  for (int i = 1; i <= 200; ++i) {
    const auto c = files::touch(app, dir / ("d" + std::to_string(i) + ".part"));
    ASSERT_TRUE(c.has_value());
    caches.push_back(*c);
  }
  std::string index = text_in(app + "/Files/index");
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 200);
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_TRUE(std::filesystem::exists(caches[1]));
  // The newest comes first. A name is 16 characters, so 17 include its line end.
  EXPECT_EQ(index.substr(0, 17), files::name_of(caches[200]) + "\n");

  // Touching the 150th moves it first; touching the first again changes nothing.
  files::touch(app, dir / "d51.part");
  // With d200 first and d1 last, d51 stood at place 200 - 51 + 1 = 150 before it was touched.
  index = text_in(app + "/Files/index");
  EXPECT_EQ(index.substr(0, 16), files::name_of(caches[51]));
  files::touch(app, dir / "d51.part");
  EXPECT_EQ(text_in(app + "/Files/index"), index);
}

TEST(FilesCache, IndexLinesThatAreNotCacheNamesNeverDelete) {
  TempDir dir;
  const std::string app = dir / "app";
  put_text(dir / "sentinel/keep", "x");
  put_text(app + "/Files/keep", "x");
  std::string index;
  // 199 well-formed names fill the index to one below its limit, so the two touches below bring it
  // to 200 and then 201. The second has to drop an entry, which puts the deleting code to work on
  // this index.
  for (int i = 0; i < 199; ++i) index += fmt::format("{:016x}\n", i);
  // Seen from app/Files, "../../sentinel" is the sentinel folder, the absolute line names it
  // directly, and an empty line would mean Files itself. Deleting by such a line would remove one
  // of the two kept files.
  index += "..\n../../sentinel\n\n" + std::string(dir / "sentinel") + "\nABCDEF0123456789\n";
  put_text(app + "/Files/index", index);
  files::touch(app, dir / "one.part");
  files::touch(app, dir / "two.part");
  EXPECT_TRUE(std::filesystem::exists(dir / "sentinel/keep"));
  EXPECT_TRUE(std::filesystem::exists(app + "/Files/keep"));
  const std::string written = text_in(app + "/Files/index");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 200);
  EXPECT_EQ(written.find(".."), std::string::npos);
}

TEST(FilesCache, ViewOutputsAndMoving) {
  TempDir dir;
  const std::string app = dir / "app", design = dir / "Bracket.part";
  EXPECT_FALSE(files::read_view(app, design));
  EXPECT_FALSE(std::filesystem::exists(app));  // reading touches nothing
  ASSERT_FALSE(files::write_view(app, design, "iso 1 2 3"));
  EXPECT_EQ(files::read_view(app, design), "iso 1 2 3");

  const cadkernel::vfs::Bytes stl{'s'};
  ASSERT_FALSE(files::write_output(app, design, dir / "out/a.stl", stl, 7));
  ASSERT_FALSE(files::write_output(app, design, dir / "out/b.step", stl, 8));
  ASSERT_FALSE(files::write_output(app, design, dir / "out/c.stl", stl, 9));
  ASSERT_FALSE(files::write_output(app, design, dir / "out/noext", stl, 10));
  // One record is kept per extension. c.stl replaces a.stl and goes to the end, after b.step,
  // which is why step comes first. A name without an extension is recorded under an empty kind.
  EXPECT_EQ(files::made(app, design), (std::vector<files::Made>{{"step", dir / "out/b.step", 8},
                                                                {"stl", dir / "out/c.stl", 9},
                                                                {"", dir / "out/noext", 10}}));
  EXPECT_EQ(text_in(dir / "out/c.stl"), "s");
  // Untitled: the file only.
  ASSERT_FALSE(files::write_output(std::nullopt, std::nullopt, dir / "out/u.obj", stl, 1));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/u.obj"));

  const std::string cache = files::cache_of(app, design);
  // On disk the order is kind, number, path, unlike the order in Made. A line with a bad number,
  // an empty path or too few fields is skipped; an empty kind is allowed. The path is the rest of
  // the line, so "/c\td.obj" keeps its tab.
  put_text(cache + "/outputs", "stl\tx\t/a.stl\nstl\t5\t\n\t6\t/b\nobj\t+7\t/c\td.obj\nonly\n");
  EXPECT_EQ(files::made(app, design),
            (std::vector<files::Made>{{"", "/b", 6}, {"obj", "/c\td.obj", 7}}));

  put_text(cache + "/holes", "4\tsize=2\n");
  ASSERT_FALSE(files::move_cache(app, design, dir / "Moved.part"));
  EXPECT_EQ(files::read_view(app, dir / "Moved.part"), "iso 1 2 3");
  EXPECT_EQ(files::read_holes(app, dir / "Moved.part"), (files::HoleMap{{4, {{"size", 2}}}}));
  EXPECT_EQ(files::read_view(app, design), "iso 1 2 3");  // the old folder stays
}

TEST(FilesCache, HealthRecords) {
  TempDir dir;
  const std::string app = dir / "app", design = dir / "Bracket.part";
  auto part = ombric_part::part::Part::new_();
  part.add("Plane 1", ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Datum{}));
  const tarnel_fe::engine::design::Health health{part, {{3, "edge", 1}, {1, "face", 0}, {1, "", 2}}};
  ASSERT_FALSE(files::write_health(app, design, health, 42));
  const std::string cache = files::cache_of(app, design);
  EXPECT_EQ(text_in(cache + "/hash"), "42");
  EXPECT_EQ(text_in(cache + "/healthy"), part.text(true));
  // The repairs are given out of order and written sorted by number, then by text: the empty text
  // of 1 comes before "face", and 3 follows.
  EXPECT_EQ(text_in(cache + "/repaired"), "1\t\t2\n1\tface\t0\n3\tedge\t1\n");

  // The references read back in their order and the part comes rebuilt.
  const auto back = files::read_health(app, design, 42);
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(back->healthy.has_value());
  EXPECT_EQ(back->healthy->content_key(), part.content_key());
  // The stored text holds the one datum feature but no results; a single result shows that reading
  // rebuilds the part.
  EXPECT_EQ(back->healthy->results.size(), 1u);
  EXPECT_EQ(back->repaired, (std::set<tarnel_fe::engine::design::Repair>{{1, "", 2}, {1, "face", 0}, {3, "edge", 1}}));
  // A key one off: nothing, though "healthy" is there.
  EXPECT_FALSE(files::read_health(app, design, 41));
  EXPECT_FALSE(files::read_health(app, design, 43));
  EXPECT_FALSE(files::read_health(app, dir / "Other.part", 42));

  struct RepairedCase {
    const char* hash;
    const char* repaired;
    std::optional<std::set<tarnel_fe::engine::design::Repair>> read;
  };
  // The key may have spaces and a plus sign around it, but "4 2", an empty file and "-42" give no
  // record. Of the repaired lines, those with a negative or unreadable number or fewer than three
  // fields are skipped, an extra field is ignored, and the second "2 a 3" merges into the set.
  const RepairedCase cases[] = {
      {" +42\n", "2\ta\t+3\textra\n-1\tb\t0\n4\t\t5\nx\ty\t1\n5\tc\n2\ta\t3\r\n\n6\td\t-1\n",
       std::set<tarnel_fe::engine::design::Repair>{{2, "a", 3}, {4, "", 5}}},
      {"42", "", std::set<tarnel_fe::engine::design::Repair>{}},
      {"4 2", "", std::nullopt},
      {"", "", std::nullopt},
      {"-42", "", std::nullopt},
  };
  for (const auto& c : cases) {
    put_text(cache + "/hash", c.hash);
    put_text(cache + "/repaired", c.repaired);
    const auto read = files::read_health(app, design, 42);
    EXPECT_EQ(read.has_value(), c.read.has_value()) << c.hash;
    if (read && c.read) {
      EXPECT_EQ(read->repaired, *c.read) << c.repaired;
    }
  }
  std::filesystem::remove(cache + "/repaired");
  put_text(cache + "/hash", "42");
  ASSERT_TRUE(files::read_health(app, design, 42));
  // A missing repaired file means no repairs; it doesn't spoil the record the way a wrong key
  // does.
  EXPECT_TRUE(files::read_health(app, design, 42)->repaired.empty());

  // Without a healthy part the stored one stays; a healthy record that does not parse reads as nothing.
  ASSERT_FALSE(files::write_health(app, design, {std::nullopt, {}}, 7));
  EXPECT_EQ(text_in(cache + "/healthy"), part.text(true));
  ASSERT_TRUE(files::read_health(app, design, 7));
  put_text(cache + "/healthy", "not a design");
  EXPECT_FALSE(files::read_health(app, design, 7));
  std::filesystem::remove(cache + "/healthy");
  EXPECT_FALSE(files::read_health(app, design, 7));

  // A failed write stops at once with its sentence: the older records stay as they were.
  auto full = std::make_shared<FullDisk>();
  full->full = true;
  // The sentence names "path", so that file is written before the health records. Stopping there
  // keeps the key 7 from being replaced by 9 beside an older part.
  EXPECT_EQ(vfs::with_backend(full, [&] { return files::write_health(app, design, health, 9); }),
            "path: the disk is full");
  EXPECT_EQ(text_in(cache + "/hash"), "7");
}

TEST(FilesHoles, ValuesAndReaders) {
  // The choices are a list that may repeat a name. In the text form the names are sorted and the
  // last value wins, so size 2 gives way to 3. An empty list needs a word of its own, "defaults".
  EXPECT_EQ(files::hole_value({{"size", 2}, {"fit", 1}, {"size", 3}}), "fit=1 size=3");
  EXPECT_EQ(files::hole_value({}), "defaults");
  EXPECT_EQ(files::holes_of("7\tsize=2\tfit=+1\r\n+8\n-1\tsize=1\nx\tsize=1\n9\tsize=\tsize=-1\tbogus=2\thole.\tsize=+4\n"),
            (files::HoleMap{{7, {{"size", 2}, {"fit", 1}}}, {8, {}}, {9, {{"size", 4}}}}));

  auto part = ombric_part::part::Part::new_();
  const auto text = [](const char* s) { return ombric_part::part::SharedText{std::make_shared<const std::string>(s)}; };
  part.state.app_records = {{"hole.3", text("size=2 fit=1")}, {"hole.4", text("defaults")},
                            {"hole.", text("size=1")},        {"hole.x", text("size=1")},
                            {"hole.-5", text("size=1")},      {"other", text("size=1")},
                            {"hole.+6", text("tip=1 seat=x")}};
  // Only keys made of "hole." and a non-negative number count, and "+6" reads as 6. In its value
  // the unreadable seat is dropped and tip stays.
  EXPECT_EQ(files::holes_in(part), (files::HoleMap{{3, {{"size", 2}, {"fit", 1}}}, {4, {}}, {6, {{"tip", 1}}}}));

  TempDir dir;
  put_text(dir / ".ombric/Bracket/holes", "2\tsize=5\n");
  // Lies where ".." would lead from the .ombric folder, so a name that escapes it would return
  // size 6 instead of an empty map.
  put_text(dir / "holes", "2\tsize=6\n");
  EXPECT_EQ(files::legacy_holes(dir.path().string(), "Bracket"), (files::HoleMap{{2, {{"size", 5}}}}));
  for (const char* bad : {"..", "", "../..", "a/b", "."}) EXPECT_TRUE(files::legacy_holes(dir.path().string(), bad).empty());
}

TEST(FilesHoles, WithHolesAddsRecordsTheDesignKeeps) {
  auto part = ombric_part::part::Part::new_();
  const std::uint64_t kept = part.add_sketch("", {}, {});
  const std::uint64_t chosen = part.add_sketch("", {}, {});
  const std::uint64_t plain = part.add_sketch("", {}, {});
  const std::uint64_t removed = part.add_sketch("", {}, {});
  // The removed sketch leaves a number that no feature has any more. A record for it would refer
  // to nothing, and with_holes has to leave it out.
  ASSERT_TRUE(part.remove(removed).has_value());
  const std::string kept_key = "hole." + std::to_string(kept);
  ASSERT_TRUE(part.set_app_record(kept_key, "size=9").has_value());

  // One entry per case: a record already in the design, a repeated choice, no choices, a removed
  // feature and a number that was not given out.
  const files::HoleMap holes = {{kept, {{"size", 1}}},
                                {chosen, {{"size", 2}, {"fit", 1}, {"size", 3}}},
                                {plain, {}},
                                {removed, {{"tip", 1}}},
                                {removed + 100, {{"tip", 2}}}};
  const auto with = files::with_holes(part, holes);
  std::map<std::string, std::string> records;
  for (const auto& [key, value] : with.state.app_records) records.emplace(key, *value);
  // The record in the design wins over the map, so size stays 9 and not 1. The removed and unknown
  // numbers add nothing.
  EXPECT_EQ(records, (std::map<std::string, std::string>{{kept_key, "size=9"},
                                                         {"hole." + std::to_string(chosen), "fit=1 size=3"},
                                                         {"hole." + std::to_string(plain), "defaults"}}));
  EXPECT_EQ(with.state.features, part.state.features);

  // The records travel with the design text and read back as the choices, each in its one form.
  const auto read = ombric_part::part::Part::from_text(with.text(true));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(files::holes_in(*read),
            (files::HoleMap{{kept, {{"size", 9}}}, {chosen, {{"fit", 1}, {"size", 3}}}, {plain, {}}}));
  // Nothing left to add: a second pass changes nothing.
  EXPECT_EQ(files::with_holes(with, holes).state, with.state);
}

}  // namespace

namespace {

// A record field ending in CR (a path, a name, a recovery id) reads back whole: the writer gives such a
// line one CR more, which the line reader drops; a field without one keeps the bytes it had.
TEST(FilesRecords, FieldsEndingInCrReadBackWhole) {
  TempDir dir;
  const std::string folder = dir.path().string();
  using K = files::Tab::Kind;
  // The file found by fuzzing: read, written, read again to the same session.
  put_text(dir / "session", std::string("file\t/d/c.part\r\r\nactive\t0\n"));
  const auto read = files::read_session(folder);
  ASSERT_TRUE(read);
  // The line ends in two CRs before the line feed. The reader drops one as part of the line end
  // and the other belongs to the path.
  ASSERT_EQ(read->tabs, (std::vector<files::Tab>{{K::File, "/d/c.part\r"}}));
  ASSERT_FALSE(files::write_session(folder, read->tabs, read->active));
  EXPECT_EQ(text_in(dir / "session"), "file\t/d/c.part\r\r\nactive\t0\n");
  const auto again = files::read_session(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->tabs, read->tabs);
  // "7\r" is written with two CRs and "/x\r\r" with three. The CR inside "/a\rb" isn't at the end
  // of its line and gets no extra one.
  const std::vector<files::Tab> tabs = {{K::Recovery, "7\r"}, {K::File, "/a\rb"}, {K::File, "/x\r\r"}};
  ASSERT_FALSE(files::write_session(folder, tabs, 2));
  ASSERT_TRUE(files::read_session(folder));
  EXPECT_EQ(files::read_session(folder)->tabs, tabs);

  files::Kept kept;
  // A saved line ends with the path and a removed line with the name, so both kinds of line end
  // need the added CR. The name in the saved line is followed by a tab and is written as it is.
  kept.designs = {{"name\r", std::string("/p\r")}, {"gone\r", std::nullopt}};
  ASSERT_FALSE(files::write_kept(folder, kept));
  EXPECT_EQ(files::read_kept(folder), kept);

  // Seeded fields of CRs, tabs, spaces and other characters read back as written.
  std::mt19937_64 rng(31);
  // There is no line feed among the pieces, since it would end the record in the middle of a
  // field.
  const std::string_view pieces[] = {"\r", "\t", " ", "/", "a", "\xc3\xa9", "part", "\r\r", "7"};
  // Joins up to five pieces, so an empty field can come out. Tabs are left out for the kept
  // record, which splits its lines at each tab; a session value runs to the end of its line and
  // may contain them.
  const auto field = [&](bool with_tabs) {
    std::string out;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) {
      const auto piece = pieces[rng() % std::size(pieces)];
      if (with_tabs || piece != "\t") out += piece;
    }
    return out;
  };
  for (int k = 0; k < 200; ++k) {
    std::vector<files::Tab> some;
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) some.push_back({rng() % 2 ? K::File : K::Recovery, field(true)});
    // k runs up to 199 while there are at most three tabs, so the index has to come back unchanged
    // even when it points past the tabs.
    ASSERT_FALSE(files::write_session(folder, some, k));
    const auto session = files::read_session(folder);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->tabs, some);
    EXPECT_EQ(session->active, static_cast<std::uint64_t>(k));
    files::Kept keep;
    keep.shown = rng() % 2;
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) {
      // Fields can repeat within one round, and then the later entry replaces the earlier one in
      // the map before anything is written.
      if (rng() % 2)
        keep.designs.insert_or_assign(field(false), field(false));
      else
        keep.designs.insert_or_assign(field(false), std::nullopt);
    }
    ASSERT_FALSE(files::write_kept(folder, keep));
    EXPECT_EQ(files::read_kept(folder), keep);
  }

  const std::string odd = dir / "odd.part\r";
  // The file must exist under this very name, CR included. If reading lost the CR, the path would
  // name a missing file and recent() would leave it out.
  put_text(odd, "x");
  ASSERT_FALSE(files::write_recent(folder, {odd}));
  EXPECT_EQ(files::recent(folder), std::vector<std::string>{odd});
}

}  // namespace
