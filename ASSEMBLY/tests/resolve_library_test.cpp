// The design library: map keys, loading once, held designs and reloading, builds per (file,
// configuration), the building sentences, content hashes and the search by document id.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "python_oracle.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using resolve::Library;
using resolve::PartKey;

// Drives the library through in-memory files that count their reads, which lets a test tell a
// stored answer from a fresh one. A file is loaded once under its full path, and builds, box lists
// and hashes start from that loaded design. insert_part and reload_file drop what was made from a
// design, while failures stay stored until then. Several tests therefore change a file, check that
// nothing happens, then reload and check again. Hashes are compared with a separate Python script,
// and that test is skipped where Python cannot be run.
struct LibraryFiles : OnMemFiles {

  // Changes the file only. A library that has already loaded this path keeps its old answer until
  // the file is reloaded.
  void put_part(const std::string& path, const ombric_part::part::Part& part) { files->put(path, part.text(true)); }
};

TEST(LibraryKeys, FullJoinsToTheFolderAndNormalisesComponentByComponent) {
  auto lib = Library::new_();
  lib.folder = "/lib";
  // The folder steps in only for an empty base, and an absolute path ignores the base. A ".."
  // removes the folder before it and stays when none is left: from /a/b, "../../../x.part" uses up
  // b and a and keeps the third, giving /../x.part.
  const struct {
    const char* base;
    const char* relative;
    const char* full;
  } cases[] = {
      {"/a/b", "parts/../bolt.part", "/a/b/bolt.part"},
      {"/a/b", "./parts//bolt.part", "/a/b/parts/bolt.part"},
      {"/a/b", "/abs/./x.part", "/abs/x.part"},
      {"/a/b", "../../../x.part", "/../x.part"},
      {"", "x.part", "/lib/x.part"},
      {"rel", "../../x.part", "../x.part"},
  };
  for (const auto& c : cases) EXPECT_EQ(lib.full(c.base, c.relative), c.full) << c.base << " + " << c.relative;
  Library bare = Library::new_();
  // With neither base nor folder there is nothing to remove, so the ".." is kept.
  EXPECT_EQ(bare.full("", "../x.part"), "../x.part");
}

TEST(LibraryKeys, TitlesAndGenerations) {
  // A given name wins; otherwise the file name loses its last extension only, so bracket.rev.part
  // becomes bracket.rev. A leading dot does not start an extension, and a path without a file name
  // gives an empty title.
  EXPECT_EQ(resolve::titled("", "/a/b/bracket.rev.part"), "bracket.rev");
  EXPECT_EQ(resolve::titled("", "/a/b/.hidden"), ".hidden");
  EXPECT_EQ(resolve::titled("Plate", "/a/b/bracket.part"), "Plate");
  EXPECT_EQ(resolve::titled("", "/"), "");
  // Every library and every replacement takes a new number from one counter.
  auto a = Library::new_();
  auto b = Library::new_();
  EXPECT_NE(a.generation, b.generation);
  const auto before = a.generation;
  // The file was never loaded, but the call still takes a new number.
  a.reload_file("never/loaded.part");
  EXPECT_GT(a.generation, before);
  // b was made after a, yet a is now ahead, because both draw from the same counter.
  EXPECT_GT(a.generation, b.generation);
}

TEST_F(LibraryFiles, MissingFileIsReadOnceAndSeenAgainOnlyAfterReload) {
  const auto first = lib.load("/w/bolt.part");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "/w/bolt.part: No such file or directory (os error 2)");
  // The failure itself is stored, so the second call repeats it without going to the files, as the
  // count below shows.
  EXPECT_FALSE(lib.load("/w/bolt.part"));
  EXPECT_EQ(files->reads("/w/bolt.part"), 1u);

  put_part("/w/bolt.part", boxes_design("Bolt", 1));
  // The file exists by now, but the stored failure still answers.
  EXPECT_FALSE(lib.load("/w/bolt.part"));
  EXPECT_EQ(files->reads("/w/bolt.part"), 1u);
  // held_as looks at the stored failure only; holds does not read the file again.
  EXPECT_FALSE(lib.held_as("/w/bolt.part", ""));
  EXPECT_FALSE(lib.holds("/w/bolt.part", ""));
  EXPECT_EQ(files->reads("/w/bolt.part"), 1u);

  // The short name is joined to the folder /w and gives the same key as the full path, so the
  // stored failure is dropped.
  lib.reload_file("bolt.part");
  ASSERT_TRUE(lib.load("/w/bolt.part"));
  EXPECT_EQ(files->reads("/w/bolt.part"), 2u);
}

