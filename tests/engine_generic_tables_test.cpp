// Schema form tables on built parts: positions of a table pattern stepped in each length unit, the copies
// of a variable pattern with their columns, cells, overrides and note; out-of-range indices; list fields,
// reference labels and the sentences of refused picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace engine_generic_tables_test {

namespace generic = tarnel_fe::engine::generic;
namespace fk = ombric_part::feature;
using command_support::FilletedBox;
using command_support::near;
using command_support::Vec3;
using ombric_core::form::Form;
using ombric_core::form::StandardPlane;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using ombric_part::form::Ref;
using ombric_part::part::Part;

// The thread's length unit for one test.
struct UnitFor {
  // This initializer runs before the constructor body, so it saves the old unit before the body
  // overwrites it. Moving the read into the body after the assignment would save the new unit
  // instead.
  fk::LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit UnitFor(fk::LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  // The restore sits in the destructor so that it also happens when a failed ASSERT returns from
  // the test early. Otherwise the unit would leak into later tests on the same thread.
  ~UnitFor() { ombric_core::sketch_mode::LENGTH = before; }
};

// Dereferences the optional directly, so the key has to be one that template_ knows.
fk::FeatureKind kind_of(std::string_view key) { return *fk::FeatureKind::template_(key); }

// A variable pattern form repeating the seeds.
Form copies_of(const Part& part, std::vector<std::uint64_t> seeds, std::size_t rows) {
  // The seeds and rows are written straight into the form's kind through the pointer from as,
  // without going through picks or add_row. This lets a test start from an exact number of copies,
  // including none.
  auto form = *generic::start(part, "variable_pattern", {});
  auto* pattern = form.schema->kind.as<fk::FeatureKind::VariablePattern>();
  pattern->seeds = std::move(seeds);
  // Each row starts as an empty list of overrides, which means a copy equal to the seed. With rows
  // at 0 the table has no copy at all.
  pattern->rows.assign(rows, {});
  return form;
}

// A 40 × 30 rectangle on the top plane with its widths and height dimensioned, extruded 10.
struct DimensionedBlock {
  Part part = Part::new_();
  std::uint64_t sketch = 0, block = 0;
  // The order in which the lengths are added matters to the tests below: 40, 30, 40 gives the
  // titles Width, Height and Width 2.
  DimensionedBlock() {
    ombric_sketch::model::Sketch s;
    const auto bottom = s.add_line(0, 0, 40, 0);
    const auto right = s.add_line(40, 0, 40, 30);
    const auto top = s.add_line(40, 30, 0, 30);
    // The fourth side closes the outline but gets no dimension, so the sketch contributes three
    // dimension columns and not four.
    s.add_line(0, 30, 0, 0);
    using C = ombric_sketch::model::Constraint;
    (void)s.add_constraint(C::Length{bottom, 40});
    (void)s.add_constraint(C::Length{right, 30});
    (void)s.add_constraint(C::Length{top, 40});
    // The name is left empty so that the part numbers the sketch itself, which gives the "Sketch
    // 1" in the expected column titles.
    sketch = part.add_sketch("", std::move(s), StandardPlane::placement(1));
    // This rebuild has to come before the loop below: the region keys are read from the last
    // result, which is the sketch's while it is the newest feature.
    part.rebuild();
    std::vector<ombric_part::region::RegionKey> regions;
    for (const auto& r : part.results.back().regions) regions.push_back(r.key);
    // The extrude takes every region found in the sketch. Its own name is also left empty and
    // reads as "Extrude 1".
    block = part.add("", fk::FeatureKind::Extrude{sketch, regions, 10.0, fk::Mode::NewBody});
    part.rebuild();
  }
};

// Follows one table through its edits. In millimetres the rows go from (0, 0) to an added (10, 0),
// whose Y is then typed as 3; the next added row steps on from that one and keeps its Y, giving
// (20, 3).
TEST(GenericTable, PositionsStepAlongXInTheLengthUnit) {
  FilletedBox f;
  struct StepCase {
    fk::LengthUnit unit;
    double step;
  };
  // The step is given in the unit shown, not converted from one fixed length: 10 mm, 1 cm and 0.01
  // m are the same distance, while half an inch is 12.7 mm.
  for (const auto& c : std::initializer_list<StepCase>{{fk::LengthUnit::Millimeter, 10},
                                                       {fk::LengthUnit::Centimeter, 1},
                                                       {fk::LengthUnit::Meter, 0.01},
                                                       {fk::LengthUnit::Inch, 0.5}}) {
    // The guard lives for one pass of the loop, so each unit is set from the same starting state
    // and is gone before the checks after the loop.
    const UnitFor unit(c.unit);
    auto form = *generic::start(f.part, "table_pattern", {});
    generic::add_row(form);
    // Row 1, column 1 is the Y of the row just added. Typing it before the second add_row is what
    // shows that a new row copies Y and steps only X.
    generic::set_cell(f.part, form, 1, 1, 3.0);
    generic::add_row(form);
    const auto grid = generic::grid(f.part, form);
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->position_table);
    EXPECT_EQ(grid->columns, (std::vector<std::pair<std::string, fk::Unit>>{{"X", fk::Unit::Length}, {"Y", fk::Unit::Length}}));
    // The cells are compared exactly, so converting to the stored length and back must not leave
    // rounding in any of the four units.
    EXPECT_EQ(grid->cells, (std::vector<std::vector<double>>{{0, 0}, {c.step, 3}, {c.step + c.step, 3}}))
        << int(c.unit);
    EXPECT_EQ(grid->note, std::nullopt);
  }
  // The first row stands for the seeds: the last row left is never removed.
  auto form = *generic::start(f.part, "table_pattern", {});
  generic::remove_row(form, 0);
  EXPECT_EQ(generic::grid(f.part, form)->cells.size(), 1u);
  generic::add_row(form);
  generic::remove_row(form, 0);
  // Removing the first of two rows leaves the second at (10, 0). The remaining position is not
  // shifted back to the origin.
  EXPECT_EQ(generic::grid(f.part, form)->cells, (std::vector<std::vector<double>>{{10, 0}}));
  // Other forms have no table.
  EXPECT_EQ(generic::grid(f.part, *generic::start(f.part, "shell", {})), std::nullopt);
}

