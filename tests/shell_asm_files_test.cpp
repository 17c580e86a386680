// Assembly files over an application state in a temporary folder: the lists an assembly's save builds, the
// bytes of its designs, its edited part tabs, writing its files, the answers of assembly sheets with Save All
// from a close sheet, kept designs removed, and quitting with assemblies among the unsaved documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"
#include "support/counting_backend.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace shell_asm_files_test {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace designs = tarnel_fe::state::designs;
namespace asm_files = tarnel_fe::state::asm_files;
namespace efiles = tarnel_fe::engine::files;
namespace vfs = cadkernel::vfs;
namespace fs = std::filesystem;
using asm_files::PathPair;
using cadkernel::support::TempDir;
using files::SheetRow;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// Clearing the undo list leaves a part that holds one feature and no history, as if it had just
// been opened. Tests that need a change make it themselves through modify.
Part one_datum() {
  Part p = Part::new_();
  p.add("Datum 1", FeatureKind(FeatureKind::Datum{}));
  p.undo.clear();
  return p;
}

// Copies just the characters, with no terminating zero, so the result compares equal to file
// contents byte for byte.
cadkernel::vfs::Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A window over a temporary folder whose assemblies are answered by maps: the key of each placed path,
// each assembly's path pairs, and the calls the assembly-file seams received.
struct AsmWindow {
  // Declared first, so it is destroyed last: the state and the script go before the folder they
  // refer to.
  TempDir dir;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s;
  // Keyed by the assembly and the path on the second side of its pair, never by the name the
  // assembly uses. A placed design with no entry here counts as one without a key.
  std::map<std::pair<DocId, std::string>, efiles::DesignKey> keys;
  // In each pair the first path is how the assembly names the design and the second is where it
  // is: a file, or a path under /untitled for a design made inside the assembly.
  std::map<DocId, std::vector<PathPair>> pairs;
  // (assembly, rows, flag) of each save of rows.
  std::vector<std::tuple<DocId, std::vector<SheetRow>, bool>> row_saves;

  // The seams below capture this, so a window must stay where it was built. A copied or moved one
  // would still answer from the maps of the first object.
  AsmWindow() {
    s.files.app_dir = real(dir.path().string()) + "/app";
    s.files.home_dir = real(dir.path().string());
    // Walks the whole map instead of calling find, because same_path lets two spellings of one
    // path match, while a map lookup compares the strings exactly. The assembly id must match as
    // well, so two assemblies can hold the same path under different keys.
    s.seams.assembly.asm_key_of = [this](const AppState&, DocId a,
                                         const std::string& p) -> std::optional<efiles::DesignKey> {
      for (const auto& [at, key] : keys) {
        if (at.first == a && efiles::same_path(at.second, p)) return key;
      }
      return std::nullopt;
    };
    // Indexing adds an empty list for an assembly that has none, so an unknown id answers with no
    // pairs and does not throw.
    s.seams.assembly.asm_paths = [this](const AppState&, DocId a) { return pairs[a]; };
    // Asks through the asm_key_of seam and not the map, so a test that replaces that seam changes
    // this answer too. A design without a key stays in the list with an empty key.
    s.seams.assembly.placed_keys = [this](const AppState&, DocId a) {
      std::vector<std::pair<std::string, std::optional<efiles::DesignKey>>> out;
      for (const auto& [first, second] : pairs[a]) out.emplace_back(second, s.seams.assembly.asm_key_of(s, a, second));
      return out;
    };
    s.seams.assembly.asm_title = [this](const AppState&, DocId a) { return files::doc_title(s.tabs, a); };
    // Only records the call. Nothing is written and no save lands, so a tab waiting on this save
    // stays open until the test moves things on.
    s.seams.assembly.save_asm_rows = [this](AppState&, DocId a, const std::vector<SheetRow>& rows, bool flag) {
      row_saves.emplace_back(a, rows, flag);
    };
  }
  // The system's temporary folder can itself lie behind a symbolic link. Resolving it first lets
  // the paths built here compare equal to paths the code under test has resolved.
  static std::string real(const std::string& p) { return efiles::real_path(p); }
  std::string at(const std::string& name) const { return real(dir.path().string()) + "/" + name; }