TEST_F(LibraryFiles, ReaderChosenByTheFirstNineBytes) {
  auto asm_text = assembly::Assembly::new_().to_text();
  ASSERT_TRUE(asm_text.starts_with("ASSEMBLY "));
  files->put("/w/a.asm", asm_text);
  // Eight bytes only: without the blank after the word, the text goes to the part reader.
  files->put("/w/eight.part", "ASSEMBLY");
  // Here the ninth byte is a line end instead of a blank, which is not enough either.
  files->put("/w/line.part", "ASSEMBLY\n4");
  files->put("/w/broken.asm", "ASSEMBLY 4\nnonsense");
  const auto a = lib.load("/w/a.asm");
  ASSERT_TRUE(a);
  EXPECT_TRUE(std::holds_alternative<assembly::Assembly>(**a));
  for (const auto* path : {"/w/eight.part", "/w/line.part"}) {
    const auto p = lib.load(path);
    ASSERT_FALSE(p);
    // The path is turned into a std::string so that the texts are compared and not two pointers.
    const auto part_says = ombric_part::part::Part::from_text(path == std::string("/w/eight.part") ? "ASSEMBLY" : "ASSEMBLY\n4");
    ASSERT_FALSE(part_says);
    // The expected message is the part reader's own refusal behind the path, which proves which
    // reader was used.
    EXPECT_EQ(p.error(), fmt::format("{}: {}", path, part_says.error()));
  }
  const auto broken = lib.load("/w/broken.asm");
  ASSERT_FALSE(broken);
  // This text does start with the nine bytes, so the refusal must be the assembly reader's.
  EXPECT_EQ(broken.error(), "/w/broken.asm: " + assembly::Assembly::from_text("ASSEMBLY 4\nnonsense").error());
}

TEST_F(LibraryFiles, OneLoadAndOneBuildPerFileAndConfiguration) {
  const auto bolt = boxes_design("Bolt", 2);
  put_part("/w/parts/bolt.part", bolt);
  const auto& id = bolt.state.meta.id;
  EXPECT_TRUE(lib.build({"/w/parts/bolt.part", std::nullopt, std::nullopt}, id));
  // The detour through ".." is removed by full, so the key equals the first one and nothing is
  // read or built again.
  EXPECT_TRUE(lib.build({lib.full("", "parts/../parts/bolt.part"), std::nullopt, std::nullopt}, id));
  EXPECT_EQ(files->reads("/w/parts/bolt.part"), 1u);
  EXPECT_EQ(lib.builds.size(), 1u);
  // Two bodies of one build share it; a configuration makes a second build.
  EXPECT_TRUE(lib.build({"/w/parts/bolt.part", std::nullopt, ombric_part::feature::BodyKey{1, 0}}, id));
  EXPECT_TRUE(lib.build({"/w/parts/bolt.part", std::nullopt, ombric_part::feature::BodyKey{1, 1}}, id));
  // The body is left out of the key of a build: {1, 0} and {1, 1} both find the one made for the
  // whole file.
  EXPECT_EQ(lib.builds.size(), 1u);
  EXPECT_TRUE(lib.build({"/w/parts/bolt.part", "Big", std::nullopt}, id));
  EXPECT_EQ(lib.builds.size(), 2u);
  // Asking with a body key still gives the shared build, which holds both bodies.
  const auto* plain = lib.part({"/w/parts/bolt.part", std::nullopt, ombric_part::feature::BodyKey{1, 1}});
  const auto* big = lib.part({"/w/parts/bolt.part", "Big", std::nullopt});
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(plain->state.active_config, std::nullopt);
  EXPECT_EQ(big->state.active_config, "Big");
  EXPECT_EQ(plain->parts().size(), 2u);
  // The build for Big starts from the design already loaded, so a second configuration costs no
  // second read.
  EXPECT_EQ(files->reads("/w/parts/bolt.part"), 1u);
}

