// Opening an assembly document from its file with its designs located, from a pack, and from a recovery record.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "resolve_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::assembly::Assembly;
using ombric_assembly::model::Source;
using ombric_assembly::resolve_fixture::boxes_design;
using ombric_assembly::resolve_fixture::MemFiles;
using ombric_part::part::Part;

// An assembly saved as /p/asm/Robot.asm on in-memory files.
struct OpenDocTest : ::testing::Test {
  // Declared before the guard, which takes it in its constructor. A test puts design files here
  // and fills the assembly, then calls open(), which writes the assembly file and reads it back.
  std::shared_ptr<MemFiles> files = std::make_shared<MemFiles>();
  cadkernel::vfs::Restore guard{files};
  Assembly assembly = Assembly::new_();

  // Adds an instance to the fixture's assembly and returns its id, or 0 with a reported failure.
  // No design file is written, so a test can place a path where nothing exists. The last known
  // path is stored apart from the written path and only when given.
  std::uint64_t place(const Part& design, const std::string& path,
                      const std::optional<std::string>& last = std::nullopt) {
    const auto id = assembly.insert("", Source::part(design.state.meta.id, path), {});
    EXPECT_TRUE(id);
    if (last) {
      EXPECT_TRUE(assembly.set_last_path(*id, *last));
    }
    return id.value_or(0);
  }
  // The path here is absolute, while the path given to place() is usually relative to /p/asm;
  // "a.part" there matches "/p/asm/a.part" here.
  void put(const std::string& path, const Part& design) { files->put(path, design.text(true)); }
  // The assembly is written out at the moment of the call, so instances must be placed before it.
  // The lookup stands for designs open in memory; by default it is empty.
  std::pair<AssemblyDocument, std::vector<Reference>> open(const DesignLookup& lookup = {}) {
    files->put("/p/asm/Robot.asm", assembly.to_text());
    auto opened = AssemblyDocument::open_located("/p/asm/Robot.asm", lookup);
    if (!opened) {
      ADD_FAILURE() << opened.error();
      // ASSERT cannot be used in a function that returns a value, so a failure is recorded and an
      // empty document with no references is returned. The size checks in the tests then stop them
      // before they index the list.
      return {holding(Assembly::new_(), "", std::nullopt, std::nullopt), {}};
    }
    return std::move(*opened);
  }
  static std::vector<std::string> paths_of(const AssemblyDocument& doc) {
    std::vector<std::string> out;
    for (const auto& instance : doc.assembly.state.instances) out.push_back(instance.source.path());
    return out;
  }
};

TEST_F(OpenDocTest, DesignsInPlaceAreFoundByOneAndNothingIsRelinked) {
  const auto a = boxes_design("A", 1);
  const auto b = boxes_design("B", 1);
  put("/p/asm/a.part", a);
  put("/p/asm/parts/b.part", b);
  const auto a1 = place(a, "a.part");
  const auto b1 = place(b, "parts/b.part");
  // Grouping goes by the path as written: "./a.part" and "a.part" name one file but make two
  // references.
  const auto a2 = place(a, "./a.part");  // another text, so another reference
  const auto a3 = place(a, "a.part");
  auto [doc, references] = open();

  ASSERT_EQ(references.size(), 3u);
  // References come in the order of their first instance, and the ids within one in instance
  // order, so a3 joins a1 although b1 and a2 lie between them.
  EXPECT_EQ(references[0].ids, (std::vector<std::uint64_t>{a1, a3}));
  EXPECT_EQ(references[1].ids, (std::vector<std::uint64_t>{b1}));
  EXPECT_EQ(references[2].ids, (std::vector<std::uint64_t>{a2}));
  for (const auto& reference : references) {
    // 1 means the file at the written path.
    EXPECT_EQ(reference.found_by, 1u);
    EXPECT_TRUE(reference.other_designs.empty());
    EXPECT_TRUE(reference.problems.empty());
    EXPECT_FALSE(reference.suggestion);
    EXPECT_FALSE(reference.last_path);
  }
  EXPECT_EQ(references[0].found, "/p/asm/a.part");
  EXPECT_EQ(references[0].path_text, "a.part");
  EXPECT_EQ(references[0].document_id, a.state.meta.id);
  EXPECT_EQ(references[1].found, "/p/asm/parts/b.part");
  // The folder is that of the written path resolved against the assembly's folder, not the
  // assembly's folder itself.
  EXPECT_EQ(references[1].folders, (std::vector<std::string>{"/p/asm/parts"}));

  EXPECT_EQ(doc.folder, "/p/asm");
  EXPECT_EQ(doc.file, "/p/asm/Robot.asm");
  EXPECT_EQ(doc.saved_text, assembly.to_text());
  EXPECT_EQ(doc.assembly.to_text(), *doc.saved_text);
  EXPECT_TRUE(doc.assembly.undo.empty());
  EXPECT_TRUE(doc.held.empty());
  // Opening ends with a refresh, so the document is already up to date with its own key.
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  // There is one leaf for each of the four instances, not one for each of the three references.
  EXPECT_EQ(doc.resolved.leaves.size(), 4u);
  EXPECT_TRUE(doc.resolved.problems.empty());
}