  DocId add_tab(std::string name, std::optional<std::string> path = std::nullopt) {
    return tarnel_fe::support::add_part_tab(s, script, std::move(name), one_datum(), path);
  }
  // An assembly tab without an engine of its own; the maps answer for it.
  DocId add_asm(std::string title, std::optional<std::string> path = std::nullopt) {
    // The model needs a builder; this one returns an empty result, so no geometry is made for the
    // assembly tab.
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(state::document::Document::new_(
        std::move(title), tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    // Read back from the stored tab because the document was moved into the list. The new tab goes
    // at the end and front is left alone, so tests find it by id, or by index 0 when it is the
    // only tab.
    const DocId id = s.tabs.back().id;
    // The null entry puts the id among the assemblies without giving it an engine.
    s.assemblies[id] = nullptr;
    files::Saved record;
    record.path = path;
    // Path and origin are set together or not at all. Without them the assembly counts as having
    // no file, which is what sends a save to the panel in the quit test.
    if (path) record.origin = efiles::Origin{efiles::FromFile{*path}};
    s.files.saved[id] = std::move(record);
    return id;
  }
  // Uses at and not indexing, so a wrong id throws instead of quietly adding an empty record that
  // the test would then check.
  files::Saved& record(DocId id) { return s.files.saved.at(id); }
  // An empty string stands for no notice at all, so a comparison fails with readable text instead
  // of reading the back of an empty list.
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
};

// The change is the pair of the path the assembly knows and the path the design goes to. A row
// without one moves nothing.
SheetRow listed(std::string title, std::optional<std::pair<std::string, std::string>> change = std::nullopt) {
  SheetRow row;
  row.title = std::move(title);
  row.change = std::move(change);
  row.checked = true;
  return row;
}

std::vector<std::string> titles_of(const std::vector<SheetRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.title);
  return out;
}

// ---- the rows of a save sheet ----

TEST(AsmLists, SheetRowsInOrderWithTheirFilters) {
  // Each list gets a title of its own, so the expected titles show both the order of the groups
  // and which rows were dropped.
  asm_files::RowPieces pieces;
  pieces.own = listed("Robot.asm");
  pieces.new_designs = {listed("Arm.part")};
  pieces.from_pairs = {listed("Base.part")};
  pieces.passed = {listed("Edited.part")};
  // A row without a change never passes the filter; paths match component by component.
  pieces.filtered = {listed("NoChange.part"), listed("Listed.part", std::pair{"/a//b/Listed.part", "/x/Listed.part"}),
                     listed("Other.part", std::pair{"/a/b/Other.part", "/x/Other.part"})};
  // The row says /a//b/Listed.part and the filter /a/b/Listed.part. They are the same path by
  // components, so that row is dropped, while Other.part is not listed and stays.
  pieces.filter_paths = {"/a/b/Listed.part"};
  pieces.whole = {listed("Whole.part")};
  // The root has no last component, so its copy row gets an empty title. It still gets a row and
  // is not skipped.
  pieces.copies = {"/in/bolt.step", "/"};
  pieces.copy_place = "beside Robot";
  pieces.doc = DocId{7};
  const auto rows = asm_files::sheet_rows(pieces);
  EXPECT_EQ(titles_of(rows), (std::vector<std::string>{"Robot.asm", "Arm.part", "Base.part", "Edited.part",
                                                       "Other.part", "Whole.part", "bolt.step", ""}));
  // Six rows come before the copies: the assembly, Arm, Base, Edited, Other and Whole. Index 6 is
  // therefore bolt.step.
  const SheetRow& copy = rows[6];
  EXPECT_EQ(copy.state, "Copy");
  EXPECT_EQ(copy.place, "beside Robot");
  EXPECT_FALSE(copy.change || copy.locked);
  EXPECT_EQ(copy.doc, DocId{7});
  EXPECT_TRUE(copy.checked);

  // A filter value present passes no filtered row; a second present drops the whole list; a place given
  // over the copies' own.
  pieces.filter_off = true;
  // Only the filtered and whole lists disappear. The assembly, the new designs, the pairs, the
  // passed rows and the copies are not touched by either switch.
  pieces.drop_whole = true;
  pieces.copy_place_over = "the folder you choose";
  const auto fewer = asm_files::sheet_rows(pieces);
  EXPECT_EQ(titles_of(fewer),
            (std::vector<std::string>{"Robot.asm", "Arm.part", "Base.part", "Edited.part", "bolt.step", ""}));
  // With Other and Whole gone, bolt.step moves from index 6 to index 4.
  EXPECT_EQ(fewer[4].place, "the folder you choose");
}

// The two functions treat the same pairs differently. The rows list every design outside the
// untitled root, while the paths to copy in also leave out those whose real file already lies in
// the folder.
TEST(AsmLists, CopyRowsAndPathsToCopyInLeaveUntitledDesignsOut) {
  AsmWindow w;
  put_text(w.at("in/Inside.part"), "x");
  put_text(w.at("out/Outside.part"), "x");
  put_text(w.at("out/Target.part"), "x");
  // The two links cross the folder's edge in opposite directions, so a check on names alone and a
  // check on real files give opposite answers for both.
  fs::create_symlink(w.at("in/Inside.part"), w.at("out/LinkIn.part"));
  fs::create_symlink(w.at("out/Target.part"), w.at("in/LinkOut.part"));
  const std::vector<PathPair> placed = {
      {"Arm.part", "/untitled/Robot/Arm.part"},  // made inside the assembly: never a copy
      {"/untitled/x/y.part", "/untitledness/y.part"},  // only a lookalike of the untitled root
      {"in/Inside.part", w.at("in/Inside.part")},
      {"out/Outside.part", w.at("out/Outside.part")},
      {"out/LinkIn.part", w.at("out/LinkIn.part")},  // its file lies in the folder through the link
      {"in/LinkOut.part", w.at("in/LinkOut.part")},  // inside by its name, outside by its file
  };
  const auto rows = asm_files::copy_rows(placed, "Robot uses it", DocId{3});
  EXPECT_EQ(titles_of(rows), (std::vector<std::string>{"y.part", "Inside.part", "Outside.part", "LinkIn.part",
                                                       "LinkOut.part"}));
  // Both sides of the change hold the same path, because the destination is not known while the
  // folder is still to be chosen.
  for (const auto& row : rows) {
    EXPECT_EQ(row.state, "Copy");
    EXPECT_EQ(row.place, "the folder you choose");
    EXPECT_EQ(row.locked, "Robot uses it");
    EXPECT_EQ(row.doc, DocId{3});
    EXPECT_TRUE(row.checked);
    ASSERT_TRUE(row.change);
    EXPECT_EQ(row.change->first, row.change->second);
  }
  // The row keeps the path of the link itself, not of the file it leads to.
  EXPECT_EQ(rows[3].change->second, w.at("out/LinkIn.part"));
  EXPECT_FALSE(asm_files::copy_rows(placed, std::nullopt, DocId{3})[0].locked);

  // Of the six pairs three remain. Arm is untitled, Inside is in the folder by name, and LinkIn
  // resolves to in/Inside.part. LinkOut sits in the folder by name but its file is in out, so it
  // must be copied, and it is given by the link's path.
  EXPECT_EQ(asm_files::paths_to_copy_in(placed, w.at("in")),
            (std::vector<std::string>{"/untitledness/y.part", w.at("out/Outside.part"), w.at("in/LinkOut.part")}));
}

// The state word depends on the registry: a design registered at a file is a copy, and the others
// are new. The place depends on what is known about the destination, with a note going before
// everything else.
TEST(AsmLists, NewDesignRowsSayWhereAndWhat) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot");
  // Arm is registered at a file, Base registered untitled, Grip not registered, Hand without a key.
  const auto arm = w.s.registry.find_or_mint(designs::Loc::file(w.at("Arm.part")), "Arm");
  const auto base = w.s.registry.mint_id(designs::Loc::virtual_(designs::Place::Untitled), "Base", std::nullopt);
  w.keys[{robot, "/untitled/Robot/Arm.part"}] = arm;
  w.keys[{robot, "/untitled/Robot/Base.part"}] = base;
  // A key the registry has no entry for. Such a design must get the same words as one registered
  // untitled or one with no key, not be lost or fail.
  w.keys[{robot, "/untitled/Robot/Grip.part"}] = efiles::DesignKey{0xdead};
  const std::vector<PathPair> made = {
      {"/untitled/Robot/Arm.part", w.at("Arm 2.part")},
      {"/untitled/Robot/Base.part", w.at("Base.part")},
      {"/untitled/Robot/Grip.part", w.at("sub/Grip.part")},
      {"/untitled/Robot/Hand.part", w.at("Hand.part")},
  };
  asm_files::NewRowsAsk ask;
  ask.name = "Robot";
  ask.doc = robot;
  ask.title = "Robot";
  struct NewRowsCase {
    bool destination;
    bool folder;
    bool example;
    std::optional<std::string> note;
    std::vector<std::string> words;
    std::string first_place;
  };
  // The example flag changes the word for the three designs without a file but not for Arm, which
  // stays a copy. For the place, a note wins over a known destination, that wins over a chosen
  // folder, and with none of them it is beside the assembly.
  const NewRowsCase cases[] = {
      {false, false, false, std::nullopt, {"Copy", "New", "New", "New"}, "beside Robot"},
      {false, true, true, std::nullopt, {"Copy", "Example copy", "Example copy", "Example copy"},
       "the folder you choose"},
      {true, true, false, std::nullopt, {"Copy", "New", "New", "New"}, efiles::place(w.s.files.home_dir, w.at("Arm 2.part"))},
      {true, false, false, "kept in the pack", {"Copy", "New", "New", "New"}, "kept in the pack"},
  };
  for (const auto& c : cases) {
    ask.destination = c.destination;
    ask.folder_chosen = c.folder;
    ask.example = c.example;
    ask.note = c.note;
    const auto rows = asm_files::new_design_rows(w.s, robot, made, ask);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].place, c.first_place);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].state, c.words[i]) << i;
      // The title comes from the save path even while the destination is open: Arm is listed as
      // Arm 2.part although its change still ends at /untitled/Robot/Arm.part.
      EXPECT_EQ(rows[i].title, efiles::name_of(made[i].second));
      EXPECT_EQ(rows[i].locked, "Robot can't point at a design that has no file");
      EXPECT_EQ(rows[i].doc, robot);
      EXPECT_TRUE(rows[i].checked);
      // A note takes the change away from the row, so there is no pair to check and the rest of
      // the loop body would fail.
      if (c.note) {
        EXPECT_FALSE(rows[i].change);
        continue;
      }
      ASSERT_TRUE(rows[i].change);
      EXPECT_EQ(rows[i].change->first, made[i].first);
      // The row goes to the save path once the destination is known, else it stays where the assembly names it.
      EXPECT_EQ(rows[i].change->second, c.destination ? made[i].second : made[i].first);
    }
  }
}