TEST_F(LibraryFiles, BuildSentencesAndWhatIsKept) {
  const auto bolt = boxes_design("Bolt", 1);
  put_part("/w/bolt.part", bolt);
  files->put("/w/sub.asm", assembly::Assembly::new_().to_text());
  const auto& id = bolt.state.meta.id;

  // The file loads and builds, but its document id is not the one asked for, so the caller gets a
  // refusal that names both.
  const auto other = lib.build({"/w/bolt.part", std::nullopt, std::nullopt}, "0123456789abcdef");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), fmt::format("/w/bolt.part is document {}, not 0123456789abcdef: relink the instance", id));
  // The build itself is kept and answers the right id.
  EXPECT_TRUE(lib.build({"/w/bolt.part", std::nullopt, std::nullopt}, id));

  const auto nope = lib.build({"/w/bolt.part", "Nope", std::nullopt}, id);
  ASSERT_FALSE(nope);
  EXPECT_EQ(nope.error(), "there is no configuration called Nope");
  // The failed build is stored under its own key, beside the good one without a configuration.
  EXPECT_TRUE(lib.builds.contains({"/w/bolt.part", "Nope", std::nullopt}));

  const auto sub = lib.build({"/w/sub.asm", std::nullopt, std::nullopt}, "");
  ASSERT_FALSE(sub);
  EXPECT_EQ(sub.error(), "/w/sub.asm is an assembly, not a part");
  EXPECT_TRUE(lib.builds.contains({"/w/sub.asm", std::nullopt, std::nullopt}));

  // ensure keeps no load failure, and answers the built part.
  const auto missing = lib.ensure({"/w/gone.part", std::nullopt, std::nullopt});
  ASSERT_FALSE(missing);
  // A file that cannot be loaded leaves no entry, unlike the two failures above.
  EXPECT_FALSE(lib.builds.contains({"/w/gone.part", std::nullopt, std::nullopt}));
  const auto made = lib.ensure({"/w/bolt.part", std::nullopt, std::nullopt});
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->state.meta.name, "Bolt");

  // A raised stop flag keeps nothing.
  lib.stop = std::make_shared<std::atomic<bool>>(true);
  const auto stopped = lib.build({"/w/bolt.part", "Big", std::nullopt}, id);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "stopped before it was built");
  // If the refusal were stored, it would go on answering for this key after the flag is lowered.
  EXPECT_FALSE(lib.builds.contains({"/w/bolt.part", "Big", std::nullopt}));
  EXPECT_EQ(lib.ensure({"/w/bolt.part", "Big", std::nullopt}).error(), "stopped before it was built");
}

TEST_F(LibraryFiles, CollectingRecordsKeysOnceAndBuildsNothing) {
  const auto bolt = boxes_design("Bolt", 2);
  put_part("/w/bolt.part", bolt);
  // Filling the optional switches collecting on: build then notes the key and answers "pending
  // build" instead of building.
  lib.collecting.emplace();
  // Two rounds over two bodies make four requests.
  for (int k = 0; k < 2; ++k)
    for (std::uint32_t body : {0u, 1u}) {
      const auto r = lib.build({"/w/bolt.part", std::nullopt, ombric_part::feature::BodyKey{1, body}}, bolt.state.meta.id);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "pending build");
    }
  // All four end in one entry, since the body is taken out of the key and a key already noted is
  // not added again.
  EXPECT_EQ(*lib.collecting, (std::vector<PartKey>{{"/w/bolt.part", std::nullopt, std::nullopt}}));
  EXPECT_TRUE(lib.builds.empty());
  // ensure builds even while collecting.
  EXPECT_TRUE(lib.ensure({"/w/bolt.part", std::nullopt, std::nullopt}));
}

