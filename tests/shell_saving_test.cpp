// Saving designs over an application state in a temporary folder: the sheets that ask first, Save As and what
// a landed save leaves behind, files changed or gone behind the program's back, failed writes, the close and
// quit flows that wait on a save, renaming and moving files, writes and downloads of a browser platform,
// where a document lives, the view-direction test, and designs held by assemblies read again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "base/hash.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/png.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"
#include "support/counting_backend.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/save_window.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace shell_saving_test {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace designs = tarnel_fe::state::designs;
namespace efiles = tarnel_fe::engine::files;
namespace vfs = cadkernel::vfs;
namespace fs = std::filesystem;
using cadkernel::support::TempDir;
using designs::Loc;
using files::WriteOutcome;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

using tarnel_fe::testing::datum_part;
using tarnel_fe::testing::fnv1a;
using tarnel_fe::testing::SaveWindow;

// Builds the text a saved design without pictures should have: the part's own text passed through
// the picture writer with an empty map. Tests compare whole files with it, so a save that adds or
// drops a single byte fails. Call it after the edit under test, since it reads the part as it is
// in memory now.
std::string written_text(const Part& part) { return ombric_core::picture::text_with(part.text(true), {}); }

// ---- untitled titles and the sheets that ask first ----

TEST(SaveRoad, UntitledTitles) {
  // Each row pairs a title with whether it counts as untitled. The rows fix the rule: exactly
  // "Untitled", or that word, one space and a number that fits 32 unsigned bits. 4294967295 passes
  // and 4294967296 does not; leading zeros and a plus sign pass, while a minus sign, a tab, a
  // second space or trailing letters fail.
  struct UntitledCase {
    const char* title;
    bool untitled;
  };
  const UntitledCase cases[] = {
      {"Untitled", true},         {"Untitled 12", true},          {"Untitled 007", true},
      {"Untitled +12", true},     {"Untitled 4294967295", true},  {"Untitled ", false},
      {"Untitled -1", false},     {"Untitled 4294967296", false}, {"Untitled 1x", false},
      {"untitled 3", false},      {"Untitled  3", false},         {"Untitled +", false},
      {"Untitled design", false}, {"Untitled\t3", false},         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files::is_untitled(c.title), c.untitled) << c.title;
  // With true the first word is lowered and put after "Also"; with false the words come back as
  // they were.
  EXPECT_EQ(files::also("Saved", true), "Also saved");
  EXPECT_EQ(files::also("Saved as", false), "Saved as");
}

// Three tabs are added in a fixed order: 0 is Untitled 4, 1 is Untitled design and 2 is Bracket.
// The later lines choose the front tab by these indexes, so a tab added in between would shift
// them. A newly added tab is in front, which is why save acts on it at once.
TEST(SaveRoad, SheetsThatAskFirst) {
  SaveWindow w;
  // Untitled 4 without a path: named first.
  const DocId untitled = w.add_tab("Untitled 4");
  files::save(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Name this design");
  EXPECT_EQ(w.s.files.sheet->text, "Save asks where it goes next.");
  EXPECT_EQ(w.s.files.sheet->name_field, "Untitled 4");
  ASSERT_EQ(w.s.files.sheet->buttons.size(), 2u);
  // The button carries the document's id rather than relying on the front tab, so the answer still
  // reaches this design if another tab has come forward. No ask is queued until the sheet is
  // answered.
  EXPECT_EQ(w.s.files.sheet->buttons[1], (std::pair<std::string, files::Choice>{"Save", files::choice::SaveNamed{untitled}}));
  EXPECT_TRUE(w.s.files.asks.empty());

  // A titled design without a path goes straight to the panel, with no sheet.
  w.s.files.sheet.reset();
  w.add_tab("Untitled design");
  files::save(w.s);
  EXPECT_FALSE(w.s.files.sheet);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  // The title ends in a word and not a number, so it counts as a chosen name. The empty folder
  // goes with a design that has no path yet.
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SaveAs{"Untitled design", std::nullopt}}));

  // An armed command that edits Fillet 2.
  const DocId saved = w.add_tab("Bracket", datum_part(), w.at("Bracket.part"));
  state::document::Armed edit;
  edit.command = "Fillet";
  edit.name = "Fillet 2";
  // Setting the edited index is what makes this a change to an existing feature. The sheet then
  // speaks of "your changes to Fillet 2"; the Extrude further down has no index and no name, and
  // is spoken of by its command as something still open.
  edit.edit = 0;
  w.s.tabs.back().armed = edit;
  files::save(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Your changes to Fillet 2 are still open");
  EXPECT_EQ(w.s.files.sheet->text, "Save Without Them keeps Fillet 2 as it is in the file.");
  EXPECT_FALSE(w.s.files.sheet->name_field);
  std::vector<std::string> labels;
  for (const auto& [label, choice] : w.s.files.sheet->buttons) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Cancel", "Save Without Them", "Finish Fillet 2 and Save"}));
  EXPECT_EQ(w.s.files.sheet->buttons[2].second, files::Choice{files::choice::FinishAndSave{saved}});

  // The same on an untitled design: named first, the sentence after its title.
  w.s.front = 0;
  w.s.tabs[0].armed = edit;
  files::save(w.s);
  // The earlier sheet was not cleared, so this also shows that a new save replaces the sheet that
  // is up. The text joins both questions: the untitled title comes first, then the sentence about
  // the open command.
  EXPECT_EQ(w.s.files.sheet->title, "Name this design");
  EXPECT_EQ(w.s.files.sheet->text, "Untitled 4: Save Without Them keeps Fillet 2 as it is in the file.");
  EXPECT_EQ(w.s.files.sheet->name_field, "Untitled 4");

  // A new Extrude is left out, and the saved notice says so.
  w.s.front = 2;
  state::document::Armed extrude;
  extrude.command = "Extrude";
  w.s.tabs[2].armed = extrude;
  files::save(w.s);
  EXPECT_EQ(w.s.files.sheet->title, "Extrude is still open");
  EXPECT_EQ(w.s.files.sheet->text, "Save Without It leaves it out of the file.");
  // save_now writes without asking about the open command, unlike save, which raised the sheet
  // above. The reader therefore learns only from the end of the notice that the Extrude is not in
  // the file.
  files::save_now(w.s, saved, std::nullopt);
  ASSERT_FALSE(w.s.notices.empty());
  EXPECT_TRUE(w.s.notices.back().text.ends_with(" \u00b7 Extrude still open, not in the file")) << w.s.notices.back().text;
  w.s.tabs[2].armed = edit;
  EXPECT_EQ(files::left_out_said(w.s.tabs, saved), " \u00b7 changes to Fillet 2 still open, not in the file");
  // A command is not left open while a sketch is drawn, nor the Sketch command itself.
  w.s.tabs[2].mode = state::document::Mode::Sketch;
  EXPECT_FALSE(files::left_open(w.s.tabs, saved));
  w.s.tabs[2].mode = state::document::Mode::Part;
  w.s.tabs[2].armed->command = "Sketch";
  w.s.tabs[2].armed->name.reset();
  EXPECT_FALSE(files::left_open(w.s.tabs, saved));
}

// ---- Save As and what a landed save leaves ----

TEST(SaveRoad, FirstSaveAsThenSaveAsElsewhere) {
  SaveWindow w;
  // The design starts untitled and without a path, so the first Save As has to fill in everything
  // at once: file, tab name, record, registry entry, recent list and view record. The second Save
  // As then has to move all of that to another file.
  const DocId doc = w.add_tab("Untitled 3");
  const std::string a = w.at("Bracket.part");
  files::save_as(w.s, a);
  ASSERT_TRUE(fs::exists(a));
  const std::string text = text_in(a);
  EXPECT_EQ(text, written_text(w.part(doc)));
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "Saved Bracket.part \u00b7 " + w.place(a));
  ASSERT_TRUE(w.s.notices[0].button);
  EXPECT_EQ(w.s.notices[0].button->first, files::reveal_label());
  EXPECT_EQ(w.s.notices[0].button->second, (state::action::Action{state::action::File{files::act::Reveal{a}}}));
  EXPECT_EQ(w.s.tabs[0].name, "Bracket");
  const auto& r = w.record(doc);
  EXPECT_EQ(r.path, a);
  EXPECT_EQ(r.origin, (efiles::Origin{efiles::FromFile{a}}));
  // Two hashes with different jobs. The disk hash covers the bytes in the file and is what a later
  // save compares with the disk; the saved hash covers design_text(), the design's own text.
  // Mixing them up would report a change where there is none, or miss one.
  EXPECT_EQ(r.disk_hash, fnv1a(text));
  EXPECT_EQ(r.saved_hash, fnv1a(w.part(doc).design_text()));
  EXPECT_FALSE(r.edited);
  // The key is taken once and used again after the second Save As. It stays the design's identity
  // while its location changes from one file to the other, and assemblies refer to a design by
  // such a key.
  const auto key = w.s.registry.of_tab(doc);
  ASSERT_TRUE(key);
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::file(a));
  ASSERT_FALSE(w.s.files.recent.empty());
  EXPECT_EQ(w.s.files.recent[0], a);
  // The view record follows the saved file.
  EXPECT_TRUE(efiles::read_view(*w.s.files.app_dir, a));

  // An edit, then Save As to B.part: the cache folder, registry and recent list move with it.
  w.rename_feature(doc, "Top datum");
  const std::string b = w.at("B.part");
  files::save_as(w.s, b);
  EXPECT_EQ(text_in(b), written_text(w.part(doc)));
  // The first file keeps the text from before the rename, so Save As elsewhere leaves the old file
  // alone. The recent list then holds both, the newest first.
  EXPECT_NE(text_in(a), text_in(b));
  EXPECT_TRUE(w.s.notices.back().text.starts_with("Saved as B.part \u00b7 ")) << w.s.notices.back().text;
  EXPECT_EQ(w.s.tabs[0].name, "B");
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::file(b));
  EXPECT_EQ(w.s.files.recent[0], b);
  EXPECT_EQ(w.s.files.recent[1], a);
  EXPECT_TRUE(fs::exists(efiles::cache_of(*w.s.files.app_dir, b) + "/path"));
  EXPECT_FALSE(w.record(doc).edited);

  // Save As onto its own file behaves as Save, with the check: a changed file raises the sheet.
  put_text(b, "PART 2\nchanged elsewhere\n");
  files::save_as(w.s, b);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "\u201cB.part\u201d changed since you opened it");
  EXPECT_EQ(text_in(b), "PART 2\nchanged elsewhere\n");

  // Save As onto a file another tab shows is refused, nothing written.
  const DocId other = w.add_tab("Other", datum_part("Other datum"), w.at("Other.part"));
  const std::string before = text_in(w.at("Other.part"));
  // Adding the other tab brought it to the front, and save_as works on the front tab. Without this
  // line the test would save Other onto its own file instead of B onto Other's.
  w.s.front = 0;
  files::save_as(w.s, w.at("Other.part"));
  EXPECT_EQ(text_in(w.at("Other.part")), before);
  EXPECT_EQ(w.record(doc).path, b);
  EXPECT_EQ(w.record(other).path, w.at("Other.part"));
}

// A rename makes the design edited and keep_recovery then writes an entry for it under the
// application folder. A landed save has to undo all of it: the entry's file, the record's link to
// it, the edited mark, and the notice saying that this design still has unsaved changes.
TEST(SaveRoad, SaveClearsItsUnsavedNoticesAndRecoveryEntry) {
  SaveWindow w;
  const std::string path = w.at("Bracket.part");
  const DocId doc = w.add_tab("Bracket", datum_part(), path);
  w.rename_feature(doc, "Moved");
  files::keep_recovery(w.s);
  ASSERT_TRUE(w.record(doc).recovery);
  // Copied out before the save, because the save empties the optional that holds the name and the
  // test still needs it to look for the file.
  const std::string entry = *w.record(doc).recovery;
  ASSERT_TRUE(fs::exists(*w.s.files.app_dir + "/Recovery/" + entry));
  w.s.toast("First");
  w.s.toast("Bracket still has unsaved changes");
  w.s.toast("Last");
  files::save(w.s);
  EXPECT_FALSE(w.record(doc).recovery);
  EXPECT_FALSE(fs::exists(*w.s.files.app_dir + "/Recovery/" + entry));
  EXPECT_FALSE(w.record(doc).edited);
  const auto texts = w.notices();
  // Three notices went in, one was dropped and one was added, which makes three again. The two
  // unrelated ones keep their order and the saved notice comes last.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "First");
  EXPECT_EQ(texts[1], "Last");
  EXPECT_EQ(texts[2], "Saved Bracket.part \u00b7 " + w.place(path));
}