TEST_F(OpenDocTest, DesignsFoundElsewhereAreRelinkedWithoutAnUndoStep) {
  const auto moved = boxes_design("Moved", 1);
  const auto kept = boxes_design("Kept", 1);
  const auto away = boxes_design("Away", 1);
  auto sub = Assembly::new_();
  put("/p/asm/b.part", moved);                // moved beside the assembly
  put("/q/lib/c.part", kept);                 // only at its last known path
  put("/p/asm/d.part", away);                 // beside, though its last path is elsewhere
  files->put("/p/asm/Sub.asm", sub.to_text());  // a sub-assembly moved beside too
  // /p/asm/parts/b.part does not exist and there is no last path, so the bare name is tried beside
  // the assembly: /p/asm/b.part.
  const auto b1 = place(moved, "parts/b.part");
  const auto c1 = place(kept, "gone/c.part", "/q/lib/c.part");
  const auto b2 = place(moved, "parts/b.part");
  // Neither /p/asm/x/d.part nor /r/d.part exists, so the search goes on past the last path to
  // /p/asm/d.part.
  const auto d1 = place(away, "x/d.part", "/r/d.part");
  const auto s1 = assembly.insert("", Source::Sub{sub.state.id, "subs/Sub.asm", false}, {});
  ASSERT_TRUE(s1);
  auto [doc, references] = open();

  ASSERT_EQ(references.size(), 4u);
  EXPECT_EQ(references[0].ids, (std::vector<std::uint64_t>{b1, b2}));
  EXPECT_EQ(references[0].found_by, 4u);
  EXPECT_EQ(references[0].found, "/p/asm/b.part");
  EXPECT_EQ(references[1].found_by, 3u);
  EXPECT_EQ(references[1].found, "/q/lib/c.part");
  EXPECT_EQ(references[1].last_path, "/q/lib/c.part");
  // The folder of the written path comes first, then that of the last known path.
  EXPECT_EQ(references[1].folders, (std::vector<std::string>{"/p/asm/gone", "/q/lib"}));
  EXPECT_EQ(references[2].found_by, 4u);
  EXPECT_EQ(references[2].folders, (std::vector<std::string>{"/p/asm/x", "/r"}));
  EXPECT_EQ(references[3].ids, (std::vector<std::uint64_t>{*s1}));
  EXPECT_EQ(references[3].found_by, 4u);

  // New paths are written relative to /p/asm: from there two steps up reach the root, which gives
  // ../../q/lib/c.part. Both instances of the shared reference are changed.
  EXPECT_EQ(paths_of(doc), (std::vector<std::string>{"b.part", "../../q/lib/c.part", "b.part", "d.part", "Sub.asm"}));
  EXPECT_EQ(doc.assembly.last_path(c1), "/q/lib/c.part");
  // Relinking changes the written path only; the last known path stays, even though nothing was
  // found there.
  EXPECT_EQ(doc.assembly.last_path(d1), "/r/d.part");
  // The relinked text differs from the file's, and saved_text keeps what was read, so the change
  // can be told from the saved state.
  EXPECT_NE(doc.assembly.to_text(), *doc.saved_text);
  EXPECT_EQ(doc.saved_text, assembly.to_text());
  // With no undo step, undoing cannot bring back the paths that led nowhere.
  EXPECT_TRUE(doc.assembly.undo.empty());
  EXPECT_TRUE(doc.assembly.redo.empty());
  // The key covers the text, so this holds only if the refresh comes after the relinking.
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  // Five instances give four leaves because the sub-assembly is empty.
  EXPECT_EQ(doc.resolved.leaves.size(), 4u);
  EXPECT_TRUE(doc.resolved.problems.empty());
}

