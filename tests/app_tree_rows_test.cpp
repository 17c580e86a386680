// The model tree's row list built from a tab: sections and their disclosure, the origin planes, features
// with folders and the rollback bar, parts, the edited sketch, a drawing's sheet, and the filter pass.
#include <gtest/gtest.h>

// The fixtures name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/entries.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tree_rows_test {

namespace na = tarnel_fe::navigator::actions;
namespace tree = tarnel_fe::navigator::tree;
namespace fk = ombric_part::feature;
namespace mdl = tarnel_fe::model;
using fk::FeatureKind;
using ombric_part::part::Part;
using tarnel_fe::state::document::Document;
using tree::RowKind;

// Returns a default-constructed result, so the fixtures' rows come from the records and facts a
// test sets up, with no geometry built by this callback.
mdl::Built rows_no_build(const mdl::Model&) { return {}; }

// The name "Bracket" is fixed because the assembly tests expect it as the title of their first
// row. Params and features are taken by value and moved into the model, so a caller may pass a
// temporary or keep its own copy.
Document rows_doc(mdl::ModelKind kind, std::vector<mdl::Param> params = {}, std::vector<mdl::Feature> features = {}) {
  return Document::new_("Bracket", mdl::Model::new_(kind, std::move(params), std::move(features), rows_no_build));
}

// Datum planes named by the letters, built by the scripted evaluation; the one named "bad" reads as failed.
Part rows_part(const std::vector<std::string>& names, bool build = true) {
  Part part = Part::new_();
  for (const auto& name : names) part.add(name, FeatureKind(FeatureKind::Datum{}));
  if (build) {
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    // The rebuild has to come before the loop below, which overwrites entries of part.results.
    // With build false nothing is evaluated here, and the part stays as the adds left it.
    part.rebuild_with({}, tarnel_fe::testing::design_services(script).evaluate);
    // Bounded by both lists, because results is filled by the rebuild and is not sized here. Index
    // i in names lines up with index i in results, as the features were added in that order.
    for (std::size_t i = 0; i < names.size() && i < part.results.size(); ++i) {
      if (names[i] != "bad") continue;
      // Status and error are set together, so a reader of either one sees the same failure.
      part.results[i].status = ombric_part::part::Status::Error{"bad"};
      part.results[i].error = ombric_part::part::FeatureError{"bad"};
    }
  }
  return part;
}

// Gives one string per row in row order, so an index into this list is also an index into rows.
// The bar is written as "|bar|" whatever its title holds, which lets a test compare its position
// with plain strings.
std::vector<std::string> rows_titles(const std::vector<tree::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.kind == RowKind::RollbackBar ? "|bar|" : row.title);
  return out;
}

// Returns the first row whose title starts with the prefix, case included, or null. A prefix such
// as "Parts (" finds a heading without knowing its count. The pointer aims into the caller's
// vector: on a temporary it may be used within the same expression but must not be kept.
const tree::Row* rows_find(const std::vector<tree::Row>& rows, std::string_view prefix) {
  const auto at = std::ranges::find_if(rows, [&](const tree::Row& r) { return r.title.starts_with(prefix); });
  return at == rows.end() ? nullptr : &*at;
}

std::string rows_readout(const tree::Row& row) {
  const auto* readout = std::get_if<tree::Meta::Readout>(&row.meta.value);
  return readout == nullptr ? "<none>" : readout->text;
}

TEST(TreeRows, NewEmptyDesignAndSectionToggles) {
  const Part part = rows_part({}, false);
  const Document doc = rows_doc(mdl::ModelKind::Design);
  // The source holds pointers to the document and part, so both must outlive it. Later steps
  // change one field of it and ask for the rows again.
  tree::Source source{.doc = &doc, .part = &part};
  na::DocNav nav;
  const auto rows = tree::rows(source, nav);
  ASSERT_EQ(rows_titles(rows), (std::vector<std::string>{"Parameters", "Origin", "Parts (0)"}));
  EXPECT_EQ(rows_readout(rows[0]), "0");
  EXPECT_EQ(rows[0].open, tree::Disclosure::Closed);
  EXPECT_EQ(rows[1].open, tree::Disclosure::Closed);
  // With zero parts there is nothing to open, so the heading has no disclosure at all instead of a
  // closed one.
  EXPECT_EQ(rows[2].open, tree::Disclosure::None);
  EXPECT_TRUE(rows[2].bare);
  // Automatic planes of a design without features: drawn, the Origin row not greyed.
  EXPECT_FALSE(rows[1].hidden);

  // An armed Sketch or Plane opens Origin; the toggled list is left as it was.
  source.plane_form = true;
  // The section is opened by the source and not by the nav, so clearing plane_form brings back the
  // three closed rows with nothing to undo.
  const auto armed = tree::rows(source, nav);
  ASSERT_EQ(rows_titles(armed),
            (std::vector<std::string>{"Parameters", "Origin", "Front plane", "Top plane", "Right plane", "Parts (0)"}));
  EXPECT_EQ(armed[1].open, tree::Disclosure::Open);
  EXPECT_TRUE(nav.folded_groups.empty());
  EXPECT_EQ(armed[3].pick, (ombric_core::selection::item::Item{ombric_core::selection::item::Item::Plane{
                               ombric_core::selection::item::PlaneItem::Standard{ombric_core::form::StandardPlane::Top}}}));
  // Row 3 is the second plane, Top, and its target counts planes in row order: Front 0, Top 1,
  // Right 2. The display state numbers them differently: there Top is bit 0 of hidden_planes, so
  // the two numbers must not be mixed.
  EXPECT_EQ(armed[3].target, na::Target{na::Target::Plane{1}});
  source.plane_form = false;
  EXPECT_EQ(tree::rows(source, nav).size(), 3u);

  // Parts of a built design: open until listed, then closed, then open again.
  const Part built = rows_part({"A", "B"});
  source.part = &built;
  // Captures source by reference, so it sees the built part assigned just above. The open value is
  // copied out before the temporary row list is destroyed.
  const auto parts_open = [&](const na::DocNav& n) { return rows_find(tree::rows(source, n), "Parts (")->open; };
  EXPECT_EQ(rows_find(tree::rows(source, nav), "Parts (")->title, "Parts (" + std::to_string(built.parts().size()) + ")");
  EXPECT_EQ(parts_open(nav), tree::Disclosure::Open);
  // folded_groups lists departures from each section's default. Parts starts open, so listing it
  // closes it, whereas listing Parameters or Origin, which start closed, opens them.
  nav.folded_groups = {na::TreeGroup::Parts};
  EXPECT_EQ(parts_open(nav), tree::Disclosure::Closed);
  EXPECT_FALSE(std::ranges::any_of(tree::rows(source, nav), [](const tree::Row& r) { return r.kind == RowKind::Part; }));
  nav.folded_groups.clear();
  EXPECT_EQ(parts_open(nav), tree::Disclosure::Open);
  // Parameters and Origin open only while listed.
  nav.folded_groups = {na::TreeGroup::Params, na::TreeGroup::Origin};
  const auto listed = tree::rows(source, nav);
  EXPECT_EQ(rows_find(listed, "Parameters")->open, tree::Disclosure::Open);
  EXPECT_EQ(rows_find(listed, "Origin")->open, tree::Disclosure::Open);
  // Planes of a design with features in automatic mode are off: not drawn, the section greyed.
  EXPECT_TRUE(rows_find(listed, "Origin")->hidden);
  EXPECT_EQ(rows_find(listed, "Top plane")->shown, tree::Visibility::NotDrawn);
}