// The lock text decides which rows are returned. A row locked for another reason and a row with no
// lock are both left out, and the titles come back without their extension.
TEST(AsmLists, TitlesOfRowsKeptInTheirFolder) {
  SheetRow kept = listed("Gear.part");
  kept.locked = "Robot uses only designs inside its folder \u00b7 this copy goes in it";
  SheetRow other = listed("Bolt.part");
  other.locked = "Robot can't point at a design that has no file";
  SheetRow open = listed("Nut.part");
  // The only dot in this name is the leading one, so it is part of the name and not an extension;
  // the title stays .part.
  SheetRow hidden = listed(".part");
  hidden.locked = kept.locked;
  EXPECT_EQ(asm_files::kept_in_folder({kept, other, open, hidden}), (std::vector<std::string>{"Gear", ".part"}));
}

TEST(AsmLists, DesignsHeldWithoutTheirPictures) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot");
  // The sketch refers to two pictures by name while the part carries no bytes for them. Whether a
  // held copy is complete depends on the picture list held next to the part.
  Part traced = one_datum();
  ombric_sketch::model::Sketch sketch;
  ASSERT_TRUE(sketch.add_picture("pictures/a.png", 10, 10, 0, 0, 5).has_value());
  ASSERT_TRUE(sketch.add_picture("pictures/b.png", 10, 10, 0, 0, 5).has_value());
  traced.add_sketch("Sketch 1", std::move(sketch), {});
  // Both held copies point to the same part, so the only difference between Both and One is the
  // list of pictures.
  const auto shared = std::make_shared<const Part>(std::move(traced));
  // Parentheses make this a count and a value: three bytes, each 1. The same buffer serves both
  // picture names.
  const auto png = std::make_shared<const std::vector<std::uint8_t>>(3, 1);
  std::map<std::string, designs::HeldCopy> held = {
      {"Both.part", {shared, {{"pictures/a.png", png}, {"pictures/b.png", png}}}},
      {"One.part", {shared, {{"pictures/a.png", png}}}},
      {"Plain.part", {std::make_shared<const Part>(one_datum()), {}}},
  };
  w.s.seams.assembly.held_design = [&](const AppState&, DocId,
                                       const std::string& p) -> std::optional<designs::HeldCopy> {
    if (const auto got = held.find(p); got != held.end()) return got->second;
    return std::nullopt;
  };
  const std::vector<PathPair> placed = {
      {"Both.part", "/x/Both.part"}, {"One.part", "/x/One.part"}, {"Plain.part", "/x/Plain.part"},
      {"NotHeld.part", "/x/NotHeld.part"}};
  // Both has its two pictures, Plain refers to none, and NotHeld has no held copy to judge. Only
  // One lacks a picture, b.png, and it is reported by title without the extension.
  EXPECT_EQ(asm_files::held_without_pictures(w.s, robot, placed), std::vector<std::string>{"One"});
  // Without the assembly's document nothing is held.
  w.s.seams.assembly.held_design = nullptr;
  // The seam is now unset, so the function has to test it before the call; calling an empty
  // function object would throw.
  EXPECT_TRUE(asm_files::held_without_pictures(w.s, robot, placed).empty());
}

// ---- the files a save or a pack writes ----

TEST(AsmLists, DesignBytesSkipListedNamesAndStopAtTheFirstUnreadable) {
  AsmWindow w;
  for (const char* name : {"a.part", "b.part", "c.part"}) put_text(w.at(name), name);
  // Bytes received earlier stand in for a file that is not on disk.
  const std::string received = w.at("received.step");
  // Keyed by the full path, the same string the list of designs passes in.
  w.s.imported_bytes[received] = std::make_shared<const std::vector<std::uint8_t>>(bytes_of("solid"));
  auto counting = std::make_shared<tarnel_fe::support::CountingBackend>();
  // No skip.part is ever written and reading it is set to fail, so a successful result already
  // shows that it was never opened. b.part does exist, so its failure comes from the backend
  // alone.
  counting->fail_reads_of = {w.at("skip.part"), w.at("b.part")};
  // Installed after the files are put on disk and kept to the end of the test, so the later
  // copy_bytes call goes through the counting backend as well.
  const vfs::Restore scope(counting);

  // The skip list matches by file name while the paths are full. The results keep the order asked:
  // received, a, c.
  const auto all = asm_files::design_bytes(w.s, {w.at("skip.part"), received, w.at("a.part"), w.at("c.part")},
                                           {"skip.part"});
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0], (asm_files::FileBytes{received, bytes_of("solid")}));
  EXPECT_EQ((*all)[1], (asm_files::FileBytes{w.at("a.part"), bytes_of("a.part")}));
  EXPECT_EQ(counting->calls, 2u) << "the skipped file and the received one are not read";

  counting->calls = 0;
  // Two reads are counted: a.part, which succeeds, and b.part, which fails. The bytes already read
  // from a.part are not returned; the caller gets only the error.
  const auto stopped = asm_files::design_bytes(
      w.s, {w.at("skip.part"), w.at("a.part"), w.at("b.part"), w.at("c.part"), w.at("missing.part")}, {"skip.part"});
  ASSERT_FALSE(stopped);
  // The message names the file without its folder, followed by the reason the read gave.
  EXPECT_EQ(stopped.error(), "b.part can't be read \u00b7 " + ombric_core::messages::io_why(counting->read_error));
  EXPECT_EQ(counting->calls, 2u) << "nothing after the unreadable file is read";
  // A file that is not there says so in the reader's own words.
  const auto missing = asm_files::copy_bytes(w.s, w.at("missing.part"));
  ASSERT_FALSE(missing);
  // The expected words come from a direct read by the standard backend, so the test does not
  // depend on how the platform phrases the error.
  EXPECT_EQ(missing.error(), ombric_core::messages::io_why(vfs::Std{}.read(w.at("missing.part")).error()));
}