// Compares the whole form before and after a series of calls with bad indices, so a change
// anywhere in it would fail, not only one in the table.
TEST(GenericTable, IndicesOutOfRangeChangeNothing) {
  DimensionedBlock d;
  // One form keeps overrides in two rows and the other keeps positions in its single starting row,
  // so both kinds of table go through the same bad calls.
  for (auto form : {copies_of(d.part, {d.block}, 2), *generic::start(d.part, "table_pattern", {})}) {
    const auto before = form;
    generic::set_cell(d.part, form, 7, 0, 1.0);
    // Row 0 exists in both forms here, so this call reaches the column check and not the row
    // check. The call above does the opposite with row 7.
    generic::set_cell(d.part, form, 0, 999, 1.0);
    generic::remove_row(form, 5);
    generic::choose_listed(d.part, form, 42, 0);
    // Slot 0 exists but has no candidate 999, while the call above names a slot that is not there.
    // The two bounds are separate.
    generic::choose_listed(d.part, form, 0, 999);
    generic::choose(d.part, form, "method", 9);
    EXPECT_TRUE(generic::candidates(d.part, form, 42).empty());
    EXPECT_EQ(form, before);
  }
  // A variable pattern without any copy: no row to write.
  auto none = copies_of(d.part, {d.block}, 0);
  const auto before = none;
  generic::set_cell(d.part, none, 0, 0, 1.0);
  EXPECT_EQ(none, before);
}