TEST(TreeRows, PlaneVisibilityFollowsTheDisplayState) {
  const Part part = rows_part({"A"});
  Document doc = rows_doc(mdl::ModelKind::Design);
  // Mode On draws the planes although the design has a feature. In automatic mode the same design
  // would have them off, as the end of the previous test shows.
  doc.camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
  // Bit 0 stands for Top in this mask, although Top is the second plane row.
  doc.camera.hidden_planes = 0b001;  // the Top plane off
  na::DocNav nav;
  nav.folded_groups = {na::TreeGroup::Origin};
  const auto rows = tree::rows(tree::Source{.doc = &doc, .part = &part}, nav);
  EXPECT_FALSE(rows_find(rows, "Origin")->hidden);
  EXPECT_EQ(rows_find(rows, "Front plane")->shown, tree::Visibility::Drawn);
  EXPECT_EQ(rows_find(rows, "Top plane")->shown, tree::Visibility::NotDrawn);
  EXPECT_TRUE(rows_find(rows, "Top plane")->hidden);
  EXPECT_EQ(rows_find(rows, "Right plane")->shown, tree::Visibility::Drawn);
  doc.camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Off;
  const auto off = tree::rows(tree::Source{.doc = &doc, .part = &part}, nav);
  EXPECT_TRUE(rows_find(off, "Origin")->hidden);
  EXPECT_EQ(rows_find(off, "Front plane")->shown, tree::Visibility::NotDrawn);
  // The hidden bit for Top is still set, yet its row is no longer greyed: with the whole set off,
  // the grey moves to the Origin heading. Drawn or not drawn is a separate field, and reads
  // NotDrawn for Front too.
  EXPECT_FALSE(rows_find(off, "Top plane")->hidden);
}

// For every rollback position the bar sits after exactly that many feature rows and only the features at or
// after it are faded.
TEST(TreeRows, RollbackBarSitsAtThePosition) {
  const Part part = rows_part({"A", "B", "C", "D", "E"});
  const Document doc = rows_doc(mdl::ModelKind::Design);
  // Goes one past the end on purpose: with five features, position 6 must act like 5, with the bar
  // after the last feature and nothing faded.
  for (std::size_t r = 0; r <= 6; ++r) {
    na::DocNav nav;
    // The position comes from the nav's drag value while the document is left untouched, so the
    // list follows a drag in progress.
    nav.rollback_drag = r;
    const auto rows = tree::rows(tree::Source{.doc = &doc, .part = &part}, nav);
    std::size_t before = 0;
    std::size_t bars = 0;
    std::size_t index = 0;
    for (const auto& row : rows) {
      if (row.kind == RowKind::RollbackBar) {
        ++bars;
        // With r = 2, A and B have been counted when the bar is met, so before is 2. With r = 6
        // the expected count is capped at 5.
        EXPECT_EQ(before, std::min<std::size_t>(r, 5)) << r;
      }
      if (row.kind != RowKind::Feature) continue;
      // Counting stops at the bar, so before keeps the number of features above it, while index
      // runs on over all five.
      if (bars == 0) ++before;
      // The index is zero-based: with r = 2, A and B (0 and 1) are plain and C, D and E (2 to 4)
      // are faded.
      EXPECT_EQ(row.dim, index >= r) << r << " " << row.title;
      ++index;
    }
    EXPECT_EQ(bars, 1u) << r;
    EXPECT_EQ(index, 5u);
  }
}

TEST(TreeRows, EditedSketchNoteAndChip) {
  Part part = Part::new_();
  // The returned id serves twice: as the sketch being edited in the source, and as the key for
  // finding its row.
  const auto sketch = part.add_sketch("Outline", ombric_sketch::model::Sketch{},
                                      ombric_core::form::StandardPlane::placement(1));
  const Document doc = rows_doc(mdl::ModelKind::Design);
  tree::Source source{.doc = &doc, .part = &part, .editing = sketch, .dof = 3};
  // Builds the list anew on each call, so a change to source shows in the next row(). The row is
  // returned by value because the list it came from dies with the call.
  const auto row = [&] {
    const auto rows = tree::rows(source, {});
    return *std::ranges::find_if(rows, [&](const tree::Row& r) { return r.id == sketch && r.kind == RowKind::Feature; });
  };
  EXPECT_TRUE(row().editing);
  EXPECT_EQ(row().note, "(editing)");
  EXPECT_EQ(row().meta, tree::Meta{tree::Meta::Chip{"3 DOF"}});
  // Zero remaining freedom leaves the meta empty instead of showing "0 DOF", while the note stays
  // for as long as the sketch is being edited.
  source.dof = 0;
  EXPECT_EQ(row().note, "(editing)");
  EXPECT_EQ(row().meta, tree::Meta{});
  source.editing.reset();
  EXPECT_FALSE(row().editing);
  EXPECT_FALSE(row().note);
}

