// The standard backend on a scratch folder, atomic writes, temporary names and the per-thread override.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/vfs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace vfs = cadkernel::vfs;
namespace fs = std::filesystem;
using Kind = vfs::IoError::Kind;
using cadkernel::support::TempDir;

vfs::Bytes bytes_of(const std::string& s) { return vfs::Bytes(s.begin(), s.end()); }

// Directory iteration has no fixed order, so the names are sorted to let a test compare the whole
// list at once. Dot files are listed too, which is how a left-over temporary file would show up.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The checks build on one another through one file: f holds "first", "abc", "abcdef" and "g" in
// turn and is then removed, so moving a step changes what the later ones see.
TEST(VfsStd, WholeFileOperations) {
  TempDir dir;
  const vfs::Std std_fs;
  const std::string f = dir / "f.bin";
  ASSERT_TRUE(std_fs.write(f, bytes_of("first")).has_value());
  // The second text is shorter on purpose: a write that kept the old length would read back as
  // "abcst".
  ASSERT_TRUE(std_fs.write(f, bytes_of("abc")).has_value());  // truncates
  EXPECT_EQ(std_fs.read(f).value(), bytes_of("abc"));
  ASSERT_TRUE(std_fs.append(f, bytes_of("def")).has_value());
  ASSERT_TRUE(std_fs.append(dir / "new.log", bytes_of("x")).has_value());  // created when missing
  EXPECT_EQ(std_fs.read(f).value(), bytes_of("abcdef"));
  EXPECT_EQ(std_fs.read(dir / "new.log").value(), bytes_of("x"));

  // An odd length of several megabytes is no multiple of an even buffer size, so a transfer that
  // dropped a final partial block would fail the comparison.
  const vfs::Bytes big(3'000'001, 0x42);
  ASSERT_TRUE(std_fs.write(dir / "big", big).has_value());
  EXPECT_EQ(std_fs.read(dir / "big").value(), big);
  EXPECT_EQ(std_fs.read("/proc/self/stat").value().empty(), false);  // size unknown to the status

  const auto meta = std_fs.metadata(f).value();
  EXPECT_EQ(meta.len, 6u);
  EXPECT_FALSE(meta.is_dir);
  ASSERT_TRUE(meta.modified.has_value());
  // A direct stat call supplies the reference time. Nothing may write to f between the metadata
  // call and this one, or the two times could differ.
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(meta.modified->secs, st.st_mtim.tv_sec);
  EXPECT_EQ(meta.modified->nanos, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  EXPECT_TRUE(std_fs.metadata(dir.path().string()).value().is_dir);

  ASSERT_TRUE(std_fs.write(dir / "g", bytes_of("g")).has_value());
  ASSERT_TRUE(std_fs.rename(dir / "g", f).has_value());  // replaces the target
  EXPECT_EQ(std_fs.read(f).value(), bytes_of("g"));
  ASSERT_TRUE(std_fs.remove_file(f).has_value());
  // With f gone, the same cause is checked in both forms an IoError carries: the portable kind and
  // the raw errno in os_code. The rename below fails on its missing source.
  EXPECT_EQ(std_fs.read(f).error().kind, Kind::NotFound);
  EXPECT_EQ(std_fs.remove_file(f).error().os_code, ENOENT);
  EXPECT_EQ(std_fs.rename(f, dir / "h").error().kind, Kind::NotFound);
}

TEST(VfsStd, FoldersAndListings) {
  TempDir dir;
  const vfs::Std std_fs;
  // The doubled and the trailing slash must not count as empty folder names: the result is just a,
  // a/b and a/b/c.
  ASSERT_TRUE(std_fs.create_dir_all(dir / "a/b//c/").has_value());
  ASSERT_TRUE(std_fs.create_dir_all(dir / "a/b").has_value());  // already there
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  EXPECT_TRUE(std_fs.read_dir(dir / "a/b/c").value().empty());

  ASSERT_TRUE(std_fs.write(dir / "a/file", {}).has_value());
  // A file in the way gives two different codes: ENOTDIR when it stands in the middle of the path,
  // EEXIST when it is the last part. Only an existing folder counts as success.
  EXPECT_EQ(std_fs.create_dir_all(dir / "a/file/sub").error().os_code, ENOTDIR);
  EXPECT_EQ(std_fs.create_dir_all(dir / "a/file").error().os_code, EEXIST);
  EXPECT_EQ(std_fs.read_dir(dir / "a/file").error().os_code, ENOTDIR);
  EXPECT_EQ(std_fs.read_dir(dir / "none").error().kind, Kind::NotFound);

  fs::create_directory_symlink(dir.path() / "a/b", dir.path() / "a/link");
  auto entries = std_fs.read_dir(dir / "a").value();
  // No listing order is assumed; sorting by path fixes the indexes used below as b, file, link.
  std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.path() < y.path(); });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path(), dir / "a/b");
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_EQ(entries[1].path(), dir / "a/file");
  EXPECT_FALSE(entries[1].is_dir);
  EXPECT_EQ(entries[2].path(), dir / "a/link");
  EXPECT_FALSE(entries[2].is_dir);  // the link itself
  EXPECT_TRUE(std_fs.metadata(dir / "a/link").value().is_dir);  // followed
  // A trailing separator on the listed folder gives no doubled one.
  EXPECT_EQ(std_fs.read_dir(dir / "a/b/").value().at(0).path(), dir / "a/b/c");
}