// The sketch refers to a.png and missing.png, while the record holds bytes for a.png and
// unused.png. Only the picture found on both sides, a.png, may reach the file: missing.png has no
// bytes to write and nothing in the design shows unused.png.
TEST(SaveRoad, TheFileCarriesTracedPicturesAndHoleChoices) {
  SaveWindow w;
  Part part = datum_part();
  ombric_sketch::model::Sketch sketch;
  ASSERT_TRUE(sketch.add_picture("pictures/a.png", 10, 10, 0, 0, 5).has_value());
  ASSERT_TRUE(sketch.add_picture("pictures/missing.png", 10, 10, 0, 0, 5).has_value());
  part.add_sketch("Sketch 1", std::move(sketch), {});
  part.undo.clear();
  const DocId doc = w.add_tab("Traced", std::move(part));
  // Makes three equal bytes behind a shared pointer. The sharing matters below, where the pointers
  // themselves are compared: design_file hands on the same bytes instead of a copy.
  const auto bytes = [](std::uint8_t b) { return std::make_shared<const std::vector<std::uint8_t>>(3, b); };
  w.record(doc).pictures = {{"pictures/a.png", bytes(1)}, {"pictures/unused.png", bytes(2)}};
  const std::uint64_t feature = w.part(doc).state.features.front().id;
  // Hole choices live beside the open design and not in its part. design_file has to put them into
  // the part it returns, otherwise they would be lost on the way to the file.
  w.s.designs.at(doc)->holes = {{feature, {{"size", 2}}}};

  const auto design = files::design_file(w.s, doc);
  ASSERT_TRUE(design);
  EXPECT_EQ(design->pictures.size(), 1u);
  EXPECT_EQ(design->pictures.at("pictures/a.png").get(), w.record(doc).pictures.at("pictures/a.png").get());
  EXPECT_EQ(efiles::holes_in(*design->part), (efiles::HoleMap{{feature, {{"size", 2}}}}));

  const std::string path = w.at("Traced.part");
  files::save_as(w.s, path);
  const std::string text = text_in(path);
  // The expected text is built from the same part and picture map that design_file returned, so
  // pictures and hole choices are both covered. The disk hash includes the pictures as well, and
  // the record is left with just the one picture that was written.
  EXPECT_EQ(text, ombric_core::picture::text_with(design->part->text(true), design->pictures));
  EXPECT_EQ(w.record(doc).disk_hash, fnv1a(text));
  EXPECT_EQ(w.record(doc).pictures.size(), 1u);
  const auto read = ombric_core::picture::read_design(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->pictures.size(), 1u);
  EXPECT_EQ(*read->pictures.at("pictures/a.png"), std::vector<std::uint8_t>(3, 1));
}

// ---- reference pictures ----

// A PNG of one pixel whose header claims the given size, its header CRC made right.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = ombric_core::png::encode_rgba(1, 1, std::vector<std::uint8_t>{1, 2, 3, 255});
  // A PNG begins with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
  // so the width starts at byte 16 and the height at byte 20. Both are big-endian: 8001 is 0x1f41
  // and is written as 00, 00, 1f, 41.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xffffffffu;
  // The checksum covers the chunk's type and its 13 data bytes, which are bytes 12 to 28, and is
  // stored big-endian at byte 29. It has to be computed after the sizes are patched, or a reader
  // that checks it would turn the picture away for a bad header before looking at the size.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    // One round of the reflected CRC-32 for each bit. Subtracting the low bit from zero gives a
    // mask of all ones when the bit is set and zero when it is not, so the polynomial is applied
    // only in the first case.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(Pictures, LimitsNamesAndLookups) {
  SaveWindow w;
  const DocId doc = w.add_tab("Plan");
  // A real picture of 2 by 2 pixels, four bytes a pixel, which makes the 16 bytes. It decodes, so
  // whatever happens in the name cases comes from the name alone.
  const auto tiny = ombric_core::png::encode_rgba(2, 2, std::vector<std::uint8_t>(16, 200));

  // Names: white space and separators become "-", and the numbered candidates keep the extension.
  struct NameCase {
    const char* wanted;
    const char* name;
  };
  // The rows run in order against one record, so a name taken by an earlier row forces a number on
  // a later one. The number goes before the last dot: ".png" has an empty stem and becomes
  // "-1.png". Names without an extension get the number and a bare dot. Once white space and
  // separators are replaced, "", "." and ".." leave no name and fall back to "picture".
  const NameCase names[] = {
      {"site plan.png", "pictures/site-plan.png"}, {"site plan.png", "pictures/site-plan-1.png"},
      {"site\tplan.png", "pictures/site-plan-2.png"}, {"scan", "pictures/scan"},
      {"scan", "pictures/scan-1."},                {".png", "pictures/.png"},
      {".png", "pictures/-1.png"},                 {"a/../../x.png", "pictures/a-..-..-x.png"},
      {"..", "pictures/picture"},                  {"", "pictures/picture-1."},
      {".", "pictures/picture-2."},                {"c:\\x.png", "pictures/c:-x.png"},
      {"gro\u00dfe\u3000karte.jpg", "pictures/gro\u00dfe-karte.jpg"},
  };
  for (const auto& c : names) {
    const auto got = files::add_picture(w.s, doc, c.wanted, tiny);
    ASSERT_TRUE(got) << c.wanted << ": " << got.error();
    EXPECT_EQ(got->key, c.name) << c.wanted;
    EXPECT_EQ(std::pair(got->width, got->height), std::pair(2U, 2U)) << c.wanted;
    const auto kept = files::picture_bytes(w.s, doc, got->key);
    // The lookup may give nothing, and then an empty vector is compared, so a missing picture
    // shows up as a failed check instead of a null dereference.
    EXPECT_EQ(kept ? *kept : std::vector<std::uint8_t>{}, tiny);
  }
  // Counted after the name cases and compared at the end, to show that none of the refused
  // pictures below leaves an entry behind.
  const auto count = w.record(doc).pictures.size();
  EXPECT_FALSE(files::picture_bytes(w.s, doc, "pictures/none.png"));
  EXPECT_FALSE(files::picture_bytes(w.s, DocId{4242}, "pictures/site-plan.png"));
  EXPECT_EQ(files::add_picture(w.s, DocId{4242}, "a.png", tiny).error(), "no design to trace in");

  // Sizes: 8 MiB passes the size check, one byte more is refused in whole MB rounded up.
  auto padded = tiny;
  // 8 times 1024 times 1024 is 8,388,608 bytes, reached by zeros after the end of the picture.
  // Whether a decoder accepts such a tail is left open: the test wants only that any refusal is
  // not about the size. One byte more is over the limit, and rounding up makes the message say 9
  // MB.
  padded.resize(8'388'608, 0);
  const auto at_limit = files::add_picture(w.s, doc, "big.png", padded);
  EXPECT_TRUE(at_limit || at_limit.error().find(" MB \u00b7 ") == std::string::npos) << at_limit.error();
  padded.push_back(0);
  EXPECT_EQ(files::add_picture(w.s, doc, "big.png", padded).error(),
            "it's 9 MB \u00b7 pictures up to 8 MB can be traced; a smaller copy will do");
  // Pixels: 8000 × 8000 passes the pixel check (this one then fails to decode), 8001 × 8000 is refused.
  const auto square = files::add_picture(w.s, doc, "huge.png", png_claiming(8000, 8000));
  ASSERT_FALSE(square);
  EXPECT_EQ(square.error().find("megapixels"), std::string::npos) << square.error();
  EXPECT_EQ(files::add_picture(w.s, doc, "huge.png", png_claiming(8001, 8000)).error(),
            "it's 8001 \u00d7 8000 pixels \u00b7 pictures up to 64 megapixels can be traced; a smaller copy will do");
  EXPECT_FALSE(files::add_picture(w.s, doc, "text.png", std::vector<std::uint8_t>{'h', 'i'}));
  // The picture at the size limit counts only if the decoder took it, hence the conditional one.
  EXPECT_EQ(w.record(doc).pictures.size(), count + (at_limit ? 1 : 0));
}

// ---- saving a copy ----

TEST(SaveCopy, ACopyIsADesignOfItsOwn) {
  SaveWindow w;
  const std::string path = w.at("docs/Bracket.part");
  const DocId doc = w.add_tab("Bracket", datum_part(), path);
  w.rename_feature(doc, "Mine");
  // Renaming the feature changes the part, and this brings the record's edited mark up to date.
  // The record is then copied, because the checks at the end compare the live one with how it was
  // before the copy was made.
  files::refresh_edited(w.s, doc);
  const files::Saved before = w.record(doc);
  const auto key = w.s.registry.of_tab(doc);

  // The ask proposes the title with " copy" in the folder of the design's own file. Nothing is
  // written until SaveCopyTo brings the chosen path back.
  w.s.run(state::action::Action{state::action::File{files::act::SaveCopy{}}});
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SaveCopy{"Bracket copy", w.at("docs")}}));

  // Onto its own file: refused like any open file.
  files::save_copy(w.s, path);
  EXPECT_EQ(w.s.notices.back().text, "Bracket.part is open already \u00b7 close it first, or choose another name");

  state::document::Armed edit;
  edit.command = "Fillet";
  edit.name = "Fillet 2";
  edit.edit = 0;
  w.s.tabs[0].armed = edit;
  const std::string copy = w.at("docs/Bracket copy.part");
  w.s.run(state::action::Action{state::action::File{files::act::SaveCopyTo{copy}}});
  // The copy is read back from the disk, so these checks are about what was written. It has an id
  // of its own, without which the program would take two files for one design, and it contains the
  // rename that the original file does not have yet.
  const auto read = ombric_core::picture::read_design(copy);
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(read->part.state.meta.id, w.part(doc).state.meta.id);
  EXPECT_EQ(read->part.state.features.front().name, "Mine");
  EXPECT_EQ(w.s.notices.back().text, "Saved a copy: Bracket copy.part \u00b7 " + w.place(copy) +
                                         " \u00b7 changes to Fillet 2 still open, not in the file");
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().button->first, "Open It");
  EXPECT_EQ(w.s.notices.back().button->second,
            (state::action::Action{state::action::File{files::act::OpenFile{copy}}}));
  EXPECT_EQ(w.s.files.recent[0], copy);
  // The document itself did not move.
  EXPECT_EQ(w.record(doc).path, path);
  // A copy is not a save of the document. Its hashes, path, key and title stay, and it is still
  // edited, because its own file still has the old text. Clearing the mark here would let the tab
  // close without asking while its work was missing from its file.
  EXPECT_EQ(w.record(doc).disk_hash, before.disk_hash);
  EXPECT_EQ(w.record(doc).saved_hash, before.saved_hash);
  EXPECT_TRUE(w.record(doc).edited);
  EXPECT_EQ(w.s.tabs[0].name, "Bracket");
  EXPECT_EQ(w.s.registry.of_tab(doc), key);
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::file(path));

  // A demo tab is not saved.
  w.s.tabs.push_back(state::document::Document::new_(
      "Demo", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {},
                                            [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; })));
  w.s.front = 1;
  files::ask_save_copy(w.s);
  EXPECT_EQ(w.s.notices.back().text, "Demo is a demo: it isn't saved");
}

// ---- exports and output records ----

Part box_part() {
  // A box of 10 by 20 by 5. The rebuild comes before the part is used because the export test
  // takes a body key from the part's results. Clearing the undo list leaves a part without
  // history.
  auto box = cadkernel::ops::primitives::make_box(cadkernel::math::Vec3{0, 0, 0}, cadkernel::math::Vec3{10, 20, 5});
  EXPECT_TRUE(box);
  Part part = Part::from_bodies("Bracket", {*box});
  part.rebuild();
  part.undo.clear();
  return part;
}

// Finds one document's row of one kind, or gives null. The pointer points into the list passed in,
// so it lives only as long as that list. Passing a fresh outputs() result works only when the
// pointer is used within the same statement, as the callers here do.
const files::Output* output_of(const std::vector<files::Output>& rows, DocId doc, files::OutputKind kind) {
  for (const auto& row : rows) {
    if (row.doc == doc && row.kind == kind) return &row;
  }
  return nullptr;
}

