// The open assembly document: its state key, held designs and their pictures, and lookups by design path.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_core/assembly_doc.hpp"
#include "resolve_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::resolve_fixture::boxes_design;
using ombric_assembly::resolve_fixture::MemFiles;

// The fixture runs on in-memory files. Members are built in declaration order, so the files exist
// before the guard installs them, and the document is made last and destroyed first, while the
// guard still stands. The document has folder /p/asm but no file and no saved text.
struct HeldDocTest : ::testing::Test {
  std::shared_ptr<MemFiles> files = std::make_shared<MemFiles>();
  cadkernel::vfs::Restore guard{files};
  AssemblyDocument doc = holding(ombric_assembly::assembly::Assembly::new_(), "/p/asm", std::nullopt, std::nullopt);

  // This records the design's id and the path text in the assembly; it neither writes a file nor
  // holds the design. A failed ASSERT here leaves only this helper, not the calling test.
  void place(const char* path, const ombric_part::part::Part& design) {
    ASSERT_TRUE(doc.assembly.insert("", ombric_assembly::model::Source::part(design.state.meta.id, path), {}));
  }
};

// The bytes are static so that calls with the same id share one buffer. Shared pointers compare by
// address, so separately allocated equal bytes would not compare equal as pointers.
picture::Pictures held_doc_pictures(const char* id) {
  static const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  picture::Pictures out;
  out[id] = bytes;
  return out;
}

TEST_F(HeldDocTest, HoldingStartsUnrefreshedWithAFreshLibrary) {
  const auto other = holding(ombric_assembly::assembly::Assembly::new_(), "/q", "/q/a.asm", "ASSEMBLY 4\n");
  EXPECT_EQ(other.folder, "/q");
  EXPECT_EQ(other.library.folder, "/q");
  EXPECT_FALSE(other.library.lightweight);
  EXPECT_EQ(other.file, "/q/a.asm");
  EXPECT_EQ(other.saved_text, "ASSEMBLY 4\n");
  // Two documents made apart get libraries with different generations, even though both start from
  // an empty assembly.
  EXPECT_NE(other.library.generation, doc.library.generation);
  EXPECT_FALSE(other.refreshed_key);
  EXPECT_FALSE(other.solved_key);
  EXPECT_FALSE(other.display);
  EXPECT_TRUE(other.held.empty());
}

TEST_F(HeldDocTest, StateKeyFollowsTextAndLibrary) {
  const auto start = doc.state_key();
  EXPECT_EQ(doc.state_key(), start);
  // Holding a design changes the key though the text stays the same.
  const auto text = doc.assembly.to_text();
  doc.hold_design("/p/asm/a.part", boxes_design("A", 1));
  EXPECT_EQ(doc.assembly.to_text(), text);
  const auto held = doc.state_key();
  // The text part is unchanged, so the difference in the whole key comes from the library's side.
  EXPECT_EQ(held.text, start.text);
  EXPECT_NE(held, start);
  place("a.part", boxes_design("A", 1));
  EXPECT_NE(doc.state_key().text, held.text);
  // Placing an instance is the opposite case: the text part moves and the generation stays.
  EXPECT_EQ(doc.state_key().generation, held.generation);
}

TEST_F(HeldDocTest, OneKeyAfterNormalisingAndTheLibraryGetsTheRelativeText) {
  doc.hold_design_with("/p/asm/parts/../a.part", boxes_design("A", 1), held_doc_pictures("img"));
  ASSERT_EQ(doc.held.size(), 1u);
  EXPECT_EQ(doc.held.begin()->first, "/p/asm/a.part");
  EXPECT_TRUE(doc.library.held.contains("/p/asm/a.part"));
  // Lookups normalise as well, so the doubled slash still meets the key /p/asm/a.part.
  const auto found = doc.held_design("/p/asm//a.part");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first.state.meta.name, "A");
  EXPECT_EQ(found->second, held_doc_pictures("img"));
  // A held path gets no answer here, because this lookup speaks only for files the library read
  // itself.
  EXPECT_FALSE(doc.design_as_read("/p/asm/a.part"));
  EXPECT_FALSE(doc.held_design("/p/asm/b.part"));
}

TEST_F(HeldDocTest, HoldDesignKeepsPicturesAndHoldWithReplacesThem) {
  doc.hold_design_with("/p/asm/a.part", boxes_design("A", 1), held_doc_pictures("img"));
  // The "./" folds away, so this meets the existing entry: the design is replaced and the pictures
  // under that key stay.
  doc.hold_design("/p/asm/./a.part", boxes_design("A2", 1));
  auto found = doc.held_design("/p/asm/a.part");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first.state.meta.name, "A2");
  EXPECT_EQ(found->second, held_doc_pictures("img"));
  // An empty set of pictures is still a replacement, not a request to keep the old ones.
  doc.hold_design_with("/p/asm/a.part", boxes_design("A3", 1), {});
  found = doc.held_design("/p/asm/a.part");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->second.empty());
  // A new key held without pictures has none.
  doc.hold_design("/p/lib/b.part", boxes_design("B", 1));
  EXPECT_TRUE(doc.library.held.contains("/p/lib/b.part"));
  EXPECT_TRUE(doc.held_design("/p/lib/b.part")->second.empty());
}

TEST_F(HeldDocTest, AHeldPathTheLibraryLostIsNotHeld) {
  doc.hold_design("/p/asm/a.part", boxes_design("A", 1));
  // Only the library's copy goes; the document's own entry for the path remains, and that alone is
  // not enough for an answer.
  doc.library.docs.erase("/p/asm/a.part");
  EXPECT_FALSE(doc.held_design("/p/asm/a.part"));
  EXPECT_FALSE(doc.design_as_read("/p/asm/a.part"));
}