// Two links lead to "keep", one deep inside the tree and one passed as the argument itself. A
// removal that followed either of them would delete "precious", which is read back at the end.
TEST(VfsStd, RemoveDirAllLeavesLinkedFoldersAlone) {
  TempDir dir;
  const vfs::Std std_fs;
  fs::create_directories(dir.path() / "keep");
  cadkernel::support::spill(dir / "keep/precious", bytes_of("p"));
  fs::create_directories(dir.path() / "tree/x/y");
  cadkernel::support::spill(dir / "tree/x/y/f", bytes_of("f"));
  cadkernel::support::spill(dir / "tree/g", bytes_of("g"));
  fs::create_directory_symlink(dir.path() / "keep", dir.path() / "tree/x/to_keep");
  fs::create_directory_symlink(dir.path() / "keep", dir.path() / "top_link");

  ASSERT_TRUE(vfs::remove_dir_all(dir / "tree").has_value());
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  ASSERT_TRUE(std_fs.remove_dir_all(dir / "top_link").has_value());
  // is_symlink looks at the link itself. fs::exists would follow it, and so would also report
  // false for a link that stayed behind after its target was deleted.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "top_link"));
  EXPECT_EQ(cadkernel::support::slurp(dir / "keep/precious"), bytes_of("p"));
  EXPECT_EQ(std_fs.remove_dir_all(dir / "keep/precious").error().os_code, ENOTDIR);
  EXPECT_EQ(std_fs.remove_dir_all(dir / "gone").error().kind, Kind::NotFound);
}

TEST(VfsStd, PathsWithNulAreRefused) {
  const vfs::Std s;
  // The explicit length keeps the NUL and the "b" in the path; built from the bare literal it
  // would end at "a".
  const vfs::Path bad("a\0b", 3);
  // Calls to the system end a name at its first NUL, so an unchecked path would act on "a"
  // instead. Rename is tried twice because either of its two names can carry the NUL.
  const std::vector<vfs::IoError> errors = {
      s.read(bad).error(),           s.write(bad, {}).error(),        s.create_dir_all(bad).error(),
      s.read_dir(bad).error(),       s.metadata(bad).error(),         s.remove_file(bad).error(),
      s.remove_dir_all(bad).error(), s.rename(bad, "x").error(),      s.rename("x", bad).error(),
      s.append(bad, {}).error(),     s.write_atomic(bad, {}).error(),
  };
  for (const vfs::IoError& e : errors) {
    EXPECT_EQ(e.kind, Kind::InvalidInput);
    EXPECT_EQ(e.message, "file name contained an unexpected NUL byte");
  }
}

TEST(VfsAtomic, ReplacesTargetAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directories(dir.path() / "out");
  const vfs::Std s;
  ASSERT_TRUE(s.write_atomic(dir / "out/part.stl", bytes_of("old")).has_value());
  // The first call creates the target and this one replaces it with longer content. The folder
  // listing then shows whether a temporary file stayed next to it.
  ASSERT_TRUE(s.write_atomic(dir / "out/part.stl", bytes_of("new bytes")).has_value());
  EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"part.stl"});
  EXPECT_EQ(cadkernel::support::slurp(dir / "out/part.stl"), bytes_of("new bytes"));
}

