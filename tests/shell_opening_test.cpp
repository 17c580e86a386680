// Opening documents into tabs: design files by any form of their path, the empty tab a new design replaces,
// free titles and saved views; starter examples and kept designs; documents recovered at start across two
// processes; STEP and 3MF files imported into designs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/core.h>

#include "base/hash.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/export.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/counting_backend.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_process.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace shell_opening_test {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace designs = tarnel_fe::state::designs;
namespace efiles = tarnel_fe::engine::files;
namespace fs = std::filesystem;
using cadkernel::support::TempDir;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// One datum makes the part count as drawn on, which the tests for giving way rely on. The undo
// list is emptied so that the part carries no step from the making of it.
Part datum_part(const char* name = "Datum 1") {
  Part p = Part::new_();
  p.add(name, FeatureKind(FeatureKind::Datum{}));
  p.undo.clear();
  return p;
}

// Lets a test compare the whole list at once, so that an extra notice fails it as surely as a
// missing one.
std::vector<std::string> notice_texts(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& n : s.notices) out.push_back(n.text);
  return out;
}

// The lookup throws when the document has no record, so a missing record fails the test at that
// point. The reference points into the state, which must outlive it and keep the record.
const files::Saved& record_of(const AppState& s, DocId doc) { return s.files.saved.at(doc); }

// ---- opening design files ----

TEST(OpenFile, DesignFilesIntoTabs) {
  TempDir dir;
  AppState s;
  s.set_app_dir((dir / "app"));
  const std::string path = dir / "Bracket.part";
  // Kept in a variable because the hash of these same bytes is compared with the record below.
  const std::string text = datum_part().text(true);
  put_text(path, text);

  files::open_file(s, path);
  ASSERT_EQ(s.tabs.size(), 1u);
  const DocId doc = s.tabs[0].id;
  EXPECT_EQ(s.tabs[0].name, "Bracket");
  // The message after the << is evaluated only when the check fails, that is when there is at
  // least one notice, so the index 0 is in range.
  EXPECT_TRUE(s.notices.empty()) << notice_texts(s)[0];
  const auto* engine = state::design::design_of(s, doc);
  ASSERT_NE(engine, nullptr);
  const files::Saved& r = record_of(s, doc);
  EXPECT_EQ(r.path, path);
  EXPECT_EQ(r.origin, (efiles::Origin{efiles::FromFile{path}}));
  // The two hashes have different sources: this one covers the bytes of the file, the next one the
  // text that the engine's part gives. Each is checked against its own source.
  EXPECT_EQ(r.disk_hash, base::hash_bytes(text));
  EXPECT_EQ(r.saved_hash, base::hash_bytes(engine->part().design_text()));
  EXPECT_FALSE(r.edited);
  // The recent list and the record hold the path as it was given, while the registry's key below
  // holds the canonical one. The two can differ where the temporary folder is itself reached
  // through a link.
  EXPECT_EQ(s.files.recent, std::vector<std::string>{path});
  const auto key = s.registry.of_tab(doc);
  ASSERT_TRUE(key);
  EXPECT_EQ(s.registry.find(*key)->loc, designs::Loc::file(fs::canonical(path).string()));

  // The same file by another form of its path: its tab to the front, nothing opened, nothing said.
  s.tabs.push_back(state::document::Document::new_("Other", {}));
  fs::create_symlink(path, dir / "link.part");
  const std::string real = fs::canonical(path).string();
  // A symbolic link, a doubled slash, a "." component and the canonical path: as strings the first
  // three differ from the path opened first, so comparing text alone would not find the tab.
  const std::string forms[] = {dir / "link.part", dir.path().string() + "//Bracket.part",
                               dir.path().string() + "/./Bracket.part", real};
  for (const auto& form : forms) {
    SCOPED_TRACE(form);
    // The other tab goes to the front before each round, so that front == 0 afterwards can only
    // come from this call.
    s.front = 1;
    files::open_file(s, form);
    EXPECT_EQ(s.tabs.size(), 2u);
    EXPECT_EQ(s.front, 0u);
    EXPECT_TRUE(s.notices.empty());
  }
}