TEST_F(LibraryFiles, InsertingAndReloadingReplaceEntries) {
  const auto bolt = boxes_design("Bolt", 1);
  put_part("/w/bolt.part", bolt);
  ASSERT_TRUE(lib.build({"/w/bolt.part", std::nullopt, std::nullopt}, bolt.state.meta.id));
  // The box entries are put in by hand, one for this design and one for another, to see which of
  // them a replacement drops.
  lib.box_cache[{"/w/bolt.part", std::nullopt, std::nullopt}] = {};
  lib.box_cache[{"/w/nut.part", std::nullopt, std::nullopt}] = {};
  // This call also fills the list of parts, which the replacement below has to clear.
  EXPECT_EQ(lib.parts_of({"/w/bolt.part", std::nullopt, ombric_part::feature::BodyKey{1, 0}}).size(), 1u);

  const auto g0 = lib.generation;
  lib.insert_assembly("bolt.part", assembly::Assembly::new_());
  EXPECT_GT(lib.generation, g0);
  EXPECT_EQ(lib.builds.size(), 1u);  // an inserted assembly forgets no builds
  EXPECT_TRUE(lib.held.contains("/w/bolt.part"));

  // The copy keeps the document id and changes only the name, so held_as still finds the design by
  // the old id further down.
  auto edited = bolt;
  (void)edited.transact([](ombric_part::part::State& s) { s.meta.name = "Edited"; });
  // "./bolt.part" comes down to the same key as before, so this replaces the assembly just
  // inserted and drops the design's build.
  lib.insert_part("./bolt.part", edited);
  EXPECT_TRUE(lib.builds.empty());
  EXPECT_EQ(lib.box_cache.size(), 1u);  // only the other design's entry stays
  EXPECT_TRUE(lib.part_lists.empty());
  ASSERT_TRUE(lib.document("/w/bolt.part"));
  // The inserted design answers in place of the file, which still says Bolt; the read count stays
  // at 1.
  EXPECT_EQ(lib.document("/w/bolt.part")->state.meta.name, "Edited");
  EXPECT_TRUE(lib.held_as("/w/bolt.part", bolt.state.meta.id));
  EXPECT_EQ(files->reads("/w/bolt.part"), 1u);

  lib.reload_file("bolt.part");
  EXPECT_FALSE(lib.held.contains("/w/bolt.part"));
  // document looks only at what is loaded or held and does not open the file. part_doc below does,
  // and so causes the second read.
  EXPECT_EQ(lib.document("/w/bolt.part"), std::nullopt);
  ASSERT_NE(lib.part_doc("bolt.part"), nullptr);
  // The name from the file is back, so reloading gives up the inserted edit.
  EXPECT_EQ(lib.part_doc("bolt.part")->state.meta.name, "Bolt");
  EXPECT_EQ(files->reads("/w/bolt.part"), 2u);
}

// SipHash-1-3 with zero keys, written from its published description, over the bytes of a file.
constexpr const char* SIPHASH_ORACLE = R"(
import sys
M = (1 << 64) - 1
def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
def sip13(data):
    v0, v1, v2, v3 = 0x736f6d6570736575, 0x646f72616e646f6d, 0x6c7967656e657261, 0x7465646279746573
    def rnd(v0, v1, v2, v3):
        v0 = (v0 + v1) & M; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
        v2 = (v2 + v3) & M; v3 = rotl(v3, 16); v3 ^= v2
        v0 = (v0 + v3) & M; v3 = rotl(v3, 21); v3 ^= v0
        v2 = (v2 + v1) & M; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
        return v0, v1, v2, v3
    n = len(data)
    for i in range(0, n - n % 8, 8):
        m = int.from_bytes(data[i:i + 8], 'little')
        v3 ^= m; v0, v1, v2, v3 = rnd(v0, v1, v2, v3); v0 ^= m
    b = ((n & 0xff) << 56) | int.from_bytes(data[n - n % 8:], 'little')
    v3 ^= b; v0, v1, v2, v3 = rnd(v0, v1, v2, v3); v0 ^= b
    v2 ^= 0xff
    for _ in range(3): v0, v1, v2, v3 = rnd(v0, v1, v2, v3)
    return v0 ^ v1 ^ v2 ^ v3
text = open(sys.argv[1], 'rb').read()
def key(config, body):
    out = text + b'\xff'
    out += (1 if config is not None else 0).to_bytes(8, 'little')
    if config is not None: out += config.encode() + b'\xff'
    out += (1 if body is not None else 0).to_bytes(8, 'little')
    if body is not None: out += body[0].to_bytes(8, 'little') + body[1].to_bytes(4, 'little')
    return sip13(out)
for config, body in [(None, None), ('Big', None), (None, (1, 0)), (None, (1, 1)), ('Big', (1, 1))]:
    print(key(config, body))
)";