TEST(VfsAtomic, FailuresLeaveNothingBehind) {
  TempDir dir;
  const vfs::Std s;
  // The parent folder does not exist, and write_atomic is expected to report that rather than
  // create it; the scratch folder must still be empty afterwards.
  const auto missing = s.write_atomic(dir / "missing/part.stl", bytes_of("x"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, Kind::NotFound);
  EXPECT_TRUE(names_in(dir.path()).empty());

  // The rename fails when the target is a folder: the folder stays, the temporary file goes.
  fs::create_directories(dir.path() / "target/inside");
  EXPECT_EQ(s.write_atomic(dir / "target", bytes_of("x")).error().os_code, EISDIR);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "target/inside"));

  // A root path has no last component from which a temporary name could be formed. The message
  // repeats the path as it was given, so "//" is not shortened to "/".
  for (const char* root : {"/", "//"}) {
    const auto r = s.write_atomic(root, bytes_of("x"));
    EXPECT_EQ(r.error().kind, Kind::InvalidInput);
    EXPECT_EQ(r.error().message, std::string(root) + ": no file name");
  }
}

TEST(VfsAtomic, ConcurrentWritersLeaveOneWholeFile) {
  TempDir dir;
  const std::string target = dir / "shared.txt";
  std::vector<std::thread> threads;
  // Four threads replace one target ten times each within a single process. The process id in
  // their temporary names is therefore the same, and only the counter can keep the names apart.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Length and letter both depend on t, so a file tells who wrote it: 1002 bytes must be all
      // 'c'. Mixed output from two writers breaks that match. t is captured by value because the
      // loop goes on changing it.
      const vfs::Bytes content(1000 + t, static_cast<std::uint8_t>('a' + t));
      for (int k = 0; k < 10; ++k) EXPECT_TRUE(vfs::backend()->write_atomic(target, content).has_value());
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared.txt"});
  const vfs::Bytes got = cadkernel::support::slurp(target);
  // A shorter file has to stop the test here, since the unsigned subtraction below would wrap
  // round.
  ASSERT_GE(got.size(), 1000u);
  EXPECT_EQ(got, vfs::Bytes(got.size(), static_cast<std::uint8_t>('a' + (got.size() - 1000))));
}

TEST(VfsTempBeside, Names) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string target;
    std::string prefix;  // the result is prefix + pid + "." + counter + ".tmp"
  };
  // A trailing slash or "/." is dropped before the name is taken, while a leading "./" stays in
  // the folder part. The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF
  // BD.
  const Case cases[] = {
      {"docs/bracket.part", "docs/.bracket.part."},
      {"bracket.part", ".bracket.part."},
      {"/abs/x", "/abs/.x."},
      {"a/b/", "a/.b."},
      {"a/b/.", "a/.b."},
      {"./a", "./.a."},
      {"d/bad\xFF", "d/.bad\xEF\xBF\xBD."},
  };
  for (const Case& c : cases) {
    const std::string got = vfs::temp_beside(c.target).value();
    ASSERT_TRUE(got.starts_with(c.prefix + pid + ".")) << c.target << " -> " << got;
    EXPECT_TRUE(got.ends_with(".tmp")) << got;
  }
  // Cuts off the four characters of ".tmp" and reads the digits after the last remaining dot:
  // "out/.part.stl.123.8.tmp" gives 8.
  const auto counter = [](const std::string& name) {
    const std::string rest = name.substr(0, name.size() - 4);
    return std::stoull(rest.substr(rest.rfind('.') + 1));
  };
  const std::uint64_t first = counter(vfs::temp_beside("out/part.stl").value());
  // The target is the same in both calls, so the counter alone must make the second name differ.
  EXPECT_GT(counter(vfs::temp_beside("out/part.stl").value()), first);

  // These paths end in no usable file name. "a/../" still ends in ".." once its slash is dropped,
  // unlike "a/b/." above, which falls back to b.
  for (const std::string bad : {"/", "", ".", "..", "a/..", "a/../"}) {
    const auto r = vfs::temp_beside(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().kind, Kind::InvalidInput);
    EXPECT_EQ(r.error().message, bad + ": no file name");
  }
}