// Design files carry their reference pictures after the part text: a design with pictures is found in
// place, and another design with pictures is another design, not an unreadable file.
TEST_F(OpenDocTest, DesignsWithPicturesAreFoundOrListedAsAnother) {
  const std::string pictures = "OMB picture.photo.png iVBORw0KGgo=\nOMB picture.b Qg==\n";
  const auto held = boxes_design("Held", 1);
  const auto wanted = boxes_design("Wanted", 1);
  const auto stranger = boxes_design("Stranger", 1);
  files->put("/p/asm/held.part", held.text(true) + pictures);
  files->put("/q/a.part", stranger.text(true) + pictures);
  place(held, "held.part");
  // Nothing is at /p/asm/a.part, so the search reaches the last path, where the file is readable
  // but has the stranger's id.
  place(wanted, "a.part", "/q/a.part");
  auto [doc, references] = open();

  ASSERT_EQ(references.size(), 2u);
  EXPECT_EQ(references[0].found_by, 1u);
  EXPECT_EQ(references[0].found, "/p/asm/held.part");
  EXPECT_FALSE(references[1].found);
  EXPECT_EQ(references[1].other_designs, (std::vector<std::string>{"/q/a.part"}));
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(references[1].problems.empty()) << references[1].problems.front().second;
  EXPECT_EQ(doc.resolved.leaves.size(), 1u);
}

TEST_F(OpenDocTest, AnotherDesignAtThePathIsListedWithTheOneMatchingFileAsSuggestion) {
  const auto wanted = boxes_design("Wanted", 1);
  const auto stranger = boxes_design("Stranger", 1);
  put("/p/asm/a.part", stranger);
  // The suggestion is found by document id and not by file name, at any depth tried here: this
  // copy has another name and lies two folders down.
  put("/p/asm/lib/deep/Wanted copy.part", wanted);
  files->put("/q/a.part", "not a design");
  // These bytes are not valid UTF-8, so this file fails on reading, whereas /q/a.part is read and
  // fails on parsing.
  files->put("/p/asm/bad/b.part", "\xff\xfe");
  const auto id = place(wanted, "a.part", "/q/a.part");
  place(stranger, "bad/b.part");
  auto [doc, references] = open();

  ASSERT_EQ(references.size(), 2u);
  const auto& missing = references[0];
  EXPECT_EQ(missing.ids, (std::vector<std::uint64_t>{id}));
  EXPECT_FALSE(missing.found);
  // The written path and the place beside the assembly are the same file here, and it is listed
  // once.
  EXPECT_EQ(missing.other_designs, (std::vector<std::string>{"/p/asm/a.part"}));
  // Only a file that exists but cannot be used is a problem. The one at a.part is readable, so it
  // counts as another design instead.
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_EQ(missing.problems[0].first, "/q/a.part");
  EXPECT_EQ(missing.problems[0].second, Part::from_text("not a design").error());
  EXPECT_EQ(missing.suggestion, "/p/asm/lib/deep/Wanted copy.part");
  EXPECT_EQ(missing.folders, (std::vector<std::string>{"/p/asm", "/q"}));

  // A file that can't be decoded is a problem with the plain sentence of its read error.
  const auto& unreadable = references[1];
  EXPECT_FALSE(unreadable.found);
  ASSERT_EQ(unreadable.problems.size(), 1u);
  EXPECT_EQ(unreadable.problems[0].first, "/p/asm/bad/b.part");
  EXPECT_EQ(unreadable.problems[0].second, messages::io_why(cadkernel::vfs::read_to_string("/p/asm/bad/b.part").error()));
  // The only file under the folder with its id.
  EXPECT_EQ(unreadable.suggestion, "/p/asm/a.part");

  // The missing design is reported by the refreshed tree, and nothing was relinked.
  EXPECT_FALSE(doc.resolved.problems.empty());
  EXPECT_EQ(doc.assembly.to_text(), *doc.saved_text);
}