// The columns come in two blocks, first the seed's own fields and then the dimensions of the
// sketch it is built on. The later index arithmetic relies on this order.
TEST(GenericVariable, ColumnsOfTheSeedThenItsSketchByDimensionName) {
  DimensionedBlock d;
  const auto columns = generic::variable_columns(d.part, std::vector<std::uint64_t>{d.block});
  const auto& block = d.part.state.features[*d.part.state.find(d.block)];
  const auto block_fields = block.kind.fields();
  // An ASSERT, because the loop below indexes columns by the number of block fields and must not
  // run past the end.
  ASSERT_GE(columns.size(), block_fields.size() + 3);
  for (std::size_t i = 0; i < block_fields.size(); ++i) {
    EXPECT_EQ(columns[i].feature, d.block);
    EXPECT_EQ(columns[i].field, block_fields[i].name);
    EXPECT_EQ(columns[i].title, "Extrude 1 " + block_fields[i].name);
  }
  std::vector<std::string> sketch_titles;
  for (std::size_t i = block_fields.size(); i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].feature, d.sketch);
    // The fields of the sketch columns start with 'd', and the full field string is what an
    // override stores to find its dimension again.
    EXPECT_EQ(columns[i].field.front(), 'd');
    sketch_titles.push_back(columns[i].title);
  }
  EXPECT_EQ(sketch_titles, (std::vector<std::string>{"Sketch 1 Width", "Sketch 1 Height", "Sketch 1 Width 2"}));
  // A seed listed twice, or a missing one, adds nothing more.
  EXPECT_EQ(generic::variable_columns(d.part, std::vector<std::uint64_t>{d.block, 999, d.sketch}), columns);

  // Cells: the override, else the feature's own value; typing the own value clears the override.
  auto form = copies_of(d.part, {d.block}, 2);
  // The sketch columns begin at block_fields.size() with Width, so adding 1 gives Height, whose
  // own value is 30.
  const std::size_t height = block_fields.size() + 1;
  generic::set_cell(d.part, form, 1, height, 45.0);
  auto grid = *generic::grid(d.part, form);
  EXPECT_FALSE(grid.position_table);
  EXPECT_EQ(grid.columns.size(), columns.size());
  // Row 0 has no override and falls back to the sketch's 30, while row 1 shows the 45 just typed.
  // Editing one copy does not touch the others.
  EXPECT_EQ(grid.cells[0][height], 30.0);
  EXPECT_EQ(grid.cells[1][height], 45.0);
  // This pointer looks into the form itself, so the checks below see the effect of each later
  // set_cell without fetching it again.
  const auto* pattern = form.schema->kind.as<fk::FeatureKind::VariablePattern>();
  EXPECT_EQ(pattern->rows[1], (std::vector<fk::Override>{{d.sketch, columns[height].field, 45.0}}));
  generic::set_cell(d.part, form, 1, height, 46.0);
  // Typing a second value into the same cell replaces the override for that feature and field. The
  // row still holds one entry, not two.
  EXPECT_EQ(pattern->rows[1].size(), 1u);
  // The value is 1e-10 away from the sketch's 30, so it counts as the own value only because the
  // comparison allows a small tolerance. An exact comparison would leave an override.
  generic::set_cell(d.part, form, 1, height, 30.0 + 1e-10);
  EXPECT_TRUE(pattern->rows[1].empty());
  generic::add_row(form);
  EXPECT_EQ(generic::grid(d.part, form)->cells.size(), 3u);
  generic::remove_row(form, 0);
  generic::remove_row(form, 0);
  // Three removals empty the three rows. Unlike the position table, a variable pattern may lose
  // its last row, because no row stands for the seed.
  generic::remove_row(form, 0);
  EXPECT_TRUE(generic::grid(d.part, form)->cells.empty());
}