TEST(AsmLists, TitlesLinksFoldersAndDestinations) {
  // Traced pair by pair: Gear and Gear agree, Gear and Gear 2 differ, notes agree, .hidden agrees
  // with .hidden.part once the extension is off, and Gear.tar.gz gives Gear.tar against Gear. Two
  // pairs are left.
  EXPECT_EQ(asm_files::differing_titles({{"/a/Gear.part", "/b/Gear.step"},
                                         {"/a/Gear.part", "/a/Gear 2.part"},
                                         {"/a/notes", "/b/notes"},
                                         {"/a/.hidden", "/b/.hidden.part"},
                                         {"/a/Gear.tar.gz", "/b/Gear.tar"}}),
            (std::vector<std::pair<std::string, std::string>>{{"Gear", "Gear 2"}, {"Gear.tar", "Gear"}}))
      << "a name whose only dot leads keeps it; only the last extension comes off";

  AsmWindow w;
  put_text(w.at("in/Inside.part"), "x");
  put_text(w.at("out/Outside.part"), "x");
  fs::create_symlink(w.at("in/Inside.part"), w.at("out/ToInside.part"));
  fs::create_symlink(w.at("out/Outside.part"), w.at("in/ToOutside.part"));
  // Each result pairs the link's path with the real file it reaches, and only when that file lies
  // in the folder. The names a to d play no part in the result.
  EXPECT_EQ(asm_files::through_links({{"a", w.at("in/Inside.part")},
                                      {"b", w.at("out/ToInside.part")},
                                      {"c", w.at("in/ToOutside.part")},
                                      {"d", w.at("in//Inside.part")}},
                                     w.at("in")),
            (std::vector<PathPair>{{w.at("out/ToInside.part"), w.at("in/Inside.part")}}))
      << "a real path, a link out of the folder and a doubled separator give nothing";

  // Paths come back relative to the folder with doubled separators gone, so in//parts/Arm.part
  // becomes parts/Arm.part. The inside folder is there because a plain text prefix check against
  // in would accept it.
  const std::vector<asm_files::FileBytes> written = {
      {w.at("in/Robot.asm"), bytes_of("asm")},
      {w.at("in//parts/Arm.part"), bytes_of("arm")},
      {w.at("inside/Other.part"), bytes_of("no")},
      {w.at("Top.part"), bytes_of("no")}};
  EXPECT_EQ(asm_files::inside_folder(written, w.at("in")),
            (std::vector<asm_files::FileBytes>{{"Robot.asm", bytes_of("asm")}, {"parts/Arm.part", bytes_of("arm")}}))
      << "a folder whose name only starts alike is not inside";

  EXPECT_TRUE(asm_files::row_destinations({listed("A"), listed("B")}).empty());
  // Only the row with a change gives a destination. The row's title is not used: B yields the pair
  // for Arm.part.
  EXPECT_EQ(asm_files::row_destinations({listed("A"), listed("B", std::pair{"Arm.part", "/x/Arm.part"})}),
            (std::vector<std::pair<std::string, std::string>>{{"Arm.part", "/x/Arm.part"}}));
}

// A design is listed when its tab is edited, the assembly places it, it has a file and its tab has
// an engine. Each of the other tabs here misses one of these.
TEST(AsmLists, EditedDesignsAndTheTitlesOfHoldingAssemblies) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot", w.at("Robot.asm"));
  const DocId placed = w.add_tab("Arm", w.at("Arm.part"));
  const DocId clean = w.add_tab("Base", w.at("Base.part"));
  const DocId fresh = w.add_tab("Untitled");
  const DocId elsewhere = w.add_tab("Other", w.at("Other.part"));
  // Base stays unedited on purpose. Other is edited but the assembly does not place it, and Robot
  // is edited but is not one of its own designs.
  for (const DocId id : {placed, fresh, elsewhere, robot}) w.record(id).edited = true;
  // The assembly names its designs relative to itself; the second path is the file.
  for (const auto& [tab, name] : {std::pair{placed, "Arm.part"}, {clean, "Base.part"}, {fresh, "Untitled.part"}}) {
    // The names are character pointers, so one side is made a std::string to compare the text and
    // not the addresses. Only Untitled gets a path under /untitled and so has no file to be saved
    // to.
    const std::string file = name == std::string("Untitled.part") ? "/untitled/Robot/Untitled.part" : w.at(name);
    w.pairs[robot].emplace_back(name, file);
    w.keys[{robot, file}] = *w.s.registry.of_tab(tab);
  }
  EXPECT_EQ(asm_files::edited_designs(w.s, robot), (std::vector<std::pair<DocId, std::string>>{{placed, w.at("Arm.part")}}));
  // Without a part-design engine the tab is not a design the save can write.
  w.s.designs[placed] = nullptr;
  EXPECT_TRUE(asm_files::edited_designs(w.s, robot).empty());

  const DocId gone = DocId{999};
  // The part tab and the id that no tab has are passed over without an error, so a list with mixed
  // or closed tabs can be given.
  EXPECT_EQ(asm_files::asm_titles(w.s, {placed, robot, gone}), std::vector<std::string>{"Robot"});
}

// ---- writing ----

using ombric_core::assembly_doc::SavePlan;
using ombric_core::assembly_doc::Saving;

SavePlan plan_of(std::vector<std::pair<std::string, Saving>> writes) {
  SavePlan plan;
  plan.writes = std::move(writes);
  return plan;
}
Saving text_saving(std::string text) { return Saving{Saving::Text{std::move(text)}}; }

// A design open in a tab is written from the tab and not from the plan, so that edits made since
// the plan's copy are not lost. Designs without a tab, and the assembly itself, go as planned.
TEST(AsmWrites, PlannedDesignsGoAsTheirTabsShowThem) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot", w.at("Robot.asm"));
  const DocId arm_tab = w.add_tab("Arm");
  auto& arm = w.s.designs.at(arm_tab)->doc.part;
  // The renamed feature makes the tab's text differ from the planned part, which still says Datum
  // 1. Otherwise the test could not tell which of the two was written.
  ASSERT_TRUE(arm.modify(arm.state.features.front().id, [](ombric_part::feature::Feature& f) { f.name = "In the tab"; }));
  // Arm is moved out of the assembly: the tab is found by the path the assembly knew it by.
  w.keys[{robot, "/untitled/Robot/Arm.part"}] = *w.s.registry.of_tab(arm_tab);
  const auto png = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
  const Part planned = one_datum();
  const SavePlan plan = plan_of({{w.at("Arm.part"), Saving{Saving::Design{planned, {}}}},
                                 {w.at("Base.part"), Saving{Saving::Design{planned, {{"pictures/p.png", png}}}}},
                                 {w.at("Robot.asm"), text_saving("ASSEMBLY 4\n")}});
  // The move is followed backwards: the plan writes Arm.part in the folder, the move gives
  // /untitled/Robot/Arm.part for it, that path has a key, and the key belongs to the tab.
  const auto written = asm_files::plan_files(w.s, robot, plan, {{"/untitled/Robot/Arm.part", w.at("Arm.part")}});
  ASSERT_EQ(written.size(), 3u);
  const auto tab_file = files::design_file(w.s, arm_tab);
  ASSERT_TRUE(tab_file);
  EXPECT_EQ(written[0], (asm_files::FileBytes{w.at("Arm.part"), bytes_of(ombric_core::picture::text_with(
                                                                   tab_file->part->text(true), tab_file->pictures))}));
  // Base has no key, so no tab is found and the planned content is used, its picture included.
  EXPECT_EQ(written[1], (asm_files::FileBytes{w.at("Base.part"), bytes_of(plan.writes[1].second.content())}));
  EXPECT_EQ(written[2], (asm_files::FileBytes{w.at("Robot.asm"), bytes_of("ASSEMBLY 4\n")}));
  // Without the move, the path the plan writes to names no tab: the design goes as planned.
  const auto unmoved = asm_files::plan_files(w.s, robot, plan, {});
  // The key is stored under the old path only, so a lookup by the new path finds nothing.
  EXPECT_EQ(unmoved[0].second, bytes_of(plan.writes[0].second.content()));
}