// A, [B bad C] in folder "Box", D.
struct FolderTree {
  Part part = rows_part({"A", "B", "bad", "C", "D"});
  Document doc = rows_doc(mdl::ModelKind::Design);
  // The folder is given by the ids of its first and last members, and the features between them
  // belong to it as well: f[1] to f[3] takes in B, bad and C. A and D stay outside.
  FolderTree() {
    const auto& f = part.state.features;
    EXPECT_TRUE(part.add_folder("Box", f[1].id, f[3].id));
  }
  // The source is built from the current members on each call, so a change to part, such as
  // suppressing features, shows in the next list.
  std::vector<tree::Row> rows(const na::DocNav& nav) const { return tree::rows(tree::Source{.doc = &doc, .part = &part}, nav); }
};

TEST(TreeRows, FoldersFoldAndUnfoldWhileFiltering) {
  FolderTree t;
  na::DocNav nav;
  const auto open = t.rows(nav);
  const auto* box = rows_find(open, "Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->kind, RowKind::Folder);
  EXPECT_EQ(rows_readout(*box), "3");
  EXPECT_EQ(box->open, tree::Disclosure::Open);
  EXPECT_EQ(box->target, na::Target{na::Target::Folder{"Box"}});
  // Turns the pointer into an index so that the rows after the folder can be checked: +1 to +3 are
  // its members at depth 1, and +4 is D, back at depth 0.
  const auto box_at = box - open.data();
  EXPECT_EQ(open[box_at + 1].depth, 1);
  EXPECT_EQ(open[box_at + 3].depth, 1);
  EXPECT_EQ(open[box_at + 4].depth, 0);

  nav.folded_folders = {"Box"};
  const auto folded = t.rows(nav);
  EXPECT_EQ(rows_find(folded, "Box")->open, tree::Disclosure::Closed);
  EXPECT_EQ(rows_readout(*rows_find(folded, "Box")), "3");
  // Closing takes away the three member rows but not the folder row, which still counts 3. Two of
  // the five features, A and D, remain.
  EXPECT_EQ(folded.size(), open.size() - 3);
  EXPECT_EQ(std::ranges::count(folded, RowKind::Feature, &tree::Row::kind), 2);

  // Any filter text unfolds it while it is typed.
  nav.filter = "  p ";
  const auto filtered = t.rows(nav);
  EXPECT_EQ(std::ranges::count(filtered, RowKind::Feature, &tree::Row::kind), 5);
  EXPECT_EQ(rows_find(filtered, "Box")->open, tree::Disclosure::Open);

  // Every member suppressed: the folder row is muted.
  FolderTree muted;
  // Indices 1 to 3 are exactly the folder's members. A and D are left active, so the muted status
  // must come from the members alone.
  for (std::size_t i = 1; i <= 3; ++i) ASSERT_TRUE(muted.part.set_suppressed(muted.part.state.features[i].id, true));
  EXPECT_EQ(rows_find(muted.rows({}), "Box")->status, tree::Status::Stale);
  // This folder holds the failed feature "bad" and still reads Fine, so a failing member does not
  // change the folder row's status.
  EXPECT_EQ(rows_find(t.rows({}), "Box")->status, tree::Status::Fine);
}

TEST(TreeRows, FilterPass) {
  FolderTree t;
  na::DocNav nav;
  nav.failing_only = true;
  const auto failing = t.rows(nav);
  // Two rows remain: the failed feature and the folder that holds it, kept so the feature is not
  // listed without its parent. The headings and the bar are dropped.
  ASSERT_EQ(failing.size(), 2u) << ::testing::PrintToString(rows_titles(failing));
  EXPECT_EQ(failing[0].kind, RowKind::Folder);
  EXPECT_EQ(failing[1].status, tree::Status::Failed);
  EXPECT_NE(failing[1].title.find("bad"), std::string::npos);

  const Part healthy = rows_part({"A", "B"});
  const Document doc = rows_doc(mdl::ModelKind::Design);
  // Uses the same nav, still set to failing rows, on a part where nothing failed. The result is
  // one message row, not an empty list.
  const auto none = tree::rows(tree::Source{.doc = &doc, .part = &healthy}, nav);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].kind, RowKind::Message);
  EXPECT_EQ(none[0].title, "No failing rows");

  na::DocNav typed;
  typed.filter = " zZ ";
  const auto nothing = t.rows(typed);
  ASSERT_EQ(nothing.size(), 1u);
  // The message quotes the filter trimmed but with its case as typed, although matching ignores
  // case.
  EXPECT_EQ(nothing[0].title, "Nothing matches \u201czZ\u201d");

  // Matching is by lower-cased title; a matching indented row brings its section header once, the bar and
  // unmatched headers go.
  typed.filter = "TOP";
  // Origin is closed in this nav, yet its plane is found: a filter looks inside closed sections
  // without their being listed as open.
  EXPECT_EQ(rows_titles(t.rows(typed)), (std::vector<std::string>{"Origin", "Top plane"}));
  typed.filter = "plane";
  const auto planes = rows_titles(t.rows(typed));
  EXPECT_EQ(std::ranges::count(planes, std::string("Origin")), 1);
  EXPECT_EQ(std::ranges::count(planes, std::string("|bar|")), 0);
  EXPECT_EQ(std::ranges::count(planes, std::string("Front plane")), 1);
}

