// File-error reasons from real failures on disk, from errors that can't be provoked as root, and from the
// cleaning of texts nothing else matches.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cadkernel/vfs.hpp"
#include "ombric_core/messages.hpp"

namespace {

namespace vfs = cadkernel::vfs;
using ombric_core::messages::io_why;
using Kind = vfs::IoError::Kind;

// Each instance owns a new directory, made on construction and deleted with everything in it on
// destruction, so a test starts from an empty folder whatever ran before.
class Scratch {
 public:
  Scratch() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and root_ can be set only after the call has filled in the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombric-why-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~Scratch() {
    // With an error_code the removal reports filesystem errors here instead of throwing, and a
    // throw out of a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string operator/(const std::string& name) const { return (root_ / name).string(); }
  void put(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a read straight after `put` finds all the bytes.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path root_;
};

vfs::IoError error_of(const vfs::IoResult<std::string>& r) {
  // EXPECT records an unexpected success but goes on, and calling error() on a result that holds a
  // value is undefined, hence the default error returned in that case.
  EXPECT_FALSE(r.has_value());
  return r ? vfs::IoError{} : r.error();
}

TEST(IoWhy, RealFailuresOnDisk) {
  const Scratch dir;
  dir.put("plain", "text");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the file can be
  // read and still isn't valid text.
  dir.put("bad", std::string("ok \xC3\x28 no", 7));
  std::filesystem::create_directory(dir / "folder");

  EXPECT_EQ(io_why(error_of(vfs::read_to_string(dir / "missing"))), "it isn't there any more");
  EXPECT_EQ(io_why(error_of(vfs::read_to_string(dir / "folder"))), "it's a folder");
  // "plain" is a regular file, so the path fails while it is being resolved, with ENOTDIR rather
  // than the ENOENT of a name that is merely absent.
  EXPECT_EQ(io_why(error_of(vfs::read_to_string(dir / "plain/inner"))), "a file stands where its folder should be");
  EXPECT_EQ(io_why(error_of(vfs::read_to_string(dir / "bad"))), "it isn't text OMBRIC reads");

  // Saving below a file fails the same way as reading there.
  const auto saved = vfs::backend()->write(dir / "plain/inner", {1, 2});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(io_why(saved.error()), "a file stands where its folder should be");
  const auto made = vfs::backend()->create_dir_all(dir / "plain/sub");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(io_why(made.error()), "a file stands where its folder should be");
}

// Errors shaped as the standard backend makes them; permission and full-disk failures can't be caused
// when the tests run as root.
vfs::IoError os(int code, const std::string& description) {
  // Only ENOENT gets a kind of its own. EACCES becomes Kind::Os with the message "Permission
  // denied (os error 13)" on Linux, so the other system errors differ only by code and text.
  return {code == ENOENT ? Kind::NotFound : Kind::Os, code, description + " (os error " + std::to_string(code) + ")"};
}

TEST(IoWhy, EveryKnownKindAndOtherTexts) {
  struct Case {
    vfs::IoError error;
    const char* why;
  };
  // Rows with code 0 must be recognised by kind or text alone. In the later rows a text starting
  // with a slash loses everything up to its last colon and space, so "/a/b: c: d" gives "d", while
  // "x: y" has no leading path and stays whole. When nothing is left after cleaning, a general
  // sentence is expected.
  const Case cases[] = {
      {os(ENOENT, "No such file or directory"), "it isn't there any more"},
      {os(EACCES, "Permission denied"), "OMBRIC isn't allowed to open it"},
      {os(EPERM, "Operation not permitted"), "OMBRIC isn't allowed to open it"},
      {os(EEXIST, "File exists"), "a file of that name is there already"},
      {os(ENOTDIR, "Not a directory"), "a file stands where its folder should be"},
      {os(EISDIR, "Is a directory"), "it's a folder"},
      {os(EROFS, "Read-only file system"), "that disk can't be written"},
      {os(ENOSPC, "No space left on device"), "the disk is full"},
      {{Kind::InvalidData, 0, "stream did not contain valid UTF-8 (from byte 3)"}, "it isn't text OMBRIC reads"},
      {{Kind::NotFound, 0, "/a/b: gone"}, "it isn't there any more"},
      // Other kinds: the error's own text, less a leading path and the error number.
      {os(EBUSY, "Device or resource busy"), "Device or resource busy"},
      {{Kind::Os, 0, "/a/b: gone"}, "gone"},
      {{Kind::InvalidInput, 0, "/a/b: c: d"}, "d"},
      {{Kind::Os, 5, "x: y (os error 5)"}, "x: y"},
      {{Kind::Os, 5, "/dev/sdb: Input/output error (os error 5)"}, "Input/output error"},
      {{Kind::WriteZero, 0, "  failed to write whole buffer \t"}, "failed to write whole buffer"},
      {{Kind::InvalidInput, 0, "file name contained an unexpected NUL byte"},
       "file name contained an unexpected NUL byte"},
      {{Kind::Os, 9, "  (os error 9)"}, "it couldn't be read or written"},
      {{Kind::Os, 0, ""}, "it couldn't be read or written"},
      {{Kind::Os, 0, "/only/a/path: "}, "it couldn't be read or written"},
  };
  for (const auto& c : cases) {
    // The rows have no names, so the message and code identify the one that failed, and the loop
    // still checks the rest.
    EXPECT_EQ(io_why(c.error), c.why) << "message: \"" << c.error.message << "\" errno " << c.error.os_code;
  }
}

}  // namespace