// The cases run in order on one file. Each failure must leave the old text in place, since the
// next case compares with it, and the success comes late because it closes the tab.
TEST(AsmWrites, PlannedFilesAreWrittenWholeAndLand) {
  AsmWindow w;
  const std::string path = w.at("Robot.asm");
  put_text(path, "ASSEMBLY 4\nold\n");
  const DocId robot = w.add_asm("Robot", path);
  w.record(robot).edited = true;
  std::vector<std::pair<std::string, std::string>> files_planned;
  std::optional<std::string> refusal;
  // Reads the two locals by reference at each call, so the test changes the plan or refuses it by
  // assigning to them, without replacing the seam.
  w.s.seams.assembly.asm_plan = [&](AppState&, DocId, const std::string&,
                                    const std::vector<PathPair>&) -> std::expected<SavePlan, std::string> {
    if (refusal) return std::unexpected(*refusal);
    std::vector<std::pair<std::string, Saving>> writes;
    for (const auto& [p, text] : files_planned) writes.emplace_back(p, text_saving(text));
    return plan_of(std::move(writes));
  };
  // One entry for each save that lands, holding the number of files written. It must stay empty
  // through the failures.
  std::vector<std::size_t> landed;
  w.s.seams.assembly.asm_saved = [&](AppState&, DocId, SavePlan plan, std::optional<std::uint64_t>) {
    landed.push_back(plan.writes.size());
  };

  // A full disk: every write fails, and the file there stays whole.
  {
    // Both kinds of write are made to fail, so the save cannot succeed by falling back from one to
    // the other.
    auto full = std::make_shared<tarnel_fe::support::CountingBackend>();
    full->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, ENOSPC, "No space left on device"};
    full->fail_plain_writes = true;
    const vfs::Restore scope(full);
    files_planned = {{path, "ASSEMBLY 4\nnew\n"}};
    EXPECT_FALSE(asm_files::write_asm(w.s, robot, path, {}));
    EXPECT_EQ(w.last_notice(), "Couldn't save Robot.asm \u00b7 " + ombric_core::messages::io_why(*full->fail_writes));
  }
  EXPECT_EQ(text_in(path), "ASSEMBLY 4\nold\n");
  EXPECT_TRUE(landed.empty());

  // A design that cannot be written ends the save before the assembly file.
  put_text(w.at("blocked"), "a file where a folder should be");
  // The design is planned before the assembly file. Stopping at its failure keeps the old assembly
  // on disk, so no assembly file is left naming a design that was never written.
  files_planned = {{w.at("blocked/Arm.part"), "PART 2\n"}, {path, "ASSEMBLY 4\nnew\n"}};
  EXPECT_FALSE(asm_files::write_asm(w.s, robot, path, {}));
  // Only the start is compared, because the reason after it comes from the system and differs
  // between platforms.
  EXPECT_TRUE(w.last_notice().starts_with("Couldn't save Arm.part \u00b7 ")) << w.last_notice();
  EXPECT_EQ(text_in(path), "ASSEMBLY 4\nold\n");

  // A refused plan writes nothing.
  refusal = "Robot is still opening \u00b7 try again in a moment";
  EXPECT_FALSE(asm_files::write_asm(w.s, robot, path, {}));
  // Here the notice uses the tab's title, while a failed write names the file: Couldn't save Robot
  // against Couldn't save Robot.asm.
  EXPECT_EQ(w.last_notice(), "Couldn't save Robot \u00b7 Robot is still opening \u00b7 try again in a moment");
  refusal.reset();

  // Written and read back: the save lands, and the waiting close goes on.
  files_planned = {{w.at("parts/Arm.part"), "PART 2\narm\n"}, {path, "ASSEMBLY 4\nnew\n"}};
  // Keeps a second tab in the window, so that closing Robot does not take away the last one.
  w.add_tab("Other");
  w.s.files.waiting = {robot};
  EXPECT_TRUE(asm_files::write_asm(w.s, robot, path, {}));
  EXPECT_EQ(text_in(w.at("parts/Arm.part")), "PART 2\narm\n");
  EXPECT_EQ(text_in(path), "ASSEMBLY 4\nnew\n");
  EXPECT_EQ(landed, std::vector<std::size_t>{2});
  // The count leaves the assembly itself out: two files were written, so the notice says 1 design.
  EXPECT_EQ(w.last_notice(), "Saved Robot.asm and 1 design \u00b7 " + efiles::place(w.s.files.home_dir, path));
  EXPECT_FALSE(w.s.tab_of(robot)) << "the tab that waited on its save closed";
  EXPECT_TRUE(w.s.files.waiting.empty());

  // Without an assembly engine nothing is written and nothing said.
  const std::size_t told = w.s.notices.size();
  // Robot's tab was closed by the save above, so its id no longer stands for an open assembly. The
  // call must return false quietly, with no file and no notice.
  EXPECT_FALSE(asm_files::write_asm(w.s, robot, w.at("Elsewhere.asm"), {}));
  EXPECT_FALSE(fs::exists(w.at("Elsewhere.asm")));
  EXPECT_EQ(w.s.notices.size(), told);
}

