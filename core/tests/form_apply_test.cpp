// Applying forms to a part: one undo step however many commits, refusals and exceptions restoring the part
// with its redo list, next id and revision, replacements with reset bindings, axis sources, pattern flags
// and the hole path through the position-sketch seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace ombric_core::form_apply_tests {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using FK = fk::FeatureKind;
using ombric_core::form::Bindings;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::form::HoleSketches;
using ombric_core::testing::FormPart;

const fk::FaceRef DRILLED{1, 3, {}};

// Everything apply must leave as it was on a refusal.
struct Kept {
  pp::State state;
  std::vector<pp::Step> redo;
  std::size_t undo = 0;
  std::uint64_t next_id = 0;
  std::uint64_t revision = 0;

  explicit Kept(const pp::Part& part)
      : state(part.state), redo(part.redo), undo(part.undo.size()), next_id(part.next_id), revision(part.revision) {}
  void expect_same(const pp::Part& part) const {
    EXPECT_TRUE(part.state == state);
    EXPECT_TRUE(part.redo == redo);
    EXPECT_EQ(part.undo.size(), undo);
    EXPECT_EQ(part.next_id, next_id);
    EXPECT_EQ(part.revision, revision);
  }
};

// A part with a step to redo, so that a restore has a redo list to bring back.
FormPart with_redo() {
  FormPart p;
  p.part.add("Datum", FK::Datum{});
  EXPECT_TRUE(p.part.step(false));
  EXPECT_EQ(p.part.redo.size(), 1U);
  return p;
}

Form clicked_hole_form() {
  Form f = Form::blank(FormKind::Hole);
  f.plane = fk::Placement::Face{DRILLED};
  f.positions = {{1, 2}, {3, 4}};
  f.row = fk::HoleRow{2, 5, 0};
  return f;
}

// The conversion as the part library makes it: a position sketch, then the hole turned into a sketch hole
// on it, in two commits.
HoleSketches converting() {
  HoleSketches seams;
  seams.to_sketch = [](pp::Part& part, std::uint64_t hole) -> std::expected<std::uint64_t, std::string> {
    const auto at = part.index(hole);
    if (!at) return std::unexpected(at.error());
    const auto* clicked = part.state.features[*at].kind.as<FK::Hole>();
    if (clicked == nullptr) return std::unexpected(std::string("pick a hole with clicked positions"));
    FK::SketchHole sketched;
    sketched.spec = clicked->spec;
    sketched.up_to = clicked->up_to;
    sketched.reverse = clicked->reverse;
    const auto sketch = part.add_sketch("Hole positions", ombric_sketch::model::Sketch{}, clicked->placement);
    sketched.sketch = sketch;
    if (auto done = part.modify(hole, [&](fk::Feature& f) { f.kind = sketched; }); !done)
      return std::unexpected(done.error());
    return sketch;
  };
  return seams;
}

TEST(FormApply, ClickedHoleIsOneUndoStepOverItsCommits) {
  FormPart p = with_redo();
  const auto undo_before = p.part.undo.size();
  const auto revision = p.part.revision;
  const auto id = clicked_hole_form().apply(p.part, converting());
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(p.part.undo.size(), undo_before + 1);
  EXPECT_EQ(p.part.revision, revision + 1);
  EXPECT_TRUE(p.part.redo.empty());
  const auto& hole = p.part.state.features[*p.part.index(*id)];
  EXPECT_EQ(hole.name, "Hole");
  const auto* sketched = hole.kind.as<FK::SketchHole>();
  ASSERT_NE(sketched, nullptr);
  EXPECT_EQ(sketched->row, (fk::HoleRow{2, 5, 0}));  // written after the conversion
  // One undo takes the hole and its position sketch away together.
  ASSERT_TRUE(p.part.step(false));
  EXPECT_FALSE(p.part.index(*id));
  EXPECT_EQ(p.part.state.features.size(), 1U);

  // Without the seam the clicked hole stays a plain hole of its own positions (the row is not expanded).
  FormPart bare;
  const auto bare_undo = bare.part.undo.size();
  const auto plain = clicked_hole_form().apply(bare.part);
  ASSERT_TRUE(plain) << plain.error();
  const auto* clicked = bare.part.state.features[*bare.part.index(*plain)].kind.as<FK::Hole>();
  ASSERT_NE(clicked, nullptr);
  EXPECT_EQ(clicked->centers, (std::vector<fk::Vec2>{{1, 2}, {3, 4}}));
  EXPECT_EQ(bare.part.undo.size(), bare_undo + 1);
}