// Follows one STEP output through its states: not made, up to date after the export, stale after
// an edit, up to date when made again, and not made once its file is deleted. outputs() returns a
// list as of that moment, so the test calls it again after each change.
TEST(Exports, OutputRowsFollowTheDesignAndItsFiles) {
  SaveWindow w;
  const DocId doc = w.add_tab("Bracket", box_part(), w.at("Bracket.part"));
  auto rows = files::outputs(w.s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (files::Output{"Bracket.3mf", std::nullopt, std::nullopt, doc, files::OutputState::NotMade,
                                   files::OutputKind::ThreeMf}));
  EXPECT_EQ(rows[1], (files::Output{"Bracket.step", std::nullopt, std::nullopt, doc, files::OutputState::NotMade,
                                   files::OutputKind::Step}));

  // export_design only asks where the file should go, and export_to does the writing once a path
  // is known. The ask proposes the folder the design lives in.
  files::export_design(w.s, files::Format::Step, std::nullopt, false);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::Export{"Bracket", files::Format::Step, SaveWindow::real(w.dir.path().string())}}));
  const std::string step = w.at("out/Bracket.step");
  files::export_to(w.s, files::Format::Step, step, std::nullopt);
  // Reading the file back and counting one solid shows that it holds usable geometry and is not
  // merely present.
  const auto solids = files::read_step(step);
  ASSERT_TRUE(solids) << solids.error();
  EXPECT_EQ(solids->size(), 1u);
  EXPECT_EQ(w.s.notices.back().text, "Exported Bracket.step \u00b7 " + w.place(step));
  rows = files::outputs(w.s);
  EXPECT_EQ(output_of(rows, doc, files::OutputKind::Step)->state, files::OutputState::UpToDate);
  EXPECT_EQ(output_of(rows, doc, files::OutputKind::Step)->path, step);
  EXPECT_EQ(output_of(rows, doc, files::OutputKind::ThreeMf)->state, files::OutputState::NotMade);

  // One part of the design is written but never recorded.
  const auto body = w.part(doc).results.back().body_keys.front();
  // Giving a body key exports that body alone. The record still has one output afterwards, so such
  // a file gets no row and does not go stale with the design. A key that is not in the design,
  // such as 999, ends in a notice and not in a file.
  const std::string one = w.at("out/Bracket - Lid.stl");
  files::export_to(w.s, files::Format::Stl, one, body);
  EXPECT_TRUE(fs::exists(one));
  EXPECT_EQ(w.record(doc).outputs.size(), 1u);
  files::export_design(w.s, files::Format::Stl, body, false);
  EXPECT_EQ(std::get<files::ask::ExportPart>(w.s.files.asks.back()).name, "Bracket - " + w.part(doc).part_name(body));
  files::export_design(w.s, files::Format::Stl, ombric_part::feature::BodyKey{999, 0}, false);
  EXPECT_EQ(w.s.notices.back().text, "Bracket \u00b7 that part is gone since it was picked");

  // An edit makes it stale; making it again updates it in place; once more it is only made.
  w.rename_feature(doc, "Moved");
  EXPECT_EQ(output_of(files::outputs(w.s), doc, files::OutputKind::Step)->state, files::OutputState::Stale);
  // Making the output needs no panel here, because the recorded path is known and its file is
  // still there. The wording follows the state before the call: a stale file is "Updated", while
  // one that was up to date is "Made".
  files::make_output_asked(w.s, doc, files::OutputKind::Step, false);
  EXPECT_EQ(w.s.notices.back().text, "Updated Bracket.step \u00b7 " + w.place(step));
  EXPECT_EQ(output_of(files::outputs(w.s), doc, files::OutputKind::Step)->state, files::OutputState::UpToDate);
  files::make_output_asked(w.s, doc, files::OutputKind::Step, false);
  EXPECT_EQ(w.s.notices.back().text, "Made Bracket.step \u00b7 " + w.place(step));

  // The file deleted: not made, and making it asks where.
  fs::remove(step);
  // The state is looked up on the disk at each call and not only in the record. A deleted file
  // therefore turns the row back to not made, and making it goes through the panel again.
  EXPECT_EQ(output_of(files::outputs(w.s), doc, files::OutputKind::Step)->state, files::OutputState::NotMade);
  w.s.files.asks.clear();
  files::make_output_asked(w.s, doc, files::OutputKind::Step, false);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<files::ask::Export>(w.s.files.asks[0]));

  // Still rebuilding: told, nothing asked.
  w.s.designs.at(doc)->preview_matches = true;
  files::export_design(w.s, files::Format::Step, std::nullopt, false);
  EXPECT_EQ(w.s.notices.back().text, "Bracket.step \u00b7 Rebuilding \u00b7 it can be made once it lands");
  // Put back so that the checks that follow are not answered with the rebuilding notice.
  w.s.designs.at(doc)->preview_matches = false;

  // A drawing's row, and a demo in front.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(state::document::Document::new_(
      "Sheet", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Drawing, {}, {}, builder)));
  const DocId drawing = w.s.tabs.back().id;
  // The row's second field gives the reason this output cannot be made. Asking for it anyway shows
  // that same reason after the file name.
  EXPECT_EQ(*output_of(files::outputs(w.s), drawing, files::OutputKind::Pdf),
            (files::Output{"Sheet.pdf", "Drawings come in a later build", std::nullopt, drawing,
                           files::OutputState::NotMade, files::OutputKind::Pdf}));
  files::make_output_asked(w.s, drawing, files::OutputKind::Pdf, false);
  EXPECT_EQ(w.s.notices.back().text, "Sheet.pdf \u00b7 Drawings come in a later build");
  w.s.front = 1;
  files::export_design(w.s, files::Format::Step, std::nullopt, false);
  EXPECT_EQ(w.s.notices.back().text, "Sheet is a demo, not on the kernel yet: it can't be exported");
}

// The sheet is driven by rows written into the design's facts by hand, so no feature has to break
// in the kernel. The part supplies the names: ids[0] is Fillet 2 and ids[1] to ids[4] are A to D,
// in the order they were added.
TEST(Exports, BrokenFeaturesSheet) {
  SaveWindow w;
  Part part = datum_part("Fillet 2");
  std::vector<std::uint64_t> ids{part.state.features.front().id};
  for (const char* name : {"A", "B", "C", "D"}) ids.push_back(part.add(name, FeatureKind(FeatureKind::Datum{})));
  part.rebuild();
  const DocId doc = w.add_tab("Bracket", std::move(part));
  using RowState = ombric_core::browser::RowState;
  const auto broken = [](std::uint64_t id) {
    return tarnel_fe::engine::facts::FeatureRow{RowState::Broken{"no edge"}, "", id};
  };
  // A feature that is whole itself but builds on a broken one. The sheet only counts these, so the
  // ids 50 to 52 used below need not exist in the part.
  const auto upstream = [](std::uint64_t id) {
    return tarnel_fe::engine::facts::FeatureRow{RowState::BrokenUpstream{1}, "", id};
  };
  struct SheetCase {
    std::vector<tarnel_fe::engine::facts::FeatureRow> rows;
    const char* title;
    const char* text;
  };
  const std::uint64_t unknown = 9999;
  // One or two broken features are named in full. With four, the first is named and the rest
  // counted, giving "A and 3 more". The features that build on them are counted apart, in words
  // that follow the number: "the feature that builds" for one, "the 3 features that build" for
  // three.
  const SheetCase cases[] = {
      {{broken(ids[0])}, "Fillet 2 is broken", "The export will be missing it."},
      {{broken(ids[1]), broken(ids[2]), upstream(50), upstream(51), upstream(52)},
       "A and B are broken",
       "The export will be missing them, and the 3 features that build on them."},
      {{broken(ids[1]), broken(ids[2]), broken(ids[3]), broken(ids[4]), upstream(50)},
       "A and 3 more are broken",
       "The export will be missing them, and the feature that builds on them."},
      {{broken(unknown), broken(ids[1]), upstream(50), upstream(51)},
       "2 features is broken",
       "The export will be missing it, and the 2 features that build on it."},
  };
  // The choice to run if the user goes ahead. The sheet puts it on its first button unchanged, so
  // the interrupted export continues with the same format and body.
  const files::Choice go = files::choice::ExportAnyway{files::Format::Step, std::nullopt};
  for (const auto& c : cases) {
    w.s.designs.at(doc)->facts.rows = c.rows;
    const auto sheet = files::broken_sheet(w.s, doc, go);
    ASSERT_TRUE(sheet) << c.title;
    EXPECT_EQ(sheet->title, c.title);
    EXPECT_EQ(sheet->text, c.text);
    ASSERT_EQ(sheet->buttons.size(), 2u);
    EXPECT_EQ(sheet->buttons[0], (std::pair<std::string, files::Choice>{"Export Anyway", go}));
    EXPECT_EQ(sheet->buttons[1].first, "Cancel");
  }
  w.s.designs.at(doc)->facts.rows = {tarnel_fe::engine::facts::FeatureRow{RowState::Built{}, "", ids[0]}};
  EXPECT_FALSE(files::broken_sheet(w.s, doc, go));

  // The export raises it, unless confirmed.
  w.s.designs.at(doc)->facts.rows = {broken(ids[0])};
  files::export_design(w.s, files::Format::Step, std::nullopt, false);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Fillet 2 is broken");
  EXPECT_TRUE(w.s.files.asks.empty());
  w.s.files.sheet.reset();
  // The last argument says the question has been answered. Without it, Export Anyway would come
  // back to the same sheet again and again.
  files::export_design(w.s, files::Format::Step, std::nullopt, true);
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.asks.size(), 1u);
}

TEST(Exports, SketchFiles) {
  SaveWindow w;
  w.add_tab("Plate");
  std::string made = "0\nSECTION\n";
  w.s.seams.sketch.sketch_export =
      [&](const AppState&,
          files::SketchFile kind) -> std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string> {
    if (made.empty()) return std::unexpected(std::string("the sketch is empty"));
    return std::pair{std::string(kind == files::SketchFile::Svg ? "Sketch 1.svg" : "Sketch 1.dxf"),
                     std::vector<std::uint8_t>(made.begin(), made.end())};
  };
  files::export_sketch(w.s, files::SketchFile::Dxf);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  // The ask carries the exporter's file name without its extension; the format travels beside it.
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SketchOut{"Sketch 1", files::SketchFile::Dxf}}));
  // Into a folder that is not there yet.
  const std::string path = w.at("new/deeper/Sketch 1.dxf");
  files::export_sketch_to(w.s, files::SketchFile::Dxf, path);
  EXPECT_EQ(text_in(path), made);
  EXPECT_EQ(w.s.notices.back().text, "Exported Sketch 1.dxf \u00b7 " + efiles::shown(w.at("new/deeper")));
  EXPECT_TRUE(w.s.notices.back().button);
  // A sketch file is not recorded as an output of the design, so it gets no row and cannot become
  // stale.
  EXPECT_TRUE(w.record(w.s.tabs[0].id).outputs.empty());
  // A failed write leaves the file that was there whole.
  {
    // The failing backend is in place only until the end of this block, when Restore puts the
    // earlier one back, so the file below is read normally. The content is changed first, since
    // otherwise an overwritten file could not be told from one left whole.
    auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
    failing->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, ENOSPC, "No space left on device"};
    failing->fail_plain_writes = true;
    const vfs::Restore scope(failing);
    made = "changed";
    files::export_sketch_to(w.s, files::SketchFile::Dxf, path);
  }
  EXPECT_EQ(text_in(path), "0\nSECTION\n");
  EXPECT_TRUE(w.s.notices.back().text.starts_with("Sketch 1.dxf not made \u00b7 ")) << w.s.notices.back().text;
  made.clear();
  files::export_sketch(w.s, files::SketchFile::Svg);
  EXPECT_EQ(w.s.notices.back().text, "the sketch is empty");
}

// ---- files changed behind the program's back ----