// The rows do two jobs: those with a change become the moves given to the plan, and checked rows
// of other tabs have those tabs saved along with the assembly.
TEST(AsmWrites, SaveAsWritesTheRowsOfTheSheet) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot");
  const DocId arm = w.add_tab("Arm", w.at("Arm.part"));
  const DocId base = w.add_tab("Base", w.at("Base.part"));
  // The part is changed directly and not through a command, so refresh_edited has to be called for
  // the record to learn that the tab differs from its file.
  for (const DocId id : {arm, base}) {
    auto& part = w.s.designs.at(id)->doc.part;
    ASSERT_TRUE(part.modify(part.state.features.front().id, [](ombric_part::feature::Feature& f) { f.name = "Edited"; }));
    files::refresh_edited(w.s, id);
  }
  const std::string arm_before = text_in(w.at("Arm.part"));
  const std::string base_before = text_in(w.at("Base.part"));
  std::vector<std::vector<PathPair>> asked;
  // Keeps the moves of every call, so the test can see both what was asked and how often a plan
  // was made.
  w.s.seams.assembly.asm_plan = [&](AppState&, DocId, const std::string& p,
                                    const std::vector<PathPair>& moves) -> std::expected<SavePlan, std::string> {
    asked.push_back(moves);
    return plan_of({{p, text_saving("ASSEMBLY 4\n")}});
  };
  SheetRow own = listed("Robot.asm");
  own.doc = robot;
  SheetRow grip = listed("Grip.part", std::pair{"/untitled/Robot/Grip.part", w.at("Grip.part")});
  grip.doc = robot;
  grip.checked = false;  // a destination goes with the save whether checked or not
  SheetRow arm_row = listed("Arm.part");
  arm_row.doc = arm;
  SheetRow base_row = listed("Base.part");
  base_row.doc = base;
  base_row.checked = false;
  const std::string path = w.at("Robot.asm");
  // Four rows lead to two writes: the assembly file and Arm. Grip only supplies a move, because
  // the plan from this seam holds no design for it, and Base is unchecked.
  asm_files::write_asm_as(w.s, robot, path, {own, grip, arm_row, base_row});
  EXPECT_NE(text_in(w.at("Arm.part")), arm_before) << "the checked design tab is saved";
  EXPECT_FALSE(w.record(arm).edited);
  EXPECT_EQ(text_in(w.at("Base.part")), base_before) << "the unchecked one is not";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<PathPair>{{"/untitled/Robot/Grip.part", w.at("Grip.part")}}));
  EXPECT_EQ(text_in(path), "ASSEMBLY 4\n");
  // The assembly had no path before this call; a save that lands gives it the one it was written
  // to.
  EXPECT_EQ(w.record(robot).path, path);

  // A design tab that cannot be saved abandons the pending flows; the staged assembly file is dropped.
  fs::remove(w.at("Base.part"));
  // A folder now has the design's name, so writing the file there must fail. Base is still edited
  // from before, as its row was unchecked in the first save.
  fs::create_directories(w.at("Base.part"));
  base_row.checked = true;
  // Puts Robot in a pending quit, to show that a failed save ends it instead of letting the window
  // close over unsaved work.
  w.s.files.quit_queue = {robot};
  put_text(path, "ASSEMBLY 4\nold\n");
  asm_files::write_asm_as(w.s, robot, path, {own, base_row});
  // The plan was asked for even though a tab's save failed, so the assembly file was prepared and
  // then given up. That is why the old text and the absence of temporary files are both checked.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(text_in(path), "ASSEMBLY 4\nold\n");
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  // A refused plan abandons them too.
  w.s.files.quit_queue = {robot};
  w.s.seams.assembly.asm_plan = [](AppState&, DocId, const std::string&,
                                   const std::vector<PathPair>&) -> std::expected<SavePlan, std::string> {
    return std::unexpected(std::string("no"));
  };
  asm_files::write_asm_as(w.s, robot, path, {own});
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_EQ(w.last_notice(), "Couldn't save Robot \u00b7 no");
}

// ---- the answers of assembly sheets ----

files::Sheet close_sheet_of(DocId doc, std::string text) {
  files::Sheet sheet;
  sheet.title = "Save changes to \u201cRobot\u201d and the designs it uses?";
  sheet.text = std::move(text);
  // Arm's destination is written with a doubled separator here; the asm_sheet seam in the next
  // test replaces it with the plain spelling.
  sheet.rows = {listed("Robot.asm"), listed("Arm.part", std::pair{"/untitled/Robot/Arm.part", "/x//Arm.part"})};
  for (auto& row : sheet.rows) row.doc = doc;
  sheet.buttons = {{"Cancel", files::choice::Cancel{}}, {"Save All", files::choice::SaveAsmAll{doc}}};
  // The Don't Save answer marks a sheet that closes the tab. With it taken off, the same Save All
  // button only saves.
  sheet.extra = std::pair{std::string("Don't Save"), files::Choice{files::choice::DontSave{doc}}};
  return sheet;
}

// Save All while closing parks the sheet, may wait for held designs to be read, then compares a
// freshly built sheet with the parked one. Only if they agree are the rows saved and the tab set
// to wait for that save.
TEST(AsmChoices, SaveAllFromTheCloseSheet) {
  AsmWindow w;
  const DocId robot = w.add_asm("Robot", w.at("Robot.asm"));
  w.record(robot).edited = true;
  // The seam reads this text each time it builds a sheet, so changing it later stands for a design
  // that changed on disk between the question and the answer.
  std::string disk_text = "Robot and 1 of its designs have changes.";
  w.s.seams.assembly.asm_sheet = [&](const AppState&, DocId doc, bool) {
    auto sheet = close_sheet_of(doc, disk_text);
    sheet.rows[1].change->second = "/x/Arm.part";  // the same path, written another way
    return sheet;
  };
  bool read_first = false;
  // Only Save All of the close sheet reads its held designs first here.
  w.s.seams.assembly.read_held_first = [&](AppState&, DocId, state::HeldReason reason) {
    return reason == state::HeldReason::SaveAllClose && read_first;
  };

  // Unchanged since it was asked: the tab waits on the save of the parked rows, unchecked ones included.
  files::close(w.s, 0);
  ASSERT_TRUE(w.s.files.sheet);
  // A name left from the questions before the close sheet; it must be gone once the save starts.
  w.s.files.named_paths = {"/untitled/Robot/Held.part"};
  files::sheet_choice(w.s, files::choice::ToggleRow{1});
  files::sheet_choice(w.s, files::choice::SaveAsmAll{robot});
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_TRUE(w.s.files.parked_sheets.empty());
  EXPECT_TRUE(w.s.files.named_paths.empty());
  EXPECT_EQ(w.s.files.waiting, std::vector<DocId>{robot});
  ASSERT_EQ(w.row_saves.size(), 1u);
  EXPECT_EQ(std::get<0>(w.row_saves[0]), robot);
  EXPECT_EQ(titles_of(std::get<1>(w.row_saves[0])), (std::vector<std::string>{"Robot.asm", "Arm.part"}));
  // The user's toggle survives the comparison: the rows saved are those of the parked sheet, not
  // of the fresh one, where every row is checked.
  EXPECT_FALSE(std::get<1>(w.row_saves[0])[1].checked);
  EXPECT_FALSE(std::get<2>(w.row_saves[0]));

  // Held designs to read first: the sheet waits, parked, and the read's answer finishes it.
  w.s.files.waiting.clear();
  w.row_saves.clear();
  read_first = true;
  // Robot is still the tab at index 0, because the recording seam never let the first save land.
  files::close(w.s, 0);
  files::sheet_choice(w.s, files::choice::SaveAsmAll{robot});
  EXPECT_TRUE(w.s.files.parked_sheets.contains(robot));
  EXPECT_TRUE(w.row_saves.empty());
  // Meanwhile a design changed on disk: the fresh sheet is shown, nothing saved.
  disk_text = "Robot and 2 of its designs have changes.";
  // Stands for the answer of the read. The parked text says 1 design and the fresh one says 2, so
  // the user is asked again instead of saving something the sheet did not show.
  asm_files::close_save_all(w.s, robot);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->text, disk_text);
  EXPECT_TRUE(w.row_saves.empty());
  EXPECT_TRUE(w.s.files.waiting.empty());
  EXPECT_FALSE(w.s.files.parked_sheets.contains(robot));
  // Nothing parked: nothing happens.
  asm_files::close_save_all(w.s, robot);
  // The parked sheet was used up by the call before, so a second answer finds nothing to finish
  // and cannot save twice.
  EXPECT_TRUE(w.row_saves.empty());

  // Save All of a sheet that does not close the tab saves its rows at once; the rows answer with the flag.
  files::Sheet saving = close_sheet_of(robot, "");
  saving.extra.reset();
  w.s.files.sheet = saving;
  files::sheet_choice(w.s, files::choice::SaveAsmAll{robot});
  // The sheet is set again so that the second answer has rows to work on as well.
  w.s.files.sheet = saving;
  files::sheet_choice(w.s, files::choice::SaveAsmRows{robot});
  ASSERT_EQ(w.row_saves.size(), 2u);
  EXPECT_FALSE(std::get<2>(w.row_saves[0]));
  EXPECT_TRUE(std::get<2>(w.row_saves[1]));
  EXPECT_TRUE(w.s.files.parked_sheets.empty());
  EXPECT_TRUE(w.s.files.waiting.empty());
}