TEST(FormApply, RefusalAfterAnAddRestoresEverythingAndTheIdIsReused) {
  FormPart p = with_redo();
  const Kept kept(p.part);
  Form f = clicked_hole_form();
  f.hole.teardrop = true;  // the hole does not lie sideways: refused after the hole and its sketch are in
  const auto refused = f.apply(p.part, converting());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no hole lies sideways (with +Z up): a teardrop is only for sideways holes");
  kept.expect_same(p.part);
  EXPECT_LE(p.part.first_changed, 1U);  // the restored features are rebuilt from where they differ

  f.hole.teardrop = false;
  const auto id = f.apply(p.part, converting());
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, kept.next_id);

  // A refusal before anything is added, and an edited feature that is gone.
  FormPart q;
  const Kept untouched(q.part);
  Form open = Form::blank(FormKind::Fillet);
  EXPECT_EQ(open.apply(q.part).error(), "Pick the edges to round or bevel");
  Form gone = q.on_sketch(FormKind::Extrude);
  gone.editing = 99;
  EXPECT_EQ(gone.apply(q.part).error(), "no feature #99");
  Form gone_hole = clicked_hole_form();
  gone_hole.editing = 98;
  EXPECT_EQ(gone_hole.apply(q.part).error(), "no feature #98");
  untouched.expect_same(q.part);
}

TEST(FormApply, AnExceptionBetweenCommitsRestoresThePart) {
  FormPart p = with_redo();
  const Kept kept(p.part);
  HoleSketches throwing;
  throwing.to_sketch = [](pp::Part& part, std::uint64_t) -> std::expected<std::uint64_t, std::string> {
    part.add_sketch("Hole positions", ombric_sketch::model::Sketch{}, form::StandardPlane::placement(0));
    throw base::InternalError("the conversion broke");
  };
  EXPECT_THROW((void)clicked_hole_form().apply(p.part, throwing), base::InternalError);
  kept.expect_same(p.part);
  EXPECT_LE(p.part.first_changed, 1U);
}

TEST(FormApply, ReplacementResetsBindingsAndAnUnchangedReapplyAddsNoStep) {
  FormPart p;
  Form f = p.on_sketch(FormKind::Extrude);
  f.distance = "a";
  const auto id = f.apply(p.part);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(p.part.modify(*id, [](fk::Feature& feature) { feature.bindings.emplace("start_offset", "a/5"); }));
  EXPECT_EQ(p.part.state.features[*p.part.index(*id)].bindings,
            (Bindings{{"distance", "a"}, {"start_offset", "a/5"}}));

  auto reopened = Form::edit(p.part, *id);
  ASSERT_TRUE(reopened) << reopened.error();
  const auto undo = p.part.undo.size();
  const auto revision = p.part.revision;
  EXPECT_EQ(reopened->apply(p.part).value_or(0), *id);
  EXPECT_EQ(p.part.undo.size(), undo);
  EXPECT_EQ(p.part.revision, revision);

  reopened->distance = "7";
  reopened->name = "  Boss ";
  ASSERT_TRUE(reopened->apply(p.part));
  const auto& replaced = p.part.state.features[*p.part.index(*id)];
  EXPECT_EQ(replaced.bindings, (Bindings{{"start_offset", "a/5"}}));  // other names stay
  EXPECT_EQ(replaced.name, "Boss");
  EXPECT_EQ(std::get<fk::Extent::Blind>(replaced.kind.as<FK::ExtrudeEnds>()->forward.kind).distance, 7.0);
  EXPECT_EQ(p.part.undo.size(), undo + 1);
  EXPECT_EQ(*p.part.index(*id), 1U);  // same place

  // A twisted extrude's bound twist replaced by a plain angle loses its binding.
  Form twisted = p.on_sketch(FormKind::Extrude);
  twisted.twist = "a*6";
  const auto twist_id = twisted.apply(p.part);
  ASSERT_TRUE(twist_id) << twist_id.error();
  EXPECT_EQ(p.part.state.features[*p.part.index(*twist_id)].bindings.at("twist"), "(a*6) * 0.017453292519943295");
  auto again = Form::edit(p.part, *twist_id);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->twist, std::optional<std::string>("a*6"));
  again->twist = "45";
  ASSERT_TRUE(again->apply(p.part));
  EXPECT_FALSE(p.part.state.features[*p.part.index(*twist_id)].bindings.contains("twist"));
}