TEST(SaveRoad, FilesChangedOrGoneBehindItsBack) {
  SaveWindow w;
  const std::string path = w.at("docs/bracket.part");
  const DocId doc = w.add_tab("bracket", datum_part(), path);
  const std::string original = text_in(path);
  // The unsaved rename makes the text in memory differ from the file. Had a save gone through
  // where it should have waited, the file comparisons below would show it.
  w.rename_feature(doc, "Mine");

  // One changed byte: the sheet, nothing written.
  std::string changed = original;
  // Flips the lowest bit of the byte in the middle. The length stays the same, so only a check of
  // the content can notice it.
  changed[changed.size() / 2] ^= 1;
  put_text(path, changed);
  // Waiting means the save has handed over to a question and written nothing. Callers in the
  // middle of a close or quit must not take it for Done.
  EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Waiting);
  ASSERT_TRUE(w.s.files.sheet);
  // A reference into the optional sheet, valid only until the sheet is reset further down.
  const auto& sheet = *w.s.files.sheet;
  EXPECT_EQ(sheet.title, "\u201cbracket.part\u201d changed since you opened it");
  EXPECT_EQ(sheet.text, "Something else changed it in " + w.place(path) +
                            ": another app, or a sync such as Dropbox or iCloud. Saving now replaces that version "
                            "with yours.");
  ASSERT_EQ(sheet.buttons.size(), 3u);
  EXPECT_EQ(sheet.buttons[0], (std::pair<std::string, files::Choice>{"Cancel", files::choice::Cancel{}}));
  EXPECT_EQ(sheet.buttons[1], (std::pair<std::string, files::Choice>{"Save Anyway", files::choice::SaveInPlace{doc}}));
  EXPECT_EQ(sheet.buttons[2], (std::pair<std::string, files::Choice>{"Save As\u2026", files::choice::SaveAsFor{doc}}));
  EXPECT_EQ(text_in(path), changed);

  // A replacement that is not UTF-8 is a change too, not overwritten unasked.
  w.s.files.sheet.reset();
  // The bytes ff and fe cannot occur in UTF-8. A check that first turned the file into text would
  // fail here and might take the file for unreadable, which lets the save go on. Comparing raw
  // bytes keeps it a change.
  put_text(path, original + "\xff\xfe");
  EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Waiting);
  EXPECT_TRUE(w.s.files.sheet);
  EXPECT_EQ(text_in(path), original + "\xff\xfe");

  // The same bytes written again (a new time) are fine: saved.
  put_text(path, original);
  EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Done);
  EXPECT_EQ(text_in(path), written_text(w.part(doc)));

  // A file that cannot be read is fine: the write that follows reports itself.
  {
    auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
    // With the reads failing there is nothing to compare, and refusing would block a save that
    // might still work. The check lets it pass and leaves it to the write to report trouble.
    failing->fail_reads_of = {path};
    const vfs::Restore scope(failing);
    w.rename_feature(doc, "Again");
    EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Done);
    // Nor is one whose existence cannot be told: it is not "no longer" there.
    failing->fail_metadata_of = {path};
    failing->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, EIO, "Input/output error"};
    w.s.files.asks.clear();
    EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Failed);
    EXPECT_TRUE(w.s.files.asks.empty());
    EXPECT_TRUE(w.s.notices.back().text.starts_with("Couldn't save bracket.part \u00b7 ")) << w.s.notices.back().text;
  }
  // The failed attempt left the file as the save before it had written it, with the feature named
  // "Again".
  EXPECT_EQ(text_in(path), written_text(w.part(doc)));

  // Deleted: the gone sentence and the save panel in its folder.
  fs::remove(path);
  w.s.files.asks.clear();
  EXPECT_EQ(files::save_checked_as(w.s, doc, path, "Saved"), WriteOutcome::Waiting);
  const std::string gone = "\u201cbracket.part\u201d is no longer in " + w.place(path) + " \u00b7 choose where to save it";
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  // The ask holds the name, the folder and the sentence to show, so the panel can open where the
  // file used to be. The outcome is again Waiting, and nothing recreates the file unasked.
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SaveGone{"bracket", w.at("docs"), gone}}));
  EXPECT_FALSE(fs::exists(path));

  // A design never given a disk hash is never reported changed.
  put_text(path, "PART 2\nsomething else\n");
  // Without a recorded hash there is nothing to compare with, so the different text on the disk is
  // let through.
  w.record(doc).disk_hash.reset();
  EXPECT_EQ(std::get<files::DiskFine>(files::disk_says(w.s, doc, path)), files::DiskFine{});
}

// A close and a quit are both waiting on this save when it fails. The file, the hashes, the recent
// list and the tab must stay as they were, and both waiting lists must be emptied. If they were
// not, a later save could close the tab or quit the program long after the user had moved on.
TEST(SaveRoad, AFailedWriteChangesNothingAndEndsTheWaitingClose) {
  SaveWindow w;
  const std::string path = w.at("Bracket.part");
  const DocId doc = w.add_tab("Bracket", datum_part(), path);
  const std::string before = text_in(path);
  w.rename_feature(doc, "Mine");
  const files::Saved was = w.record(doc);
  const auto recent = w.s.files.recent;
  w.s.files.waiting = {doc};
  w.s.files.quit_queue = {doc};

  auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
  failing->fail_writes = vfs::IoError{vfs::IoError::Kind::Os, EACCES, "Permission denied"};
  const vfs::Restore scope(failing);
  // Makes the same kind of failing write directly to learn the reason as the file layer words it.
  // The expected notice is built from it, so the test does not depend on the system's wording.
  const auto why = efiles::write_bytes(path, {'x'});
  ASSERT_TRUE(why);
  files::save_waited_on(w.s, doc);
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "Couldn't save Bracket.part \u00b7 " + *why);
  EXPECT_FALSE(w.s.notices[0].button);
  EXPECT_EQ(text_in(path), before);
  EXPECT_EQ(w.record(doc).disk_hash, was.disk_hash);
  EXPECT_EQ(w.record(doc).saved_hash, was.saved_hash);
  EXPECT_EQ(w.s.files.recent, recent);
  EXPECT_EQ(w.s.tabs.size(), 1u);
  EXPECT_TRUE(w.s.files.waiting.empty());
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_FALSE(w.s.files.quitting);
}

// One save is started by hand and the rest has to follow from it. When A lands it leaves the
// queue, B comes to the front and is saved, and the empty queue lets the window quit. The second
// half does the same for single tabs that wait to close.
TEST(SaveRoad, CloseAndQuitFlowsGoOnAfterTheSave) {
  SaveWindow w;
  const DocId a = w.add_tab("A", datum_part("a"), w.at("A.part"));
  const DocId b = w.add_tab("B", datum_part("b"), w.at("B.part"));
  w.rename_feature(a, "a2");
  w.rename_feature(b, "b2");

  // Quit after saving both: A is saved, B comes to the front and is saved, then the window quits.
  w.s.files.quit_queue = {a, b};
  w.s.front = 0;
  files::save_waited_on(w.s, a);
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_TRUE(w.s.files.quitting);
  EXPECT_EQ(w.s.front, 1u);
  EXPECT_EQ(text_in(w.at("A.part")), written_text(w.part(a)));
  EXPECT_EQ(text_in(w.at("B.part")), written_text(w.part(b)));

  // A close that waited: the tab closes; the last one gives way to a fresh Untitled with the start page.
  w.s.files.quitting = false;
  w.s.ui.start_card = false;
  w.s.files.waiting = {a};
  w.s.front = 0;
  w.s.toast("tied without a button");
  // A notice is tied to the document in front when it is raised, which is A here. Closing A's tab
  // has to cut that tie, or the notice would point at a document that no longer exists.
  ASSERT_EQ(w.s.notices.back().document, a);
  files::after_save_as(w.s, a);
  ASSERT_EQ(w.s.tabs.size(), 1u);
  EXPECT_EQ(w.s.tabs[0].id, b);
  EXPECT_FALSE(w.s.notices.back().document) << "an untied notice stays when its tab closes";
  w.s.files.waiting = {b};
  files::after_save_as(w.s, b);
  ASSERT_EQ(w.s.tabs.size(), 1u);
  // The last tab is closed and replaced, not kept and renamed: the id is a new one.
  EXPECT_NE(w.s.tabs[0].id, b);
  EXPECT_EQ(w.s.tabs[0].name, "Untitled");
  EXPECT_TRUE(w.s.ui.start_card);

  // With the close sheet shown, a save that leaves the document unedited drops it and closes the tab.
  const DocId c = w.add_tab("C", datum_part("c"), w.at("C.part"));
  // Built by hand with "Don't Save" for this document as its extra button. The test does not put C
  // on the waiting list, so the close has to follow from the sheet being up while its document has
  // nothing left to save.
  w.s.files.sheet = files::Sheet{"Save changes?", "", {}, {}, std::pair{std::string("Don't Save"), files::Choice{files::choice::DontSave{c}}}, {}};
  files::after_save_as(w.s, c);
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_FALSE(w.s.tab_of(c));
}

// ---- closing and quitting ----