TEST_F(OpenDocTest, TwoMatchingFilesGiveNoSuggestion) {
  const auto wanted = boxes_design("Wanted", 1);
  put("/p/asm/lib/one.part", wanted);
  put("/p/asm/lib/two.part", wanted);
  // Neither file is a candidate, since neither is at the written path nor named a.part beside the
  // assembly. The search by id meets both, and with two matches none is chosen.
  place(wanted, "gone/a.part");
  auto [doc, references] = open();
  ASSERT_EQ(references.size(), 1u);
  EXPECT_FALSE(references[0].found);
  EXPECT_FALSE(references[0].suggestion);
}

TEST_F(OpenDocTest, DesignsTheLookupHoldsAreFoundInMemoryAndHeld) {
  const auto on_disk = boxes_design("OnDisk", 1);
  // The copy keeps the document id and changes only the name, so it still counts as the wanted
  // design while being distinguishable from the file.
  auto edited = on_disk;
  (void)edited.transact([](ombric_part::part::State& s) { s.meta.name = "Edited"; });
  const auto kept = boxes_design("Kept", 1);
  const auto stranger = boxes_design("Stranger", 1);
  put("/p/asm/a.part", on_disk);
  put("/p/asm/b.part", kept);
  auto sub = Assembly::new_();
  files->put("/p/asm/Sub.asm", sub.to_text());
  place(on_disk, "a.part");
  place(kept, "b.part", "/elsewhere/b.part");
  // Nothing is at /p/asm/gone/k.part in memory or on disk, so the lookup is asked again with the
  // last known path.
  const auto last = place(kept, "gone/k.part", "/mem/k.part");
  ASSERT_TRUE(assembly.insert("", Source::Sub{sub.state.id, "Sub.asm", false}, {}));

  // Records the paths in the order they are asked for, so the test can check which lookups were
  // made as well as what was found.
  std::vector<std::string> asked;
  const DesignLookup lookup = [&](std::string_view path) -> std::optional<Part> {
    asked.emplace_back(path);
    if (path == "/p/asm/a.part") return edited;
    if (path == "/p/asm/b.part") return stranger;  // another design in memory; the file is the right one
    if (path == "/mem/k.part") return kept;
    return std::nullopt;
  };
  auto [doc, references] = open(lookup);

  ASSERT_EQ(references.size(), 4u);
  EXPECT_EQ(references[0].found_by, 0u);
  EXPECT_EQ(references[0].found, "/p/asm/a.part");
  EXPECT_EQ(references[1].found_by, 1u);
  // A reference can be found and still list another design: memory held the stranger under this
  // path, and the search went on to the file there.
  EXPECT_EQ(references[1].other_designs, (std::vector<std::string>{"/p/asm/b.part"}));
  EXPECT_EQ(references[2].found_by, 2u);
  EXPECT_EQ(references[2].found, "/mem/k.part");
  EXPECT_EQ(references[3].found_by, 1u);
  // The file at its path ends the search before its last path is asked for; a sub-assembly is never
  // looked for in memory.
  EXPECT_EQ(asked, (std::vector<std::string>{"/p/asm/a.part", "/p/asm/b.part", "/p/asm/gone/k.part", "/mem/k.part"}));

  EXPECT_TRUE(doc.held.contains("/p/asm/a.part"));
  EXPECT_TRUE(doc.held.contains("/mem/k.part"));
  // Only designs taken from memory are held. The one at b.part came from its file, and the
  // stranger that was turned down is not kept.
  EXPECT_EQ(doc.held.size(), 2u);
  const auto held = doc.held_design("/p/asm/a.part");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->first.state.meta.name, "Edited");
  // Found in memory at its last path: relinked there.
  const auto& instances = doc.assembly.state.instances;
  const auto at = std::ranges::find_if(instances, [&](const auto& i) { return i.id == last; });
  ASSERT_NE(at, instances.end());
  EXPECT_EQ(at->source.path(), "../../mem/k.part");
  EXPECT_TRUE(doc.assembly.undo.empty());
  EXPECT_TRUE(doc.resolved.problems.empty());
}

TEST_F(OpenDocTest, InstancesShareAReferenceOnlyWithTheSameLastPath) {
  const auto a = boxes_design("A", 1);
  put("/p/asm/a.part", a);
  // The last path is part of what makes a reference. Unlike the written path it is compared as a
  // path, so the "/./" in the next line makes no difference.
  const auto one = place(a, "a.part", "/old/a.part");
  const auto two = place(a, "a.part", "/old/./a.part");  // equal as a path
  const auto three = place(a, "a.part", "/older/a.part");
  // Having no last path differs from having one, so this instance stands alone.
  const auto four = place(a, "a.part");
  auto [doc, references] = open();
  ASSERT_EQ(references.size(), 3u);
  EXPECT_EQ(references[0].ids, (std::vector<std::uint64_t>{one, two}));
  EXPECT_EQ(references[1].ids, (std::vector<std::uint64_t>{three}));
  EXPECT_EQ(references[2].ids, (std::vector<std::uint64_t>{four}));
}