// Angles are stored in radians and shown in degrees, and converting there and back may not give
// the same double. Typing the shown number back must still count as the seed's own value.
TEST(GenericVariable, AngleCellsTypedAtTheSeedsOwnDegreesLeaveNoOverride) {
  FilletedBox f;
  // The fixed seed makes the fifty angles repeat from run to run, and the failure message prints
  // the angle concerned.
  std::mt19937_64 random(160);
  std::uniform_real_distribution<double> turn(0.01, 3.1);
  for (int i = 0; i < 50; ++i) {
    const double radians = turn(random);
    auto angled = kind_of("plane_angled");
    ASSERT_EQ(angled.set_field("angle", radians), std::nullopt);
    const auto seed = f.part.add("", angled);
    auto form = copies_of(f.part, {seed}, 1);
    const auto columns = generic::variable_columns(f.part, std::vector<std::uint64_t>{seed});
    // The column is looked up by field name, so the test does not depend on where the angle stands
    // among the plane's fields.
    const auto angle = std::ranges::find(columns, std::string("angle"), &generic::VariableColumn::field);
    ASSERT_NE(angle, columns.end());
    ASSERT_EQ(angle->unit, fk::Unit::Radians);
    const auto column = static_cast<std::size_t>(angle - columns.begin());
    const double shown = generic::grid(f.part, form)->cells[0][column];
    EXPECT_NEAR(shown, radians * 180 / std::numbers::pi, 1e-9);
    generic::set_cell(f.part, form, 0, column, shown);
    EXPECT_TRUE(form.schema->kind.as<fk::FeatureKind::VariablePattern>()->rows[0].empty()) << radians;
    EXPECT_EQ(generic::grid(f.part, form)->cells[0][column], shown);
    // One degree more is stored in radians and shown in degrees again.
    generic::set_cell(f.part, form, 0, column, shown + 1);
    const auto& row = form.schema->kind.as<fk::FeatureKind::VariablePattern>()->rows[0];
    ASSERT_EQ(row.size(), 1u);
    // For a seed at 1 radian the cell shows about 57.2958. Typing 58.2958 must store about
    // 1.0174533, which is one radian plus one degree.
    EXPECT_NEAR(row[0].value, radians + std::numbers::pi / 180, 1e-12);
    EXPECT_NEAR(generic::grid(f.part, form)->cells[0][column], shown + 1, 1e-9);
  }
}

// The note joins one sentence for each seed whose place a copy cannot change, separated by "; ".
// The box is also a seed here and adds no sentence.
TEST(GenericVariable, NoteOnHolesACopyCannotMove) {
  FilletedBox f;
  const auto first = f.part.add("", kind_of("hole"));
  const auto second = f.part.add("", kind_of("hole"));
  auto form = copies_of(f.part, {f.box, first, second}, 1);
  const std::string clicks =
      " is placed by clicks: a copy can change its size, not where it goes \u00b7 Dimension positions on its panel "
      "lets a copy move it";
  EXPECT_EQ(generic::grid(f.part, form)->note, "Hole 1" + clicks + "; Hole 2" + clicks);
  EXPECT_EQ(generic::grid(f.part, copies_of(f.part, {f.box}, 1))->note, std::nullopt);

  // A hole at the points of a sketch without dimensions.
  ombric_sketch::model::Sketch points;
  // One bare point without a constraint leaves the sketch with no dimension that a copy could
  // override, which is the case this second wording covers.
  points.add_point(5, 5);
  const auto positions = f.part.add_sketch("", std::move(points), StandardPlane::placement(1));
  auto at_points = kind_of("sketch_hole");
  at_points.as<fk::FeatureKind::SketchHole>()->sketch = positions;
  // Hole 3 continues the count of the two plain holes although this one is another kind. The
  // display word decides the number.
  const auto third = f.part.add("", at_points);
  EXPECT_EQ(generic::grid(f.part, copies_of(f.part, {third}, 1))->note,
            "Hole 3 sits at points no dimension places: a copy can change its size, not where it goes \u00b7 "
            "dimension the points in Sketch 2 to let a copy move it");
}