TEST(TreeRows, SheetPaperSize) {
  // Either order of the sides gives the same word. A sheet 1 short on both sides keeps its size
  // (1188 x 840 is A0), while 1187 is 2 short of 1189 and drops to A1. 400 x 300 is 20 short of
  // the 420 side of A3, so it reads A4.
  const std::pair<std::array<float, 2>, std::string> cases[] = {
      {{420, 297}, "A3"}, {{1189, 841}, "A0"}, {{400, 300}, "A4"}, {{297, 420}, "A3"},
      {{841, 594}, "A1"}, {{594, 420}, "A2"}, {{1188, 840}, "A0"}, {{1187, 840}, "A1"}};
  for (const auto& [paper, word] : cases) {
    Document doc = rows_doc(mdl::ModelKind::Drawing, {}, {mdl::Feature::new_(mdl::FeatureKind::View, "Front", {})});
    doc.model.sheet = mdl::Sheet{};
    doc.model.sheet->paper = paper;
    const auto rows = tree::rows(tree::Source{.doc = &doc}, {});
    const auto* sheet = rows_find(rows, "Sheet 1");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rows_readout(*sheet), word) << paper[0] << " x " << paper[1];
    // The view is the one feature in the record, so it ends the list, indented under the sheet's
    // row.
    EXPECT_EQ(rows.back().kind, RowKind::ModelFeature);
    EXPECT_EQ(rows.back().depth, 1);
    EXPECT_EQ(rows.back().icon, "n-projected-view");
  }
  Document bare = rows_doc(mdl::ModelKind::Drawing);
  EXPECT_EQ(rows_readout(*rows_find(tree::rows(tree::Source{.doc = &bare}, {}), "Sheet 1")), "");
}

TEST(TreeRows, ModelRecordRows) {
  std::vector<mdl::Param> params(3);
  // The first parameter keeps the default measure and is read out in mm. The other two set theirs,
  // so 90 gets a degree sign and 3 stays a bare number.
  params[0].name = "width";
  params[0].value = 12.5;
  params[1].name = "turn";
  params[1].value = 90;
  params[1].measure = mdl::ParamMeasure::Angle;
  params[2].name = "count";
  params[2].value = 3;
  params[2].measure = mdl::ParamMeasure::Count;
  auto cut = mdl::Feature::new_(mdl::FeatureKind::Cut, "Cut", {0});
  // Failed and past the rollback position at the same time, to check below that fading a row does
  // not hide its failure.
  cut.state = mdl::FeatureState::Failed;
  Document doc = rows_doc(mdl::ModelKind::Design, params,
                          {mdl::Feature::new_(mdl::FeatureKind::Sketch, "Sketch", {}),
                           mdl::Feature::new_(mdl::FeatureKind::Extrude, "Extrude", {0}), cut});
  doc.model.parts.push_back(mdl::Part{.name = "Body", .label = "PLA \u00b7 Print"});
  na::DocNav nav;
  nav.folded_groups = {na::TreeGroup::Params};
  // Position 2 of three features puts the bar after Sketch and Extrude, with Cut behind it.
  nav.rollback_drag = 2;
  // No part is given, so features and parts are read from the document's own model record, and the
  // body comes out as a ModelPart row.
  const auto rows = tree::rows(tree::Source{.doc = &doc}, nav);
  EXPECT_EQ(rows_readout(*rows_find(rows, "width")), "12.5 mm");
  EXPECT_EQ(rows_readout(*rows_find(rows, "turn")), "90\u00b0");
  EXPECT_EQ(rows_readout(*rows_find(rows, "count")), "3");
  // A parameter row's id is its index in the record: "count" is the third entry, so 2.
  EXPECT_EQ(rows_find(rows, "count")->id, 2u);
  const auto titles = rows_titles(rows);
  // The offset found in titles can be used on rows too, since rows_titles gives one string per
  // row. bar - 1 is the last active feature and bar + 1 the first faded one.
  const auto bar = std::ranges::find(titles, "|bar|") - titles.begin();
  EXPECT_EQ(titles[bar - 1], rows_find(rows, "Extrude")->title);
  EXPECT_FALSE(rows_find(rows, "Extrude")->dim);
  const auto* third = &rows[bar + 1];
  EXPECT_TRUE(third->dim);
  EXPECT_EQ(third->status, tree::Status::Failed);
  EXPECT_EQ(third->icon, "i18-cut");
  const auto* body = rows_find(rows, "Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->kind, RowKind::ModelPart);
  EXPECT_EQ(rows_readout(*body), "PLA \u00b7 Print");
  EXPECT_EQ(rows_find(rows, "Parts (")->title, "Parts (1)");
  // Out of range: no row, no exception.
  EXPECT_FALSE(tree::feature_row(doc, 3));
}

}  // namespace tree_rows_test

