// The window's file state: where designs live and the registry that gives each one identity, the tabs and
// assemblies that share designs, the panel bookkeeping, and the keeping pass over an application state in a
// temporary folder (recovery entries, views, health records and the session).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <fmt/core.h>

#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_part/feature.hpp"
#include "support/counting_backend.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"

namespace shell_files_test {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace designs = tarnel_fe::state::designs;
namespace efiles = tarnel_fe::engine::files;
namespace vfs = cadkernel::vfs;
namespace fs = std::filesystem;
using cadkernel::support::TempDir;
using designs::Loc;
using designs::Place;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// ---- where designs live ----

TEST(DesignLocations, OfPaths) {
  TempDir dir;
  const std::string real = fs::canonical(dir.path()).string();
  fs::create_directories(dir.path() / "sub");
  put_text(dir / "a.part", "PART 2\n");
  struct LocCase {
    std::string path;
    Loc loc;
    std::optional<std::string> form;
  };
  const LocCase cases[] = {
      {"/picked/x", Loc::virtual_(Place::Held), std::nullopt},
      {"/dropped/y/z.part", Loc::virtual_(Place::Held), std::nullopt},
      {"/downloaded/a.part", Loc::virtual_(Place::Downloaded), std::nullopt},
      {"/untitled/3", Loc::virtual_(Place::Untitled), std::nullopt},
      {"/handed/k1/Bracket.part", Loc{Loc::Handed{"k1", "Bracket.part"}}, "/handed/k1/Bracket.part"},
      {"/mounted/vol/Parts/a/b.part", Loc{Loc::Mounted{"vol", "Parts/a/b.part"}}, "/mounted/vol/Parts/a/b.part"},
      // A volume without a folder is no mounted location: it is a file.
      {"/mounted/v", Loc::file("/mounted/v"), "/mounted/v"},
      {dir / "sub/../a.part", Loc::file(real + "/a.part"), real + "/a.part"},
      // Words that only begin like a virtual root are files.
      {"/pickedx/a", Loc::file("/pickedx/a"), "/pickedx/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Loc loc = Loc::of(c.path);
    EXPECT_EQ(loc, c.loc);
    EXPECT_EQ(loc.path(), c.form);
    EXPECT_EQ(loc.has_file(), c.form.has_value());
  }
  EXPECT_EQ(Loc::of("/picked/x"), Loc::of("/dropped/y"));
  EXPECT_EQ(Loc::file("/a//b/"), Loc::file("/a/./b"));
  EXPECT_NE(Loc::file("/a/b"), Loc::file("/a/c"));
  EXPECT_NE((Loc{Loc::Mounted{"v", "f/a"}}), (Loc{Loc::Mounted{"w", "f/a"}}));
  EXPECT_EQ((Loc{Loc::Mounted{"v", "f//a"}}), (Loc{Loc::Mounted{"v", "f/a"}}));
  EXPECT_NE(Loc::file("/handed/k/n"), (Loc{Loc::Handed{"k", "n"}}));
}

// ---- the registry ----

TEST(DesignRegistry, AdoptDisplacesAndKeeps) {
  designs::Designs r;
  const auto a = r.mint_id(Loc::file("/w/a.part"), "a.part", "TEXT A");
  r.find(a)->tab = DocId{7};
  r.find(a)->on_disk = "DISK";
  // Another key taking the file leaves the first with its key, title, tab and texts but no file.
  const efiles::DesignKey b{123};
  r.adopt(b, Loc::file("/w//a.part"), "b.part");
  EXPECT_EQ(r.find(a)->loc, Loc::virtual_(Place::Held));
  EXPECT_EQ(r.find(a)->tab, DocId{7});
  EXPECT_EQ(r.find(a)->saved, "TEXT A");
  EXPECT_EQ(r.find_or_mint(Loc::file("/w/a.part"), "x"), b);
  EXPECT_EQ(r.find(b)->title, "b.part");
  // Adopting an existing key keeps its tab and saved text, and forgets the text read from disk.
  r.adopt(a, Loc::file("/w/c.part"), "c.part");
  EXPECT_EQ(r.find(a)->tab, DocId{7});
  EXPECT_EQ(r.find(a)->saved, "TEXT A");
  EXPECT_FALSE(r.find(a)->on_disk);
  EXPECT_EQ(r.of_tab(DocId{7}), a);
  EXPECT_FALSE(r.of_tab(DocId{8}));
  // Places without a file never match.
  const auto u1 = r.find_or_mint(Loc::virtual_(Place::Untitled), "u");
  const auto u2 = r.find_or_mint(Loc::virtual_(Place::Untitled), "u");
  EXPECT_NE(u1, u2);
  EXPECT_NE(r.for_file(Loc::virtual_(Place::Untitled), "u", "T", true), u1);
  // Unknown keys change nothing.
  const auto before = r.entries.size();
  r.give_up(efiles::DesignKey{999});
  EXPECT_EQ(r.find(a)->loc, Loc::file("/w/c.part"));
  // Relocating an unknown key still frees the location.
  r.relocate(efiles::DesignKey{999}, Loc::file("/w/c.part"), "z");
  EXPECT_EQ(r.entries.size(), before);
  EXPECT_EQ(r.find(a)->loc, Loc::virtual_(Place::Held));
  r.retain_used({b});
  EXPECT_TRUE(r.find(a));   // shown by a tab
  EXPECT_TRUE(r.find(b));   // used
  EXPECT_FALSE(r.find(u1));
  r.retain_used({});
  EXPECT_EQ(r.entries.size(), 1u);
}

TEST(DesignRegistry, ForFileBySavedText) {
  for (const bool take_over : {false, true}) {
    SCOPED_TRACE(take_over);
    designs::Designs r;
    const Loc at = Loc::file("/w/a.part");
    const auto first = r.for_file(at, "a.part", std::nullopt, take_over);
    EXPECT_FALSE(r.find(first)->saved);
    // The first saved text fills in; the same text and no text find the same design.
    EXPECT_EQ(r.for_file(at, "other", "ONE", take_over), first);
    EXPECT_EQ(r.find(first)->saved, "ONE");
    EXPECT_EQ(r.for_file(at, "other", "ONE", take_over), first);
    EXPECT_EQ(r.for_file(at, "other", std::nullopt, take_over), first);
    EXPECT_EQ(r.find(first)->title, "a.part");
    // Another text: the file holds another design now.
    const auto second = r.for_file(at, "a2.part", "TWO", take_over);
    EXPECT_NE(second, first);
    EXPECT_EQ(r.find(second)->saved, "TWO");
    EXPECT_EQ(r.find(second)->loc, take_over ? at : Loc::virtual_(Place::Held));
    EXPECT_EQ(r.find(first)->loc, take_over ? Loc::virtual_(Place::Held) : at);
  }
}

TEST(DesignRegistry, GoneAt) {
  TempDir dir;
  put_text(dir / "empty.part", "");
  put_text(dir / "full.part", "PART 2\n");
  EXPECT_EQ(designs::gone_at(Loc::file(dir / "empty.part")), dir / "empty.part");
  EXPECT_EQ(designs::gone_at(Loc::file(dir / "missing.part")), dir / "missing.part");
  EXPECT_FALSE(designs::gone_at(Loc::file(dir / "full.part")));
  EXPECT_FALSE(designs::gone_at(Loc::file(dir.path().string())));
  EXPECT_FALSE(designs::gone_at(Loc::virtual_(Place::Held)));
  EXPECT_FALSE(designs::gone_at(Loc{Loc::Handed{"k", "n"}}));
}

// ---- an application state with part-design tabs ----

struct FilesWindow {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s;

  DocId add_tab(std::string name, std::optional<Part> part = Part::new_()) {
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(state::document::Document::new_(
        std::move(name), tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    const DocId id = s.tabs.back().id;
    if (part) {
      auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
          tarnel_fe::engine::design::DesignDoc::unstarted(std::move(*part), tarnel_fe::testing::design_services(script)));
      files::Saved record;
      record.saved_hash = base::hash_bytes(engine->part().design_text());
      s.designs[id] = std::move(engine);
      s.files.saved[id] = std::move(record);
    }
    return id;
  }
  Part& part(DocId id) { return s.designs.at(id)->doc.part; }
  files::Saved& record(DocId id) { return s.files.saved.at(id); }
};

TEST(SharedDesigns, TabsBindTheirFiles) {
  TempDir dir;
  put_text(dir / "a.part", "PART 2\n");
  const std::string a = fs::canonical(dir / "a.part").string();
  FilesWindow w;
  const DocId one = w.add_tab("A");
  const DocId two = w.add_tab("A again", w.part(one));
  designs::open_key(w.s, one, dir / "a.part", efiles::Origin{efiles::FromFile{a}}, "A");
  const auto key = w.s.registry.of_tab(one);
  ASSERT_TRUE(key);
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::file(a));
  EXPECT_EQ(w.s.registry.find(*key)->title, "a.part");
  // A second tab on the file takes the binding; the first has none.
  designs::open_key(w.s, two, a, efiles::Origin{efiles::FromFile{a}}, "A again");
  EXPECT_EQ(w.s.registry.of_tab(two), key);
  EXPECT_FALSE(w.s.registry.of_tab(one));

  // A kept design without a file: its own place and a name from its title.
  const DocId kept = w.add_tab("Kept");
  designs::open_key(w.s, kept, std::nullopt, efiles::Origin{efiles::FromKept{"/k"}}, "  Gear: 2/3 ");
  const auto* entry = w.s.registry.find(*w.s.registry.of_tab(kept));
  EXPECT_EQ(entry->loc, Loc::virtual_(Place::Kept));
  EXPECT_EQ(entry->title, "Gear- 2-3.part");
  // The tab moves to the file: the entry follows, and the entry there loses the file.
  designs::relocated(w.s, kept, a);
  EXPECT_EQ(entry->loc, Loc::file(a));
  EXPECT_EQ(entry->title, "a.part");
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::virtual_(Place::Held));
  // Tabs of every origin without a path.
  const struct {
    efiles::Origin origin;
    Place place;
  } places[] = {{efiles::Origin{efiles::Untitled{}}, Place::Untitled},
                {efiles::Origin{efiles::Example{"Enclosure"}}, Place::Example},
                {efiles::Origin{efiles::FromFile{"/x"}}, Place::Untitled},
                {efiles::Origin{efiles::FromPack{"/p.zip"}}, Place::Held}};
  for (const auto& c : places) {
    const DocId t = w.add_tab("T");
    designs::open_key(w.s, t, std::nullopt, c.origin, "T");
    EXPECT_EQ(w.s.registry.find(*w.s.registry.of_tab(t))->loc, Loc::virtual_(c.place));
  }
}

TEST(SharedDesigns, AssembliesThatHoldDesigns) {
  TempDir dir;
  put_text(dir / "here.part", "PART 2\n");
  FilesWindow w;
  const DocId tab = w.add_tab("Here");
  designs::open_key(w.s, tab, dir / "here.part", efiles::Origin{efiles::FromFile{dir / "here.part"}}, "Here");
  const auto here = *w.s.registry.of_tab(tab);
  const auto gone = w.s.registry.mint_id(Loc::file(dir / "gone.part"), "gone.part", std::nullopt);
  const auto other = w.s.registry.mint_id(Loc::virtual_(Place::Held), "other.part", std::nullopt);
  const auto unheld = w.s.registry.mint_id(Loc::file(dir / "gone2.part"), "gone2.part", std::nullopt);

  // One assembly engine, answered by the seams.
  const DocId assembly{900};
  std::vector<std::pair<std::string, std::optional<efiles::DesignKey>>> placed = {
      {dir / "here.part", here},  {dir / "gone.part", gone},   {dir / "moved.part", other},
      {"/picked/p.part", other},  {dir / "gone2.part", unheld}, {dir / "nokey.part", std::nullopt}};
  std::vector<std::tuple<DocId, efiles::DesignKey, std::string>> handed;
  w.s.seams.assembly.placed_keys = [&](const AppState&, DocId) { return placed; };
  w.s.seams.assembly.asm_key_of = [&](const AppState&, DocId,
                                      const std::string& path) -> std::optional<efiles::DesignKey> {
    for (const auto& [p, k] : placed) {
      if (p == path) return k;
    }
    return std::nullopt;
  };
  w.s.seams.assembly.held_in_memory = [&](const AppState&, DocId, const std::string& path) {
    return path != dir / "gone2.part";
  };
  w.s.seams.assembly.hold_key = [&](AppState&, DocId a, efiles::DesignKey k, const Part& part,
                                    const efiles::PictureMap&) { handed.emplace_back(a, k, part.design_text()); };
  // Not open yet: nothing holds anything.
  EXPECT_TRUE(designs::gone_held(w.s, assembly).empty());
  EXPECT_TRUE(designs::asms_holding(w.s, here).empty());
  w.s.assemblies[assembly] = nullptr;

  EXPECT_EQ(designs::asms_holding(w.s, here), std::vector<DocId>{assembly});
  EXPECT_TRUE(designs::asms_holding(w.s, efiles::DesignKey{5}).empty());
  EXPECT_EQ(designs::tab_holding(w.s, assembly, dir / "here.part"), tab);
  EXPECT_FALSE(designs::tab_holding(w.s, assembly, dir / "gone.part"));
  // Gone by its registered file, then a file that holds another design now; a picked copy, a design not
  // held in memory and a placed path without a key are left out.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {dir / "gone.part", dir / "gone.part"}, {dir / "moved.part", dir / "moved.part"}};
  EXPECT_EQ(designs::gone_held(w.s, assembly), expected);
  EXPECT_TRUE(designs::holds_only_copy(w.s, assembly));

  w.part(tab).add("Datum 1", FeatureKind(FeatureKind::Datum{}));
  designs::hand_to_asms(w.s, tab);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(std::get<1>(handed[0]), here);
  EXPECT_EQ(std::get<2>(handed[0]), w.part(tab).design_text());
  // A design no open assembly places is handed to nobody.
  const DocId alone = w.add_tab("Alone");
  designs::open_key(w.s, alone, std::nullopt, efiles::Origin{efiles::Untitled{}}, "Alone");
  designs::hand_to_asms(w.s, alone);
  EXPECT_EQ(handed.size(), 1u);
}

// ---- panels and lookups ----

TEST(FileState, StartOfAndPanelClosed) {
  FilesWindow w;
  const DocId doc = w.add_tab("A");
  EXPECT_FALSE(files::start_of(w.s, DocId{12345}));
  EXPECT_FALSE(files::start_of(w.s, doc));
  const struct {
    const char* path;
    std::optional<std::string> start;
  } cases[] = {{"/x.part", "/"},        {"x.part", ""},           {"/", std::nullopt},
               {"/a/b/c.part", "/a/b"}, {"/a//b/c.part/", "/a/b"}, {"a/b", "a"}};
  for (const auto& c : cases) {
    w.record(doc).path = c.path;
    EXPECT_EQ(files::start_of(w.s, doc), c.start) << c.path;
  }
  EXPECT_EQ(files::file_of(w.s, doc), "a/b");
  EXPECT_EQ(files::open_or_front(w.s, doc), doc);
  EXPECT_EQ(files::open_or_front(w.s, DocId{12345}), w.s.tabs[0].id);

  w.s.files.waiting = {doc};
  w.s.files.quit_queue = {doc};
  w.s.files.quit_skipped = {doc};
  w.s.files.named_paths = {"/n"};
  w.s.files.asm_saving = {doc, {files::SheetRow{}}, "/f"};
  w.s.files.sheet = files::Sheet{"Save changes?", "", {}, {}, {}, {}};
  files::panel_closed(w.s);
  EXPECT_TRUE(w.s.files.waiting.empty() && w.s.files.quit_queue.empty() && w.s.files.quit_skipped.empty());
  EXPECT_TRUE(w.s.files.named_paths.empty());
  EXPECT_FALSE(w.s.files.asm_saving.assembly);
  EXPECT_TRUE(w.s.files.asm_saving.rows.empty());
  EXPECT_FALSE(w.s.files.asm_saving.folder);
  EXPECT_TRUE(w.s.files.sheet);
}

TEST(FileState, ChoicesCompareByPayload) {
  namespace c = files::choice;
  EXPECT_EQ(files::Choice{c::RemoveKept{"/a//b/"}}, files::Choice{c::RemoveKept{"/a/b"}});
  EXPECT_NE(files::Choice{c::RemoveKept{"/a/b"}}, files::Choice{c::GrantFolder{"/a/b"}});
  EXPECT_NE(files::Choice{c::Save{DocId{1}}}, files::Choice{c::Save{DocId{2}}});
  EXPECT_EQ((files::Choice{c::NameHeld{"/x/./y", DocId{1}, true}}), (files::Choice{c::NameHeld{"/x/y", DocId{1}, true}}));
  EXPECT_NE(files::Choice{c::Note{"A"}}, files::Choice{c::Note{"a"}});
  // The numbers of the vocabularies are their variant indexes.
  static_assert(std::variant_size_v<files::FileAction> == 52);
  static_assert(std::variant_size_v<files::Ask> == 26);
  static_assert(std::variant_size_v<files::Choice> == 23);
  EXPECT_EQ(files::FileAction(files::act::SheetChoice{}).index(), 17u);
  EXPECT_EQ(files::FileAction(files::act::SavePicked{}).index(), 50u);
  EXPECT_EQ(files::Ask(files::ask::Download{}).index(), 25u);
  EXPECT_EQ(files::Choice(c::NameHeld{}).index(), 22u);
}

// ---- the keeping pass ----

std::vector<std::string> entries_in(const TempDir& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir.path() / "Recovery")) return out;
  for (const auto& item : fs::directory_iterator(dir.path() / "Recovery")) out.push_back(item.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(KeepRecovery, EditUndoAndIdlePasses) {
  TempDir dir;
  FilesWindow w;
  w.s.files.app_dir = dir.path().string();
  Part start = Part::new_();
  const std::uint64_t datum = start.add("Datum 1", FeatureKind(FeatureKind::Datum{}));
  start.undo.clear();
  const DocId doc = w.add_tab("Bracket", start);
  designs::open_key(w.s, doc, std::nullopt, efiles::Origin{efiles::Untitled{}}, "Bracket");
  const auto rename = [&](const char* name) {
    ASSERT_TRUE(w.part(doc).modify(datum, [&](ombric_part::feature::Feature& f) { f.name = name; }));
  };
  auto counting = std::make_shared<tarnel_fe::support::CountingBackend>();
  const vfs::Restore scope(counting);

  files::keep_recovery(w.s);
  EXPECT_FALSE(w.record(doc).edited);
  EXPECT_TRUE(entries_in(dir).empty());

  rename("Top datum");
  files::keep_recovery(w.s);
  EXPECT_TRUE(w.record(doc).edited);
  EXPECT_TRUE(w.s.tabs[0].edited);
  ASSERT_TRUE(w.record(doc).recovery);
  const std::string id = *w.record(doc).recovery;
  EXPECT_EQ(entries_in(dir), std::vector<std::string>{id});
  const std::string entry = text_in(dir / ("Recovery/" + id + "/entry"));
  EXPECT_TRUE(entry.starts_with("title\tBracket\nuntitled\nsaved\t")) << entry;
  EXPECT_EQ(entry.find("disk\t"), std::string::npos);
  EXPECT_NE(entry.find("key\t" + w.s.registry.of_tab(doc)->text() + "\n"), std::string::npos);
  const auto read = efiles::read_recovery(dir.path().string(), id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, w.part(doc).text(true));
  EXPECT_TRUE(w.s.held.contains(id));
  // The entry id: process id and seconds in hexadecimal, then the counter.
  EXPECT_TRUE(id.starts_with(fmt::format("{:x}-", ::getpid()))) << id;
  // Another running copy sees the entry held.
  EXPECT_TRUE(w.s.held.at(id).fd >= 0);

  // Two passes without a change touch no file.
  counting->calls = 0;
  files::keep_recovery(w.s);
  files::keep_recovery(w.s);
  EXPECT_EQ(counting->calls, 0u);

  // A second edit rewrites the same entry.
  rename("Side datum");
  files::keep_recovery(w.s);
  EXPECT_EQ(w.record(doc).recovery, id);
  EXPECT_EQ(efiles::read_recovery(dir.path().string(), id)->text, w.part(doc).text(true));

  // Undo back to the saved text: not edited, the entry and its lock go.
  ASSERT_TRUE(w.part(doc).step(false));
  ASSERT_TRUE(w.part(doc).step(false));
  files::keep_recovery(w.s);
  EXPECT_FALSE(w.record(doc).edited);
  EXPECT_FALSE(w.s.tabs[0].edited);
  EXPECT_FALSE(w.record(doc).recovery);
  EXPECT_TRUE(entries_in(dir).empty());
  EXPECT_FALSE(w.s.held.contains(id));
}

TEST(KeepRecovery, FilesPicturesAndDrawnSketches) {
  TempDir dir;
  FilesWindow w;
  w.s.files.app_dir = (dir / "app");
  const DocId doc = w.add_tab("Plate");
  w.record(doc).path = dir / "Plate.part";
  w.record(doc).origin = efiles::Origin{efiles::FromKept{"/k/Plate.part"}};
  w.record(doc).disk_hash = 99;
  w.record(doc).place = "opened 10:15";
  w.record(doc).pictures = {{"pictures/a.png", std::make_shared<const std::vector<std::uint8_t>>(1, 1)},
                            {"pictures/../../evil", std::make_shared<const std::vector<std::uint8_t>>(1, 2)}};
  // A new sketch being drawn with nothing in it joins nothing: not edited.
  std::optional<std::uint64_t> stamp = 1;
  std::shared_ptr<const Part> joined;
  w.s.seams.sketch.drawn_sketch = [&](const AppState&, DocId) { return stamp; };
  w.s.seams.sketch.with_drawn_sketch = [&](const AppState&, DocId) { return joined; };
  files::keep_recovery(w.s);
  EXPECT_FALSE(w.record(doc).edited);

  // A stroke: the drawn sketch joins in, the design is edited, and the entry holds the joined part.
  Part with_sketch = w.part(doc);
  with_sketch.add("Sketch 1", FeatureKind(FeatureKind::Datum{}));
  joined = std::make_shared<const Part>(with_sketch);
  stamp = 2;
  files::keep_recovery(w.s);
  ASSERT_TRUE(w.record(doc).edited);
  const std::string id = *w.record(doc).recovery;
  const std::string folder = dir / ("app/Recovery/" + id);
  EXPECT_EQ(text_in(folder + "/design.part"), with_sketch.text(true));
  const std::string entry = text_in(folder + "/entry");
  EXPECT_NE(entry.find("\nfile\t" + dir / "Plate.part" + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nplace\topened 10:15\n"), std::string::npos);
  EXPECT_NE(entry.find("\ndisk\t99\n"), std::string::npos);
  // Pictures once per entry; a name that would leave the entry is not written.
  EXPECT_EQ(text_in(folder + "/pictures/a.png"), std::string(1, '\1'));
  const std::set<std::string, std::less<>> kept_names = {"pictures/a.png"};
  EXPECT_EQ(w.record(doc).kept_pictures, kept_names);
  EXPECT_FALSE(fs::exists(dir / "evil"));
  fs::remove(folder + "/pictures/a.png");
  stamp = 3;
  files::keep_recovery(w.s);
  EXPECT_FALSE(fs::exists(folder + "/pictures/a.png"));
  // The saved design's view record is written; its health record too.
  EXPECT_TRUE(efiles::read_view(dir / "app", dir / "Plate.part"));
  EXPECT_EQ(w.record(doc).health_mark, w.s.designs.at(doc)->health_revision);
}

TEST(KeepRecovery, AFailedWriteIsToldOncePerError) {
  TempDir dir;
  FilesWindow w;
  w.s.files.app_dir = dir.path().string();
  const DocId doc = w.add_tab("Bracket");
  auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
  failing->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, ENOSPC, "No space left on device"};
  const vfs::Restore scope(failing);
  w.part(doc).add("Datum 1", FeatureKind(FeatureKind::Datum{}));
  files::keep_recovery(w.s);
  files::keep_recovery(w.s);
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text,
            "OMBRIC couldn't keep a copy of your unsaved changes \u00b7 design.part: the disk is full \u00b7 "
            "\u2318S to save them");
  // A failed new entry leaves no folder and holds no lock behind.
  EXPECT_TRUE(entries_in(dir).empty());
  EXPECT_TRUE(w.s.held.empty());
  EXPECT_FALSE(w.record(doc).recovery);
  failing->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, EACCES, "Permission denied"};
  files::keep_recovery(w.s);
  ASSERT_EQ(w.s.notices.size(), 2u);
  EXPECT_NE(w.s.notices[1].text.find("design.part: OMBRIC isn't allowed to open it"), std::string::npos);
  // Writing again: the entry lands and the failure is forgotten.
  failing->fail_writes.reset();
  files::keep_recovery(w.s);
  EXPECT_TRUE(w.record(doc).recovery);
  EXPECT_FALSE(w.s.files.last_recovery_failure);
}