TEST(Closing, SheetsRowsAndTheLastTab) {
  SaveWindow w;
  // Closing the only unedited tab leaves one "Untitled" design under the start page.
  w.add_tab("Untitled");
  w.s.ui.start_card = false;
  w.s.run(state::action::Action{state::action::CloseTab{0}});
  ASSERT_EQ(w.s.tabs.size(), 1u);
  EXPECT_EQ(w.s.tabs[0].name, "Untitled");
  EXPECT_TRUE(w.s.ui.start_card);
  // Tabs, designs and save records are cleared together because all three speak of the same
  // documents. The rest of the test counts tabs from zero again.
  w.s.tabs.clear();
  w.s.designs.clear();
  w.s.files.saved.clear();

  // An untitled edited design: asks, over its own tab.
  const DocId fresh = w.add_tab("Untitled");
  const DocId saved = w.add_tab("Bracket", datum_part(), w.at("Bracket.part"));
  w.record(fresh).edited = true;
  // The other tab was in front. Closing tab 0 brings it forward before asking, so the question
  // stands over the design it is about. The tab itself stays until the sheet is answered.
  files::close(w.s, 0);
  EXPECT_EQ(w.s.front, 0u);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Save changes to \u201cUntitled\u201d?");
  EXPECT_EQ(w.s.files.sheet->text, "Your changes will be lost if you don't save them.");
  // The dots tell the user that another question, where to save, comes next. A design that has a
  // file gets a plain "Save", and no name field either.
  EXPECT_EQ(w.s.files.sheet->buttons.back(), (std::pair<std::string, files::Choice>{"Save\u2026", files::choice::Save{fresh}}));
  EXPECT_EQ(w.s.files.sheet->extra, (std::pair<std::string, files::Choice>{"Don't Save", files::choice::DontSave{fresh}}));
  EXPECT_EQ(w.s.files.sheet->name_field, "Untitled");
  EXPECT_EQ(w.s.tabs.size(), 2u);

  // A new command C left open is named.
  state::document::Armed c;
  c.command = "Extrude";
  c.name = "C";
  w.s.tabs[0].armed = c;
  EXPECT_TRUE(files::save_changes_sheet(w.s, fresh).text.ends_with(" C is still open: Save leaves it out of the file."));
  // A saved file: "Save", no name field; placed by assemblies F and G in tab order.
  w.rename_feature(saved, "Mine");
  files::refresh_edited(w.s, saved);
  auto sheet = files::save_changes_sheet(w.s, saved);
  EXPECT_EQ(sheet.buttons.back().first, "Save");
  EXPECT_FALSE(sheet.name_field);
  const auto key = *w.s.registry.of_tab(saved);
  std::map<DocId, std::vector<std::pair<std::string, std::optional<efiles::DesignKey>>>> placing;
  w.s.seams.assembly.placed_keys = [&](const AppState&, DocId id) { return placing[id]; };
  for (const char* title : {"F", "G"}) {
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    w.s.tabs.push_back(state::document::Document::new_(
        title, tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    w.s.assemblies[w.s.tabs.back().id] = nullptr;
    placing[w.s.tabs.back().id] = {{w.at("Bracket.part"), key}};
  }
  EXPECT_EQ(files::save_changes_sheet(w.s, saved).text,
            "F and G use Bracket. If you don't save, they show Bracket as it was last saved.");

  // Rows: file name and state, or the title, "New" and "you choose where".
  const auto rows = files::save_rows(w.s, {saved, fresh, w.s.tabs[2].id});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "Bracket.part");
  EXPECT_EQ(rows[0].state, "Edited");
  EXPECT_EQ(rows[0].place, w.place(w.at("Bracket.part")));
  EXPECT_EQ(rows[1].title, "Untitled");
  EXPECT_EQ(rows[1].state, "New");
  EXPECT_EQ(rows[1].place, "you choose where");
  EXPECT_EQ(rows[2].title, "F.asm");
  EXPECT_TRUE(rows[0].checked && rows[1].checked && rows[2].checked);

  // Quit with two unsaved documents, one with C open in its tab.
  w.s.run(state::action::Action{state::action::Quit{}});
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Save changes before quitting?");
  // The two are Untitled and Bracket; the assemblies are open but not edited, so they are not
  // counted. The open command is named together with its tab, because with several documents the
  // reader could not tell where it belongs.
  EXPECT_EQ(w.s.files.sheet->text, "2 documents have changes you haven't saved. C is still open in Untitled: Save All "
                                   "leaves it out of the file.");
  EXPECT_EQ(w.s.files.sheet->rows.size(), 2u);
  EXPECT_EQ(w.s.files.sheet->extra, (std::pair<std::string, files::Choice>{"Don't Save", files::choice::DontSaveAll{}}));
  EXPECT_FALSE(w.s.files.quitting);

  // Discarded, nothing is unsaved: quitting goes at once and asks the platform to close the window.
  files::discard(w.s, fresh);
  files::discard(w.s, saved);
  EXPECT_FALSE(w.s.any_edited());
  files::quit(w.s);
  EXPECT_TRUE(w.s.files.quitting);
  // Exactly one command, although Quit was asked for twice: the first time it only raised the
  // sheet. The window closes because of this command, while the flag records that the program is
  // on its way out.
  EXPECT_EQ(w.s.window_commands, std::vector{state::action::WindowCommand::Close});
}

// Documents skipped in the quit question are discarded only once the program really quits. Until
// then their recovery entry has to stay. After quit_now it has to be gone, or the work the user
// chose to drop would still be kept as a recovery.
TEST(Closing, QuitNowDiscardsTheSkippedDocuments) {
  SaveWindow w;
  const DocId doc = w.add_tab("Bracket", datum_part(), w.at("Bracket.part"));
  w.rename_feature(doc, "Mine");
  files::keep_recovery(w.s);
  ASSERT_TRUE(w.record(doc).recovery);
  const std::string entry = *w.record(doc).recovery;
  w.s.files.quit_skipped = {doc};
  w.s.quit_now();
  EXPECT_TRUE(w.s.files.quit_skipped.empty());
  EXPECT_FALSE(w.record(doc).recovery);
  EXPECT_FALSE(fs::exists(*w.s.files.app_dir + "/Recovery/" + entry));
  EXPECT_TRUE(w.s.files.quitting);
}

// ---- sheet choices ----

files::act::SheetChoice answer(files::Choice c) { return files::act::SheetChoice{std::move(c)}; }

TEST(SheetChoices, NamesSavesAndQuits) {
  SaveWindow w;
  const DocId fresh = w.add_tab("Untitled 4");
  files::save(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  // A blank name: the note, and the sheet stays.
  w.s.files.sheet->name_field = "   ";
  files::sheet_choice(w.s, files::choice::SaveNamed{fresh});
  EXPECT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.flash_prompt, "Type a name");
  // A typed name names the design and asks where it goes.
  w.s.files.sheet->name_field = "Gear.part";
  files::sheet_choice(w.s, files::choice::SaveNamed{fresh});
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_EQ(w.s.tabs[0].name, "Gear");
  EXPECT_EQ(w.s.files.asks.back(), (files::Ask{files::ask::SaveAs{"Gear", std::nullopt}}));

  // Save Anyway over a file changed behind its back writes it.
  const std::string path = w.at("Bracket.part");
  const DocId saved = w.add_tab("Bracket", datum_part(), path);
  w.rename_feature(saved, "Mine");
  put_text(path, "PART 2\nsomeone else's\n");
  files::save(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  // The choice skips the check that raised the sheet and writes over the outside text. Going
  // through save again would only find the same change and ask once more.
  w.s.run(state::action::Action{state::action::File{answer(files::choice::SaveInPlace{saved})}});
  EXPECT_EQ(text_in(path), written_text(w.part(saved)));
  EXPECT_FALSE(w.s.files.sheet);

  // Save All: files before untitled ones; every row unchecked quits at once, discarding them.
  w.record(fresh).edited = true;
  w.rename_feature(saved, "Again");
  files::refresh_edited(w.s, saved);
  files::quit(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  ASSERT_EQ(w.s.files.sheet->rows.size(), 2u);
  EXPECT_EQ(w.s.files.sheet->rows[0].doc, fresh);
  // Rows are toggled by their index in the sheet, and the order there is that of the tabs: the
  // untitled design first, then Bracket.
  files::sheet_choice(w.s, files::choice::ToggleRow{0});
  files::sheet_choice(w.s, files::choice::ToggleRow{1});
  EXPECT_FALSE(w.s.files.sheet->rows[0].checked || w.s.files.sheet->rows[1].checked);
  // A locked row tells why and stays checked.
  auto locked = *w.s.files.sheet;
  w.s.files.sheet->rows[0].locked = "Gearbox needs it";
  w.s.files.sheet->rows[0].checked = true;
  files::sheet_choice(w.s, files::choice::ToggleRow{0});
  EXPECT_TRUE(w.s.files.sheet->rows[0].checked);
  EXPECT_EQ(w.s.flash_prompt, "Gearbox needs it");
  w.s.files.sheet = locked;
  files::sheet_choice(w.s, files::choice::SaveAll{});
  EXPECT_TRUE(w.s.files.quitting);
  EXPECT_FALSE(w.record(fresh).edited);
  // Both marks are cleared although nothing was written, since an unchecked row means its changes
  // are given up. The file therefore still differs from the part in memory, which has the later
  // rename.
  EXPECT_FALSE(w.record(saved).edited);
  EXPECT_NE(text_in(path), written_text(w.part(saved))) << "nothing was saved";
}

// The untitled design is the first tab, so saving in tab order would open its panel at once.
// Saving Bracket first means that cancelling the panel later costs only the design that had no
// file.
TEST(SheetChoices, SaveAllSavesFilesFirst) {
  SaveWindow w;
  const DocId fresh = w.add_tab("Untitled");
  const DocId saved = w.add_tab("Bracket", datum_part(), w.at("Bracket.part"));
  w.record(fresh).edited = true;
  w.rename_feature(saved, "Mine");
  files::refresh_edited(w.s, saved);
  files::quit(w.s);
  files::sheet_choice(w.s, files::choice::SaveAll{});
  // The filed design is saved first; the untitled one waits on its panel.
  EXPECT_EQ(text_in(w.at("Bracket.part")), written_text(w.part(saved)));
  EXPECT_EQ(w.s.files.quit_queue, std::vector<DocId>{fresh});
  EXPECT_EQ(w.s.tabs[w.s.front].id, fresh);
  ASSERT_FALSE(w.s.files.asks.empty());
  EXPECT_TRUE(std::holds_alternative<files::ask::SaveAs>(w.s.files.asks.back()));
  EXPECT_FALSE(w.s.files.quitting);
  // The panel cancelled: the window stays.
  files::sheet_choice(w.s, files::choice::Cancel{});
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_FALSE(w.s.files.quitting);
}

TEST(SheetChoices, RevertOpensFirst) {
  SaveWindow w;
  // A tab on each side of Bracket, so that the test can tell whether the reverted design returns
  // to the middle or is merely added at the end.
  w.add_tab("First");
  const std::string path = w.at("Bracket.part");
  const DocId doc = w.add_tab("Bracket", datum_part(), path);
  w.add_tab("Last");
  w.rename_feature(doc, "Mine");
  files::refresh_edited(w.s, doc);
  w.s.front = 1;
  files::ask_revert(w.s);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Revert \u201cBracket\u201d to the file you last saved?");

  // The file cannot be read: nothing changes, the unsaved work stays.
  {
    // Revert has to read the file before it closes anything. If it closed first, a file that
    // cannot be read would cost the user both the tab and the unsaved work.
    auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
    failing->fail_reads_of = {path};
    const vfs::Restore scope(failing);
    files::sheet_choice(w.s, files::choice::Revert{doc});
  }
  ASSERT_EQ(w.s.tabs.size(), 3u);
  EXPECT_EQ(w.s.tabs[1].id, doc);
  EXPECT_EQ(w.record(doc).path, path);
  EXPECT_TRUE(w.record(doc).edited);

  // It opens: the new tab takes the old one's place, in front.
  files::sheet_choice(w.s, files::choice::Revert{doc});
  ASSERT_EQ(w.s.tabs.size(), 3u);
  // The file is opened as a new document with a new id, put at index 1 where the old one stood.
  // Anything that kept the old id no longer finds a tab.
  EXPECT_NE(w.s.tabs[1].id, doc);
  EXPECT_EQ(w.s.front, 1u);
  EXPECT_EQ(w.s.tabs[1].name, "Bracket");
  EXPECT_FALSE(w.s.tab_of(doc));
  EXPECT_EQ(w.s.notices.back().text, "Reverted Bracket");
  EXPECT_EQ(w.s.files.saved.at(w.s.tabs[1].id).path, path);

  // Nothing to revert to.
  w.s.front = 0;
  files::ask_revert(w.s);
  EXPECT_EQ(w.s.notices.back().text, "First has no file to revert to \u00b7 \u2318S asks where to save it");
}

// ---- renaming and moving ----

TEST(Rename, TheTitleFieldRenamesTheFile) {
  SaveWindow w;
  const std::string a = w.at("A.part");
  const DocId doc = w.add_tab("A", datum_part(), a);
  files::save(w.s);  // leaves a cache folder with the view record
  const auto key = w.s.registry.of_tab(doc);
  ASSERT_TRUE(key);
  // Committing closes the field, so it has to be opened again before each try. Rename mode makes
  // the commit move the file; the other modes save it elsewhere or only change the title.
  const auto open_field = [&] {
    w.s.files.title_field = w.s.tabs[0].name;
    w.s.files.title_open = true;
    w.s.files.title_mode = tarnel_fe::state::files::TitleMode::Rename;
  };

  open_field();
  // The blanks around the name are dropped, so the file becomes B.part. One commit has to carry
  // along the file, the tab, the record, the registry entry, the recent list and the cached view;
  // whatever was left behind would still point at A.part.
  files::commit_field(w.s, "  B ");
  const std::string b = w.at("B.part");
  EXPECT_FALSE(fs::exists(a));
  ASSERT_TRUE(fs::exists(b));
  EXPECT_EQ(w.s.tabs[0].name, "B");
  EXPECT_EQ(w.record(doc).path, b);
  EXPECT_EQ(w.s.registry.find(*key)->loc, Loc::file(b));
  EXPECT_EQ(w.s.files.recent[0], b);
  EXPECT_TRUE(efiles::read_view(*w.s.files.app_dir, b));
  EXPECT_FALSE(w.s.files.title_field);
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().text, "Renamed to B.part \u00b7 " + w.place(b));
  EXPECT_EQ(w.s.notices.back().button->second, (state::action::Action{state::action::File{files::act::Reveal{b}}}));
  // The content did not change: the disk hash still holds.
  EXPECT_TRUE(std::holds_alternative<files::DiskFine>(files::disk_says(w.s, doc, b)));

  // Onto a file that is there already: nothing moves, the title stays.
  put_text(w.at("C.part"), "PART 2\n");
  open_field();
  // The name is taken, so the rename is refused before anything changes. Moving anyway would
  // destroy the other file, whose content is checked below.
  files::commit_field(w.s, "C");
  EXPECT_EQ(w.s.notices.back().text, "C.part is there already in " + w.place(w.at("C.part")));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_EQ(text_in(w.at("C.part")), "PART 2\n");
  EXPECT_EQ(w.s.tabs[0].name, "B");
  EXPECT_EQ(w.record(doc).path, b);

  // The same name or a blank one only closes the field.
  const auto count = w.s.notices.size();
  for (const char* same : {"B", "   ", ""}) {
    open_field();
    files::commit_field(w.s, same);
    EXPECT_FALSE(w.s.files.title_field);
    EXPECT_EQ(w.s.notices.size(), count) << same;
    EXPECT_TRUE(fs::exists(b));
  }
  // A closed field commits nothing.
  files::commit_field(w.s, "D");
  EXPECT_EQ(w.s.tabs[0].name, "B");
}

TEST(Rename, DesignsWithoutFilesAndTypedNames) {
  SaveWindow w;
  const DocId doc = w.add_tab("Untitled 2");
  w.s.files.title_field = "Untitled 2";
  w.s.files.title_mode = tarnel_fe::state::files::TitleMode::Rename;
  files::commit_field(w.s, "a/b:c");
  // The tab keeps the title just as typed, while the file name gets "-" for the slash and the
  // colon. The registry holds the file name, so the two can differ for one design.
  EXPECT_EQ(w.s.tabs[0].name, "a/b:c");
  EXPECT_EQ(w.s.notices.back().text, "Renamed to a-b-c.part");
  const auto key = w.s.registry.of_tab(doc);
  ASSERT_TRUE(key);
  EXPECT_EQ(w.s.registry.find(*key)->title, "a-b-c.part");

  // A sheet's typed name: none, blank, the same title, then one with ".part".
  EXPECT_FALSE(files::name_from_field(w.s, doc, std::nullopt));
  EXPECT_FALSE(files::name_from_field(w.s, doc, std::string("  ")));
  EXPECT_EQ(files::name_from_field(w.s, doc, std::string("Gear.part")), "");
  EXPECT_EQ(w.s.tabs[0].name, "Gear");
  EXPECT_FALSE(files::name_from_field(w.s, doc, std::string("Gear")));

  // Relocating a design without a file writes it there with the save notice, and no second one.
  const auto count = w.s.notices.size();
  // The design has no file to move, so relocating turns into a first save at that path. One notice
  // is expected and it is the save's own; adding the given words as well would announce one event
  // twice.
  EXPECT_TRUE(files::relocate(w.s, doc, w.at("Gear.part"), "Renamed to Gear.part"));
  EXPECT_TRUE(fs::exists(w.at("Gear.part")));
  EXPECT_EQ(w.s.notices.size(), count + 1);
  EXPECT_TRUE(w.s.notices.back().text.starts_with("Saved Gear.part")) << w.s.notices.back().text;
  // Relocating to the path it has: no move, still the notice.
  EXPECT_TRUE(files::relocate(w.s, doc, w.at("Gear.part"), "Here"));
  EXPECT_EQ(w.s.notices.back().text, "Here");

  // A new assembly's title field (mode 2) takes a free title.
  w.add_tab("Frame");
  w.add_tab("Assembly");
  w.s.files.title_field = "Assembly";
  w.s.files.title_mode = tarnel_fe::state::files::TitleMode::Retitle;
  // "Frame" is in use by another tab, and in this mode the title has to be free, so it gets the
  // next number: "Frame 2".
  files::commit_field(w.s, "Frame");
  EXPECT_EQ(w.s.tabs.back().name, "Frame 2");
}

// ---- a platform whose files go through a browser ----

// Maps the browser's virtual roots into a temporary folder, so that downloads and handed files land there.
class RootedBackend final : public vfs::Backend {
 public:
  // The root is the temporary folder that stands in for the browser's file space. It goes before a
  // virtual path as it is, so it should not end in a slash.
  explicit RootedBackend(std::string root) : root_(std::move(root)) {}
  // This and the operations below only map the path and pass the call to the real file system. One
  // left unmapped would look for the virtual folder at the root of the real disk.
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return real_.read(map(p)); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.write(map(p), b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real_.create_dir_all(map(p)); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override {
    return real_.read_dir(map(p));
  }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return real_.metadata(map(p)); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return real_.remove_file(map(p)); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real_.remove_dir_all(map(p)); }
  // Both ends are mapped. With only one mapped, a rename inside the virtual space would move the
  // file out of the temporary folder.
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override {
    return real_.rename(map(a), map(b));
  }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.append(map(p), b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override {
    return real_.write_atomic(map(p), b);
  }
  // Puts the root before paths that begin with one of the three virtual folders: "/handed/k1/x"
  // becomes the root followed by "/handed/k1/x". Other paths pass unchanged, so the temporary
  // folder and the application folder work as usual and a path that has been mapped already is not
  // mapped twice.
  std::string map(const vfs::Path& p) const {
    for (const char* top : {"/downloaded", "/handed", "/mounted"}) {
      if (p.starts_with(top)) return root_ + p;
    }
    return p;
  }

 private:
  std::string root_;
  vfs::Std real_;
};

TEST(BrowserPlatform, DownloadsAndHandOver) {
  SaveWindow w;
  auto rooted = std::make_shared<RootedBackend>(w.dir.path().string());
  const vfs::Restore scope(rooted);
  std::vector<std::pair<std::string, std::string>> downloads;
  tarnel_fe::platform::Queued answer = tarnel_fe::platform::Queued::Taken;
  w.s.files.platform.download_queue = true;
  w.s.files.platform.downloads_saves = true;
  w.s.files.platform.save_file = [&](const std::string& name, const std::string& text) {
    downloads.emplace_back(name, text);
    return answer;
  };
  const DocId doc = w.add_tab("Bracket");
  w.rename_feature(doc, "Mine");
  files::save_now(w.s, doc, std::nullopt);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].first, "Bracket.part");
  EXPECT_EQ(downloads[0].second, written_text(w.part(doc)));
  EXPECT_EQ(w.s.notices.back().text, "Downloaded Bracket.part \u00b7 find it in your downloads");
  ASSERT_TRUE(w.record(doc).path);
  // Saving gives the design a path in the downloads space, which only this program sees. From then
  // on it counts as saved and knows its file name, but the place is kept out of the recent list.
  const std::string held = *w.record(doc).path;
  EXPECT_TRUE(efiles::lies_under(held, "/downloaded"));
  EXPECT_EQ(efiles::name_of(held), "Bracket.part");
  EXPECT_FALSE(w.record(doc).edited);
  EXPECT_TRUE(w.s.files.recent.empty()) << "the downloads space is never recent";
  EXPECT_EQ(files::design_tip(w.s, doc),
            "In this browser, Save downloads Bracket.part \u00b7 Open\u2026 opens it again");

  // Downloaded again under the file's own name, whatever name is given.
  EXPECT_TRUE(files::hand_over(w.s, doc, "Other", std::nullopt));
  EXPECT_EQ(downloads.back().first, "Bracket.part");

  // Save As… on such a platform opens the title field; committing names and hands over.
  w.s.run(state::action::Action{state::action::File{files::act::SaveAs{}}});
  EXPECT_EQ(w.s.files.title_field, "Bracket");
  EXPECT_EQ(w.s.files.title_mode, tarnel_fe::state::files::TitleMode::SaveAs);
  files::commit_field(w.s, "Gear");
  EXPECT_EQ(w.s.tabs[0].name, "Gear");
  EXPECT_EQ(downloads.back().first, "Gear.part");

  // Refused, then no queue at all.
  answer = tarnel_fe::platform::Queued::Refused;
  // The two failures are told differently. A browser that refuses gives false and no notice from
  // here; with no download function at all the call gives false and says so itself.
  const auto count = w.s.notices.size();
  EXPECT_FALSE(files::hand_over(w.s, doc, "Gear", std::nullopt));
  EXPECT_EQ(w.s.notices.size(), count);
  w.s.files.platform.save_file = nullptr;
  EXPECT_FALSE(files::hand_over(w.s, doc, "Gear", std::nullopt));
  EXPECT_TRUE(w.s.notices.back().text.ends_with(" \u00b7 the browser took no download"));
}

TEST(BrowserPlatform, WritesThePlatformPerforms) {
  SaveWindow w;
  auto rooted = std::make_shared<RootedBackend>(w.dir.path().string());
  const vfs::Restore scope(rooted);
  const std::string path = "/handed/k1/Bracket.part";
  // The file is first written at its real place in the temporary folder, and then the record is
  // pointed at the virtual path. The program thus believes it holds a file handed over by the
  // browser, while the backend finds it on the disk.
  const DocId doc = w.add_tab("Bracket", datum_part(), rooted->map(path));
  w.record(doc).path = path;
  w.record(doc).origin = efiles::Origin{efiles::FromFile{path}};
  w.rename_feature(doc, "Mine");

  // Two saves before the platform answers make one ask; the landing runs the second save once.
  files::save(w.s);
  files::save(w.s);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  const auto* back = std::get_if<files::ask::WriteBack>(&w.s.files.asks[0]);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->path, path);
  // The hash travels with the bytes, so whoever performs the write can tell whether the file is
  // still the one this design was read from.
  EXPECT_EQ(back->disk, w.record(doc).disk_hash);
  EXPECT_EQ(std::string(back->bytes.begin(), back->bytes.end()), written_text(w.part(doc)));
  ASSERT_EQ(w.s.files.writings.size(), 1u);
  EXPECT_TRUE(w.s.files.writings[0].again);
  w.s.files.asks.clear();
  // Reports that the platform's write landed. The test puts nothing on the disk itself, so the
  // bytes found at the mapped path come from this call. It then starts the save that was held
  // back, which is why one ask and one writing are there again.
  files::written(w.s, path);
  EXPECT_EQ(text_in(rooted->map(path)), written_text(w.part(doc)));
  EXPECT_FALSE(w.record(doc).edited);
  EXPECT_EQ(w.s.notices.back().text.rfind("Saved Bracket.part", 0), 0u) << w.s.notices.back().text;
  EXPECT_EQ(w.s.files.asks.size(), 1u) << "the second save runs once";
  EXPECT_EQ(w.s.files.writings.size(), 1u);

  // The platform refused without a reason.
  files::not_written(w.s, path, std::nullopt);
  EXPECT_TRUE(w.s.files.writings.empty());
  EXPECT_EQ(w.s.notices.back().text,
            "Chrome didn't allow OMBRIC to change Bracket.part \u00b7 Save As\u2026 to save it somewhere else");
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().button->first, "Save As\u2026");

  // Changed, then gone, behind the program's back while in flight.
  files::save(w.s);
  w.s.files.asks.clear();
  w.add_tab("Other");
  // Another tab was in front by now. The answer comes late and concerns a document in the
  // background, so its tab is brought forward before the sheet opens. The writing is dropped,
  // since the user decides what happens next.
  files::changed_behind(w.s, path);
  EXPECT_EQ(w.s.front, 0u);
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "\u201cBracket.part\u201d changed since you opened it");
  EXPECT_TRUE(w.s.files.writings.empty());
  w.s.front = 1;
  // Takes the document's id, so it saves the design although the other tab is in front;
  // files::save would have saved that one.
  files::save_now(w.s, doc, std::nullopt);
  w.s.files.asks.clear();
  files::gone_behind(w.s, path);
  EXPECT_EQ(w.s.front, 0u);
  const std::string gone = "\u201cBracket.part\u201d is no longer where it was \u00b7 choose where to save it";
  EXPECT_EQ(w.s.notices.back().text, gone);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SaveGone{"Bracket", "/handed/k1", gone}}));
  // An answer for a path with nothing in flight.
  files::gone_behind(w.s, path);
  files::changed_behind(w.s, path);
  EXPECT_EQ(w.s.files.asks.size(), 1u);
}

