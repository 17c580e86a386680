// Picture lines after the part text (Python's base64 as the oracle), the pictures sketches use, and reading
// them from beside a design.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/python.hpp"

namespace {

namespace pic = ombric_core::picture;
using ombric_core::testing::run_system_python;
using ByteList = std::vector<std::uint8_t>;

// The bytes are moved into a shared const vector, so maps that hold the same picture share one
// buffer, and a test can compare the pointers to tell sharing from copying.
pic::Bytes shared_bytes(ByteList bytes) { return std::make_shared<const ByteList>(std::move(bytes)); }

// An absent name, a null pointer and a picture of zero bytes come back alike, as an empty list.
// Tests that care which of them it was also check the map's size or `contains`.
ByteList bytes_of(const pic::Pictures& pictures, const std::string& name) {
  const auto found = pictures.find(name);
  if (found == pictures.end() || !found->second) return {};
  return *found->second;
}

TEST(PictureText, LayoutAndReadingBack) {
  EXPECT_EQ(pic::text_with("PART 2\nNEXT 1\n", {}), "PART 2\nNEXT 1\n");
  EXPECT_EQ(pic::text_with("PART 2", {}), "PART 2");
  // A part text without a final line feed gets one, so the picture line starts on its own line.
  // The single byte 0x41 fills one and a third base64 digits: 010000 and 01 padded to 010000, both
  // Q, then two pads.
  EXPECT_EQ(pic::text_with("PART 2\nU mm", {{"a.png", shared_bytes({0x41})}}),
            "PART 2\nU mm\nOMB picture.a.png QQ==\n");
  // Empty part text is treated like text without a final line feed, hence the leading one.
  EXPECT_EQ(pic::text_with("", {{"b", shared_bytes({1, 2})}}), "\nOMB picture.b AQI=\n");
  // Name order, and a line feed already there is not doubled.
  EXPECT_EQ(pic::text_with("P\n", {{"z", shared_bytes({7})}, {"a", shared_bytes({0, 0, 0})}}),
            "P\nOMB picture.a AAAA\nOMB picture.z Bw==\n");
  // A picture without bytes would read back as a line of part text: it is not written.
  EXPECT_EQ(pic::text_with("P\n", {{"e", shared_bytes({})}, {"n", nullptr}}), "P\n");
  // The line feed after P is there because of "a"; the skipped "e" adds neither a line nor a blank
  // one.
  EXPECT_EQ(pic::text_with("P", {{"e", shared_bytes({})}, {"a", shared_bytes({1})}}), "P\nOMB picture.a AQ==\n");

  // The name holds a blank and still survives the round trip, because the last blank of the line
  // is what parts the name from the base64.
  const auto back = pic::split_pictures(pic::text_with("P\n", {{"my photo.jpg", shared_bytes({9, 8, 7, 6})}}));
  EXPECT_EQ(back.text, "P\n");
  EXPECT_EQ(bytes_of(back.pictures, "my photo.jpg"), (ByteList{9, 8, 7, 6}));
}

TEST(PictureText, SplittingEdgeCases) {
  struct SplitCase {
    const char* what;
    std::string text;
    std::string left;
    std::vector<std::pair<std::string, ByteList>> pictures;
  };
  // Each row gives the input, the part text left over and the pictures found. A line with the
  // marker and a blank leaves the text even when its base64 is bad, and then yields no picture.
  // QUI shows the zero fill: the digits 16, 20, 8 and an assumed 0 give 0x41, 0x42, 0x00. In the
  // last row the name keeps its inner blanks and one trailing blank, since only the final blank
  // separates.
  const std::vector<SplitCase> cases = {
      {"no marker", "PART 2\nX\n", "PART 2\nX\n", {}},
      {"carriage return", "P\nOMB picture.a.png QQ==\r\n", "P\n", {{"a.png", {0x41}}}},
      {"no final line feed", "P\nOMB picture.a QQ==", "P\n", {{"a", {0x41}}}},
      {"outside the alphabet", "P\nOMB picture.a Q*==\nQ\n", "P\nQ\n", {}},
      {"later line wins", "OMB picture.a QQ==\nOMB picture.a Qg==\n", "", {{"a", {0x42}}}},
      {"no blank stays text", "P\nOMB picture.aQQ==\n", "P\nOMB picture.aQQ==\n", {}},
      {"marker inside a line stays text", "N \"OMB picture.a QQ==\"\n", "N \"OMB picture.a QQ==\"\n", {}},
      {"empty name", "OMB picture. QQ==\n", "", {{"", {0x41}}}},
      {"short last group reads as zero-filled", "OMB picture.a QUI\n", "", {{"a", {0x41, 0x42, 0x00}}}},
      {"three pads give nothing", "OMB picture.a Q===\n", "", {{"a", {}}}},
      {"blanks in the name", "OMB picture.my  photo.jpg  AQID\n", "", {{"my  photo.jpg ", {1, 2, 3}}}},
  };
  for (const auto& c : cases) {
    const auto out = pic::split_pictures(c.text);
    EXPECT_EQ(out.text, c.left) << c.what;
    // The count must be checked apart from the bytes: in the three-pads row the name is present
    // with empty bytes, which `bytes_of` cannot tell from an absent name.
    ASSERT_EQ(out.pictures.size(), c.pictures.size()) << c.what;
    for (const auto& [name, bytes] : c.pictures) EXPECT_EQ(bytes_of(out.pictures, name), bytes) << c.what;
  }
}

TEST(PictureText, TextWithoutMarkerIsNotCopied) {
  // Long enough to live on the heap. A short string may be held inside the object itself, and its
  // address would then change on a move even if nothing else were done to it.
  std::string text(100'000, 'x');
  // Taken before the move; the same address afterwards shows that the buffer was handed through.
  const char* data = text.data();
  const auto out = pic::split_pictures(std::move(text));
  EXPECT_EQ(out.text.data(), data);
  EXPECT_TRUE(out.pictures.empty());
}

TEST(PictureText, Base64AgreesWithPython) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("picture_b64_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A fixed seed, so lengths and bytes repeat from run to run.
  std::mt19937_64 random(144);
  // Both the short and the long lengths cover every remainder by three, and with it each padding:
  // 70,000 leaves 1 (two pads), 69,999 leaves 0 (none), 69,998 leaves 2 (one pad).
  std::vector<std::size_t> lengths = {1, 2, 3, 4, 5, 70'000, 69'999, 69'998};
  // The 1 + keeps out length zero: `text_with` writes no line for an empty picture, while the
  // Python script would print one.
  for (int i = 0; i < 24; ++i) lengths.push_back(1 + random() % 70'000);
  pic::Pictures pictures;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    ByteList bytes(lengths[i]);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::string name = "p" + std::to_string(100 + i);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python reads it. This has to come before the bytes are moved into the map.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    pictures.emplace(name, shared_bytes(std::move(bytes)));
  }
  // Python prints the picture lines in sorted name order, the order `text_with` uses, so the two
  // can be compared as whole strings.
  const std::string expected = run_system_python(R"(
import base64, os, sys
d = sys.argv[1]
for name in sorted(n for n in os.listdir(d) if n.startswith('p')):
    data = open(os.path.join(d, name), 'rb').read()
    sys.stdout.write('OMB picture.' + name + ' ' + base64.b64encode(data).decode() + '\n')
)",
                                                 dir);
  // Done before the assertions, since a failing ASSERT returns at once and would leave the folder
  // behind.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(expected.empty()) << "python3 gave no answer";
  const std::string text = pic::text_with("PART 2\n", pictures);
  EXPECT_EQ(text, "PART 2\n" + expected);
  const auto back = pic::split_pictures(text);
  EXPECT_EQ(back.text, "PART 2\n");
  ASSERT_EQ(back.pictures.size(), pictures.size());
  for (const auto& [name, bytes] : pictures) EXPECT_EQ(bytes_of(back.pictures, name), *bytes) << name;
}

ombric_part::feature::Feature sketch_with(std::vector<std::string> images) {
  ombric_sketch::model::Sketch sketch;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  for (auto& image : images) EXPECT_TRUE(sketch.add_picture(std::move(image), 10, 10, 0, 0, 5).has_value());
  ombric_part::feature::Feature feature;
  feature.name = "Sketch";
  feature.kind = ombric_part::feature::FeatureKind::Sketch(std::move(sketch));
  return feature;
}

// A folder on disk holding a design file's neighbours.
struct PictureFolder : ::testing::Test {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("picture_beside_" + std::to_string(::getpid()));
  // Declared after `root`, which it reads: members are initialised in the order of their
  // declaration.
  std::filesystem::path design = root / "designs" / "box.ombric";
  // Lays out files beside the design, one file above its folder, and two links inside the folder
  // that lead out of it. No file is written at `design` itself; tests that need one put it there.
  void SetUp() override {
    std::filesystem::create_directories(root / "designs" / "pics");
    put(root / "designs" / "a.png", "beside-a");
    put(root / "designs" / "pics" / "b.png", "beside-b");
    put(root / "secret.png", "outside");
    std::filesystem::create_symlink(root / "secret.png", root / "designs" / "link.png");
    std::filesystem::create_directory_symlink(root, root / "designs" / "up");
  }
  // `remove_all` deletes links without following them, so "up", which points back at the root,
  // makes no loop.
  void TearDown() override { std::filesystem::remove_all(root); }
  // Replaces an earlier file of that name. The stream closes with the statement, so the text can
  // be read back straight away. The folder must exist already; a failed write is not reported.
  static void put(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string text_of(const pic::Pictures& pictures, const std::string& name) {
    const ByteList bytes = bytes_of(pictures, name);
    return {bytes.begin(), bytes.end()};
  }
};

TEST_F(PictureFolder, TracedListsSketchPicturesInFeatureOrder) {
  auto part = ombric_part::part::Part::new_();
  auto next = part.state;
  next.features.push_back(sketch_with({"b.png", "a.png"}));
  next.features.push_back(sketch_with({"a.png"}));
  part.commit(std::move(next));
  // A name used by two sketches is listed twice; the map of pictures found below holds it once.
  EXPECT_EQ(pic::traced(part), (std::vector<std::string>{"b.png", "a.png", "a.png"}));

  // Embedded wins over beside; an unused embedded picture is not carried on; a missing one is left out.
  const pic::Pictures from_text = {{"a.png", shared_bytes({'e'})}, {"unused.png", shared_bytes({'u'})}};
  const auto found = pic::traced_beside(design.string(), part, from_text);
  // b.png lies in pics/, not directly beside the design, so it counts as not found.
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(text_of(found, "a.png"), "e");
  EXPECT_EQ(found.at("a.png").get(), from_text.at("a.png").get());  // shared, not copied
}

TEST_F(PictureFolder, OnlyNamesInsideTheFolderAreReadBeside) {
  // Only the first two names give a picture. The parent path, the absolute path and both links end
  // outside the design's folder. "pics/../a.png" is refused although it would lead back to a file
  // inside, and the empty name gives nothing.
  const std::vector<std::string> names = {"a.png",     "pics/b.png", "../secret.png",        "link.png",
                                          "up/secret.png", (root / "secret.png").string(), "missing.png",
                                          "pics/../a.png", ""};
  const auto found = pic::traced_beside(design.string(), names, {});
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(text_of(found, "a.png"), "beside-a");
  EXPECT_EQ(text_of(found, "pics/b.png"), "beside-b");
}

// A backend serving one file by its joined name: reads go through the backend in force.
struct OneFileBackend : cadkernel::vfs::Backend {
  using IoBytes = cadkernel::vfs::IoResult<cadkernel::vfs::Bytes>;
  using Path = cadkernel::vfs::Path;
  // One refusal serves every result type, void included, since `std::unexpected` converts to each
  // of them.
  template <class T>
  static cadkernel::vfs::IoResult<T> refuse() {
    return std::unexpected(cadkernel::vfs::IoError{cadkernel::vfs::IoError::Kind::NotFound, 0, "not here"});
  }
  std::string design_text;  // served as "mem/d.part"
  // The names compared are the design's folder joined with the picture's name: "mem/d.ombric" and
  // "x.png" give "mem/x.png".
  IoBytes read(const Path& path) const override {
    if (path == "mem/x.png") return cadkernel::vfs::Bytes{'m'};
    if (path == "mem/d.part") return cadkernel::vfs::Bytes(design_text.begin(), design_text.end());
    return refuse<cadkernel::vfs::Bytes>();
  }
  cadkernel::vfs::IoResult<void> write(const Path&, const cadkernel::vfs::Bytes&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<void> create_dir_all(const Path&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<std::vector<cadkernel::vfs::DirEntry>> read_dir(const Path&) const override {
    return refuse<std::vector<cadkernel::vfs::DirEntry>>();
  }
  // Refused even for the two names that `read` serves, so code that insisted on metadata before
  // reading would find nothing through this backend.
  cadkernel::vfs::IoResult<cadkernel::vfs::Metadata> metadata(const Path&) const override {
    return refuse<cadkernel::vfs::Metadata>();
  }
  cadkernel::vfs::IoResult<void> remove_file(const Path&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<void> remove_dir_all(const Path&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<void> rename(const Path&, const Path&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<void> append(const Path&, const cadkernel::vfs::Bytes&) const override { return refuse<void>(); }
  cadkernel::vfs::IoResult<void> write_atomic(const Path&, const cadkernel::vfs::Bytes&) const override {
    return refuse<void>();
  }
};

TEST_F(PictureFolder, ReadsThroughTheBackendInForce) {
  // The lookup has to run inside the callback, where the backend is in force. Its y.png is refused
  // and therefore left out, not reported as an error.
  const auto found = cadkernel::vfs::with_backend(std::make_shared<const OneFileBackend>(), [] {
    return pic::traced_beside("mem/d.ombric", std::vector<std::string>{"x.png", "y.png"}, {});
  });
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(text_of(found, "x.png"), "m");
}

// A part whose two sketches use the given pictures, built through the document's own edits.
ombric_part::part::Part part_tracing(const std::vector<std::vector<std::string>>& sketches) {
  // Each inner list becomes one sketch, in order, so the traced names come out in the order given.
  auto part = ombric_part::part::Part::new_();
  for (const auto& images : sketches) {
    ombric_sketch::model::Sketch sketch;
    for (const auto& image : images) EXPECT_TRUE(sketch.add_picture(image, 10, 10, 0, 0, 5).has_value());
    part.add_sketch("Sketch", std::move(sketch), {});
  }
  return part;
}

TEST(PictureText, ReadTextTakesThePicturesOffBeforeTheReader) {
  const auto part = part_tracing({{"a.png"}, {"b c.jpg"}});
  const std::string part_text = part.text(true);
  const pic::Pictures embedded = {{"a.png", shared_bytes({1, 2, 3})}, {"unused.png", shared_bytes({4})}};
  const std::string text = pic::text_with(part_text, embedded);
  // Makes sure that picture lines were really added; otherwise the checks below would prove
  // nothing.
  ASSERT_NE(text, part_text);

  // The reader would refuse the picture lines: they are gone before it reads.
  EXPECT_FALSE(ombric_part::part::Part::from_text_converting(text).has_value());
  const auto read = pic::read_text(text);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_FALSE(read->converted);
  EXPECT_EQ(read->part.text(true), part_text);
  EXPECT_EQ(pic::traced(read->part), (std::vector<std::string>{"a.png", "b c.jpg"}));
  // The text's own pictures, used or not: choosing is `read_design`'s.
  ASSERT_EQ(read->pictures.size(), 2u);
  EXPECT_EQ(bytes_of(read->pictures, "a.png"), (ByteList{1, 2, 3}));
  EXPECT_EQ(bytes_of(read->pictures, "unused.png"), (ByteList{4}));

  // A text that does not read gives the reader's own sentence, with or without picture lines.
  const std::string broken = "PART 2\nNEXT 1\nBOGUS 1\n";
  // The reader's own error is the yardstick, so the test does not depend on its wording.
  const auto refused = ombric_part::part::Part::from_text_converting(broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(pic::read_text(broken).error(), refused.error());
  EXPECT_EQ(pic::read_text(pic::text_with(broken, embedded)).error(), refused.error());
}

TEST_F(PictureFolder, ReadDesignKeepsThePicturesItsSketchesUse) {
  // a.png is embedded and beside (embedded wins); pics/b.png only beside; c.png nowhere; unused.png
  // embedded but traced by no sketch.
  const auto part = part_tracing({{"a.png", "c.png"}, {"pics/b.png", "a.png"}});
  const pic::Pictures embedded = {{"a.png", shared_bytes({'e'})}, {"unused.png", shared_bytes({'u'})}};
  // Writing the design into the folder makes pics/b.png a neighbour that can be found from its
  // path.
  put(design, pic::text_with(part.text(true), embedded));

  const auto read = pic::read_design(design.string());
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_FALSE(read->converted);
  EXPECT_EQ(read->part.text(true), part.text(true));
  // Three different names are traced, but c.png has no bytes anywhere, which leaves two.
  EXPECT_EQ(read->pictures.size(), 2u);
  EXPECT_EQ(text_of(read->pictures, "a.png"), "e");
  EXPECT_EQ(text_of(read->pictures, "pics/b.png"), "beside-b");
  EXPECT_FALSE(read->pictures.contains("c.png"));
  EXPECT_FALSE(read->pictures.contains("unused.png"));

  // A design tracing a picture that is nowhere still opens, without it.
  put(design, part_tracing({{"gone.png"}}).text(true));
  const auto bare = pic::read_design(design.string());
  ASSERT_TRUE(bare.has_value()) << bare.error();
  EXPECT_TRUE(bare->pictures.empty());
  EXPECT_EQ(pic::traced(bare->part), (std::vector<std::string>{"gone.png"}));
}

TEST_F(PictureFolder, ReadDesignRefusalsStartWithTheFileName) {
  const auto folder = root / "designs";
  // A lone 0xE9 followed by a line feed is é in Latin-1 but not valid UTF-8. Binary mode writes
  // the bytes as they stand.
  std::ofstream(folder / "latin1.part", std::ios::binary) << "PART 2\nNEXT 1\nPN Caf\xe9\n";
  put(folder / "broken.part", "PART 2\nNEXT 1\nBOGUS 1\n");
  std::filesystem::create_directory(folder / "folder.part");
  const std::string reader_says =
      ombric_part::part::Part::from_text_converting("PART 2\nNEXT 1\nBOGUS 1\n").error();

  struct ReadDesignRefusal {
    std::filesystem::path path;
    std::string sentence;
  };
  // Most sentences begin with the last part of the path. A path ending in ".." has no file name to
  // show, so the whole path stands there instead.
  const std::vector<ReadDesignRefusal> cases = {
      {folder / "missing.part", "missing.part: it isn't there any more"},
      {folder / "folder.part", "folder.part: it's a folder"},
      {folder / "latin1.part", "latin1.part: it isn't text OMBRIC reads"},
      {folder / "broken.part", "broken.part: " + reader_says},
      {folder / "..", (folder / "..").string() + ": it's a folder"},
  };
  for (const auto& c : cases) {
    const auto read = pic::read_design(c.path.string());
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error(), c.sentence);
  }
}

TEST_F(PictureFolder, ReadDesignReadsThroughTheBackendInForce) {
  // Held as non-const so that the design's text can be filled in before the backend is put in
  // force.
  auto backend = std::make_shared<OneFileBackend>();
  backend->design_text = part_tracing({{"x.png", "y.png"}}).text(true);
  // Both reads happen while the backend is in force; their results leave as a pair and are checked
  // afterwards.
  const auto [read, gone] = cadkernel::vfs::with_backend(backend, [] {
    return std::pair{pic::read_design("mem/d.part"), pic::read_design("mem/gone.part")};
  });
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->pictures.size(), 1u);
  EXPECT_EQ(text_of(read->pictures, "x.png"), "m");
  ASSERT_FALSE(gone.has_value());
  // The backend's NotFound gives the same sentence as a file absent from disk.
  EXPECT_EQ(gone.error(), "gone.part: it isn't there any more");
}

// The last part of the path is shown, or the whole path where that part is ".." or empty. The byte
// 0xFF cannot occur in UTF-8 and becomes U+FFFD, written EF BF BD, so the name can be put into a
// message as valid text.
TEST(PictureText, ShownName) {
  EXPECT_EQ(pic::shown_name("/home/a/box.ombric"), "box.ombric");
  EXPECT_EQ(pic::shown_name("box.ombric"), "box.ombric");
  EXPECT_EQ(pic::shown_name("/home/a/.."), "/home/a/..");
  EXPECT_EQ(pic::shown_name("/"), "/");
  EXPECT_EQ(pic::shown_name("/x/b\xff.ombric"), "b\xef\xbf\xbd.ombric");
}

}  // namespace