TEST(OpenFile, RoadsRefusalsAndOlderDesigns) {
  TempDir dir;
  AppState s;
  // The canonical form is used both for the state's home and for the paths opened, so that the
  // place named in the expected sentences is worked out from the same folder.
  const std::string home = fs::canonical(dir.path()).string();
  s.files.home_dir = home;
  const std::string v1 = "PART 1\nNEXT 2\nF 1 rib 0 2 1.5 1\n";
  put_text(dir / "Old.part", v1);
  put_text(dir / "New.part", datum_part().text(true));
  put_text(dir / "Bad.part", "PART 2\nNEXT 1\nBOGUS 1\n");
  // Extensions are compared exactly: these are read as designs.
  put_text(dir / "Frame.ASM", "ASSEMBLY 4\n");
  put_text(dir / "Bracket.ZIP", "PK");
  put_text(dir / "Frame.asm", "ASSEMBLY 4\n");
  put_text(dir / "Robot.zip", "not an archive");
  // Taken from the reader itself, so that the case below checks how the notice is put together and
  // does not depend on the reader's wording.
  const std::string bad_reason = Part::from_text_converting("PART 2\nNEXT 1\nBOGUS 1\n").error();

  struct OpenCase {
    std::string name;
    // The number of tabs open after this case, not the number it adds.
    std::size_t tabs;
    std::string notice;  // empty: none; a trailing "…" compares the start
  };
  const OpenCase cases[] = {
      {"Old.part", 1, "Old was saved by an older OMBRIC \u00b7 Save writes it in the current form"},
      {"New.part", 2, ""},
      {"Bad.part", 2, efiles::open_failed("Bad.part: " + bad_reason)},
      {"Frame.ASM", 2, "Couldn't open Frame.ASM \u00b7 \u2026"},
      {"Bracket.ZIP", 2, "Couldn't open Bracket.ZIP \u00b7 \u2026"},
      {"Gone.part", 2, "Gone.part isn't in " + efiles::place(home, home + "/Gone.part") + " any more \u00b7 Open\u2026 to find it"},
      {"Gone.asm", 2, "Gone.asm isn't in " + efiles::place(home, home + "/Gone.asm") + " any more \u00b7 Open\u2026 to find it"},
      // Assemblies and packs go to the assembly reader, which refuses this one; a pack is unpacked first.
      {"Frame.asm", 2, "Couldn't open Frame.asm \u00b7 Missing ID record"},
      {"Robot.zip", 2, "Couldn't open Robot.zip \u00b7 \u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied each round, so that the count of one below belongs to this call.
    s.notices.clear();
    files::open_file(s, home + "/" + c.name);
    EXPECT_EQ(s.tabs.size(), c.tabs);
    if (c.notice.empty()) {
      EXPECT_TRUE(s.notices.empty());
      continue;
    }
    ASSERT_EQ(s.notices.size(), 1u);
    // The ellipsis is three bytes long in UTF-8, hence the 3 taken off: "Couldn't open Frame.ASM ·
    // …" is compared up to and including the space after the dot. The sentences for the Gone files
    // have an ellipsis in the middle but do not end with one, so they are compared whole.
    if (c.notice.ends_with("\u2026")) {
      EXPECT_TRUE(s.notices[0].text.starts_with(c.notice.substr(0, c.notice.size() - 3))) << s.notices[0].text;
      // The text must go on after the compared start: a notice that gives no reason fails here.
      EXPECT_NE(s.notices[0].text, c.notice.substr(0, c.notice.size() - 3));
    } else {
      EXPECT_EQ(s.notices[0].text, c.notice);
    }
  }
  // The design reader's sentences, not the assembly's: the upper-case names failed as designs.
  s.notices.clear();
  files::open_file(s, home + "/Frame.ASM");
  EXPECT_NE(s.notices[0].text.find("Expected PART 2 header"), std::string::npos) << s.notices[0].text;
  // A pack is read whole: one longer than unpacking may give is refused before it is read.
  {
    std::FILE* big = std::fopen((dir / "Huge.zip").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    // Sets the length to one byte more than the limit without writing any content, so the test
    // needs no buffer of that size.
    ASSERT_EQ(::ftruncate(::fileno(big), static_cast<off_t>(cadkernel::io::zip::MAX_OUTPUT) + 1), 0);
    std::fclose(big);
    // Put in place after the file is made, so that the count starts with what open_file itself
    // asks of the file system.
    auto counting = std::make_shared<tarnel_fe::support::CountingBackend>();
    const cadkernel::vfs::Restore scope(counting);
    s.notices.clear();
    files::open_file(s, home + "/Huge.zip");
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_TRUE(s.notices[0].text.starts_with("Couldn't open Huge.zip \u00b7 ")) << s.notices[0].text;
    EXPECT_EQ(counting->calls, 1u);  // the length alone
  }
}

// The counts follow from who gives way: the empty design is replaced by A (1 tab), the drawn one
// stays beside it (2) and B is added (3), then the flagged one stays (4) and C is added (5).
TEST(OpenFile, AnEmptyUntitledDesignGivesWay) {
  TempDir dir;
  AppState s;
  put_text(dir / "A.part", datum_part().text(true));
  put_text(dir / "B.part", datum_part().text(true));
  put_text(dir / "C.part", datum_part().text(true));
  const DocId empty = state::design::open_part(s, "Untitled", Part::new_());
  EXPECT_TRUE(files::untouched(s, empty));
  files::open_file(s, dir / "A.part");
  ASSERT_EQ(s.tabs.size(), 1u);
  EXPECT_EQ(s.tabs[0].name, "A");
  EXPECT_EQ(s.front, 0u);
  EXPECT_FALSE(files::untouched(s, s.tabs[0].id));  // a file

  // An untitled design with a feature, or flagged edited, stays.
  const DocId drawn = state::design::open_part(s, "Untitled", datum_part());
  EXPECT_FALSE(files::untouched(s, drawn));
  files::open_file(s, dir / "B.part");
  EXPECT_EQ(s.tabs.size(), 3u);
  const DocId flagged = state::design::open_part(s, "Untitled 2", Part::new_());
  // The flag is set on the record while the part stays empty, so the flag alone must be enough to
  // keep the design from being replaced.
  s.files.saved.at(flagged).edited = true;
  EXPECT_FALSE(files::untouched(s, flagged));
  files::open_file(s, dir / "C.part");
  EXPECT_EQ(s.tabs.size(), 5u);
  EXPECT_EQ(s.tabs[s.front].name, "C");
  // A tab without a design engine is never untouched.
  s.tabs.push_back(state::document::Document::new_("Demo", {}));
  EXPECT_FALSE(files::untouched(s, s.tabs.back().id));
}

TEST(OpenFile, FreeTitles) {
  AppState s;
  // Takes the titles by value: the loop moves the strings out of its own copy, and the constant
  // table keeps its own.
  const auto with = [&](std::vector<std::string> titles) {
    s.tabs.clear();
    for (auto& t : titles) s.tabs.push_back(state::document::Document::new_(std::move(t), {}));
  };
  struct TitleCase {
    std::vector<std::string> open;
    std::string wanted;
    std::string free;
  };
  // The wanted title is used if it is free, even when a numbered one is open. Otherwise the lowest
  // free number from 2 is taken: with "Bracket" and "Bracket 3" open the answer is "Bracket 2",
  // not "Bracket 4". Titles that differ in case count as different.
  const TitleCase cases[] = {
      {{}, "Bracket", "Bracket"},
      {{"Bracket", "Bracket 2"}, "Bracket", "Bracket 3"},
      {{"Bracket 2"}, "Bracket", "Bracket"},
      {{"Bracket", "Bracket 3"}, "Bracket", "Bracket 2"},
      {{"bracket"}, "Bracket", "Bracket"},
  };
  for (const auto& c : cases) {
    with(c.open);
    EXPECT_EQ(files::free_title(s, c.wanted), c.free);
  }
}

TEST(OpenFile, RestoreViewLines) {
  using Item = ombric_core::selection::item::Item;
  using PlaneItem = ombric_core::selection::item::PlaneItem;
  // Starts from values that the refused camera lines do not ask for, such as 9 for the target, so
  // that a line applied in part shows up as a change.
  const auto fresh = [] {
    auto doc = state::document::Document::new_("T", {});
    doc.camera.target = {9, 9, 9};
    doc.camera.azimuth = 9;
    doc.camera.height = 9;
    doc.camera.orthographic = false;
    doc.camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
    doc.unit = ombric_part::feature::LengthUnit::Millimeter;
    return doc;
  };
  // Compares with a newly made document instead of repeated numbers, so the check follows when the
  // starting values above are changed. The camera must also not be marked as placed, since that
  // mark tells a restored view from a default one.
  const auto untouched_camera = [&](const state::document::Document& d) {
    const auto f = fresh();
    return d.camera.target.x == f.camera.target.x && d.camera.azimuth == f.camera.azimuth &&
           d.camera.height == f.camera.height && d.camera.orthographic == f.camera.orthographic && d.unit == ombric_part::feature::LengthUnit::Millimeter &&
           !d.camera_placed;
  };
  {
    auto doc = fresh();
    // The order is target x, y, z, then azimuth, elevation, height and the orthographic flag. The
    // line ends in a carriage return and a line feed, which must not become part of the last word.
    files::restore_view(doc, "camera 1 2 3 45 30 100 true\r\n");
    EXPECT_EQ(doc.camera.target.x, 1.0f);
    EXPECT_EQ(doc.camera.target.z, 3.0f);
    EXPECT_EQ(doc.camera.azimuth, 45.0f);
    EXPECT_EQ(doc.camera.elevation, 30.0f);
    EXPECT_EQ(doc.camera.height, 100.0f);
    EXPECT_TRUE(doc.camera.orthographic);
    EXPECT_EQ(doc.unit, std::nullopt);  // the numbers stand as they are
    EXPECT_TRUE(doc.camera_placed);
  }
  // A camera line is taken whole or not at all. Here a number is missing, the flag is neither true
  // nor false, a stray word stands among the numbers, 1e999 is too large even for a double, and
  // nan is no usable height. 1e39 further down fits a double but not a float, whose largest value
  // is about 3.4e38.
  for (const char* line : {"camera 1 2 3 45 30 true", "camera 1 2 3 45 30 100 yes", "camera 1 2 x 3 45 30 100 true",
                           "camera 1 2 3 45 30 1e999 true", "camera 1 2 3 45 30 nan true",
                           // A height of 0, below 0 or past the float range, and a target past it, which a wheel
                           // zoom then turned into NaN: the default view instead.
                           "camera 0 0 0 30 20 0 false", "camera 0 0 0 30 20 -5 true", "camera 0 0 0 30 20 1e39 true",
                           "camera 1e39 0 0 30 20 100 true", "camera 0 0 0 1e39 20 100 true"}) {
    SCOPED_TRACE(line);
    auto doc = fresh();
    files::restore_view(doc, line);
    EXPECT_TRUE(untouched_camera(doc));
  }
  struct SelectCase {
    const char* text;
    // What the text adds to the selection, in the order of its lines.
    std::vector<Item> items;
  };
  // A plus sign before a number is accepted. A minus sign, a missing number, trailing letters and
  // a number too large for 64 bits each give nothing. A run of spaces inside a parameter name
  // becomes one space. In the last text the blank line, "3.x" and the unknown word are passed over
  // without stopping the lines around them, and "3.1" gives body 1 of feature 3.
  const SelectCase selects[] = {
      {"select datum +7", {Item{Item::Plane{PlaneItem{PlaneItem::Datum{7}}}}}},
      {"select datum -7\nselect datum\nselect feature 12a\nselect sketch 99999999999999999999", {}},
      {"select parameter Wall   thickness", {Item{Item::Parameter{"Wall thickness"}}}},
      {"select top\n\nselect feature 4\nselect sketch 2\nselect body 3.1\nselect body 3.x\nselect bogus 1",
       {Item{Item::Plane{PlaneItem{PlaneItem::Standard{ombric_core::form::StandardPlane::Top}}}}, Item{Item::Feature{4}},
        Item{Item::Sketch{2}}, Item{Item::Body{{3, 1}}}}},
  };
  for (const auto& c : selects) {
    SCOPED_TRACE(c.text);
    auto doc = fresh();
    // The selection starts with one item, which shows that the lines add to it and do not replace
    // it.
    doc.selection = {Item{Item::Feature{1}}};
    files::restore_view(doc, c.text);
    std::vector<Item> want{Item{Item::Feature{1}}};
    want.insert(want.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(doc.selection, want);
  }
  using enum tarnel_fe::viewport::nav::PlaneMode;
  // The documents start with the mode On, so the first case shows that a word which is neither
  // true nor false sets Auto and does not leave the mode as it was. Further words after the value
  // do not matter.
  const std::pair<const char*, tarnel_fe::viewport::nav::PlaneMode> planes[] = {
      {"planes maybe", Auto}, {"planes true extra", On}, {"planes false", Off}, {"planes\u3000true", On}};
  for (const auto& [line, mode] : planes) {
    auto doc = fresh();
    files::restore_view(doc, line);
    EXPECT_EQ(doc.camera.plane_mode, mode) << line;
  }
  // What the keeping pass writes reads back as it was.
  AppState s;
  s.tabs.push_back(fresh());
  // These values have exact binary forms, so after the way through text and back they can be
  // compared for equality, without a tolerance.
  s.tabs[0].camera.target = {1.5f, -2.25f, 3};
  s.tabs[0].camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Off;
  s.tabs[0].selection = {Item{Item::Feature{3}}, Item{Item::Parameter{"Wall"}}};
  auto back = state::document::Document::new_("T", {});
  // Writer and reader are checked against each other: a change to the form of the text in one of
  // them must be made in the other as well.
  files::restore_view(back, files::view_text(s, 0));
  EXPECT_EQ(back.camera.target.y, -2.25f);
  EXPECT_EQ(back.camera.plane_mode, tarnel_fe::viewport::nav::PlaneMode::Off);
  EXPECT_EQ(back.selection, s.tabs[0].selection);
}

TEST(OpenFile, SavedViewHealthAndRefusals) {
  TempDir dir;
  AppState s;
  const std::string app = dir / "app";
  s.set_app_dir(app);
  const std::string path = dir / "Bracket.part";
  put_text(path, datum_part().text(true));
  // Written before the file is opened, since opening is what reads it. The call returns an error
  // if there is one, so false means that the view was stored.
  ASSERT_FALSE(efiles::write_view(app, path, "camera 1 2 3 45 30 100 false\nselect feature 1\n"));
  files::open_file(s, path);
  ASSERT_EQ(s.tabs.size(), 1u);
  EXPECT_EQ(s.tabs[0].camera.height, 100.0f);
  EXPECT_EQ(s.tabs[0].selection.size(), 1u);
  EXPECT_FALSE(s.ui.start_card);

  // Saving over a file another tab has open is refused; over its own file it is not.
  const DocId doc = s.tabs[0].id;
  // The "./" in the path shows that the refusal goes by the file meant and not by the text of the
  // path. With its own document given, the tab that has the file open is no obstacle.
  EXPECT_FALSE(files::refuse_open_file(s, doc, dir / "./Bracket.part"));
  // Something must be waiting for the next check to mean anything: the refusal has to empty this
  // list, so that nothing queued goes ahead after it.
  s.files.waiting.push_back(doc);
  EXPECT_TRUE(files::refuse_open_file(s, std::nullopt, dir / "./Bracket.part"));
  EXPECT_TRUE(s.files.waiting.empty());
  EXPECT_EQ(s.notices.back().text, "Bracket.part is open already \u00b7 close it first, or choose another name");
  // The label needs no file behind it: the name loses its extension and the folder is put in words
  // by the same function as in the notices.
  EXPECT_EQ(files::recent_label(s, "/tmp/work/Bracket.part"),
            "Bracket \u2014 " + efiles::place(s.files.home_dir, "/tmp/work/Bracket.part"));
}

// ---- examples and kept designs ----

TEST(Examples, StartersAndKeptRows) {
  TempDir dir;
  AppState s;
  // A starter can be opened any number of times. Each opening is a new design, so the second gets
  // a numbered title, while its origin still names the starter without the number.
  EXPECT_TRUE(files::open_example(s, "Enclosure"));
  EXPECT_TRUE(files::open_example(s, "Enclosure"));
  ASSERT_EQ(s.tabs.size(), 2u);
  EXPECT_EQ(s.tabs[1].name, "Enclosure 2");
  EXPECT_EQ(record_of(s, s.tabs[1].id).origin, (efiles::Origin{efiles::Example{"Enclosure"}}));
  // A name that is no starter gives false and opens nothing: the count of 3 after the next example
  // includes no tab for it.
  EXPECT_FALSE(files::open_example(s, "Motor mount"));
  // The example assembly opens in a tab of its own, and again only brings that tab to the front.
  EXPECT_TRUE(files::open_example(s, "Robot"));
  ASSERT_EQ(s.tabs.size(), 3u);
  const DocId robot = s.tabs[s.front].id;
  EXPECT_EQ(s.tabs[s.front].name, "Robot");
  EXPECT_EQ(s.tabs[s.front].model.kind, tarnel_fe::model::ModelKind::Assembly);
  EXPECT_EQ(record_of(s, robot).origin, (efiles::Origin{efiles::Example{"Robot"}}));
  // Another tab is brought to the front, so that the second opening of the assembly has something
  // to change.
  s.front = 0;
  EXPECT_TRUE(files::open_example(s, "Robot"));
  EXPECT_EQ(s.tabs.size(), 3u);
  EXPECT_EQ(s.tabs[s.front].id, robot);
  // An empty untitled design in front gives way.
  state::design::open_part(s, "Untitled", Part::new_());
  EXPECT_TRUE(files::open_example(s, "Planter shelf"));
  // Three tabs and the untitled one make four. The starter takes the untitled one's place, so the
  // count stays at 4.
  EXPECT_EQ(s.tabs.size(), 4u);
  EXPECT_EQ(s.tabs[s.front].name, "Planter shelf");

  // Kept designs: none with the switch off, as on the desktop.
  s.files.documents_dir = dir.path().string();
  for (const char* name : {"Bracket", "Gone", "Moved"}) put_text(dir / (std::string(name) + ".part"), datum_part().text(true));
  // The three files cover the three states of an entry. Without an entry the row has no other
  // path. With an entry but no path there is no row, although the file exists. With a path the row
  // carries it as its third value.
  s.files.kept.designs["Gone"] = std::nullopt;
  s.files.kept.designs["Moved"] = "/elsewhere/Moved.part";
  EXPECT_TRUE(files::kept_rows(s).empty());
  s.files.keep_designs = true;
  const std::vector<files::KeptRow> want = {{dir / "Bracket.part", "Bracket", std::nullopt},
                                            {dir / "Moved.part", "Moved", "/elsewhere/Moved.part"}};
  EXPECT_EQ(files::kept_rows(s), want);

  // A kept design opens edited, once.
  files::open_kept(s, dir / "Bracket.part");
  const DocId kept = s.tabs[s.front].id;
  EXPECT_EQ(s.tabs.size(), 5u);
  EXPECT_TRUE(record_of(s, kept).edited);
  EXPECT_TRUE(s.tabs[s.front].edited);
  // The design has no file of its own yet, which is why it is marked edited. The second opening
  // below must still find this tab, so it cannot go by the record's path, and the doubled slash in
  // the path must not matter.
  EXPECT_FALSE(record_of(s, kept).path);
  s.front = 0;
  files::open_kept(s, dir.path().string() + "//Bracket.part");
  EXPECT_EQ(s.tabs.size(), 5u);
  EXPECT_EQ(s.tabs[s.front].id, kept);
}

// ---- recovering at start ----

struct RecoveryFolders {
  // Must stay the first member: the strings below are built from it, and members are initialised
  // in the order of declaration. It is also destroyed last, after env.
  TempDir dir;
  std::string app = dir / "app";
  std::string documents = dir / "documents";
  std::string design = dir / "documents/Bracket.part";
  tarnel_fe::support::EnvScope env;
  RecoveryFolders() {
    fs::create_directories(app);
    // The legacy folder's migration ran before.
    put_text(app + "/migrated", "");
    put_text(design, datum_part().text(true));
    // Set before any state is made, so that a state which looks for its folders at launch finds
    // these and not the user's own.
    env.set("TNFE_APP_DIR", app.c_str());
    env.set("TNFE_DOCUMENTS", documents.c_str());
  }
  // Sorted because a directory is listed in no fixed order, so that two listings can be compared
  // whole. Before the first entry there is no folder, and the list is empty.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    if (!fs::exists(app + "/Recovery")) return out;
    for (const auto& e : fs::directory_iterator(app + "/Recovery")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The design and file functions that a state calls through its seams. A state that launches or
// imports needs them, so the tests pass them to AppState::new_ or assign them. Tests that call the
// file functions directly do without.
state::Seams opening_seams() {
  state::Seams seams;
  state::design::install(seams);
  files::install(seams);
  return seams;
}

// In a process of its own: opens the design, renames its datum, keeps a recovery copy, then either dies at once
// (SIGKILL) or, with `hold`, writes a byte to the pipe and waits to be killed.
pid_t edit_and_die(const RecoveryFolders& f, int hold = -1) {
  // The values travel as environment strings. The pipe's descriptor is passed as its number, which
  // means the same in the child because a descriptor made by pipe() stays open across exec. A hold
  // of -1 means that there is no pipe. The DISABLED_ prefix keeps the body out of an ordinary run.
  return tarnel_fe::support::start_test_process(
      "RecoverAtStartChild.DISABLED_EditAndDie",
      {"OMBRIC_CHILD_APP=" + f.app, "OMBRIC_CHILD_DESIGN=" + f.design, "OMBRIC_CHILD_HOLD=" + std::to_string(hold)});
}

// The body of edit_and_die, run only by it.
TEST(RecoverAtStartChild, DISABLED_EditAndDie) {
  const char* app = std::getenv("OMBRIC_CHILD_APP");
  const char* design = std::getenv("OMBRIC_CHILD_DESIGN");
  const char* hold_text = std::getenv("OMBRIC_CHILD_HOLD");
  // Someone may run the disabled tests by hand; without the three variables there is nothing to
  // work on, and the body must not reach the kill at its end.
  if (app == nullptr || design == nullptr || hold_text == nullptr) GTEST_SKIP() << "run by edit_and_die";
  const int hold = std::atoi(hold_text);
  AppState s;
  s.set_app_dir(std::string(app));
  files::open_file(s, std::string(design));
  auto& part = s.designs.at(s.tabs[0].id)->doc.part;
  const std::uint64_t id = part.state.features[0].id;
  (void)part.modify(id, [](ombric_part::feature::Feature& feature) { feature.name = "Top datum"; });
  // Must come after the rename: the copy has to hold the new name, which the recovering process
  // looks for and the file on disk does not have.
  files::keep_recovery(s);
  // The byte tells whether the record has a recovery entry, so the parent learns of a failure and
  // not just that the child got this far. The child then pauses with its state alive, which keeps
  // the entry held.
  if (hold >= 0) {
    const char byte = s.files.saved.begin()->second.recovery ? 1 : 0;
    (void)::write(hold, &byte, 1);
    ::pause();
  }
  ::raise(SIGKILL);
  ::_exit(1);
}

// Waits until the child is really gone, so that it no longer holds its entry when the test goes
// on. It returns nothing because the ASSERT macros need a void function; when one fails, it leaves
// this function and not the test that called it.
void reap(pid_t child) {
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(RecoverAtStart, AnEditedDesignOfAKilledProgram) {
  RecoveryFolders f;
  const pid_t child = edit_and_die(f);
  reap(child);
  const auto before = f.entries();
  ASSERT_EQ(before.size(), 1u);
  // Read before the launch, because the launch puts a new entry in place of this one.
  const auto old = efiles::read_recovery(f.app, before[0]);
  ASSERT_TRUE(old && old->entry.disk);

  AppState s = AppState::new_(opening_seams());
  s.launch();
  ASSERT_EQ(s.tabs.size(), 1u);
  const DocId doc = s.tabs[0].id;
  EXPECT_EQ(s.tabs[0].name, "Bracket");
  const auto& r = record_of(s, doc);
  // The file on disk still has the old datum name, so the recovered design has to count as edited,
  // both in its record and in its tab.
  EXPECT_TRUE(r.edited);
  EXPECT_TRUE(s.tabs[0].edited);
  EXPECT_EQ(r.path, f.design);
  EXPECT_EQ(r.disk_hash, old->entry.disk);
  EXPECT_EQ(s.designs.at(doc)->part().state.features[0].name, "Top datum");
  EXPECT_EQ(notice_texts(s), std::vector<std::string>{"Recovered 1 design with changes you hadn't saved \u00b7 they're "
                                                       "marked \u25cf in their tabs"});
  const auto after = f.entries();
  ASSERT_EQ(after.size(), 1u);
  // The recovered design is held by an entry of this process, and the old one is gone. The new
  // name starts with the process id in hexadecimal: for a process 4660 it would start with
  // "1234-".
  EXPECT_NE(after[0], before[0]);
  EXPECT_TRUE(after[0].starts_with(fmt::format("{:x}-", ::getpid()))) << after[0];
  EXPECT_EQ(r.recovery, after[0]);
  // The state holds open descriptors for its entries. They are closed by hand, so that they do not
  // stay open for the rest of the test run.
  for (auto& [id, held] : s.held) ::close(held.fd);
}

TEST(RecoverAtStart, AGoneFileComesBackUntitled) {
  RecoveryFolders f;
  reap(edit_and_die(f));
  // Removed after the child has died, so the entry still names a file that is no longer there when
  // the program starts.
  fs::remove(f.design);
  AppState s = AppState::new_(opening_seams());
  s.launch();
  ASSERT_EQ(s.tabs.size(), 1u);
  const auto& r = record_of(s, s.tabs[0].id);
  EXPECT_EQ(s.tabs[0].name, "Bracket");
  EXPECT_TRUE(r.edited);
  // Without the file there is neither a path to save to nor a hash to compare with, so both are
  // left out and the origin becomes untitled. The old name lives on in the tab's title, and with
  // its extension in the registry's.
  EXPECT_FALSE(r.path);
  EXPECT_FALSE(r.disk_hash);
  EXPECT_EQ(r.origin, efiles::Origin{efiles::Untitled{}});
  const auto key = s.registry.of_tab(s.tabs[0].id);
  ASSERT_TRUE(key);
  EXPECT_EQ(s.registry.find(*key)->title, "Bracket.part");
  for (auto& [id, held] : s.held) ::close(held.fd);
}

// One entry goes through all the cases. Each block uses a state of its own, and the listing taken
// at the start must still hold after each of them, since an entry dropped here would be unsaved
// work lost.
TEST(RecoverAtStart, EntriesThatStay) {
  RecoveryFolders f;
  // Held by a running program.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t alive = edit_and_die(f, pipe_fds[1]);
  char byte = 0;
  // The read blocks until the child has kept its copy. Without it the listing below could run
  // before there is an entry.
  ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const auto listed = f.entries();
  ASSERT_EQ(listed.size(), 1u);
  {
    AppState s;
    s.set_app_dir(f.app);
    // The first value of the pair tells whether the design was recovered. The entry is complete,
    // but the child that made it still runs and holds it.
    EXPECT_FALSE(files::recover(s, f.app, listed[0]).first);
    EXPECT_TRUE(s.tabs.empty());
  }
  ::kill(alive, SIGKILL);
  reap(alive);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  // Killing the child frees the entry but does not remove it, so the next block can take it up.
  EXPECT_EQ(f.entries(), listed);

  // The new entry cannot be written: the old one stays.
  {
    AppState s;
    s.set_app_dir(f.app);
    auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
    // Every write now fails as on a full disk, while reading the old entry still works.
    failing->fail_writes = cadkernel::vfs::IoError{cadkernel::vfs::IoError::Kind::Os, 28, "No space left on device"};
    const cadkernel::vfs::Restore scope(failing);
    const auto [back, doc] = files::recover(s, f.app, listed[0]);
    EXPECT_TRUE(back);
    EXPECT_TRUE(record_of(s, doc).edited);
    // The design comes back all the same, but its record names no recovery entry, since none could
    // be written. The old entry is then the one copy on disk that has the edits.
    EXPECT_FALSE(record_of(s, doc).recovery);
    for (auto& [id, held] : s.held) ::close(held.fd);
  }
  EXPECT_EQ(f.entries(), listed);

  // Without its record "entry", or with a design text that does not read.
  {
    AppState s;
    s.set_app_dir(f.app);
    const std::string folder = f.app + "/Recovery/" + listed[0];
    // Kept so that it can be put back before the design text is spoiled: each attempt then has one
    // thing wrong with it, and a refusal can be put down to that.
    const std::string entry = text_in(folder + "/entry");
    fs::remove(folder + "/entry");
    EXPECT_FALSE(files::recover(s, f.app, listed[0]).first);
    put_text(folder + "/entry", entry);
    put_text(folder + "/design.part", "PART 2\nBOGUS\n");
    EXPECT_FALSE(files::recover(s, f.app, listed[0]).first);
    // An assembly's entry waits for the assembly engine.
    put_text(folder + "/design.part", "  ASSEMBLY 4\n");
    EXPECT_FALSE(files::recover(s, f.app, listed[0]).first);
    // A refused entry must leave nothing behind: no half-opened tab, and no descriptor that would
    // hold the entry against a later attempt.
    EXPECT_TRUE(s.tabs.empty());
    EXPECT_TRUE(s.held.empty());
  }
  EXPECT_EQ(f.entries(), listed);
}

// ---- import ----

std::vector<std::uint8_t> exported(ombric_core::export_::Format format, std::vector<double> at) {
  std::vector<cadkernel::topo::Solid> solids;
  // One box, 10 on each side, for each start given: {0, 20} gives boxes from 0 to 10 and from 20
  // to 30, which do not touch and so stay two solids.
  for (const double x : at) solids.push_back(*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 10, 10, 10}));
  const Part part = Part::from_bodies("Bracket", std::move(solids));
  auto bytes = ombric_core::export_::export_named(part, format, 1, std::nullopt, "Bracket");
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After
  // a failure the caller gets an empty list.
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes.value_or(std::vector<std::uint8_t>{});
}

void put_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Built from a pair of iterators, so that zero bytes inside an archive are kept and do not end
  // the string.
  put_text(path, std::string(bytes.begin(), bytes.end()));
}

TEST(ImportStep, WhichFilesAreRead) {
  TempDir dir;
  const auto step = exported(ombric_core::export_::Format::Step, {0});
  const auto threemf = exported(ombric_core::export_::Format::ThreeMf, {0, 20});
  const std::string step_text(step.begin(), step.end());
  put_bytes(dir / "model.3MF", threemf);
  put_bytes(dir / ".3mf", threemf);
  put_bytes(dir / "a.3mfx", threemf);
  // Neither the extension nor the blank space in front matters for STEP: the file is known by how
  // its text starts.
  put_text(dir / "part.txt", "\n\n  \t" + step_text);
  put_text(dir / "Bracket.step", step_text);
  put_text(dir / "empty.stp", "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n");
  // Half the text keeps the opening that marks a STEP file but loses its end, so the refusal
  // speaks of damage and not of the wrong kind of file.
  put_text(dir / "cut.stp", step_text.substr(0, step_text.size() / 2));
  put_text(dir / "cut.3mf", "PK not really");
  put_text(dir / "notes.step", "hello");
  put_text(dir / "latin.step", "\xff\xfe");
  const std::string not_step = "it isn't a STEP file \u00b7 pick a .step, .stp or .3mf file";
  struct ReadCase {
    std::string name;
    std::size_t solids;
    std::string refusal;
  };
  // The extension .3mf counts in any case, unlike those of design files, but not when it is the
  // whole file name or when more letters follow. Those two are tried as STEP and refused, although
  // their bytes are a good 3MF package.
  const ReadCase cases[] = {
      {"model.3MF", 2, ""},
      {".3mf", 0, not_step},
      {"a.3mfx", 0, not_step},
      {"part.txt", 1, ""},
      {"Bracket.step", 1, ""},
      {"empty.stp", 0, "the file holds no solid to bring in"},
      {"cut.stp", 0, "it starts as a STEP file but can't be read through: it may be damaged or cut short"},
      {"cut.3mf", 0, "it can't be read as a 3MF file: it may be damaged or cut short"},
      {"notes.step", 0, not_step},
      {"latin.step", 0, not_step},
      {"missing.step", 0, "it isn't there any more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = files::read_step(dir / c.name);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->size(), c.solids);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.refusal);
    }
  }
}

TEST(ImportStep, IntoTheDesignInFront) {
  TempDir dir;
  put_bytes(dir / "Bracket.step", exported(ombric_core::export_::Format::Step, {0}));
  AppState s;
  s.seams = opening_seams();
  // With no design in front: a new design of that name.
  s.tabs.push_back(state::document::Document::new_("Demo", {}));
  s.tabs.push_back(state::document::Document::new_("Bracket", {}));
  // The tab in front has a document but no design engine, so there is nothing to import into.
  s.front = 0;
  files::import_step(s, dir / "Bracket.step");
  ASSERT_EQ(s.tabs.size(), 3u);
  // The new design takes the file's name as it is, although another tab has that title; it is not
  // numbered the way free_title would do it.
  EXPECT_EQ(s.tabs[2].name, "Bracket");
  EXPECT_EQ(s.front, 2u);

  // Into designs of each unit: the solids scaled to it.
  const std::pair<ombric_part::feature::LengthUnit, double> units[] = {
      {ombric_part::feature::LengthUnit::Millimeter, 1.0},
      {ombric_part::feature::LengthUnit::Centimeter, 0.1},
      {ombric_part::feature::LengthUnit::Inch, 1 / 25.4}};
  std::optional<double> mm_width;
  for (const auto& [unit, factor] : units) {
    Part start = Part::new_();
    start.state.meta.units = unit;
    const DocId doc = state::design::open_part(s, "Design", start);
    // A copy and not a reference, because the design's own part is changed by the import and
    // compared with this one after the undo.
    const Part before = s.designs.at(doc)->part();
    s.notices.clear();
    files::import_step(s, dir / "Bracket.step");
    const Part& part = s.designs.at(doc)->part();
    ASSERT_EQ(part.state.features.size(), 1u);
    const auto& feature = part.state.features[0];
    EXPECT_EQ(feature.name, "Bracket");
    const auto* import = feature.kind.as<FeatureKind::Import>();
    ASSERT_NE(import, nullptr);
    ASSERT_EQ(import->bodies.size(), 1u);
    const auto box = import->bodies.solids()[0].bbox();
    // The box is padded a little: widths keep the ratio of the units.
    if (!mm_width) mm_width = box.max.x - box.min.x;
    EXPECT_NEAR(box.max.x - box.min.x, *mm_width * factor, 1e-5 * *mm_width);
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_EQ(s.notices[0].text, "Import Bracket");
    ASSERT_TRUE(s.notices[0].button);
    EXPECT_EQ(s.notices[0].button->first, "Undo \u2318Z");
    EXPECT_EQ(s.tabs[s.front].selection, (std::vector<state::document::Item>{state::document::Item{
                                             state::document::Item::Feature{feature.id}}}));
    // The import adds a feature and may name its bodies, yet it must leave one undo step, or the
    // single undo below would take back just a part of it.
    EXPECT_EQ(part.undo.size(), 1u);
    EXPECT_EQ(part.undo[0].label, "Import Bracket");
    // One undo: the feature and its names go.
    s.undo(false);
    EXPECT_TRUE(s.designs.at(doc)->part().state == before.state);
  }
}

// A 3MF package of unit cubes with the names given.
std::vector<std::uint8_t> named_cubes(const std::vector<std::string>& names) {
  std::vector<cadkernel::tess::Mesh> meshes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Steps of 3 with cubes 1 wide leave gaps of 2 between them, so the bodies stay apart when the
    // file is read.
    const double x = 3.0 * static_cast<double>(i);
    const cadkernel::topo::Solid cube = *cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1});
    meshes.push_back(ombric_core::export_::solids_mesh(std::span(&cube, 1), 1, 1.0));
  }
  std::vector<cadkernel::io::threemf::Object3mf> objects;
  std::vector<cadkernel::io::threemf::Item3mf> items;
  for (std::size_t i = 0; i < names.size(); ++i) {
    objects.push_back({.name = names[i], .mesh = meshes[i]});
    // Each item places the object of the same index, so the order of the names is the order of the
    // bodies in the file.
    items.push_back({.object = i});
  }
  return *cadkernel::io::threemf::to_3mf_with(objects, items, {});
}