TEST_F(OpenDocTest, FailuresNameThePath) {
  files->put("/p/asm/bad.asm", "ASSEMBLY 4\nNAME \xff\n");
  files->put("/p/asm/junk.asm", "not an assembly");
  // The path is normalised before use, so the message names /p/asm/none.asm without the "x/..".
  const auto not_found = AssemblyDocument::open_located("/p/asm/x/../none.asm", {});
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error(), "/p/asm/none.asm: No such file or directory (os error 2)");
  const auto bad = AssemblyDocument::open_located("/p/asm/bad.asm", {});
  ASSERT_FALSE(bad);
  // This failure comes from reading, before any parsing, and the message of the read error follows
  // the path unchanged.
  EXPECT_EQ(bad.error(), "/p/asm/bad.asm: " + cadkernel::vfs::read_to_string("/p/asm/bad.asm").error().message);
  // The check above takes its expected text from the same read, so this one makes sure that the
  // message really speaks of the encoding.
  EXPECT_NE(bad.error().find("UTF-8"), std::string::npos);
  const auto junk = AssemblyDocument::open_located("/p/asm/junk.asm", {});
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error(), "/p/asm/junk.asm: " + Assembly::from_text("not an assembly").error());
}

// Where each of a row of designs is put, and the candidate that must find it.
TEST_F(OpenDocTest, EachDesignIsFoundByTheFirstCandidateThatHasIt) {
  enum class Where { AtPath, InMemory, LastInMemory, AtLast, Beside, Nowhere };
  struct OpenRow {
    Where where;
    // The candidates in search order: 0 is memory at the written path, 1 the file there, 2 memory
    // at the last path, 3 the file there, 4 the file of that name beside the assembly. Empty means
    // that none of them had the design.
    std::optional<std::uint8_t> found_by;
  };
  const OpenRow rows[] = {{Where::AtPath, 1},       {Where::InMemory, 0}, {Where::LastInMemory, 2},
                          {Where::AtLast, 3},       {Where::Beside, 4},   {Where::Nowhere, std::nullopt},
                          {Where::Beside, 4},       {Where::AtPath, 1},   {Where::AtLast, 3}};
  std::vector<Part> designs;
  std::map<std::string, Part> memory;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    designs.push_back(boxes_design("D" + std::to_string(i), 1));
    const auto name = "d" + std::to_string(i) + ".part";
    const auto path = "parts/" + name;
    const auto last = "/last/" + name;
    // Each design goes to one place at most, so a single candidate can match and found_by shows
    // which one did.
    switch (rows[i].where) {
      case Where::AtPath: put("/p/asm/" + path, designs[i]); break;
      case Where::InMemory: memory.emplace("/p/asm/" + path, designs[i]); break;
      case Where::LastInMemory: memory.emplace(last, designs[i]); break;
      case Where::AtLast: put(last, designs[i]); break;
      case Where::Beside: put("/p/asm/" + name, designs[i]); break;
      case Where::Nowhere: break;
    }
    // Every row gets both a written and a last path, so the full list of candidates is open to
    // each design wherever it lies.
    place(designs[i], path, last);
  }
  auto [doc, references] = open([&](std::string_view path) -> std::optional<Part> {
    // The map is searched with a std::string, since its default comparison does not take a
    // string_view.
    const auto at = memory.find(std::string(path));
    return at == memory.end() ? std::nullopt : std::optional<Part>(at->second);
  });
  ASSERT_EQ(references.size(), std::size(rows));
  // The path texts all differ, so no instances are grouped and reference i belongs to row i.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(references[i].found.has_value(), rows[i].found_by.has_value());
    if (rows[i].found_by) {
      EXPECT_EQ(references[i].found_by, *rows[i].found_by);
    }
    // What was found elsewhere than its written path now points there.
    const auto& placed = doc.assembly.state.instances[i].source.path();
    // 0 and 1 both lie at the written path and leave it alone. From 2 on the path is rewritten:
    // row 3 is found at /last/d3.part and becomes ../../last/d3.part. A design found nowhere keeps
    // its path.
    if (rows[i].found_by && *rows[i].found_by >= 2)
      EXPECT_EQ(placed, relative("/p/asm", *references[i].found));
    else
      EXPECT_EQ(placed, "parts/d" + std::to_string(i) + ".part");
  }
  EXPECT_EQ(doc.resolved.problems.size(), 1u);  // the one found nowhere
}