TEST(KeepRecovery, TheSession) {
  TempDir dir;
  {
    // No tabs and no earlier session: no file.
    FilesWindow w;
    w.s.files.app_dir = dir.path().string();
    files::keep_recovery(w.s);
    EXPECT_FALSE(fs::exists(dir / "session"));
  }
  {
    // A saved design, an untitled unedited one and a saved design in front.
    FilesWindow w;
    w.s.files.app_dir = dir.path().string();
    const DocId a = w.add_tab("A");
    w.add_tab("New");
    const DocId c = w.add_tab("C");
    w.record(a).path = "/w/A.part";
    w.record(c).path = "/w/C.part";
    w.s.front = 2;
    files::keep_recovery(w.s);
    EXPECT_EQ(text_in(dir / "session"), "file\t/w/A.part\nfile\t/w/C.part\nactive\t1\n");
    EXPECT_TRUE(w.s.held.contains("session"));
    // The middle tab in front: the last listed tab at or before it is the first.
    w.s.front = 1;
    files::keep_recovery(w.s);
    EXPECT_EQ(text_in(dir / "session"), "file\t/w/A.part\nfile\t/w/C.part\nactive\t0\n");
    // An edited design stands in the session by its entry.
    w.part(a).add("Datum 1", FeatureKind(FeatureKind::Datum{}));
    files::keep_recovery(w.s);
    EXPECT_EQ(text_in(dir / "session"),
              "recovery\t" + *w.record(a).recovery + "\nfile\t/w/C.part\nactive\t0\n");
    // The window goes as a quitting program would: its locks with it.
    for (const auto& [name, held] : w.s.held) ::close(held.fd);
  }
  {
    // With an earlier session file and no tabs, it is emptied.
    FilesWindow w;
    w.s.files.app_dir = dir.path().string();
    files::keep_recovery(w.s);
    EXPECT_EQ(text_in(dir / "session"), "active\t0\n");
  }
}