TEST(ImportStep, BodyNamesFromTheFile) {
  TempDir dir;
  put_bytes(dir / "Lids.3mf", named_cubes({"Lid", "Base"}));
  put_bytes(dir / "Broken.3mf", named_cubes({"Top", "Nut\nBolt"}));
  AppState s;
  s.seams = opening_seams();
  // A design that has a part named Lid already.
  Part start = Part::from_named_bodies("Box", {{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}), "Lid"}});
  const DocId doc = state::design::open_part(s, "Box", start);
  files::import_step(s, dir / "Lids.3mf");
  const Part& part = s.designs.at(doc)->part();
  // The import is the last feature added. Its bodies are counted from 0 in the order of the file,
  // so 0 is the one called Lid there and 1 is Base.
  const std::uint64_t made = part.state.features.back().id;
  EXPECT_EQ(part.part_name({made, 1}), "Base");
  // The name is taken by the design's own part, so the imported body may not have it as well. What
  // it is called instead is left open here.
  EXPECT_NE(part.part_name({made, 0}), "Lid");

  // A name that cannot be given: the design as it was, told.
  const auto read = files::read_step(dir / "Broken.3mf");
  ASSERT_TRUE(read);
  // If writing or reading the package changed the line feed, the name is one that can be given,
  // and the refusal below would have no cause.
  if (!(*read)[1].first || (*read)[1].first->find('\n') == std::string::npos) GTEST_SKIP() << "the name lost its line feed";
  const Part before = part;
  s.notices.clear();
  files::import_step(s, dir / "Broken.3mf");
  // State, undo steps and revision are compared separately: an import made and then undone could
  // restore the state and still leave a trace in the other two.
  EXPECT_TRUE(s.designs.at(doc)->part().state == before.state);
  EXPECT_EQ(s.designs.at(doc)->part().undo.size(), before.undo.size());
  EXPECT_EQ(s.designs.at(doc)->part().revision, before.revision);
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices[0].text, "a part's name must be a single line");
  // Nothing was changed, so the notice must not offer an undo, which would take back the earlier
  // import.
  EXPECT_FALSE(s.notices[0].button);
}

}  // namespace shell_opening_test