TEST(PackMain, PicksTheAssemblyNamedAfterItsFolderElseTheLast) {
  struct PackMainRow {
    std::vector<std::string> entries;
    std::optional<std::string> main;
  };
  // In the first row Robot.asm wins over the later Gripper.asm because its name equals its
  // folder's. A.asm and B.asm have no folder to match, so the last is taken. Sub/Robot.asm does
  // not match Sub. The result is the entry's path as given, so "top/top.asm/" keeps its slash.
  const PackMainRow rows[] = {
      {{"Robot/Arm.asm", "Robot/Robot.asm", "Robot/parts/Gripper.asm"}, "Robot/Robot.asm"},
      {{"A.asm", "B.asm"}, "B.asm"},
      {{"Robot/Robot.asm", "Sub/Robot.asm"}, "Robot/Robot.asm"},
      {{"x/Arm.asm", "x/a.part", "x/notes.txt"}, "x/Arm.asm"},
      {{"Robot/bracket.part", "Robot/read.me"}, std::nullopt},
      {{}, std::nullopt},
      // A name needs a dot after its first character and exactly "asm" after the last.
      {{"Robot/.asm", "Robot/a.ASM", "Robot/a.asm.bak", "Robot/..", "Robot/.."}, std::nullopt},
      {{"../Robot.asm", "./Robot.asm"}, "./Robot.asm"},
      // The folder's last component must be a name.
      {{"Robot/../Robot.asm", "x/Other.asm"}, "x/Other.asm"},
      {{"x/Other.asm", "top/Robot.asm/", "top/top.asm/"}, "top/top.asm/"},
  };
  for (const auto& row : rows) {
    std::vector<PackEntry> entries;
    // The entries have no bytes, since the choice rests on the paths alone.
    for (const auto& path : row.entries) entries.push_back({path, {}});
    EXPECT_EQ(pack_main(entries), row.main) << (row.entries.empty() ? "" : row.entries.front());
  }
}

// Pack entries as an archive holds them: every member under the folder named after the main assembly.
std::vector<PackEntry> open_pack_entries(const ombric_assembly::files::Pack& pack, const std::string& folder) {
  std::vector<PackEntry> out;
  for (const auto& [name, bytes] : pack.entries) out.push_back({folder + "/" + name, bytes});
  return out;
}

// Copies the characters byte for byte without checking them, so a test can pass text that is not
// valid UTF-8.
std::vector<std::uint8_t> open_bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(OpenDocTest, APackWrittenByThePackerOpensWithItsDesignsHeld) {
  const auto a = boxes_design("A", 1);
  const auto b = boxes_design("B", 1);
  auto sub = Assembly::new_();
  // The path is relative to the sub-assembly's own folder: from /p/subs it leads to
  // /p/parts/b.part.
  ASSERT_TRUE(sub.insert("", Source::part(b.state.meta.id, "../parts/b.part"), {}));
  put("/p/parts/a.part", a);
  put("/p/parts/b.part", b);
  files->put("/p/subs/Sub.asm", sub.to_text());
  place(a, "../parts/a.part");
  place(a, "../parts/a.part");
  ASSERT_TRUE(assembly.insert("", Source::Sub{sub.state.id, "../subs/Sub.asm", false}, {}));
  // The callback has no text for any path, so the packer is left with the design files put above.
  const auto pack = ombric_assembly::files::pack_with(assembly, "/p/asm/Robot.asm", {}, ombric_assembly::files::pack_from([](const std::string&) { return std::optional<std::string>(); }));
  ASSERT_TRUE(pack.problems.empty());
  const auto entries = open_pack_entries(pack, "Robot");
  // Counted after packing, because the packer reads files itself. An unchanged count later shows
  // that neither opening nor refreshing touched them.
  const auto reads = files->all_reads();

  auto opened = AssemblyDocument::from_pack(entries, "/in/pack");
  ASSERT_TRUE(opened) << opened.error();
  auto& [doc, main] = *opened;
  EXPECT_EQ(main, "Robot.asm");
  EXPECT_EQ(files->all_reads(), reads);  // all from the pack
  // A document from a pack has no file and no saved text, and it is not refreshed yet; the caller
  // does that below.
  EXPECT_FALSE(doc.file);
  EXPECT_FALSE(doc.saved_text);
  EXPECT_FALSE(doc.refreshed_key);
  EXPECT_EQ(doc.folder, "/in/pack");
  EXPECT_EQ(doc.held.size(), 2u);
  EXPECT_TRUE(doc.held.contains("/in/pack/a.part"));
  // The sub-assembly placed this design as ../parts/b.part, but in the pack it lies under its bare
  // name, directly in the folder.
  EXPECT_TRUE(doc.held.contains("/in/pack/b.part"));
  // Sub-assemblies go to the library alone, while doc.held has just the two parts. The main
  // assembly is the document itself and is not held.
  EXPECT_TRUE(doc.library.held.contains("/in/pack/Sub.asm"));
  EXPECT_FALSE(doc.library.held.contains("/in/pack/Robot.asm"));
  doc.refresh();
  // Two instances of a and the one b inside the sub-assembly.
  EXPECT_EQ(doc.resolved.leaves.size(), 3u);
  EXPECT_TRUE(doc.resolved.problems.empty());
  EXPECT_EQ(files->all_reads(), reads);
}