TEST(AsmChoices, RelinkNameHeldPacksAndFolders) {
  AsmWindow w;
  w.add_tab("Other");
  const DocId robot = w.add_asm("Robot", w.at("Robot.asm"));
  std::vector<std::string> calls;
  std::optional<std::string> refusal;
  // An empty answer means the relink was made; a text is the reason it was refused and becomes the
  // notice.
  w.s.seams.assembly.relink_other = [&](AppState&, DocId, const std::string& name, const std::string& path) {
    calls.push_back("relink " + name + " " + path);
    return refusal;
  };
  w.s.seams.assembly.record_relink = [&](AppState&, DocId) { calls.push_back("recorded"); };
  const std::string found = w.at("parts/Gear.part");
  files::sheet_choice(w.s, files::choice::RelinkOther{"Gear", found, robot});
  // The relink is recorded after it is made. When it is refused, the record step is left out, as
  // the next call checks.
  EXPECT_EQ(calls, (std::vector<std::string>{"relink Gear " + found, "recorded"}));
  EXPECT_EQ(w.last_notice(), "Robot now uses Gear.part in " + efiles::place(w.s.files.home_dir, found) +
                                 " \u00b7 save Robot to keep it");
  refusal = "Gear.part is another design";
  calls.clear();
  files::sheet_choice(w.s, files::choice::RelinkOther{"Gear", found, robot});
  EXPECT_EQ(calls, (std::vector<std::string>{"relink Gear " + found}));
  EXPECT_EQ(w.last_notice(), "Gear.part is another design");
  calls.clear();
  files::sheet_choice(w.s, files::choice::RelinkOther{"Gear", found, DocId{999}});
  EXPECT_TRUE(calls.empty()) << "an assembly that is not open relinks nothing";

  // Naming a held design no tab shows: inside the assembly, then the save goes on; with the close flag the
  // tab's close goes on instead.
  w.s.seams.assembly.name_kept = [&](AppState&, DocId, const std::string& p, const std::optional<std::string>& typed) {
    calls.push_back("named " + p + " " + typed.value_or("-"));
  };
  w.s.seams.assembly.save_asm = [&](AppState&, DocId) { calls.push_back("save"); };
  // The last field is the name typed in the sheet. The answer carries only the path and the flag,
  // so the name is taken from the open sheet.
  w.s.files.sheet = files::Sheet{"Name the design", "", {}, {}, std::nullopt, "Gripper"};
  files::sheet_choice(w.s, files::choice::NameHeld{"/untitled/Robot/Arm.part", robot, false});
  EXPECT_EQ(calls, (std::vector<std::string>{"named /untitled/Robot/Arm.part Gripper", "save"}));
  // The path is remembered as named, so the save or close that goes on does not ask about the same
  // design again.
  EXPECT_EQ(w.s.files.named_paths, std::vector<std::string>{"/untitled/Robot/Arm.part"});
  calls.clear();
  w.s.files.sheet = files::Sheet{"Name the design", "", {}, {}, std::nullopt, "Base"};
  // The flag is true, so the tab's close goes on and no save is asked for. Robot was never marked
  // edited in this test, so no close sheet comes up.
  files::sheet_choice(w.s, files::choice::NameHeld{"/untitled/Robot/Base.part", robot, true});
  EXPECT_EQ(calls, (std::vector<std::string>{"named /untitled/Robot/Base.part Base"}));
  EXPECT_FALSE(w.s.tab_of(robot)) << "an unedited assembly closes at once";
  // A blank name is refused before anything is named.
  calls.clear();
  w.s.files.sheet = files::Sheet{"Name the design", "", {}, {}, std::nullopt, "  "};
  files::sheet_choice(w.s, files::choice::NameHeld{"/untitled/Robot/Hand.part", robot, false});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(w.s.flash_prompt, "Type a name");
  // The sheet stays open, so the name can be typed again.
  EXPECT_TRUE(w.s.files.sheet);

  // The pack's panel and the folder grant go to their services.
  w.s.seams.assembly.ask_pack_panel = [&](AppState&, DocId) { calls.push_back("pack"); };
  // Robot's tab has closed by now, yet the pack request still reaches its seam with that id. The
  // folder grant does not depend on an open tab either: it reads the assembly file named in the
  // answer.
  auto handed = ombric_assembly::assembly::Assembly::new_();
  // Arm is placed twice but appears once in the request below, because the user grants access to
  // files and not to placements.
  for (const char* placed : {"parts/Arm.part", "parts/Base.part", "parts/Arm.part"})
    ASSERT_TRUE(handed.insert("", ombric_assembly::model::Source::part("0000000000000001", placed), {}));
  tarnel_fe::support::put_text(w.at("Handed.asm"), handed.to_text());
  files::sheet_choice(w.s, files::choice::AskPack{robot});
  files::sheet_choice(w.s, files::choice::GrantFolder{w.at("Handed.asm")});
  EXPECT_EQ(calls, std::vector<std::string>{"pack"});
  ASSERT_FALSE(w.s.files.asks.empty());
  EXPECT_EQ(w.s.files.asks.back(), (files::Ask{files::ask::GrantFolder{
                                        w.at("Handed.asm"), {"parts/Arm.part", "parts/Base.part"}}}));
}