TEST(KeepRecovery, ViewsAtMostOnceASecond) {
  TempDir dir;
  FilesWindow w;
  w.s.files.app_dir = dir.path().string();
  const DocId doc = w.add_tab("Plate");
  w.record(doc).path = "/w/Plate.part";
  auto& tab = w.s.tabs[0];
  tab.camera.target = {1.5f, -2.0f, 0.0f};
  tab.camera.azimuth = 30.0f;
  tab.camera.elevation = 20.0f;
  tab.camera.height = 100.0f;
  tab.camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
  namespace item = ombric_core::selection::item;
  tab.selection = {item::Item::Plane{item::PlaneItem::Standard{ombric_core::form::StandardPlane::Top}},
                   item::Item::Plane{item::PlaneItem::Datum{4}}, item::Item::Feature{3}, item::Item::Sketch{5},
                   item::Item::Body{{6, 1}}, item::Item::Parameter{"width"}, item::Item::Mate{2}};
  const std::string text =
      "camera 1.5 -2 0 30 20 100 true\nplanes true\nselect top\nselect datum 4\nselect feature 3\n"
      "select sketch 5\nselect body 6.1\nselect parameter width\n";
  EXPECT_EQ(files::view_text(w.s, 0), text);
  w.s.now = 10.0;
  files::keep_recovery(w.s);
  EXPECT_EQ(efiles::read_view(dir.path().string(), "/w/Plate.part"), text);
  // A changed view within the second waits, unless forced; after it, it is written.
  tab.camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Auto;
  tab.selection.clear();
  w.s.now = 10.5;
  files::keep_recovery(w.s);
  EXPECT_EQ(efiles::read_view(dir.path().string(), "/w/Plate.part"), text);
  w.s.now = 11.0;
  files::keep_recovery(w.s);
  EXPECT_EQ(efiles::read_view(dir.path().string(), "/w/Plate.part"), "camera 1.5 -2 0 30 20 100 true\n");
  tab.camera.orthographic = false;
  w.s.now = 11.2;
  files::keep_view(w.s, doc, true);
  EXPECT_EQ(efiles::read_view(dir.path().string(), "/w/Plate.part"), "camera 1.5 -2 0 30 20 100 false\n");
}

TEST(KeepRecovery, InstalledIntoTheShell) {
  TempDir dir;
  FilesWindow w;
  w.s.files.app_dir = dir.path().string();
  files::install(w.s.seams);
  const DocId doc = w.add_tab("Bracket");
  w.part(doc).add("Datum 1", FeatureKind(FeatureKind::Datum{}));
  w.s.keep_recovery();
  ASSERT_TRUE(w.record(doc).recovery);
  const std::string id = *w.record(doc).recovery;
  EXPECT_EQ(w.s.seams.files.recovery_ids(dir.path().string()), std::vector<std::string>{id});
  // Closing the edited tab keeps its entry on disk: it is the only copy of that work.
  w.s.close_tab(0);
  EXPECT_EQ(entries_in(dir), std::vector<std::string>{id});
}

}  // namespace shell_files_test