TEST_F(OpenDocTest, PackEntriesAreHeldUnderTheirBareNamesAndNothingIsWritten) {
  const auto design = boxes_design("X", 1);
  picture::Pictures pictures;
  pictures["img"] = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9, 8, 7});
  auto main = Assembly::new_();
  ASSERT_TRUE(main.insert("", Source::part(design.state.meta.id, "x.part"), {}));
  ASSERT_TRUE(main.set_name("RobotZ"));
  auto text = main.to_text();
  ASSERT_NE(text.find("RobotZ"), std::string::npos);
  // The bad byte is put in after the text is written, replacing the six characters of the name
  // with six others, so the rest of the text stays as it was.
  text.replace(text.find("RobotZ"), 6, "Robot\xff");
  // The first entry is cut to x.part, so its "../../" cannot lead out of the folder. "Robot/.."
  // has no file name and notes.txt is neither kind, so both are passed over. Sub/Robot.asm shares
  // the main assembly's bare name and is not read, or its text would make the opening fail.
  const std::vector<PackEntry> entries = {
      {"../../x.part", open_bytes(picture::text_with(design.text(true), pictures))},
      {"Robot/..", open_bytes("junk")},
      {"Sub/Robot.asm", open_bytes("not an assembly either")},
      {"Robot/notes.txt", open_bytes("anything")},
      {"Robot/Robot.asm", open_bytes(text)},
  };
  auto opened = AssemblyDocument::from_pack(entries, "/in/pack");
  ASSERT_TRUE(opened) << opened.error();
  auto& [doc, name] = *opened;
  EXPECT_EQ(name, "Robot.asm");
  ASSERT_EQ(doc.held.size(), 1u);
  EXPECT_EQ(doc.held.begin()->first, "/in/pack/x.part");
  const auto& held_pictures = doc.held.begin()->second;
  ASSERT_EQ(held_pictures.size(), 1u);
  // The bytes are compared, not the pointers, because the pictures were read back from text into
  // new buffers.
  EXPECT_EQ(*held_pictures.at("img"), *pictures.at("img"));
  // Invalid UTF-8 in an entry is read with replacement characters.
  EXPECT_EQ(doc.assembly.state.name, base::utf8_lossy("Robot\xff"));
  // Nothing anywhere on disk, above the folder or in it.
  EXPECT_FALSE(files->read_dir("/"));
  EXPECT_FALSE(exists("/x.part"));
  EXPECT_FALSE(exists("/in/pack/x.part"));
}