// Closing asks about one placeholder name at a time, and each answer starts the close again until
// no unnamed design is left. Only then does the ordinary close sheet appear.
TEST(AsmChoices, UntitledHeldDesignsAreNamedBeforeClosing) {
  AsmWindow w;
  w.add_tab("Other");
  const DocId robot = w.add_asm("Robot", w.at("Robot.asm"));
  w.record(robot).edited = true;
  // The tab's title says 5 while the assembly's path for the same design says 7, so the question
  // shows which of the two names is used.
  const DocId shown = w.add_tab("Untitled 5");
  w.pairs[robot] = {{"a", "/untitled/Robot/Untitled box.part"},  // a name, not a placeholder
                    {"b", w.at("Untitled 4.part")},               // has a file
                    {"c", "/untitled/Robot/Untitled 3.part"},
                    {"d", "/untitled/Robot/Untitled 7.part"}};
  w.keys[{robot, "/untitled/Robot/Untitled 7.part"}] = *w.s.registry.of_tab(shown);
  std::vector<std::string> named;
  w.s.seams.assembly.name_kept = [&](AppState&, DocId, const std::string& p, const std::optional<std::string>& typed) {
    named.push_back(efiles::name_of(p) + " " + typed.value_or("-"));
  };
  w.s.seams.assembly.asm_sheet = [](const AppState&, DocId doc, bool) { return close_sheet_of(doc, "closing"); };

  files::close(w.s, *w.s.tab_of(robot));
  ASSERT_TRUE(w.s.files.sheet);
  // The first two pairs are passed over: Untitled box is a real name, and Untitled 4 has a file.
  // Untitled 3 is therefore the first to be asked about.
  EXPECT_EQ(w.s.files.sheet->title, "Name \u201cUntitled 3\u201d, which Robot uses");
  EXPECT_EQ(w.s.files.sheet->text, "");
  // The field starts with the present name, ready to be edited.
  EXPECT_EQ(w.s.files.sheet->name_field, "Untitled 3");
  EXPECT_EQ(w.s.files.sheet->buttons.back(),
            (std::pair<std::string, files::Choice>{
                "Name It", files::choice::NameHeld{"/untitled/Robot/Untitled 3.part", robot, true}}));
  // Named: the close asks again, now for the design a tab shows, by the tab's title.
  w.s.files.sheet->name_field = "Gear";
  files::sheet_choice(w.s, w.s.files.sheet->buttons.back().second);
  // The seam only records the name and leaves the pair as it was. The close moves on to the next
  // design because the path is remembered as named.
  EXPECT_EQ(named, std::vector<std::string>{"Untitled 3.part Gear"});
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Name \u201cUntitled 5\u201d, which Robot uses");
  w.s.files.sheet->name_field = "Claw";
  files::sheet_choice(w.s, w.s.files.sheet->buttons.back().second);
  EXPECT_EQ(named.size(), 1u) << "the tab's design is named in its tab";
  // This design has a tab, so the new name goes to the tab and name_kept is not called a second
  // time.
  EXPECT_EQ(w.s.tabs[*w.s.tab_of(shown)].name, "Claw");
  // Every one named: the close sheet of the assembly.
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->text, "closing");
  // A save abandoned forgets the names: closing asks from the first again.
  files::panel_closed(w.s);
  files::close(w.s, *w.s.tab_of(robot));
  // The pairs still hold the old path of Untitled 3, and with the remembered names gone it is
  // asked about again.
  EXPECT_EQ(w.s.files.sheet->title, "Name \u201cUntitled 3\u201d, which Robot uses");
}

// Removing deletes the file, closes the sheet, tells the user and adds a line to the kept list in
// the app folder.
TEST(AsmChoices, RemovingAKeptDesign) {
  AsmWindow w;
  const std::string path = w.at("docs/Bracket.part");
  put_text(path, "PART 2\n");
  w.s.files.sheet = files::Sheet{"Remove \u201cBracket\u201d from this browser?", "It isn't saved anywhere else.", {},
                                {{"Cancel", files::choice::Cancel{}}, {"Remove", files::choice::RemoveKept{path}}},
                                std::nullopt, std::nullopt};
  files::sheet_choice(w.s, files::choice::RemoveKept{path});
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(w.last_notice(), "Removed Bracket from this browser");
  // The list stores the title without its extension, after the word removed and a tab character.
  EXPECT_EQ(text_in(*w.s.files.app_dir + "/kept"), "removed\tBracket\n");
  // A file already gone still leaves the kept list.
  files::sheet_choice(w.s, files::choice::RemoveKept{w.at("docs/Gone.part")});
  // There was no file to delete, but the removal was still recorded, so the list has an entry
  // under that name.
  EXPECT_EQ(efiles::read_kept(*w.s.files.app_dir).designs.count("Gone"), 1u);
}

// ---- quitting with assemblies among the unsaved documents ----

TEST(AsmChoices, QuitSavesFiledDocumentsFirstAndACancelledPanelKeepsEverything) {
  // The tabs are added with the two unfiled documents first, so tab order and save order differ.
  // That shows the filed ones really are saved ahead of the others.
  AsmWindow w;
  const DocId untitled_asm = w.add_asm("Robot");
  const DocId fresh = w.add_tab("Untitled");
  const DocId filed_asm = w.add_asm("Cart", w.at("Cart.asm"));
  const DocId filed = w.add_tab("Bracket", w.at("Bracket.part"));
  for (const DocId id : {untitled_asm, fresh, filed_asm, filed}) {
    w.record(id).edited = true;
    // Each record gets a recovery entry of its own, so the end of the test can tell whether a
    // cancelled quit threw one away.
    w.record(id).recovery = "entry-" + std::to_string(id.value);
  }
  // The assembly save without a file asks where it goes, as the save panel would.
  w.s.seams.assembly.save_asm_rows = [&](AppState& s, DocId a, const std::vector<SheetRow>&, bool) {
    // The rows are left out, since this test looks only at which assembly was saved and in what
    // order.
    w.row_saves.emplace_back(a, std::vector<SheetRow>{}, false);
    if (!files::file_of(s, a)) {
      // Returning without landing leaves the save open, so the quit has to stop here until the
      // panel answers.
      s.files.asks.push_back(files::ask::SaveAsm{files::doc_title(s.tabs, a), std::nullopt});
      return;
    }
    // Tells the file code that the save is done. Without it the quit would go on waiting for Cart
    // and never reach Robot.
    files::after_save_as(s, a);  // landed
  };
  files::quit(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  ASSERT_EQ(w.s.files.sheet->rows.size(), 4u);
  files::sheet_choice(w.s, files::choice::SaveAll{});
  // Cart (a file) landed and Bracket's file was written; Robot, the first without a file, asks where.
  EXPECT_EQ(std::get<0>(w.row_saves.at(0)), filed_asm);
  // Two calls: one for Cart, which landed, and one for Robot, which is waiting. Bracket is a part
  // and does not go through the assembly seam.
  ASSERT_EQ(w.row_saves.size(), 2u);
  EXPECT_EQ(std::get<0>(w.row_saves.at(1)), untitled_asm);
  EXPECT_FALSE(w.record(filed).edited);
  // Robot stays at the head of the queue while its panel is open, with the untitled part behind
  // it.
  EXPECT_EQ(w.s.files.quit_queue, (std::vector<DocId>{untitled_asm, fresh}));
  // The document being asked about is brought to the front, so the user sees what the panel is
  // for.
  EXPECT_EQ(w.s.tabs[w.s.front].id, untitled_asm);
  ASSERT_FALSE(w.s.files.asks.empty());
  EXPECT_TRUE(std::holds_alternative<files::ask::SaveAsm>(w.s.files.asks.back()));

  // The panel cancelled: the window stays and nothing is discarded.
  files::panel_closed(w.s);
  EXPECT_FALSE(w.s.files.quitting);
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_TRUE(w.s.files.quit_skipped.empty());
  // No command was sent to the window, so it was not told to close.
  EXPECT_TRUE(w.s.window_commands.empty());
  // Both documents that were still waiting keep their edits and their recovery entries; the saves
  // already made for Cart and Bracket are not undone.
  for (const DocId id : {untitled_asm, fresh}) {
    EXPECT_TRUE(w.record(id).edited);
    EXPECT_TRUE(w.record(id).recovery);
  }
}

}  // namespace shell_asm_files_test