std::string run_python_file(const std::string& script, const std::string& input) {
  const std::string input_path = ::testing::TempDir() + "/resolve_sip_input.txt";
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // before the script starts. Binary mode keeps line ends as they are, which matters because every
  // byte counts in the hash.
  std::ofstream(input_path, std::ios::binary) << input;
  return python_oracle::run_script("resolve_sip_oracle.py", script, input_path);
}

TEST_F(LibraryFiles, DocHashFollowsTheDesignTextAndTheKeyAgainstAnOracle) {
  const auto bolt = boxes_design("Bolt", 2);
  put_part("/w/bolt.part", bolt);
  files->put("/w/sub.asm", assembly::Assembly::new_().to_text());
  using ombric_part::feature::BodyKey;
  // The order must match the list in the script's last loop, since the two outputs are compared
  // line by line. For the second key the script feeds the text, one end byte, 1 in eight bytes,
  // "Big", another end byte and 0 in eight bytes: 21 bytes after the text.
  const std::vector<PartKey> keys = {{"/w/bolt.part", std::nullopt, std::nullopt},
                                     {"/w/bolt.part", "Big", std::nullopt},
                                     {"/w/bolt.part", std::nullopt, BodyKey{1, 0}},
                                     {"/w/bolt.part", std::nullopt, BodyKey{1, 1}},
                                     {"/w/bolt.part", "Big", BodyKey{1, 1}}};
  std::string ours;
  // One decimal number and a line end per key, the form in which the script prints its own.
  for (const auto& k : keys) ours += std::to_string(*lib.doc_hash(k)) + "\n";
  EXPECT_NE(*lib.doc_hash(keys[2]), *lib.doc_hash(keys[3]));
  EXPECT_TRUE(lib.builds.empty());  // hashing builds nothing

  const auto oracle = run_python_file(SIPHASH_ORACLE, lib.document("/w/bolt.part")->text(true));
  // An empty answer means that Python did not run. The skip leaves the test, so the checks after
  // it run only where Python is present.
  if (oracle.empty()) GTEST_SKIP() << "python3 not available";
  EXPECT_EQ(ours, oracle);

  // The same text saved again hashes the same; an assembly or a missing file has none.
  const auto before = *lib.doc_hash(keys[0]);
  files->put("/w/bolt.part", lib.document("/w/bolt.part")->text(true));
  lib.reload_file("bolt.part");
  // The design was read anew, so an equal hash shows that it depends on the text and the key and
  // not on when the file was loaded.
  EXPECT_EQ(lib.doc_hash(keys[0]), before);
  EXPECT_EQ(lib.doc_hash({"/w/sub.asm", std::nullopt, std::nullopt}), std::nullopt);
  EXPECT_EQ(lib.doc_hash({"/w/gone.part", std::nullopt, std::nullopt}), std::nullopt);
}

// A design file carries its reference pictures after the part text; the part reader alone refuses those
// lines, so the library reads the part text without them.
TEST_F(LibraryFiles, DesignsWithPicturesLoadHoldAndResolve) {
  const auto bracket = boxes_design("Bracket", 1);
  const auto& id = bracket.state.meta.id;
  // The first picture line has a blank in its name and ends with a carriage return, the second
  // does neither, so both forms must be recognised.
  const std::string with_pictures =
      bracket.text(true) + "OMB picture.my photo.png iVBORw0KGgo=\r\nOMB picture.b.jpg /9j/4A==\n";
  // Shows that the part reader refuses this text by itself, so a successful load below is due to
  // the library.
  ASSERT_FALSE(ombric_part::part::Part::from_text(with_pictures));
  files->put("/w/bracket.part", with_pictures);
  files->put("/w/other.part", boxes_design("Other", 1).text(true) + "OMB picture.a QQ==\n");
  // A line led by the marker but without a blank is part text, and the part reader's refusal still counts.
  files->put("/w/spoilt.part", bracket.text(true) + "OMB picture.QQ==\n");

  EXPECT_TRUE(lib.holds("/w/bracket.part", id));
  // This file can be read as well, but it holds another document, so the answer depends on the id.
  EXPECT_FALSE(lib.holds("/w/other.part", id));
  EXPECT_FALSE(lib.holds("/w/spoilt.part", id));
  const auto spoilt = lib.load("/w/spoilt.part");
  ASSERT_FALSE(spoilt);
  EXPECT_EQ(spoilt.error(),
            "/w/spoilt.part: " + ombric_part::part::Part::from_text(bracket.text(true) + "OMB picture.QQ==\n").error());

  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, bracket, "bracket.part"));
  const auto r = lib.resolve(top);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front().second;
  EXPECT_TRUE(r.failed.empty()) << r.failed.front().second;
  ASSERT_EQ(r.leaves.size(), 1u);
  const auto* built = lib.part(r.leaves[0].key);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->parts().size(), 1u);
  // The loaded design writes back exactly the part text, without the picture lines.
  EXPECT_EQ(lib.document("/w/bracket.part")->text(true), bracket.text(true));
}