TEST(VfsHelpers, ExistsAndText) {
  TempDir dir;
  // The byte 0xFF cannot occur in UTF-8, so this one file reads well as bytes and fails with
  // InvalidData as text.
  cadkernel::support::spill(dir / "ff", {0xFF});
  cadkernel::support::spill(dir / "empty", {});
  cadkernel::support::spill(dir / "text", bytes_of("caf\xC3\xA9"));
  EXPECT_EQ(vfs::exists(dir / "ff").value(), true);
  EXPECT_EQ(vfs::exists(dir / "nothing").value(), false);
  // Only not-found means false: a regular file used as a folder is an error.
  EXPECT_EQ(vfs::exists(dir / "ff/x").error().os_code, ENOTDIR);
  // Root passes permission checks, so the EACCES case can only be seen by an ordinary user. Mode 0
  // forbids looking up names in the folder, and it is lifted again afterwards.
  if (::geteuid() != 0) {
    fs::create_directories(dir.path() / "locked");
    ::chmod((dir / "locked").c_str(), 0);
    EXPECT_EQ(vfs::exists(dir / "locked/x").error().os_code, EACCES);
    ::chmod((dir / "locked").c_str(), 0700);
  }
  EXPECT_EQ(vfs::read(dir / "ff").value(), vfs::Bytes{0xFF});
  EXPECT_EQ(vfs::read_to_string(dir / "ff").error().kind, Kind::InvalidData);
  EXPECT_EQ(vfs::read_to_string(dir / "empty").value(), "");
  EXPECT_EQ(vfs::read_to_string(dir / "text").value(), "caf\xC3\xA9");
  EXPECT_EQ(vfs::read_to_string(dir / "nothing").error().kind, Kind::NotFound);
}

// A backend that records the paths it is asked for and answers every call with the same error.
class Recorder final : public vfs::Backend {
 public:
  // The tag shows which recorder answered: a read of "p" through the one tagged "A" fails with
  // "A:p".
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return none(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes&) const override { return none(p); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return none(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return none(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return none(p); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return none(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return none(p); }
  // Only the source path is reported; the target is ignored.
  vfs::IoResult<void> rename(const vfs::Path& p, const vfs::Path&) const override { return none(p); }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes&) const override { return none(p); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes&) const override { return none(p); }

 private:
  // std::unexpected converts to a result of whatever value type, so this one helper serves
  // overrides that return bytes, listings, metadata or nothing.
  std::unexpected<vfs::IoError> none(const vfs::Path& p) const {
    return std::unexpected(vfs::IoError{Kind::Os, 1, tag_ + ":" + p});
  }
  std::string tag_;
};

bool is_std(const vfs::BackendHandle& h) { return dynamic_cast<const vfs::Std*>(h.get()) != nullptr; }

TEST(VfsOverride, NestsAndRestoresAfterExceptions) {
  const vfs::BackendHandle a = std::make_shared<const Recorder>("A");
  const vfs::BackendHandle b = std::make_shared<const Recorder>("B");
  EXPECT_TRUE(is_std(vfs::backend()));
  // The value returned by the work comes back through within, here 7. The free functions called
  // inside must reach the innermost recorder, which the tag in each message proves.
  const int got = vfs::within(a, [&] {
    EXPECT_EQ(vfs::backend(), a);
    EXPECT_EQ(vfs::read("p").error().message, "A:p");
    EXPECT_EQ(vfs::within(b, [&] { return vfs::exists("q").error().message; }), "B:q");
    // The exception has to pass out of within unchanged and still end override b; the check after
    // it finds a in force again.
    EXPECT_THROW(vfs::within(b, [&]() -> int {
                   EXPECT_EQ(vfs::remove_dir_all("r").error().message, "B:r");
                   throw std::runtime_error("left by an exception");
                 }),
                 std::runtime_error);
    EXPECT_EQ(vfs::backend(), a);
    // No backend: the work runs under the override already in force.
    vfs::within(nullptr, [&] { EXPECT_EQ(vfs::read_to_string("s").error().message, "A:s"); });
    // A thread started here does not inherit the override.
    bool other_is_std = false;
    // The join comes before the flag is read, so the two threads do not race on it.
    std::thread([&] { other_is_std = is_std(vfs::backend()) && !vfs::scoped(); }).join();
    EXPECT_TRUE(other_is_std);
    return 7;
  });
  EXPECT_EQ(got, 7);
  EXPECT_FALSE(vfs::scoped());
  EXPECT_TRUE(is_std(vfs::backend()));
  // Both temporary handles live until the comparison is done, so their addresses cannot coincide
  // through reuse. Outside an override, handles must not be compared to tell backends apart.
  EXPECT_NE(vfs::backend(), vfs::backend());  // a fresh stateless handle each time
}

}  // namespace