namespace tree_rows_asm_test {

namespace na = tarnel_fe::navigator::actions;
namespace tree = tarnel_fe::navigator::tree;
namespace mdl = tarnel_fe::model;
namespace ea = tarnel_fe::engine::asm_;
using tarnel_fe::state::document::Document;
using tree::RowKind;

// The meshes become parts of the model record, named "Mesh 0", "Mesh 1" and so on. Part features
// refer to them by index, so a test that adds such features asks for enough meshes to cover them.
Document asm_doc(std::vector<mdl::Feature> features = {}, std::size_t meshes = 0) {
  Document doc = tree_rows_test::rows_doc(mdl::ModelKind::Assembly, {}, std::move(features));
  for (std::size_t i = 0; i < meshes; ++i) doc.model.parts.push_back(mdl::Part{.name = "Mesh " + std::to_string(i)});
  return doc;
}

// Makes a top-level part: its path is just its own id, which is what an occurrence pick must
// match. It starts with 6 free, and tests lower that where a mate is meant to hold it.
ea::PartFact asm_part(std::uint64_t id, std::string name) {
  ea::PartFact part;
  part.id = id;
  part.path = {id};
  part.name = std::move(name);
  part.free = 6;
  return part;
}

// The kind is fixed to "revolute", which the readouts and the mate icons in the tests below depend
// on. The part ids are not checked against any part list.
ea::MateFact asm_mate(std::uint64_t id, std::string words, std::vector<std::uint64_t> parts) {
  ea::MateFact mate;
  mate.id = id;
  mate.words = std::move(words);
  mate.kind = "revolute";
  mate.parts = std::move(parts);
  return mate;
}

TEST(TreeAsmRows, OpeningAndEmpty) {
  const Document doc = asm_doc();
  // The two job strings are joined with a space and closed with an ellipsis, giving "Opening
  // Robot.asm…". Neither loaded nor facts is set, so there are no Parts or Mates sections yet.
  tree::Source source{.doc = &doc, .assembly = tree::AsmSource{.job = std::pair<std::string, std::string>{"Opening", "Robot.asm"}}};
  const auto opening = tree::rows(source, {});
  ASSERT_EQ(tree_rows_test::rows_titles(opening),
            (std::vector<std::string>{"Bracket", "Parameters", "Origin & planes", "Opening Robot.asm\u2026"}));
  EXPECT_EQ(opening[0].kind, RowKind::Document);
  EXPECT_EQ(opening[0].meta, tree::Meta{tree::Meta::More{}});
  EXPECT_EQ(opening[0].target, na::Target{na::Target::Root{}});
  EXPECT_EQ(opening[3].kind, RowKind::Message);
  // The job is still set, so this also checks that an error takes the place of the progress line.
  source.assembly->error = "Can't read Robot.asm";
  EXPECT_EQ(tree::rows(source, {}).back().title, "Can't read Robot.asm");

  const ea::AsmFacts facts;
  // Replaces the whole assembly source, which drops the job and the error together. The facts are
  // held by pointer and must outlive it.
  source.assembly = tree::AsmSource{.loaded = true, .facts = &facts};
  const auto empty = tree::rows(source, {});
  ASSERT_EQ(tree_rows_test::rows_titles(empty),
            (std::vector<std::string>{"Bracket", "Parameters", "Origin & planes", "Parts (0)",
                                      "No parts yet \u00b7 I inserts one", "Mates (0)"}));
  EXPECT_EQ(empty[3].open, tree::Disclosure::None);
  EXPECT_EQ(empty[4].depth, 1);
  EXPECT_EQ(empty[5].open, tree::Disclosure::None);
}

TEST(TreeAsmRows, PartsHeldByHintGroupsAndMates) {
  ea::AsmFacts facts;
  auto base = asm_part(1, "Base");
  base.fixed = true;
  facts.parts.push_back(base);
  auto arm = asm_part(2, "Arm");
  arm.free = 1;
  arm.can_rotate = true;
  facts.parts.push_back(arm);
  auto shaft = asm_part(3, "Shaft");
  // A part waiting on its file names that file in its title and takes the Warning status.
  shaft.waits_on = "Shaft.part";
  shaft.free = 0;
  facts.parts.push_back(shaft);
  facts.mates.push_back(asm_mate(10, "Pivot", {1, 2}));
  facts.mates.push_back(asm_mate(11, "Stop", {2, 1}));
  // Joins Arm and Shaft but is marked new, so neither gets a "Held by" row from it. It is the one
  // mate naming Shaft, which therefore has nothing to disclose.
  auto fresh = asm_mate(12, "Draft", {2, 3});
  fresh.new_ = true;
  facts.mates.push_back(fresh);
  // The ids 4, 5 and 6 are not in facts.parts: the row counts the ids listed in the group, giving
  // "3 parts". The last value, 7, is the group's own id, which its target carries.
  facts.groups.push_back(ombric_assembly::model::Group{"Wheels", {4, 5, 6}, 7});
  const Document doc = asm_doc();
  tree::Source source{.doc = &doc, .assembly = tree::AsmSource{.loaded = true, .facts = &facts, .hint = true}};

  na::DocNav nav;
  // Lists parts by id, so this opens Base and leaves Arm closed.
  nav.expanded = {1};
  const auto rows = tree::rows(source, nav);
  const auto titles = tree_rows_test::rows_titles(rows);
  const std::string hint = "Fixed in place, so the other parts have something to hold on to. K unfixes it.";
  // Base is open, so its two mates and the hint follow it before Arm. "Mates (4)" counts the group
  // as well as the three mates, and the group is listed ahead of them.
  const std::vector<std::string> want = {"Bracket", "Parameters", "Origin & planes", "Parts (3)", "Base",
                                         "Held by Pivot \u2197", "Held by Stop \u2197", hint, "Arm",
                                         "Shaft \u00b7 can't find Shaft.part", "Mates (4)", "Wheels \u00b7 3 parts",
                                         "Pivot", "Stop", "Draft"};
  ASSERT_EQ(titles, want);
  const auto& base_row = rows[4];
  EXPECT_EQ(base_row.meta, tree::Meta{tree::Meta::Readout{"Fixed"}});
  EXPECT_EQ(base_row.icon, "s-pin");
  EXPECT_EQ(base_row.open, tree::Disclosure::Open);
  EXPECT_EQ(rows[5].kind, RowKind::HeldBy);
  EXPECT_EQ(rows[5].depth, 2);
  // A "Held by" row carries both ends: id is the part it sits under and sub is the mate it names,
  // here part 1 and mate 10.
  EXPECT_EQ(rows[5].id, 1u);
  EXPECT_EQ(rows[5].sub, 10u);
  EXPECT_EQ(rows[5].icon, "i39-mate-revolute");
  EXPECT_EQ(rows[7].kind, RowKind::Hint);
  // The expected text is taken from the engine's own wording function, so the test checks that the
  // row uses it without repeating the words.
  EXPECT_EQ(rows[8].meta, tree::Meta{tree::Meta::Chip{*ea::chip_words(1, false, true)}});
  // Held by two mates but not expanded; the new mate holds nothing yet.
  EXPECT_EQ(rows[8].open, tree::Disclosure::Closed);
  EXPECT_EQ(rows[9].status, tree::Status::Warning);
  EXPECT_EQ(rows[9].open, tree::Disclosure::None);
  EXPECT_EQ(rows[11].kind, RowKind::Group);
  EXPECT_EQ(rows[11].meta, tree::Meta{tree::Meta::Readout{"grouped"}});
  EXPECT_EQ(rows[11].target, na::Target{na::Target::AsmGroup{7}});
  EXPECT_EQ(rows[14].note, "(new)");
  EXPECT_TRUE(rows[14].fresh);

  // Filtering opens every held part without touching the expanded list, and drops the hint.
  nav.filter = "held";
  const auto filtered = tree_rows_test::rows_titles(tree::rows(source, nav));
  // Two mates under Base and two under Arm make four rows. The part rows between them do not match
  // the text and are left out, so just the section heading is brought back as a parent.
  EXPECT_EQ(filtered, (std::vector<std::string>{"Parts (3)", "Held by Pivot \u2197", "Held by Stop \u2197",
                                                "Held by Pivot \u2197", "Held by Stop \u2197"}));
  EXPECT_EQ(nav.expanded, std::vector<std::uint64_t>{1});
}

TEST(TreeAsmRows, MateReadoutsAndStatus) {
  struct Case {
    std::optional<std::string> waiting, value, problem, stale;
    bool suppressed;
    std::string readout;
    tree::Status status;
  };
  // A waiting text replaces the kind, a value reads as "driven", and a stale note is added after
  // the kind. A problem changes the status but not the readout. The last case has a problem and is
  // suppressed: suppression wins, and the row is Stale instead of Failed.
  const Case cases[] = {
      {{}, {}, {}, {}, false, "revolute", tree::Status::Fine},
      {"waiting for Arm.part", {}, {}, {}, false, "waiting for Arm.part", tree::Status::Warning},
      {{}, "12 mm", {}, {}, false, "driven 12 mm", tree::Status::Fine},
      {{}, {}, "Can't hold with the other mates", {}, false, "revolute", tree::Status::Failed},
      {{}, {}, {}, "Offset moved", false, "revolute \u00b7 Offset moved", tree::Status::Warning},
      {{}, {}, "Can't hold with the other mates", {}, true, "revolute", tree::Status::Stale},
  };
  for (const auto& c : cases) {
    ea::AsmFacts facts;
    auto mate = asm_mate(10, "Pivot", {});
    mate.waiting = c.waiting;
    mate.value = c.value;
    mate.problem = c.problem;
    mate.stale = c.stale;
    mate.suppressed = c.suppressed;
    facts.mates.push_back(mate);
    const Document doc = asm_doc();
    const auto rows = tree::rows(tree::Source{.doc = &doc, .assembly = tree::AsmSource{.loaded = true, .facts = &facts}}, {});
    // The mate is the sole entry of the last section, so its row ends the list.
    EXPECT_EQ(rows.back().meta, tree::Meta{tree::Meta::Readout{c.readout}}) << c.readout;
    EXPECT_EQ(rows.back().status, c.status) << c.readout;
  }
}

TEST(TreeAsmRows, StarterAssembly) {
  // The input is an index into the model's parts. In this fixture part n uses mesh n, so the same
  // numbers serve for the parts named by the mates.
  auto part = [](std::string name, std::size_t mesh) { return mdl::Feature::new_(mdl::FeatureKind::Part, std::move(name), {mesh}); };
  auto mate = [](std::string name, std::vector<std::size_t> parts, mdl::FeatureState state = mdl::FeatureState::Fine) {
    auto row = mdl::Feature::new_(mdl::FeatureKind::Mate, std::move(name), std::move(parts));
    row.state = state;
    return row;
  };
  std::vector<mdl::Feature> features = {part("Base", 0), part("Arm", 1), part("Gripper", 2),
                                        mate("Revolute 1", {0, 1}), mate("Ball joint", {1, 2}, mdl::FeatureState::Suppressed),
                                        mate("Fastened 1", {0, 2})};
  // No assembly source is given below, so the rows come from these recorded features instead of
  // from engine facts.
  Document doc = asm_doc(features, 3);
  // Hiding the mesh must reach the row of the part that uses it: mesh 2 belongs to Gripper.
  doc.model.parts[2].shown = false;
  const auto rows = tree::rows(tree::Source{.doc = &doc}, {});
  const auto* base = tree_rows_test::rows_find(rows, "Base");
  const auto* arm = tree_rows_test::rows_find(rows, "Arm");
  const auto* gripper = tree_rows_test::rows_find(rows, "Gripper");
  ASSERT_TRUE(base && arm && gripper);
  EXPECT_EQ(tree_rows_test::rows_find(rows, "Parts (")->title, "Parts (3)");
  EXPECT_EQ(tree_rows_test::rows_find(rows, "Mates (")->title, "Mates (3)");
  EXPECT_EQ(base->icon, "s-pin");
  EXPECT_EQ(base->meta, tree::Meta{tree::Meta::Readout{"Fixed"}});
  // "Revolute 1" names parts {0, 1} with Arm second, so Arm gets the words for a revolute mate.
  EXPECT_EQ(arm->meta, tree::Meta{tree::Meta::Chip{"1 free \u00b7 rotate"}});
  EXPECT_EQ(arm->depth, 1);
  // The ball mate onto the gripper is suppressed: nothing.
  EXPECT_EQ(gripper->meta, tree::Meta{});
  EXPECT_TRUE(gripper->hidden);
  // Both rows are plain Mate features that differ in name, inputs and state, with no recorded mate
  // kind, so the icon follows the name.
  EXPECT_EQ(tree_rows_test::rows_find(rows, "Revolute 1")->icon, "i39-mate-revolute");
  EXPECT_EQ(tree_rows_test::rows_find(rows, "Ball joint")->icon, "i39-mate-ball");

  // The first live mate naming the part second answers; words it has none for let the search go on.
  const std::pair<std::vector<mdl::Feature>, std::optional<std::string_view>> cases[] = {
      {{mate("Slider 1", {0, 1})}, "1 free \u00b7 slide"},
      {{mate("Ball 1", {0, 1})}, "3 free \u00b7 rotate"},
      {{mate("Fastened 1", {0, 1}), mate("Revolute 2", {0, 1})}, "1 free \u00b7 rotate"},
      {{mate("Revolute 1", {1, 0})}, std::nullopt},
      {{mate("Revolute 1", {1})}, std::nullopt},
      {{mate("Revolute 1", {0, 1}, mdl::FeatureState::Suppressed)}, std::nullopt},
      {{part("Revolute 1", 1)}, std::nullopt},
  };
  for (const auto& [rows_in, words] : cases) EXPECT_EQ(tree::freedom(rows_in, 1), words) << rows_in.front().name;
}

}  // namespace tree_rows_asm_test