// A design asked for while its mounted folder is away waits for that folder, once however often it is
// asked; it opens when the folder is said to be back and the file is there, and not before.
TEST(BrowserPlatform, DesignsWaitingForAMountedFolderOpenWhenItComesBack) {
  SaveWindow w;
  auto rooted = std::make_shared<RootedBackend>(w.dir.path().string());
  const vfs::Restore scope(rooted);
  const std::string bracket = "/mounted/usb/disk/Bracket.part";
  const std::string shaft = "/mounted/usb/disk/parts/Shaft.part";
  const std::string other = "/mounted/usb/other/Pin.part";
  const auto open = [&](const std::string& path) {
    w.s.run(state::action::Action{state::action::File{files::act::OpenFile{path}}});
  };
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& tab : w.s.tabs) out.push_back(tab.name);
    return out;
  };
  open(bracket);
  open(shaft);
  open(other);
  // Asking again for a design that already waits does not add it twice, but it does send a fresh
  // request to reopen its folder, which is the last ask checked here.
  open(bracket);
  EXPECT_EQ(w.s.files.mount_waiting, (std::vector<std::string>{bracket, shaft, other}));
  ASSERT_FALSE(w.s.files.asks.empty());
  EXPECT_EQ(w.s.files.asks.back(), files::Ask{files::ask::Reopen{bracket}});
  EXPECT_TRUE(w.s.tabs.empty());

  // The files appear, but no folder was said to be back: nothing opens.
  fs::create_directories(rooted->map("/mounted/usb/disk/parts"));
  fs::create_directories(rooted->map("/mounted/usb/other"));
  put_text(rooted->map(bracket), written_text(datum_part()));
  put_text(rooted->map(other), written_text(datum_part()));
  // The files are there now, but no folder has been reported back, and that report is what starts
  // the opening. Finding the files is not enough.
  files::reopen_remounted(w.s);
  EXPECT_TRUE(w.s.tabs.empty());

  // The disk is back: Bracket opens; Shaft is still not there and Pin is on another folder, so both wait.
  w.s.run(state::action::Action{state::action::File{files::act::Remounted{"/mounted/usb/disk"}}});
  files::reopen_remounted(w.s);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Bracket"}));
  EXPECT_EQ(w.s.files.mount_waiting, (std::vector<std::string>{shaft, other}));
  // Said once, done once: a later frame opens nothing more.
  files::reopen_remounted(w.s);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Bracket"}));

  put_text(rooted->map(shaft), written_text(datum_part()));
  // A slash at the end makes no difference: Shaft lies under this folder just as it did under the
  // name without one.
  files::remounted(w.s, "/mounted/usb/disk/");
  files::remounted(w.s, "/mounted/usb/other");
  files::reopen_remounted(w.s);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Bracket", "Shaft", "Pin"}));
  EXPECT_TRUE(w.s.files.mount_waiting.empty());
  EXPECT_TRUE(w.s.files.remounted.empty());
}

// ---- where a document lives ----

TEST(Lives, PlacesAndTips) {
  SaveWindow w;
  const std::string path = w.at("Bracket.part");
  const DocId saved = w.add_tab("Bracket", datum_part(), path);
  EXPECT_EQ(files::lives(w.s), w.place(path));
  EXPECT_EQ(w.s.lives(), w.place(path));
  EXPECT_EQ(files::design_tip(w.s, saved), efiles::shown(path));
  w.rename_feature(saved, "Mine");
  // The mark in the place and the tip comes from the record, so it has to be refreshed after the
  // rename.
  files::refresh_edited(w.s, saved);
  EXPECT_EQ(files::design_place(w.s), w.place(path) + " \u00b7 Edited");
  EXPECT_EQ(files::design_tip(w.s, saved), efiles::shown(path) + " \u00b7 Edited");
  // A place written in the record wins over the one worked out from the path.
  w.record(saved).place = "opened 10:15";
  EXPECT_EQ(files::lives(w.s), "opened 10:15");

  const DocId example = w.add_tab("Enclosure");
  w.record(example).origin = efiles::Origin{efiles::Example{"Enclosure"}};
  w.record(example).edited = true;
  EXPECT_EQ(files::lives(w.s), "example \u00b7 not saved");
  EXPECT_EQ(files::design_tip(w.s, example),
            "An example: this copy is yours until you close it \u00b7 \u2318S saves it where you choose");
  const DocId fresh = w.add_tab("Untitled");
  EXPECT_EQ(files::lives(w.s), "not saved");
  EXPECT_EQ(files::design_tip(w.s, fresh), "Not saved \u00b7 \u2318S asks where");
  // For a file handed over by the browser the virtual folder is hidden, since "/handed/k2" would
  // mean nothing to the user. The texts say "on this computer" instead, while in_place names the
  // folder for an ordinary file.
  w.record(fresh).path = "/handed/k2/Gear.part";
  EXPECT_EQ(files::design_tip(w.s, fresh),
            "Gear.part on this computer \u00b7 the browser doesn't tell OMBRIC which folder");
  EXPECT_EQ(files::in_place(w.s, "/handed/k2/Gear.part"), "on this computer");
  EXPECT_EQ(files::in_place(w.s, path), "in " + w.place(path));
  EXPECT_EQ(w.s.gone(path), "Bracket.part isn't in " + w.place(path) + " any more \u00b7 Open\u2026 to find it");
}