TEST(FormApply, AnEditedExtrudeKeepsItsStartOffset) {
  FormPart p;
  FK::ExtrudeEnds ends;
  ends.sketch = p.sketch;
  ends.regions = p.regions;
  ends.forward = fk::Extent::ThroughAll{};
  ends.start_offset = 3.0;
  const auto id = p.part.add("Cut", ends);
  auto f = Form::edit(p.part, id);
  ASSERT_TRUE(f) << f.error();
  f->end = form::EndCondition::Blind;
  f->second = form::SecondDirection{"2", false};
  ASSERT_TRUE(f->apply(p.part));
  const auto* kept = p.part.state.features[*p.part.index(id)].kind.as<FK::ExtrudeEnds>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->start_offset, std::optional<double>(3.0));
  EXPECT_EQ(kept->backward, std::optional<fk::Extent>(fk::Extent::Blind{2}));
  // A new one starts at the sketch.
  f->editing.reset();
  const auto fresh = f->apply(p.part);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(p.part.state.features[*p.part.index(*fresh)].kind.as<FK::ExtrudeEnds>()->start_offset,
            std::optional<double>(0.0));
}

TEST(FormApply, AxisSourcesAndPatternFlags) {
  FormPart p;
  Form boss = p.on_sketch(FormKind::Extrude);
  const auto seed = *boss.apply(p.part);
  const auto datum_axis = p.part.add("Axis", FK::Axis{});

  Form pattern = Form::blank(FormKind::LinearPattern);
  pattern.features = {seed};
  pattern.default_numbers();
  pattern.axis_feature = datum_axis;
  pattern.pattern_flag = true;
  const auto id = pattern.apply(p.part);
  ASSERT_TRUE(id) << id.error();
  const auto feature_of = [&p](std::uint64_t fid) -> const fk::Feature& { return p.part.state.features[*p.part.index(fid)]; };
  EXPECT_EQ(feature_of(*id).directions.at("direction"), fk::AxisRef(fk::AxisRef::Datum{datum_axis}));
  EXPECT_TRUE(feature_of(*id).separate_bodies);

  // From the datum axis to a picked edge: the datum entry goes, nothing else.
  const fk::AxisRef along_edge = fk::AxisRef::Along{ombric_part::interface::Connector::Edge{fk::EdgeRef{}}};
  ASSERT_TRUE(p.part.modify(*id, [&](fk::Feature& f) { f.directions.emplace("other", along_edge); }));
  auto edited = Form::edit(p.part, *id);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->axis_feature, datum_axis);
  EXPECT_TRUE(edited->pattern_flag);
  edited->axis_feature.reset();
  ASSERT_TRUE(edited->apply(p.part));
  EXPECT_FALSE(feature_of(*id).directions.contains("direction"));
  EXPECT_TRUE(feature_of(*id).directions.contains("other"));
  // An entry under the slot that is no datum axis stays.
  ASSERT_TRUE(p.part.modify(*id, [&](fk::Feature& f) { f.directions.emplace("direction", along_edge); }));
  ASSERT_TRUE(edited->apply(p.part));
  EXPECT_EQ(feature_of(*id).directions.at("direction"), along_edge);

  // The flag is kept only on pattern kinds.
  Form fillet = Form::blank(FormKind::Fillet);
  fillet.edges = {fk::EdgeRef{}};
  fillet.default_numbers();
  fillet.pattern_flag = true;
  const auto rounded = fillet.apply(p.part);
  ASSERT_TRUE(rounded) << rounded.error();
  EXPECT_FALSE(feature_of(*rounded).separate_bodies);
}