namespace tree_entries_test {

namespace na = tarnel_fe::navigator::actions;
namespace tree = tarnel_fe::navigator::tree;
namespace mdl = tarnel_fe::model;
namespace ea = tarnel_fe::engine::asm_;
namespace sel = ombric_core::selection::item;
namespace ac = tarnel_fe::state::action;
using tarnel_fe::state::AppState;
using tarnel_fe::state::document::Document;

// An application state with one tab in front and the start card off, so that menu entries are
// computed for that document.
struct EntriesApp {
  AppState s;
  explicit EntriesApp(Document doc) {
    s.tabs.push_back(std::move(doc));
    s.front = 0;
    s.ui.start_card = false;
  }
  // Refers into the tabs vector, so the reference must not be kept across a change to the number
  // of tabs.
  Document& doc() { return s.tabs[0]; }
  // "label [key]" per entry, "-" for a separator, "~label: reason" for a dimmed one.
  std::vector<std::string> said(const na::Target& target, const ea::AsmFacts* facts = nullptr) const {
    // Separators are dealt with first, because the label is dereferenced after that. A dimmed
    // entry with a key reads "~Sketch on It [S]: reason", in that order.
    std::vector<std::string> out;
    for (const auto& e : tree::entries(s, target, facts)) {
      if (e.is_separator()) {
        out.push_back("-");
        continue;
      }
      std::string line = (e.enabled ? "" : "~") + *e.label;
      if (e.key) line += " [" + *e.key + "]";
      if (e.reason) line += ": " + *e.reason;
      out.push_back(std::move(line));
    }
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST(TreeEntries, AssemblyTargets) {
  EntriesApp app(tree_rows_test::rows_doc(mdl::ModelKind::Assembly));
  // Files an entry under the tab's id although no engine document stands behind it. The parts come
  // from the facts passed with each call, so the same target without facts gives no entries.
  app.s.assemblies[app.doc().id] = nullptr;
  ea::AsmFacts facts;
  auto base = tree_rows_asm_test::asm_part(1, "Base");
  // Fixed and hidden are both set so that the menu offers the reverse of each: "Unfix" and "Show".
  base.fixed = true;
  base.hidden = true;
  facts.parts.push_back(base);
  const na::Target part{na::Target::Pick{sel::Item{sel::Item::Occurrence{{1}}}}};
  EXPECT_EQ(app.said(part, &facts), (Lines{"Unfix [K]", "Show [Y]", "-", "Rename\u2026", "Suppress", "Duplicate", "-",
                                          "Delete [\u232b]"}));
  const auto taken = tree::entries(app.s, part, &facts);
  // The action carries the state to reach, not a toggle: Fix{false} for a fixed part and
  // Show{true} for a hidden one.
  EXPECT_EQ(taken[0].action, (ac::Action{ac::AsmPart{1, {tarnel_fe::state::asm_::PartAction::Fix{false}}}}));
  EXPECT_EQ(taken[1].action, (ac::Action{ac::AsmPart{1, {tarnel_fe::state::asm_::PartAction::Show{true}}}}));
  // Index 3, because the separator at index 2 counts as an entry.
  EXPECT_EQ(taken[3].action, ac::Action{ac::Nav{na::NavAction::StartRename{part}}});
  // No part in the facts has the path {9}, so a pick that has gone out of date gives an empty
  // menu.
  EXPECT_TRUE(app.said(na::Target{na::Target::Pick{sel::Item{sel::Item::Occurrence{{9}}}}}, &facts).empty());
  EXPECT_TRUE(app.said(part).empty());
  EXPECT_TRUE(app.said(na::Target{na::Target::Plane{1}}, &facts).empty());
  EXPECT_TRUE(app.said(na::Target{na::Target::Folder{"Box"}}, &facts).empty());
  EXPECT_EQ(app.said(na::Target{na::Target::Group{na::TreeGroup::Mates}}, &facts), (Lines{"Expand / Collapse"}));
  EXPECT_EQ(app.said(na::Target{na::Target::Root{}}, &facts), (Lines{"Insert Part [I]", "Add Mate [M]"}));
  EXPECT_EQ(tree::entries(app.s, na::Target{na::Target::AsmGroup{7}}, &facts)[0].action, ac::Action{ac::Ungroup{7}});
}

TEST(TreeEntries, PlanesAndHeadings) {
  EntriesApp drawing(tree_rows_test::rows_doc(mdl::ModelKind::Drawing));
  const std::string later = "Sketching outside a part is coming in a later build";
  EXPECT_EQ(drawing.said(na::Target{na::Target::Plane{1}}),
            (Lines{"~Sketch on It [S]: " + later, "~Offset Plane [A]: " + later}));

  EntriesApp part(tree_rows_test::rows_doc(mdl::ModelKind::Design));
  const na::Target top{na::Target::Plane{1}};
  const Lines open = part.said(top);
  ASSERT_EQ(open.size(), 4u);
  EXPECT_EQ(open[0], "Sketch on It [S]");
  EXPECT_EQ(tree::entries(part.s, top)[0].action,
            (ac::Action{ac::StartOn{"Sketch", sel::Item{sel::Item::Plane{sel::PlaneItem::Standard{ombric_core::form::StandardPlane::Top}}}}}));
  // The display index of Top is 0 while its target is Plane{1}. The current state is asked for
  // instead of assumed, and the entry and its action must then offer the opposite.
  const bool on = tarnel_fe::state::design::plane_on(part.s, 0);
  EXPECT_EQ(open[3], std::string(on ? "Hide" : "Show") + " [Y]");
  EXPECT_EQ(tree::entries(part.s, top)[3].action, (ac::Action{ac::ShowPlane{0, !on}}));

  part.doc().mode = tarnel_fe::state::document::Mode::Sketch;
  // The reason is taken from the same state the menu reads, so the lines below hold whatever is to
  // be finished. Just the opening word is pinned down.
  const std::string finish = tarnel_fe::state::command::finish_first(part.s);
  EXPECT_TRUE(finish.starts_with("Finish ")) << finish;
  const Lines sketching = part.said(top);
  // Entries that can't be used are dimmed, not removed, so the menu keeps its four entries and
  // their order while sketching.
  ASSERT_EQ(sketching.size(), 4u);
  EXPECT_EQ(sketching[0], "~Sketch on It [S]: " + finish);
  EXPECT_EQ(sketching[1], "~Offset Plane [A]: " + finish);
  EXPECT_EQ(sketching[2], "-");

  // A model tab has no design: the Params heading only folds.
  EXPECT_EQ(part.said(na::Target{na::Target::Group{na::TreeGroup::Params}}), (Lines{"Expand / Collapse"}));
}

TEST(TreeEntries, DesignParamsHeading) {
  EntriesApp app(tree_rows_test::rows_doc(mdl::ModelKind::Design));
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  // Registering a design under the tab's id is what gives the Params heading its full menu. The
  // same heading without one, at the end of the previous test, offers just "Expand / Collapse".
  app.s.designs[app.doc().id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_(),
                                                      tarnel_fe::testing::design_services(script)));
  const na::Target params{na::Target::Group{na::TreeGroup::Params}};
  EXPECT_EQ(app.said(params), (Lines{"New Parameter\u2026", "All Parameters [=]", "Add Configuration\u2026",
                                     "Design Table\u2026", "-", "Expand / Collapse"}));
  const auto taken = tree::entries(app.s, params);
  EXPECT_EQ(taken[2].action, ac::Action{ac::NewConfig{true}});
  EXPECT_EQ(taken[3].action, ac::Action{ac::OpenDesignTable{}});
  EXPECT_EQ(app.said(na::Target{na::Target::Group{na::TreeGroup::Origin}}), (Lines{"Expand / Collapse"}));
  // A sketch or a command open: both dimmed with the sentence that says what to finish first.
  for (const bool sketch : {true, false}) {
    if (sketch) {
      app.doc().mode = tarnel_fe::state::document::Mode::Sketch;
    } else {
      // Leaves the sketch mode of the first pass, so that in this pass the armed command alone is
      // the reason for dimming.
      app.doc().mode = tarnel_fe::state::document::Mode::Part;
      app.doc().armed = tarnel_fe::state::document::Armed{};
      app.doc().armed->command = "Extrude";
    }
    const std::string finish = tarnel_fe::state::command::finish_first(app.s);
    EXPECT_TRUE(finish.starts_with("Finish ")) << finish;
    const Lines open = app.said(params);
    // The count stays at six, because the two configuration entries are dimmed in place.
    ASSERT_EQ(open.size(), 6u);
    EXPECT_EQ(open[2], "~Add Configuration\u2026: " + finish);
    EXPECT_EQ(open[3], "~Design Table\u2026: " + finish);
  }
}

TEST(TreeEntries, ModelRowsPartsAndParameters) {
  std::vector<mdl::Feature> features;
  // Five features with the same name: the menu finds a row by its index, 0 to 4, and not by its
  // title.
  for (int i = 0; i < 5; ++i) features.push_back(mdl::Feature::new_(mdl::FeatureKind::Extrude, "Extrude", {}));
  std::vector<mdl::Param> params(1);
  params[0].name = "width";
  params[0].key = true;
  EntriesApp app(tree_rows_test::rows_doc(mdl::ModelKind::Design, params, features));
  const auto row = [](std::uint64_t i) { return na::Target{na::Target::Pick{sel::Item{sel::Item::Feature{i}}}}; };
  // Requires exactly one match, so an entry listed twice counts as missing.
  const auto has = [&](const Lines& lines, const std::string& line) { return std::ranges::count(lines, line) == 1; };
  struct Case {
    std::size_t rollback;
    std::uint64_t row;
    bool back, end;
  };
  // With the bar at 3 of 5, row 1 lies before it and can be rolled back to, and row 4 lies behind
  // it and can't, while both can roll to the end. With the bar at 5 it is already at the end, so
  // "Roll to End" goes.
  for (const Case c : {Case{3, 1, true, true}, Case{3, 4, false, true}, Case{5, 4, true, false}}) {
    app.doc().model.rollback = c.rollback;
    const Lines lines = app.said(row(c.row));
    EXPECT_EQ(has(lines, "Roll Back to Here"), c.back) << c.rollback << " " << c.row;
    EXPECT_EQ(has(lines, "Roll to End"), c.end) << c.rollback << " " << c.row;
    EXPECT_EQ(lines.front(), "Edit [\u23ce]");
    EXPECT_EQ(lines.back(), "Delete [\u232b]");
  }
  // Index 5 is one past the last feature, and gives an empty menu.
  EXPECT_TRUE(app.said(row(5)).empty());
  // The parameter was marked as key above, so the entry offers to remove it. A name that is not in
  // the record, "depth", gives nothing.
  EXPECT_EQ(app.said(na::Target{na::Target::Pick{sel::Item{sel::Item::Parameter{"width"}}}}),
            (Lines{"Edit Value [\u23ce]", "Remove from Key Parameters"}));
  EXPECT_TRUE(app.said(na::Target{na::Target::Pick{sel::Item{sel::Item::Parameter{"depth"}}}}).empty());

  // Parts of the model record.
  app.doc().model.parts = {mdl::Part{.name = "Body"}, mdl::Part{.name = "Lid"}};
  // A part of the model record is picked as a body with the largest 64-bit value in the first
  // place and its index in model.parts in the second. Index 2 is past the two parts and gives no
  // entries.
  const auto body = [](std::uint32_t k) {
    return na::Target{na::Target::Pick{sel::Item{sel::Item::Body{{std::numeric_limits<std::uint64_t>::max(), k}}}}};
  };
  EXPECT_EQ(app.said(body(1)), (Lines{"Hide [Y]", "Show Only This", "-", "Rename\u2026", "Inspect [\u2318I]"}));
  app.doc().model.parts[0].shown = false;
  // Once any part is hidden, "Show All Parts" joins the menu. It was absent for body(1) above,
  // when both parts were shown.
  EXPECT_EQ(app.said(body(0)),
            (Lines{"Show [Y]", "Show Only This", "Show All Parts", "-", "Rename\u2026", "Inspect [\u2318I]"}));
  EXPECT_TRUE(app.said(body(2)).empty());
  // The root menu follows the same rule, with a separator before the added entry. Showing the part
  // again below takes both away.
  EXPECT_EQ(app.said(na::Target{na::Target::Root{}}),
            (Lines{"Insert Part [I]", "Add Mate [M]", "-", "Show All Parts"}));
  app.doc().model.parts[0].shown = true;
  EXPECT_EQ(app.said(na::Target{na::Target::Root{}}), (Lines{"Insert Part [I]", "Add Mate [M]"}));
}

}  // namespace tree_entries_test