// ---- seen from a view direction ----

TEST(SeenFrom, DirectionsAndHiddenBodies) {
  // The tolerance has to be wider than plain rounding. The degrees are turned with 0.017453292,
  // about 5.2e-10 short of the exact factor; at 90 degrees that adds up to 4.7e-8, which shows in
  // the components that should be zero but stays under 1e-7.
  const auto near = [](std::array<double, 3> a, std::array<double, 3> b) {
    return std::abs(a[0] - b[0]) < 1e-7 && std::abs(a[1] - b[1]) < 1e-7 && std::abs(a[2] - b[2]) < 1e-7;
  };
  EXPECT_TRUE(near(files::view_direction(0, 90), {0, 0, -1}));
  EXPECT_TRUE(near(files::view_direction(0, 0), {0, 1, 0}));
  EXPECT_TRUE(near(files::view_direction(90, 0), {-1, 0, 0}));
  // Every direction is a unit vector whose elevation is its downward slope.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> deg(-360, 360);
  for (int i = 0; i < 200; ++i) {
    // The first angle covers full turns both ways. The second is divided by four, which keeps it
    // between straight up and straight down, from -90 to 90.
    const double a = deg(rng), e = deg(rng) / 4;
    const auto d = files::view_direction(a, e);
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-12);
    // Uses the same shortened factor as the code under test. With the exact one the difference
    // could reach 4.7e-8, far above the 1e-12 allowed here.
    EXPECT_NEAR(-d[2], std::sin(e * 0.017453292), 1e-12);
  }

  // A small box under a wide slab: from above only the slab is seen, from below the box.
  using cadkernel::math::Vec3;
  // The box reaches from -1 to 1 across and from 0 to 2 in height. The slab covers -5 to 5 and
  // lies above it from 3 to 4, with a gap between them.
  const auto box = cadkernel::ops::primitives::make_box(Vec3{-1, -1, 0}, Vec3{1, 1, 2});
  const auto slab = cadkernel::ops::primitives::make_box(Vec3{-5, -5, 3}, Vec3{5, 5, 4});
  ASSERT_TRUE(box && slab);
  const std::vector<cadkernel::topo::Solid> solids{*box, *slab};
  const auto scene = ombric_core::scene::Scene::from_solids(solids, Vec3{0, 0, 0});
  // The keys are listed in the order of the solids, because a hit in the scene gives a body's
  // index and the list turns it into a key. Swapping them would test for the slab.
  const ombric_part::feature::BodyKey small{1, 0}, wide{2, 0};
  const auto test = files::seen_from(scene, {small, wide}, small, {0, 0, 1}, {{0.5, 0.5, 1}, {-0.5, 0.5, 1}, {4, 4, 1}},
                                     50);
  EXPECT_EQ(test(0, 90), (std::pair<bool, std::size_t>{false, 0}));
  // From below, the box's middle is seen, and so are two of the three points. The third, at 4 and
  // 4, lies outside the box, which reaches only to 1, so a line through it meets the slab instead.
  EXPECT_EQ(test(0, -90), (std::pair<bool, std::size_t>{true, 2}));
  EXPECT_EQ(test(0, 0).first, true);
  // A body list that does not reach the hit body's index sees nothing.
  const auto shortlist = files::seen_from(scene, {}, small, {0, 0, 1}, {}, 50);
  EXPECT_EQ(shortlist(0, -90), (std::pair<bool, std::size_t>{false, 0}));
}

// ---- designs held by assemblies read again ----

// A test double of the assembly engine: its title, placed designs and held copies, wired into the seams.
struct FakeAssembly {
  std::string title = "Gearbox";
  // The path and key of each placed design. The key is what finds a design again after its file
  // has moved, so the path here may be out of date.
  std::vector<std::pair<std::string, std::optional<efiles::DesignKey>>> placed;
  // The copies the assembly works with now, by path. The map after it has the copies as they were
  // when the assembly was read, which are what it returns to when a file is gone.
  std::map<std::string, designs::HeldCopy> held;
  std::map<std::string, designs::HeldCopy> as_read;
  bool idle = true;
  bool staged = false;
  // Keeps the paths that were offered to the assembly and not the texts, so a test can see which
  // assemblies were asked.
  std::vector<std::string> read_texts;
  int holds = 0;
};

struct HeldWindow : SaveWindow {
  std::map<DocId, std::shared_ptr<FakeAssembly>> fakes;

  HeldWindow() {
    auto& seams = s.seams;
    seams.assembly.placed_keys = [this](const AppState&, DocId id) { return fakes.at(id)->placed; };
    seams.assembly.asm_title = [this](const AppState&, DocId id) { return fakes.at(id)->title; };
    seams.assembly.asm_idle = [this](const AppState&, DocId id) { return fakes.at(id)->idle; };
    seams.assembly.asm_staged = [this](const AppState&, DocId id) { return fakes.at(id)->staged; };
    seams.assembly.held_design = [this](const AppState&, DocId id,
                                        const std::string& p) -> std::optional<designs::HeldCopy> {
      const auto& h = fakes.at(id)->held;
      const auto it = h.find(p);
      return it == h.end() ? std::nullopt : std::optional(it->second);
    };
    seams.assembly.design_as_read = [this](const AppState&, DocId id,
                                           const std::string& p) -> std::optional<designs::HeldCopy> {
      const auto& h = fakes.at(id)->as_read;
      const auto it = h.find(p);
      return it == h.end() ? std::nullopt : std::optional(it->second);
    };
    // Replaces the held copy under the first path placed with this key and stops there. A key that
    // is not placed changes nothing. The part is copied, so later edits to the caller's part do
    // not reach the assembly.
    seams.assembly.hold_key = [this](AppState&, DocId id, efiles::DesignKey key, const Part& part,
                                     const efiles::PictureMap& pics) {
      auto& fake = *fakes.at(id);
      for (const auto& [p, k] : fake.placed) {
        if (k != key) continue;
        fake.held[p] = designs::HeldCopy{std::make_shared<const Part>(part), pics};
        ++fake.holds;
        return;
      }
    };
    seams.assembly.held_from_file = [](AppState&,
                                       const std::string& p) -> std::expected<designs::HeldCopy, std::string> {
      auto read = ombric_core::picture::read_design(p);
      if (!read) return std::unexpected(read.error());
      return designs::HeldCopy{std::make_shared<const Part>(std::move(read->part)), std::move(read->pictures)};
    };
    // Notes the path before judging the text, so a refused text shows up in the list as well. Text
    // that begins with "bad" plays the unreadable design.
    seams.assembly.asm_read_again = [this](AppState&, DocId id, const std::string& placed,
                                           const std::string& text) -> designs::AsmRead {
      fakes.at(id)->read_texts.push_back(placed);
      if (text.starts_with("bad")) return designs::asm_read::Unreadable{"not a design"};
      return designs::asm_read::ReadAgain{};
    };
  }

  DocId add_assembly(std::shared_ptr<FakeAssembly> fake) {
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(state::document::Document::new_(
        fake->title, tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    const DocId id = s.tabs.back().id;
    // An empty entry marks the tab as an assembly; the answers come from the fake entered just
    // below. The tab is not brought to the front, so tests that need it there set the front
    // themselves.
    s.assemblies[id] = nullptr;
    fakes[id] = std::move(fake);
    return id;
  }
  // A design file the assembly places and holds as it is now.
  efiles::DesignKey place_design(FakeAssembly& fake, const std::string& name, Part part) {
    // Leaves the file and the held copy in agreement, so a fresh assembly has no change to report.
    // The text is written before the part is moved into the held copy; after that it could not be
    // read. The design is known to the registry by its file but has no tab.
    const std::string path = at(name);
    put_text(path, part.text(true));
    const auto key = efiles::DesignKey::mint();
    s.registry.adopt(key, Loc::file(path), name);
    fake.placed.emplace_back(path, key);
    fake.held[path] = designs::HeldCopy{std::make_shared<const Part>(std::move(part)), {}};
    return key;
  }
};

// Works on a copy, which keeps the design's id, so the result counts as the same design with a
// change in it. A new datum_part has an id of its own and would be taken for another design.
Part renamed(const Part& part, const char* to) {
  Part p = part;
  const std::uint64_t feature = p.state.features.front().id;
  EXPECT_TRUE(p.modify(feature, [&](ombric_part::feature::Feature& f) { f.name = to; }));
  return p;
}

TEST(HeldAgain, ChangedFilesAreTakenAndTold) {
  HeldWindow w;
  auto fake = std::make_shared<FakeAssembly>();
  const DocId gearbox = w.add_assembly(fake);
  const Part a = datum_part("a");
  const Part b = datum_part("b");
  w.place_design(*fake, "a.part", a);
  w.place_design(*fake, "b.part", b);

  // Nothing changed: nothing to tell.
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, true));
  EXPECT_TRUE(w.s.notices.empty());

  put_text(w.at("a.part"), renamed(a, "a2").text(true));
  put_text(w.at("b.part"), renamed(b, "b2").text(true));
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, true));
  // Two changes make one notice with a count; a single one, as further down, is told by its name
  // and folder.
  EXPECT_EQ(w.notices(),
            std::vector<std::string>{"2 designs changed since Gearbox read them \u00b7 Gearbox shows them as they are now"});
  EXPECT_EQ(fake->held.at(w.at("a.part")).part->state.features.front().name, "a2");

  put_text(w.at("a.part"), renamed(a, "a3").text(true));
  designs::read_behind_now(w.s, gearbox, true);
  EXPECT_EQ(w.s.notices.back().text, "a.part changed in " + w.place(w.at("a.part")) +
                                         " since Gearbox read it \u00b7 Gearbox shows it as it is now");

  // Another design in a's file: the registry entry becomes a held copy, and the assembly keeps its copy.
  const auto key_a = *fake->placed[0].second;
  put_text(w.at("a.part"), datum_part("stranger").text(true));
  designs::read_behind_now(w.s, gearbox, true);
  EXPECT_EQ(w.s.notices.back().text,
            "a.part in " + w.place(w.at("a.part")) + " is another design now \u00b7 Gearbox keeps the copy it holds");
  // The file now belongs to another design, so the key must let go of it. If it did not, the next
  // check would find the stranger again, or a save could be aimed at the wrong file. The assembly
  // goes on with a3, the last version it took over.
  EXPECT_EQ(w.s.registry.find(key_a)->loc, Loc::virtual_(designs::Place::Held));
  EXPECT_EQ(fake->held.at(w.at("a.part")).part->state.features.front().name, "a3");
}

TEST(HeldAgain, FailuresOnceJustNowThenKept) {
  HeldWindow w;
  auto fake = std::make_shared<FakeAssembly>();
  const DocId gearbox = w.add_assembly(fake);
  for (const char* name : {"a", "b", "c", "d"}) w.place_design(*fake, name, datum_part(name));
  auto failing = std::make_shared<tarnel_fe::support::CountingBackend>();
  const vfs::Restore scope(failing);

  // Three names are listed in full. The call gives false because these are first failures, which
  // might pass on a second try.
  failing->fail_reads_of = {w.at("a"), w.at("b"), w.at("c")};
  EXPECT_FALSE(designs::read_behind_now(w.s, gearbox, true));
  EXPECT_EQ(w.s.notices.back().text, "Couldn't read a, b and c just now \u00b7 try again");
  // The fourth fails for the first time, the other three for the second: they count as kept.
  failing->fail_reads_of.push_back(w.at("d"));
  EXPECT_FALSE(designs::read_behind_now(w.s, gearbox, true));
  // The failures are told by kind. Those that failed twice in a row are settled and keep their
  // held copies; the new one asks for another try and keeps the result false. Each kind has its
  // own notice, the settled ones first.
  EXPECT_EQ(w.notices()[w.notices().size() - 2],
            "Couldn't read 3 designs' files \u00b7 Gearbox still uses them and keeps their parts where they are");
  EXPECT_EQ(w.s.notices.back().text, "Couldn't read d just now \u00b7 try again");

  // Reads that work again clear the last failure; a fresh run of failures is "just now" once more.
  failing->fail_reads_of.clear();
  // A read that works wipes the earlier failure, so the next one counts as a first again. With
  // four of them, two are named and the rest counted.
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, true));
  failing->fail_reads_of = {w.at("a"), w.at("b"), w.at("c"), w.at("d")};
  w.s.notices.clear();
  EXPECT_FALSE(designs::read_behind_now(w.s, gearbox, true));
  EXPECT_EQ(w.s.notices.back().text, "Couldn't read a, b and 2 more just now \u00b7 try again");

  // One file twice in a row.
  failing->fail_reads_of = {w.at("a")};
  // Forgets the last failure of the other three, so that only a is left with one. Failing again
  // then makes a the single settled case, and with no first failure left the result is true.
  for (const char* name : {"b", "c", "d"}) {
    for (auto& [k, d] : w.s.registry.entries) {
      if (d.title == name) d.last_failure.reset();
    }
  }
  w.s.notices.clear();
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, true));
  EXPECT_EQ(w.s.notices.back().text, "Couldn't read a \u00b7 Gearbox still uses it and keeps its parts where they are");
  // Failures not asked for are dropped without a word.
  w.s.notices.clear();
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, false));
  EXPECT_TRUE(w.s.notices.empty());
}