TEST(FromPack, FailuresNameTheEntry) {
  const auto good = Assembly::new_().to_text();
  struct FromPackRow {
    std::vector<PackEntry> entries;
    std::string error;
  };
  // The main assembly's error stands without a name, while other entries put their bare name
  // first: "R/sub/Arm.asm" gives "Arm.asm: ". In the second row the part is unreadable too, but
  // the lack of an assembly is what gets reported.
  const FromPackRow rows[] = {
      {{}, "it holds no assembly"},
      {{{"R/bracket.part", open_bytes("x")}}, "it holds no assembly"},
      {{{"R/R.asm", open_bytes("nonsense")}}, Assembly::from_text("nonsense").error()},
      {{{"R/bracket.part", open_bytes("nonsense")}, {"R/R.asm", open_bytes(good)}},
       "bracket.part: " + picture::read_text("nonsense").error()},
      {{{"R/R.asm", open_bytes(good)}, {"R/sub/Arm.asm", open_bytes("nonsense")}},
       "Arm.asm: " + Assembly::from_text("nonsense").error()},
  };
  for (const auto& row : rows) {
    const auto opened = AssemblyDocument::from_pack(row.entries, "/in");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), row.error);
  }
}

TEST_F(OpenDocTest, RecoveryGivesBackTheTextAndTheHeldDesignsWithPictures) {
  const auto a = boxes_design("A", 1);
  const auto b = boxes_design("B", 1);
  put("/p/asm/a.part", a);
  place(a, "a.part");
  // This leads to /p/lib/b.part, where no file is ever put, so the design can come only from being
  // held.
  place(b, "../lib/b.part");
  auto [doc, references] = open();
  picture::Pictures pictures;
  pictures["p1"] = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
  auto edited = b;
  (void)edited.transact([](ombric_part::part::State& s) { s.meta.name = "B edited"; });
  doc.hold_design_with("/p/lib/b.part", edited, pictures);
  doc.hold_design("/p/asm/a.part", a);
  doc.hold_design("/p/lost.part", a);
  // The path stays among the held ones but has no design left in the library, so there is nothing
  // to record for it.
  doc.library.docs.erase("/p/lost.part");
  ASSERT_TRUE(doc.assembly.set_name("Changed"));
  doc.refresh();

  // The text of the assembly given, which need not be the document's own.
  const auto other = Assembly::new_();
  EXPECT_EQ(doc.recovery_of(other).text, other.to_text());

  const auto recovery = doc.recovery_of(doc.assembly);
  EXPECT_EQ(recovery.folder, "/p/asm");
  EXPECT_EQ(recovery.file, "/p/asm/Robot.asm");
  EXPECT_EQ(recovery.text, doc.assembly.to_text());
  ASSERT_EQ(recovery.designs.size(), 2u);  // the lost one is left out
  // The designs come in path order, not in the order of holding: b.part was held first.
  EXPECT_EQ(recovery.designs[0].path, "/p/asm/a.part");
  EXPECT_EQ(recovery.designs[1].path, "/p/lib/b.part");
  EXPECT_EQ(recovery.designs[1].pictures, pictures);

  auto back = AssemblyDocument::recovered(recovery);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->assembly.to_text(), doc.assembly.to_text());
  EXPECT_EQ(back->folder, "/p/asm");
  EXPECT_EQ(back->file, "/p/asm/Robot.asm");
  // The record has the file's path but not the text last saved there, so the recovered document
  // has none to compare with.
  EXPECT_FALSE(back->saved_text);
  // Unlike opening from a pack, recovery refreshes the document itself.
  EXPECT_EQ(back->refreshed_key, back->state_key());
  ASSERT_EQ(back->held.size(), 2u);
  const auto held = back->held_design("/p/lib/b.part");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->first.text(true), edited.text(true));
  EXPECT_EQ(held->second, pictures);
  // The leaf for b shows that the recovered designs reached the library before the refresh, as no
  // file could supply it.
  EXPECT_EQ(back->resolved.leaves.size(), 2u);
  EXPECT_TRUE(back->resolved.problems.empty());

  // A record without a file and without designs is valid, as for an assembly that was never saved.
  const auto bare = AssemblyDocument::recovered({.folder = "/p", .text = other.to_text(), .designs = {}, .file = {}});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->held.empty());
  EXPECT_FALSE(bare->file);
  const auto bad = AssemblyDocument::recovered({.folder = "/p", .text = "nonsense", .designs = {}, .file = {}});
  ASSERT_FALSE(bad);
  // The parse error comes back alone, without the path that open_located puts before it.
  EXPECT_EQ(bad.error(), Assembly::from_text("nonsense").error());
}

}  // namespace
}  // namespace ombric_core::assembly_doc