TEST(FormApply, SchemaLinksRemovedWithoutASourceOrRefusedWhole) {
  FormPart p;
  FK::Teardrop teardrop;
  teardrop.faces = {DRILLED};
  teardrop.up = {0, 0, 1};
  teardrop.angle = 0.5;
  const auto id = p.part.add("Teardrop", teardrop);
  const fk::AxisRef along = fk::AxisRef::Along{ombric_part::interface::Connector::Face{DRILLED}};
  ASSERT_TRUE(p.part.modify(id, [&](fk::Feature& f) {
    f.directions.emplace("up", along);
    f.directions.emplace("elsewhere", along);
  }));
  auto f = Form::edit(p.part, id);
  ASSERT_TRUE(f) << f.error();
  ASSERT_TRUE(f->schema);
  ASSERT_TRUE(f->apply(p.part));
  const auto& kept = p.part.state.features[*p.part.index(id)];
  EXPECT_FALSE(kept.directions.contains("up"));  // no pick behind the slot: the link goes
  EXPECT_TRUE(kept.directions.contains("elsewhere"));

  // A source on a feature made later: the part's refusal, and nothing of the edit stays.
  const auto later = p.part.add("Later", FK::Datum{});
  const fk::FaceRef late_face{later, 1, {}};
  const auto refs = f->schema->kind.picks("up");
  ASSERT_EQ(refs.size(), 1U);
  f->schema->note_source(refs.front(), selection::Pick::Face{late_face});
  f->name = "Renamed";
  const Kept before(p.part);
  const auto refused = f->apply(p.part);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("comes after"), std::string::npos) << refused.error();
  before.expect_same(p.part);
}

TEST(FormApply, PlainHoleEditedInPlaceOrConverted) {
  FormPart p;
  const auto id = clicked_hole_form().apply(p.part);
  ASSERT_TRUE(id) << id.error();
  auto edited = Form::edit(p.part, *id);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(edited->positions, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
  edited->flip = true;
  edited->hole.kind = ombric_core::hole::HoleType::Simple;
  edited->hole.diameter = 3;
  ASSERT_TRUE(edited->apply(p.part, converting()));
  const auto* kept = p.part.state.features[*p.part.index(*id)].kind.as<FK::Hole>();
  ASSERT_NE(kept, nullptr);  // unmoved positions keep it a plain hole
  EXPECT_TRUE(kept->reverse);
  EXPECT_EQ(kept->spec.diameter, 3.0);

  edited->positions[1].first = 3.5;
  ASSERT_TRUE(edited->apply(p.part, converting()));
  EXPECT_NE(p.part.state.features[*p.part.index(*id)].kind.as<FK::SketchHole>(), nullptr);
}

}  // namespace
}  // namespace ombric_core::form_apply_tests

namespace ombric_core::form_apply_tests {
namespace {

TEST(FormApply, SketchHoleWritesItsPositionsThroughTheSeam) {
  FormPart p;
  const auto id = clicked_hole_form().apply(p.part, converting());
  ASSERT_TRUE(id) << id.error();
  auto f = Form::edit(p.part, *id);
  ASSERT_TRUE(f) << f.error();
  ASSERT_TRUE(f->position_sketch);
  f->positions = {{7, 8}};  // what a listing of the sketch would have given, moved
  f->hole.diameter = 2.5;
  f->hole.kind = ombric_core::hole::HoleType::Simple;

  std::vector<std::uint64_t> written;
  HoleSketches writing;
  writing.write_positions = [&](const Form& form, pp::Part& part, std::uint64_t sketch) -> std::expected<void, std::string> {
    // Called once the hole carries the new settings.
    EXPECT_EQ(part.state.features[*part.index(*form.editing)].kind.as<FK::SketchHole>()->spec.diameter, 2.5);
    written.push_back(sketch);
    return {};
  };
  const auto undo = p.part.undo.size();
  ASSERT_TRUE(f->apply(p.part, writing));
  EXPECT_EQ(written, std::vector<std::uint64_t>{*f->position_sketch});
  EXPECT_EQ(p.part.undo.size(), undo + 1);

  writing.write_positions = [](const Form&, pp::Part& part, std::uint64_t) -> std::expected<void, std::string> {
    part.add("Stray", FK::Datum{});
    return std::unexpected(std::string("sketch does not solve: inconsistent"));
  };
  f->hole.diameter = 4;
  const Kept before(p.part);
  EXPECT_EQ(f->apply(p.part, writing).error(), "sketch does not solve: inconsistent");
  before.expect_same(p.part);
}

}  // namespace
}  // namespace ombric_core::form_apply_tests