TEST_F(LibraryFiles, FilesOfSearchesTwoFolderLevelsAndHeldDesigns) {
  const auto bolt = boxes_design("Bolt", 1);
  const auto other = boxes_design("Other", 1);
  // Only a.part, sub/b.part and sub/deeper/c.part may be found. The d.part file lies three folders
  // down, two others are in folders whose names start with a dot, .h.part starts with one itself,
  // and g.part.bak has another extension.
  for (const auto* p : {"/w/a.part", "/w/sub/b.part", "/w/sub/deeper/c.part", "/w/sub/deeper/deepest/d.part",
                        "/w/.git/e.part", "/w/sub/.cache/f.part", "/w/g.part.bak", "/w/.h.part"})
    put_part(p, bolt);
  put_part("/w/other.part", other);
  auto sub = assembly::Assembly::new_();
  // The assembly gets the same id as the bolt, so the search has to look into .asm files too.
  sub.state.id = bolt.state.meta.id;
  files->put("/w/x.asm", sub.to_text());
  files->put("/elsewhere/y.part", bolt.text(true));
  // This design exists only in the library and has no file, yet it counts as a find.
  lib.insert_part("held/h.part", bolt);
  // a.part is now both held and on file, and it must be listed once.
  lib.insert_part("a.part", bolt);
  lib.insert_part("/elsewhere/z.part", bolt);  // held outside the folder: dropped
  // Finds are named relative to the folder and come sorted, with held designs and files mixed.
  EXPECT_EQ(lib.files_of(bolt.state.meta.id),
            (std::vector<std::string>{"a.part", "held/h.part", "sub/b.part", "sub/deeper/c.part", "x.asm"}));
  EXPECT_EQ(lib.files_of(other.state.meta.id), (std::vector<std::string>{"other.part"}));
  // Files read while searching are not kept.
  EXPECT_FALSE(lib.docs.contains("/w/sub/b.part"));
}

TEST_F(LibraryFiles, FollowDesignsReadsParametersThroughTheLibrary) {
  auto plate = boxes_design("Plate", 1);
  put_part("/w/Plate.part", plate);
  auto a = assembly::Assembly::new_();
  // The instance names its file relative to the folder, and that short form comes back in the
  // lists of files read and not read.
  a.state.instances.push_back(part_instance(1, plate, "Plate.part"));
  a.state.follow_design_files(nullptr);
  (void)a.follow_designs(lib.part_docs());
  ASSERT_TRUE(a.taken);
  EXPECT_EQ(a.taken->read, (std::vector<std::string>{"Plate.part"}));
  ASSERT_EQ(a.taken->params.size(), 1u);
  EXPECT_EQ(a.taken->params[0].param, "W");
  // The value 40 of W comes out of the design file, through the part_docs the library hands over.
  EXPECT_DOUBLE_EQ(a.taken->params[0].value->value, 40.0);
  // Uses the same part but a file name that does not exist, so only the file can be the cause of
  // the failure.
  a.state.instances.push_back(part_instance(2, plate, "Gone.part"));
  a.state.follow_design_files(nullptr);
  (void)a.follow_designs(lib.part_docs());
  EXPECT_EQ(a.taken->unreadable, (std::vector<std::string>{"Gone.part"}));
  // Both rounds asked for the plate, and the second was answered from the loaded design.
  EXPECT_EQ(files->reads("/w/Plate.part"), 1u);
}

}  // namespace
}  // namespace ombric_assembly