TEST(GenericLists, SeedCandidatesAreFeaturesThatCanBeRepeated) {
  FilletedBox f;
  auto form = *generic::start(f.part, "curve_pattern", {});
  const auto listed = generic::candidates(f.part, form, 0);
  // The unfiltered features serve as the reference list. The form's own candidates must be exactly
  // those of them that the part can repeat.
  const auto all = form.schema->candidates(f.part, std::nullopt, ombric_part::schema::PickType::Feature);
  ASSERT_FALSE(listed.empty());
  std::size_t kept = 0;
  for (const auto& [ref, label] : all) {
    const auto id = *ref.id();
    // can_pattern returns a reason when a feature cannot be repeated, so an empty result means it
    // can.
    const bool repeatable = !f.part.can_pattern(id).has_value();
    const auto found = std::ranges::find(listed, ref, &std::pair<Ref, std::string>::first);
    EXPECT_EQ(found != listed.end(), repeatable) << id;
    if (found != listed.end()) {
      ++kept;
      // The label is expected to be empty for anything but an extrude, so a listed feature of
      // another kind would fail here.
      EXPECT_EQ(found->second, f.part.state.features[*f.part.state.find(id)].kind.key() == "extrude" ? "Extrude 1" : "");
    }
  }
  // The loop only looks up entries of the full list. Equal counts show that the form lists nothing
  // from outside it.
  EXPECT_EQ(kept, listed.size());
  EXPECT_LT(listed.size(), all.size());  // the fillet cannot be repeated

  // Ticking a listed candidate in a slot of many picks toggles it.
  generic::choose_listed(f.part, form, 0, 0);
  // This compares with the first entry of the unfiltered list, which works because that feature is
  // repeatable and so also comes first in the filtered one.
  EXPECT_EQ(form.schema->kind.picks("seeds"), (std::vector<Ref>{all[0].first}));
  generic::choose_listed(f.part, form, 0, 0);
  EXPECT_TRUE(form.schema->kind.picks("seeds").empty());
  // A slot of one pick holds just the chosen one.
  generic::choose_listed(f.part, form, 1, 0);
  const auto paths = form.schema->candidates(f.part, std::nullopt, ombric_part::schema::PickType::Path);
  EXPECT_EQ(form.schema->kind.picks("path"), (std::vector<Ref>{paths[0].first}));
}

TEST(GenericLabels, ReferencesInWords) {
  FilletedBox f;
  const auto corner = *f.part.vertex_ref(0, 0);
  // The plane gets a name of its own, so its label is expected to be that name and not a counted
  // one.
  const auto plane = f.part.add("Mid", kind_of("datum"));
  using fk::AxisRef;
  // Some expected labels are asked from the part or from schema_form and not written out, so those
  // cases check that the wording agrees between the two places.
  struct LabelCase {
    Ref ref;
    std::string label;
  };
  for (const auto& c : std::vector<LabelCase>{
           {Ref{Ref::Feature{f.box}}, "Extrude 1"},
           {Ref{Ref::Feature{f.fillet}}, "Fillet 1"},
           {Ref{Ref::Feature{999}}, f.part.feature_label(999)},
           {Ref{Ref::Placement{StandardPlane::placement(0)}}, "Front plane"},
           {Ref{Ref::Placement{StandardPlane::placement(1)}}, "Top plane"},
           {Ref{Ref::Placement{StandardPlane::placement(2)}}, "Right plane"},
           {Ref{Ref::Placement{fk::Placement::Datum{plane}}}, "Mid"},
           {Ref{Ref::Axis{AxisRef::Datum{f.box}}}, "Extrude 1"},
           {Ref{Ref::Axis{AxisRef::Planes{StandardPlane::placement(0), StandardPlane::placement(1)}}},
            "Front plane \u00d7 Top plane"},
           {Ref{Ref::Axis{AxisRef::Normal{StandardPlane::placement(2), corner}}},
            "normal to Right plane through " + f.part.vertex_label(corner)},
           {Ref{Ref::Vertex{corner}}, ombric_core::schema_form::label(f.part, Ref{Ref::Vertex{corner}})},
       })
    EXPECT_EQ(generic::ref_label(f.part, c.ref), c.label);
}