TEST(HeldAgain, GoneFilesUnreadPlacesAndUnheldDesigns) {
  HeldWindow w;
  auto fake = std::make_shared<FakeAssembly>();
  const DocId gearbox = w.add_assembly(fake);
  const auto key = w.place_design(*fake, "a.part", datum_part("a"));
  // An empty file counts as gone: the assembly keeps its copy as read, silently.
  put_text(w.at("a.part"), "");
  // A copy that differs from the held one, so the test can see that the assembly went back to it.
  fake->as_read[w.at("a.part")] = designs::HeldCopy{std::make_shared<const Part>(datum_part("as read")), {}};
  EXPECT_EQ(designs::read_again(w.s, gearbox, w.at("a.part"), key), designs::Again{designs::again::Nothing{}});
  EXPECT_TRUE(designs::read_behind_now(w.s, gearbox, true));
  EXPECT_TRUE(w.s.notices.empty());
  EXPECT_EQ(fake->held.at(w.at("a.part")).part->state.features.front().name, "as read");

  // A design an open tab shows is the tab's to check.
  put_text(w.at("a.part"), datum_part("x").text(true));
  // Any tab id will do, since only its presence matters. The open tab compares its own file when
  // it saves, and reading here too would tell the user twice. It is taken off again for the cases
  // that follow.
  w.s.registry.find(key)->tab = DocId{999};
  EXPECT_EQ(designs::read_again(w.s, gearbox, w.at("a.part"), key), designs::Again{designs::again::Nothing{}});
  w.s.registry.find(key)->tab.reset();

  // Places known to be unreadable decide without a read, by their kind.
  using designs::IoKind;
  struct UnreadCase {
    IoKind kind;
    std::optional<bool> lost;  // none: nothing at all
  };
  // A place that would only make the program wait yields nothing. Missing, forbidden or damaged
  // counts as lost, and other trouble as a failure that may pass.
  const UnreadCase cases[] = {{IoKind::WouldBlock, std::nullopt},
                              {IoKind::NotFound, true},
                              {IoKind::PermissionDenied, true},
                              {IoKind::InvalidData, true},
                              {IoKind::Other, false}};
  for (const auto& c : cases) {
    // The whole folder is listed as unread, which covers the file in it. The file itself could be
    // read without trouble, so getting the listed reason back shows that no read was tried.
    w.s.unread = {designs::Unread{w.dir.path().string(), "no access", c.kind}};
    const auto got = designs::read_again(w.s, gearbox, w.at("a.part"), key);
    if (!c.lost) {
      EXPECT_EQ(got, designs::Again{designs::again::Nothing{}});
    } else {
      EXPECT_EQ(got, (designs::Again{designs::again::Failed{w.at("a.part"), "no access", *c.lost}}));
    }
  }
  w.s.unread.push_back(designs::Unread{"/elsewhere", "x", IoKind::NotFound});
  // Drops the places that cover this assembly's designs and keeps the others, so the next check
  // tries those files again.
  designs::forget_unread(w.s, gearbox);
  EXPECT_EQ(w.s.unread, (std::vector<designs::Unread>{designs::Unread{"/elsewhere", "x", IoKind::NotFound}}));
  // Paths are compared folder by folder after tidying, so "/./" at the end does not matter. The
  // second case is a mere beginning of the file's name and must not count as a folder that
  // contains it.
  EXPECT_TRUE(designs::said_unread(w.dir.path().string() + "/./", w.at("a.part")));
  EXPECT_FALSE(designs::said_unread(w.at("a.pa"), w.at("a.part")));

  // No held copy: the text goes to the assembly engine, and to every other idle assembly placing it.
  fake->held.clear();
  auto other = std::make_shared<FakeAssembly>();
  other->title = "Robot";
  // The same key under another path. The assembly is offered the text under its own path, because
  // that is the name it knows the design by. The busy one is left out and would have to catch up
  // later.
  other->placed = {{"/other/a.part", key}};
  const DocId robot = w.add_assembly(other);
  auto busy = std::make_shared<FakeAssembly>();
  busy->placed = {{"/busy/a.part", key}};
  busy->idle = false;
  w.add_assembly(busy);
  EXPECT_EQ(designs::read_again(w.s, gearbox, w.at("a.part"), key),
            (designs::Again{designs::again::Read{w.at("a.part"), true}}));
  EXPECT_EQ(other->read_texts, std::vector<std::string>{"/other/a.part"});
  EXPECT_TRUE(busy->read_texts.empty());
  // The assembly engine itself turns this text down, and its reason is passed on as a lasting
  // failure.
  put_text(w.at("a.part"), "bad text");
  EXPECT_EQ(designs::read_again(w.s, gearbox, w.at("a.part"), key),
            (designs::Again{designs::again::Failed{w.at("a.part"), "not a design", true}}));
  (void)robot;
}

TEST(HeldAgain, AssembliesFollowASavedOrMovedDesign) {
  HeldWindow w;
  auto gearbox = std::make_shared<FakeAssembly>();
  auto robot = std::make_shared<FakeAssembly>();
  robot->title = "Robot";
  std::vector<std::pair<std::string, std::string>> followed;
  // Records who was told and which path they were given. The fake's own list is not changed, so
  // Gearbox still has A.part in it when the second move comes; it is found by its key all the
  // same.
  w.s.seams.assembly.follow_placed = [&](AppState&, DocId id, efiles::DesignKey, const std::string& path) {
    followed.emplace_back(w.fakes.at(id)->title, path);
    return true;
  };
  w.add_assembly(gearbox);
  const std::string a = w.at("A.part");
  const DocId doc = w.add_tab("A", datum_part(), a);
  const auto key = *w.s.registry.of_tab(doc);
  gearbox->placed = {{a, key}};
  // Save As: the note after the place names the assembly.
  const std::string b = w.at("B.part");
  files::save_as(w.s, b);
  EXPECT_EQ(w.s.notices.back().text, "Saved as B.part · " + w.place(b) +
                                         ", Gearbox now uses it · save Gearbox to keep that");
  EXPECT_EQ(followed, (std::vector<std::pair<std::string, std::string>>{{"Gearbox", b}}));
  // Renamed while two assemblies place it.
  w.add_assembly(robot);
  robot->placed = {{b, key}};
  // Adding an assembly leaves the choice of the front tab open, and the title field works on the
  // front one, so the design is put there by its id.
  w.s.front = *w.s.tab_of(doc);
  w.s.files.title_field = "B";
  w.s.files.title_mode = tarnel_fe::state::files::TitleMode::Rename;
  files::commit_field(w.s, "C");
  const std::string c = w.at("C.part");
  EXPECT_EQ(w.s.notices.back().text, "Renamed to C.part · " + w.place(c) +
                                         ", Gearbox and Robot now use it · save them to keep that");
  // A save in place moves nothing: no note.
  files::save(w.s);
  EXPECT_EQ(w.s.notices.back().text, "Saved C.part · " + w.place(c));
}

TEST(HeldAgain, AnAssemblyCopy) {
  HeldWindow w;
  auto fake = std::make_shared<FakeAssembly>();
  const DocId gearbox = w.add_assembly(fake);
  w.s.front = *w.s.tab_of(gearbox);
  w.place_design(*fake, "a.part", datum_part("a"));
  std::pair<state::AsmText, std::string> text_for{state::AsmText::Opening, ""};
  w.s.seams.assembly.asm_text_for = [&](AppState&, DocId, const std::string&, bool) { return text_for; };
  w.s.seams.assembly.held_in_memory = [](const AppState&, DocId, const std::string&) { return true; };
  w.s.seams.assembly.asm_path = [&](const AppState&, DocId) -> std::optional<std::string> {
    return w.at("asm/Gearbox.asm");
  };

  files::ask_save_copy(w.s);
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  // The folder comes from the assembly's own path, as it does for a design's copy.
  EXPECT_EQ(w.s.files.asks[0], (files::Ask{files::ask::SaveAsmCopy{"Gearbox copy", w.at("asm")}}));

  const std::string copy = w.at("Gearbox copy.asm");
  files::save_copy(w.s, copy);
  EXPECT_EQ(w.s.notices.back().text, "Couldn't save Gearbox copy.asm \u00b7 Gearbox is still opening \u00b7 try again in a moment");
  text_for = {state::AsmText::Refused, "the assembly has no parts"};
  files::save_copy(w.s, copy);
  EXPECT_EQ(w.s.notices.back().text, "Couldn't save Gearbox copy.asm \u00b7 the assembly has no parts");
  text_for = {state::AsmText::Text, "ASSEMBLY 1\n"};
  files::save_copy(w.s, copy);
  EXPECT_EQ(text_in(copy), "ASSEMBLY 1\n");
  EXPECT_EQ(w.s.notices.back().text, "Saved a copy: Gearbox copy.asm \u00b7 " + w.place(copy));
  EXPECT_TRUE(w.s.files.recent.empty()) << "an assembly copy is not recent";

  // A held design whose file went away: nothing is written.
  fs::remove(copy);
  // The copy would refer to this design's file, and with the file gone the copy could not find it,
  // even though the assembly still holds the design in memory. The earlier copy is removed first,
  // so that finding no file afterwards shows nothing was written.
  fs::remove(w.at("a.part"));
  files::save_copy(w.s, copy);
  EXPECT_EQ(w.s.notices.back().text, "Couldn't save Gearbox copy.asm \u00b7 a.part isn't in " + w.place(w.at("a.part")) +
                                         " any more \u00b7 \u2318S Gearbox first, or Save a Copy with Parts");
  EXPECT_FALSE(fs::exists(copy));

  // A busy worker: Save a Copy… runs the assembly save instead.
  int saves = 0;
  w.s.seams.assembly.save_asm = [&](AppState&, DocId) { ++saves; };
  // While the worker is busy the copy's text cannot be had, so the command falls back to the
  // ordinary save and raises no ask.
  fake->idle = false;
  w.s.files.asks.clear();
  files::ask_save_copy(w.s);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(w.s.files.asks.empty());
}

// Three assemblies with changed files, of which only the first may take them over. The second has
// staged work and the third an open command, and swapping a design under either would change what
// the user is in the middle of.
TEST(HeldAgain, ComingToTheFront) {
  HeldWindow w;
  auto quiet = std::make_shared<FakeAssembly>();
  auto staged = std::make_shared<FakeAssembly>();
  staged->staged = true;
  auto armed = std::make_shared<FakeAssembly>();
  const DocId q = w.add_assembly(quiet);
  w.add_assembly(staged);
  const DocId a = w.add_assembly(armed);
  // An empty command is enough: its presence is what counts, not what it is.
  w.s.tabs[*w.s.tab_of(a)].armed = state::document::Armed{};
  const Part part = datum_part("p");
  w.place_design(*quiet, "q.part", part);
  w.place_design(*staged, "s.part", part);
  w.place_design(*armed, "r.part", part);
  for (const char* name : {"q.part", "s.part", "r.part"}) put_text(w.at(name), renamed(part, "new").text(true));

  // While the platform is being left, coming to the front is ignored, so even the quiet assembly
  // keeps its old copy. The same action after the flag is cleared then takes the change.
  w.s.files.platform.leaving = true;
  w.s.run(state::action::Action{state::action::CameToFront{}});
  EXPECT_EQ(quiet->held.at(w.at("q.part")).part->state.features.front().name, "p");
  w.s.files.platform.leaving = false;
  w.s.run(state::action::Action{state::action::CameToFront{}});
  EXPECT_EQ(quiet->held.at(w.at("q.part")).part->state.features.front().name, "new");
  EXPECT_EQ(staged->held.at(w.at("s.part")).part->state.features.front().name, "p");
  EXPECT_EQ(armed->held.at(w.at("r.part")).part->state.features.front().name, "p");
  (void)q;
}

}  // namespace shell_saving_test