TEST_F(HeldDocTest, DesignAsReadAnswersForFilesNotHeld) {
  const auto design = boxes_design("OnDisk", 1);
  files->put("/p/asm/a.part", design.text(true));
  EXPECT_FALSE(doc.design_as_read("/p/asm/a.part"));  // not loaded yet
  // Loading goes by the path text relative to the folder, while the lookup below takes the full
  // path. Without this call the file would stay unread.
  ASSERT_NE(doc.library.part_doc("a.part"), nullptr);
  const auto read = doc.design_as_read("/p/asm/a.part");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->state.meta.name, "OnDisk");
}

TEST_F(HeldDocTest, PlacedFilesListEachDesignOnceInInstanceOrder) {
  const auto a = boxes_design("A", 1);
  const auto b = boxes_design("B", 1);
  place("parts/b.part", b);
  place("a.part", a);
  place("parts/../parts/b.part", b);
  place("/abs/c.part", a);
  place("./a.part", a);
  // Duplicates are judged by normalised path, not by design: a is listed under both /p/asm/a.part
  // and /abs/c.part, while "./a.part" adds nothing.
  EXPECT_EQ(doc.placed_files(), (std::vector<std::string>{"/p/asm/parts/b.part", "/p/asm/a.part", "/abs/c.part"}));
  // The argument is an instance id, counted from 1 in the order of placing, so 3 is the second
  // placing of b.
  EXPECT_EQ(doc.source_file(3), "/p/asm/parts/b.part");
  EXPECT_EQ(doc.source_file(4), "/abs/c.part");
  EXPECT_FALSE(doc.source_file(99));
}

TEST_F(HeldDocTest, OtherDesignComparesTheDocumentIds) {
  const auto expected = boxes_design("A", 1);
  const auto stranger = boxes_design("B", 1);
  ASSERT_NE(expected.state.meta.id, stranger.state.meta.id);
  place("a.part", expected);
  files->put("/p/asm/same.part", expected.text(true));
  files->put("/p/asm/other.part", stranger.text(true));
  files->put("/p/asm/junk.part", "not a design");
  EXPECT_FALSE(doc.other_design("a.part", "/p/asm/same.part"));
  EXPECT_TRUE(doc.other_design("a.part", "/p/asm/other.part"));
  // Only a readable design with a different id counts as another; junk and a missing file both
  // give false.
  EXPECT_FALSE(doc.other_design("a.part", "/p/asm/junk.part"));
  EXPECT_FALSE(doc.other_design("a.part", "/p/asm/missing.part"));
  // No instance places that text (byte for byte).
  EXPECT_FALSE(doc.other_design("./a.part", "/p/asm/other.part"));
}

TEST_F(HeldDocTest, HeldElsewhereBeyondAMillionth) {
  place("a.part", boxes_design("A", 1));
  const auto stored = doc.assembly.state.instances[0].placement;
  EXPECT_FALSE(doc.held_elsewhere(1));  // the solution does not mention it
  struct Shift {
    cadkernel::math::Vec3 origin, x, y, z;
    bool elsewhere;
  };
  // Each row shifts one vector of the stored placement. An origin moved by 1e-6 is still in place
  // and one moved by 2e-6 is not; the x and z axes count too, but y is not compared, so even 0.5
  // there gives false.
  const Shift table[] = {
      {{1e-6, 0, 0}, {}, {}, {}, false},   {{2e-6, 0, 0}, {}, {}, {}, true},  {{}, {0, 1e-5, 0}, {}, {}, true},
      {{}, {}, {0, 0, 0.5}, {}, false},    {{}, {}, {}, {0, 3e-6, 0}, true},  {{}, {}, {}, {}, false},
  };
  for (const auto& shift : table) {
    auto moved = stored;
    moved.o = moved.o + shift.origin;
    moved.x = moved.x + shift.x;
    moved.y = moved.y + shift.y;
    moved.z = moved.z + shift.z;
    // The whole solution is replaced each time, so no shift carries over from the row before.
    doc.solution.placements = {{1, moved}};
    EXPECT_EQ(doc.held_elsewhere(1), shift.elsewhere) << moved.o.x << " " << moved.x.y << " " << moved.z.y;
  }
  EXPECT_FALSE(doc.held_elsewhere(7));
}

TEST_F(HeldDocTest, ExistsAsksTheBackend) {
  files->put("/p/asm/a.part", "x");
  EXPECT_TRUE(exists("/p/asm/a.part"));
  EXPECT_FALSE(exists("/p/asm/b.part"));
}

TEST(NamedByDesign, OnlyAnUnnamedSinglePartTakesTheDesignName) {
  auto single = boxes_design("Bracket", 1);
  single.rebuild();
  ASSERT_EQ(single.parts().size(), 1u);
  // The importing feature has a name of its own.
  EXPECT_FALSE(named_by_design(single));
  (void)single.transact([](ombric_part::part::State& s) { s.features.edit(0).name.clear(); });
  // Parts come from a rebuild, so it has to run again after the feature's name is cleared.
  single.rebuild();
  ASSERT_TRUE(single.state.features[0].name.empty());
  EXPECT_TRUE(named_by_design(single));
  // A part record with a name of its own wins.
  ASSERT_TRUE(single.set_part_name(single.parts().front().key, "Own"));
  EXPECT_FALSE(named_by_design(single));
  auto two = boxes_design("Two", 2);
  two.rebuild();
  ASSERT_EQ(two.parts().size(), 2u);
  EXPECT_FALSE(named_by_design(two));
}

}  // namespace
}  // namespace ombric_core::assembly_doc