TEST(GenericRefusal, SaysWhatTheFormTakes) {
  FilletedBox f;
  const auto corner = Item{Item::Pick{Pick{Pick::Vertex{*f.part.vertex_ref(0, 0)}}}};
  auto extrude = *generic::start(f.part, "extrude", {});
  const auto before = extrude;
  // The sentence is put together from what the form takes, what kind of thing was offered and,
  // after the dot, the form's current prompt. The item's name "Corner" is not used when its type
  // does not fit at all.
  EXPECT_EQ(generic::refusal(f.part, extrude, corner, "Extrude", "Corner"),
            "Extrude takes a sketch and regions of sketches, not a vertex \u00b7 Pick the sketch");
  EXPECT_EQ(generic::refusal(f.part, extrude, Item{Item::Axis{ombric_core::form::WorldAxis::X}}, "Extrude", "X"),
            "Extrude takes a sketch and regions of sketches, not an axis \u00b7 Pick the sketch");
  // Asking for a refusal only builds text. The form must be the same afterwards, although finding
  // the reason may mean trying the pick.
  EXPECT_EQ(extrude, before);

  // An edge the slot converts but refuses: the refusal's own words.
  auto bad = *f.part.edge_ref(0, 0);
  // The edge itself exists, but its hint holds a NaN. It therefore converts to a reference of the
  // right type and is turned down only when the kind is given it.
  bad.hint = Vec3{std::numeric_limits<double>::quiet_NaN(), 0, 0};
  const auto edge = Item{Item::Pick{Pick{Pick::Edge{bad}}}};
  auto thread = *generic::start(f.part, "thread", {});
  const auto unchanged = thread;
  // The same pick is tried on a bare thread kind to get the expected reason, so the test does not
  // repeat the kind's wording.
  auto trial = kind_of("thread");
  const std::array<Ref, 1> refs{Ref{Ref::Edge{bad}}};
  const auto message = trial.set_picks("edge", refs);
  ASSERT_TRUE(message);
  EXPECT_FALSE(generic::take(f.part, thread, edge));
  EXPECT_EQ(generic::refusal(f.part, thread, edge, "Thread", "Edge 4"),
            "Thread can't use Edge 4: " + *message + " \u00b7 Pick the rim where the thread starts");
  EXPECT_EQ(thread, unchanged);

  // Converted and taken: nothing to add; a hand-built form only names the item.
  auto shell = *generic::start(f.part, "shell", {});
  const auto top = Item{Item::Pick{Pick{Pick::Face{*f.part.face_ref(0, 0)}}}};
  // The shell accepts this face, so no reason or prompt can be given, and the sentence stops after
  // naming the item.
  EXPECT_EQ(generic::refusal(f.part, shell, top, "Shell", "Top face"), "Shell can't use Top face");
  const auto blank = Form::blank(ombric_core::form::FormKind::Extrude);
  // The prompt is optional, and the expected text gets the dot and the tail only when there is
  // one.
  const auto asked = blank.prompt();
  EXPECT_EQ(generic::refusal(f.part, blank, top, "Extrude", "Top face"),
            "Extrude can't use Top face" + (asked ? " \u00b7 " + std::string(*asked) : std::string()));

  // A feature that cannot be repeated, offered to a pattern: the part's reason, named as the tree names it.
  auto pattern = *generic::start(f.part, "curve_pattern", {});
  const auto said = generic::refusal(f.part, pattern, Item{Item::Feature{f.fillet}}, "Curve Pattern", "Fillet 1");
  // Only the beginning is compared, since the rest of the sentence comes from the part's own
  // reason.
  EXPECT_TRUE(said.starts_with("Curve Pattern \u00b7 Fillet 1 rounds or bevels the part's edges")) << said;
}

}  // namespace engine_generic_tables_test
