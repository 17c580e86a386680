// Sketch sessions on a 10 × 20 rectangle on the front plane extruded into a box: opening, the unit
// settings, links handed back, following parameters and the session's own parameter edits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/refs.hpp"
#include "support/form_part.hpp"

namespace sketch_session_test {

namespace sm = ombric_core::sketch_mode;
namespace fk = ombric_part::feature;
using C = ombric_sketch::model::Constraint;
using ombric_core::testing::FormBox;
using ombric_core::testing::FormPart;
using ombric_sketch::model::Sketch;

// Shared opening step. The error text is streamed only when there is one, since reading error() of
// a successful result is not allowed.
sm::SketchSession opened(const ombric_part::part::Part& part, std::uint64_t id) {
  auto session = sm::SketchSession::begin(part, id);
  EXPECT_TRUE(session.has_value()) << (session ? "" : session.error());
  return std::move(*session);
}

// An existing feature of another kind and an id that names nothing get the same sentence, with the
// id in it.
TEST(SketchSessionOpen, RefusesWhatIsNotASketch) {
  const FormBox box;
  const auto on_extrude = sm::SketchSession::begin(box.part, box.box);
  ASSERT_FALSE(on_extrude);
  EXPECT_EQ(on_extrude.error(), "feature #" + std::to_string(box.box) + " is not a sketch");
  EXPECT_EQ(sm::SketchSession::begin(box.part, 999).error(), "feature #999 is not a sketch");
}

TEST(SketchSessionOpen, StoredSketchInTheHostedEditor) {
  const FormBox box;
  const sm::SketchSession s = opened(box.part, box.sketch);
  EXPECT_EQ(s.feature, box.sketch);
  // The rectangle's four lines, read from the stored feature.
  EXPECT_EQ(s.editor.sketch.entities.size(), 4U);
  EXPECT_EQ(s.placement, ombric_core::form::StandardPlane::placement(0));
  // The session resolves its placement to a plane itself, with the same result as form's own
  // lookup.
  EXPECT_EQ(s.plane, *ombric_core::form::placement_plane(box.part, s.placement));
  EXPECT_TRUE(s.links.empty());
  EXPECT_TRUE(s.live_links().empty());
  EXPECT_TRUE(s.editor.hosted);
  EXPECT_FALSE(s.editor.panels);
  // No camera has been followed yet, so the scale is still its neutral value of 1.
  EXPECT_EQ(s.editor.scale, 1.0);
  EXPECT_EQ(s.editor.origin, (ombric_sketch::model::Vec2{0.0, -102.0}));
  EXPECT_EQ(s.editor.style.defined_colour, (ombric_sketch::editor::Colour{0.08, 0.09, 0.11, 1.0}));
  EXPECT_EQ(s.editor.style.origin_colour, (ombric_sketch::editor::Colour{0.05, 0.36, 0.16, 1.0}));
  // The follow at open ran and succeeded.
  EXPECT_TRUE(s.followed.has_value());
  // A note is kept when a follow fails, so its absence together with a recorded follow means
  // success.
  EXPECT_FALSE(s.follow_note.has_value());
  EXPECT_TRUE(s.follows(box.part));
}

// A sketch can be opened before the part has been rebuilt, as long as its placement can be
// resolved without build results.
TEST(SketchSessionOpen, UnbuiltSketchOpensOnItsPlacement) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch drawn;
  drawn.add_line(0, 0, 5, 0);
  const auto id = part.add_sketch("Sketch 1", drawn, ombric_core::form::StandardPlane::placement(1));
  // Guards the premise: with results present, the opening below would prove nothing about unbuilt
  // parts.
  ASSERT_TRUE(part.results.empty());
  EXPECT_TRUE(sm::SketchSession::begin(part, id).has_value());
  // A datum placement naming nothing resolves to no plane.
  const auto lost = part.add_sketch("Sketch 2", drawn, fk::Placement{fk::Placement::Datum{77}});
  EXPECT_EQ(sm::SketchSession::begin(part, lost).error(), "the sketch has no plane: rebuild, or fix its placement");
}

// On opening, the editor's starting sizes come from 5 mm expressed in the design's unit and
// rounded to a handy number.
TEST(SketchSessionOpen, UnitSettings) {
  struct UnitRow {
    fk::LengthUnit unit;
    double size;
    double factor;
  };
  // The factor is millimetres per unit. For inches 5 / 25.4 = 0.197 is rounded to 0.2; centimetres
  // and metres give 0.5 and 0.005 without rounding.
  for (const UnitRow& row : {UnitRow{fk::LengthUnit::Millimeter, 5.0, 1.0}, UnitRow{fk::LengthUnit::Inch, 0.2, 25.4},
                             UnitRow{fk::LengthUnit::Centimeter, 0.5, 10.0},
                             UnitRow{fk::LengthUnit::Meter, 0.005, 1000.0}}) {
    FormPart made;
    // Set before opening, because the session takes its sizes from the part's unit at that moment.
    made.part.state.meta.units = row.unit;
    const sm::SketchSession s = opened(made.part, made.sketch);
    EXPECT_EQ(s.editor.corner_size, row.size);
    EXPECT_EQ(s.editor.chamfer_second, row.size);
    EXPECT_EQ(s.editor.dimension_unit, row.factor);
    EXPECT_EQ(s.step, row.size);
  }
}

// Starting a new sketch, unlike reopening a stored one, must turn each kind of placement into a
// plane or say why it cannot.
TEST(SketchSessionStart, ByPlacementKind) {
  const FormBox box;
  using P = fk::Placement;
  const auto given = *ombric_sketch::plane::SketchPlane::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  const auto on_plane = sm::SketchSession::start(box.part, P{P::Plane{given}});
  ASSERT_TRUE(on_plane);
  EXPECT_EQ(on_plane->plane, given);
  // The sketch is not a feature of the part yet: it has no id, no entities, and its own ids start
  // at 1.
  EXPECT_FALSE(on_plane->feature.has_value());
  EXPECT_TRUE(on_plane->editor.sketch.entities.empty());
  EXPECT_EQ(on_plane->editor.sketch.next_id, 1U);

  // Every face of the box is flat: the session lies on the face's own plane.
  const auto face = box.face(0);
  const auto on_face = sm::SketchSession::start(box.part, P{P::Face{face}});
  ASSERT_TRUE(on_face) << on_face.error();
  // Looked up in the bodies of the last build result, the same place the session is expected to
  // search.
  EXPECT_EQ(on_face->plane, *ombric_part::refs::face_plane(*box.part.results.back().bodies, face));
  // A face the bodies do not hold answers with the lookup's own sentence.
  fk::FaceRef gone = face;
  // Differs from the valid reference in its feature id alone, so the failure comes from the lookup
  // and not from a malformed reference.
  gone.feature = 4242;
  const auto lost = sm::SketchSession::start(box.part, P{P::Face{gone}});
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), ombric_part::refs::face_plane(*box.part.results.back().bodies, gone).error());

  const std::string label = box.part.feature_label(box.box);
  // The extrude exists but is not a plane, so the refusal names it by its label. The vertex case
  // below has its own wording, as there the plane only gives the orientation.
  EXPECT_EQ(sm::SketchSession::start(box.part, P{P::Datum{box.box}}).error(), label + " is not a plane to sketch on");
  const auto corner = *box.part.vertex_ref(0, 0);
  EXPECT_EQ(sm::SketchSession::start(box.part, P{P::Vertex{corner, box.box}}).error(),
            label + " is not a plane to lie parallel to");
}

// A link ties a model edge to sketch entities. It counts as live while at least one of its
// entities is still marked as linked in the sketch.
TEST(SketchSessionLinks, OnlyLinksWithALinkedEntityAreHandedBack) {
  const FormBox box;
  sm::SketchSession s = opened(box.part, box.sketch);
  Sketch& sketch = s.editor.sketch;
  const std::uint64_t held = sketch.add_line(0, 0, 3, 3);
  const std::uint64_t released = sketch.add_line(0, 0, 4, 1);
  // Only this line is marked. The other one exists in the sketch but has been released from its
  // source.
  sketch.linked.insert(held);
  const fk::Link first{fk::LinkSource::Edge{box.edge(0)}, {held}};
  // Neither id keeps this link alive: one entity is unmarked and 9999 does not exist.
  const fk::Link second{fk::LinkSource::Edge{box.edge(1)}, {released, 9999}};
  s.links = {first, second};
  ASSERT_EQ(s.live_links(), (std::vector<fk::Link>{first}));
  sketch.linked.erase(held);
  sketch.remove_entities(std::vector<std::uint64_t>{held});
  EXPECT_TRUE(s.live_links().empty());
  // live_links filters and returns a new list. The session's own links stay, even those that
  // currently lead to nothing.
  EXPECT_EQ(s.links.size(), 2U);
}

// The session's parameter edits lie over the design's parameters. Whether it needs to follow again
// is judged on the merged set, not on the design alone.
TEST(SketchSessionParams, MergedAndFollows) {
  FormPart made;
  ASSERT_TRUE(made.part.set_param("b", "7"));
  sm::SketchSession s = opened(made.part, made.sketch);
  s.params["b"] = "a + 1";
  s.params["c"] = "3";
  // The design's b of 7 is hidden by the session's formula, a comes through from the design, and c
  // exists in the session alone.
  EXPECT_EQ(s.merged(made.part), (ombric_part::params::Params{{"a", "5"}, {"b", "a + 1"}, {"c", "3"}}));
  // Editing params directly does not make the sketch follow; the session is out of step until
  // follow_params runs. No note from that call means success.
  EXPECT_FALSE(s.follows(made.part));
  EXPECT_FALSE(s.follow_params(made.part).has_value());
  EXPECT_TRUE(s.follows(made.part));
  // A design parameter under a session edit changes nothing the session follows; another one does.
  ASSERT_TRUE(made.part.set_param("b", "8"));
  EXPECT_TRUE(s.follows(made.part));
  // The session's b is a + 1, so the new a reaches the sketch through it, and directly wherever a
  // is used.
  ASSERT_TRUE(made.part.set_param("a", "6"));
  EXPECT_FALSE(s.follows(made.part));
  EXPECT_FALSE(s.follow_params(made.part).has_value());
  EXPECT_TRUE(s.follows(made.part));
}

TEST(SketchSessionParams, ReaderKnowsTheDesignsNames) {
  const FormPart with_a;
  const sm::SketchSession s = opened(with_a.part, with_a.sketch);
  // Only the kind of dimension matters to the check. The second session's sketch is empty, so
  // entity 1 does not even exist there, and the value 4 is still accepted.
  const C length = C::Length{1, 1.0};
  // The design's a is 5, so the formula gives 10.
  EXPECT_EQ(sm::check_dimension(s.editor, length, "a * 2"), 10.0);

  ombric_part::part::Part bare = ombric_part::part::Part::new_();
  const auto id = bare.add_sketch("Sketch 1", Sketch{}, ombric_core::form::StandardPlane::placement(0));
  const sm::SketchSession none = opened(bare, id);
  EXPECT_FALSE(none.follow_note.has_value());
  EXPECT_EQ(sm::check_dimension(none.editor, length, "4"), 4.0);
  // The same formula fails in a part without parameters: names are looked up per session, with
  // nothing left over from the first one.
  EXPECT_FALSE(sm::check_dimension(none.editor, length, "a * 2").has_value());
  EXPECT_TRUE(sm::param_values(bare).empty());
}

// A line whose length follows the parameter w, its ends 10 apart along x.
struct WidthSketch {
  // Owns the part that its sketch is added to. The ids below are filled in by the constructor and
  // stay valid for the sketch stored there.
  FormPart made;
  std::uint64_t line = 0;
  std::uint64_t length = 0;
  std::uint64_t id = 0;
  WidthSketch() {
    EXPECT_TRUE(made.part.set_param("w", "10"));
    Sketch s;
    line = s.add_line(0, 0, 10, 0);
    const auto& ends = s.entities.get(line)->as<ombric_sketch::model::Entity::Line>();
    s.add_constraint(C::Horizontal{line}).value();
    // Together with the horizontal rule this fixes the length at 10 a second time. The constraints
    // agree while w is 10 and contradict each other at any other value, which the tests use to
    // provoke a refusal.
    s.add_constraint(C::HorizontalDistance{ends->start, ends->end, 10.0}).value();
    length = s.add_constraint(C::Length{line, 10.0}).value();
    // Ties the length to w by its constraint id. The number 10 stored with it is what the formula
    // last gave.
    s.expressions.insert(length, "w");
    id = made.part.add_sketch("Width", std::move(s), ombric_core::form::StandardPlane::placement(0));
  }
};

TEST(SketchSessionParams, FollowDoesItsWorkOnce) {
  WidthSketch w;
  sm::SketchSession s = opened(w.made.part, w.id);
  ASSERT_FALSE(s.follow_note) << *s.follow_note;
  // Work done behind the follow's back stays: nothing changed that it follows.
  s.editor.sketch.dimension_names.insert(w.length, "kept");
  // Read after the marker is written, so the comparison below covers the follow alone.
  const auto revision = s.editor.revision;
  EXPECT_FALSE(s.follow_params(w.made.part).has_value());
  EXPECT_EQ(*s.editor.sketch.dimension_names.get(w.length), "kept");
  EXPECT_EQ(s.editor.revision, revision);
}

TEST(SketchSessionParams, FailedFollowRepeatsAfterAnEdit) {
  WidthSketch w;
  sm::SketchSession s = opened(w.made.part, w.id);
  Sketch broken = s.editor.sketch;
  // No parameter has this name, so the formula cannot be evaluated.
  broken.expressions.insert(w.length, "nowhere + 1");
  s.editor.sketch = broken;
  // Forgets the last successful follow. The sketch was swapped without moving the editor's
  // counter, so otherwise the session would see nothing to do.
  s.followed.reset();
  const auto note = s.follow_params(w.made.part);
  ASSERT_TRUE(note.has_value());
  EXPECT_NE(note->find("dimension"), std::string::npos) << *note;
  EXPECT_EQ(s.follow_note, note);
  // A failed follow leaves the sketch exactly as it was, with no half of its dimensions updated.
  EXPECT_EQ(s.editor.sketch, broken);
  // Nothing moved: the same note, no new attempt.
  s.editor.sketch.expressions.insert(w.length, "w");
  EXPECT_EQ(s.follow_params(w.made.part), note);
  // The editor's counter moves: the follow runs again and now succeeds.
  s.editor.record(s.editor.sketch);
  EXPECT_FALSE(s.follow_params(w.made.part).has_value());
  EXPECT_FALSE(s.follow_note.has_value());
}

// A parameter edit is all or nothing: either the sketch solves with the new value, or parameters,
// sketch and revision are all as before.
TEST(SketchSessionParams, SetParamFollowsOrPutsTheOldEntryBack) {
  WidthSketch w;
  sm::SketchSession s = opened(w.made.part, w.id);
  // The design already says 10, yet the session records its own entry. This is the old entry that
  // the refusal below has to bring back.
  ASSERT_TRUE(s.set_param(w.made.part, "w", "10"));
  EXPECT_EQ(s.params, (ombric_part::params::Params{{"w", "10"}}));
  const Sketch before = s.editor.sketch;
  const auto revision = s.editor.revision;
  // The ends are held 10 apart: a length of 20 cannot be met.
  const auto refused = s.set_param(w.made.part, "w", "20");
  ASSERT_FALSE(refused);
  ombric_sketch::solver::SolveReport expected_report;
  {
    Sketch tried = before;
    // Inserting under an existing id replaces that constraint, which repeats by hand what the
    // refused edit would have done to the sketch.
    tried.constraints.insert(w.length, C::Length{w.line, 20.0});
    expected_report = ombric_sketch::solver::solve(tried, 100, 1e-7);
  }
  ASSERT_FALSE(expected_report.solved());
  // The solver's own message reaches the caller unchanged, so the expected text is taken from a
  // solve of the same sketch.
  EXPECT_EQ(refused.error(), expected_report.message);
  // The earlier entry is back, not merely erased: without it the design's w would show through
  // again.
  EXPECT_EQ(s.params, (ombric_part::params::Params{{"w", "10"}}));
  EXPECT_EQ(s.editor.sketch, before);
  EXPECT_EQ(s.editor.revision, revision);
  EXPECT_FALSE(s.follow_note.has_value());
  // Removing a name the session never set removes nothing.
  ASSERT_TRUE(s.set_param(w.made.part, "other", std::nullopt));
  EXPECT_EQ(s.params.size(), 1U);
}

TEST(SketchSessionParams, FollowedValuesMoveTheSketch) {
  WidthSketch w;
  sm::SketchSession s = opened(w.made.part, w.id);
  // Free the ends so that the length can change.
  Sketch freed = s.editor.sketch;
  // Keeps everything but the horizontal distance. The line stays horizontal and its length stays
  // tied to w, so the ends are free to move apart.
  freed.constraints.retain([](std::uint64_t, const C& c) { return c.as<C::HorizontalDistance>() == nullptr; });
  s.editor.sketch = freed;
  // Measured after the direct assignment, which adds no undo step of its own.
  const auto undo = s.editor.undo_stack.size();
  ASSERT_TRUE(s.set_param(w.made.part, "w", "14"));
  const auto ends = *s.editor.sketch.line(w.line);
  EXPECT_NEAR(ends.first.distance(ends.second), 14.0, 1e-6);
  // The whole follow is one undo step, and that step holds the sketch from before it, so a single
  // undo takes the change back.
  EXPECT_EQ(s.editor.undo_stack.size(), undo + 1);
  EXPECT_EQ(s.editor.undo_stack.back(), freed);
}

// Gives a sketch with its formulas evaluated against the part's present parameters, the way a
// rebuild would read them, without moving any geometry.
TEST(SketchAsRebuilt, FormulasTakeTheCurrentValues) {
  WidthSketch w;
  // Changed after the sketch was stored with a length of 10, so stored number and formula now
  // disagree.
  ASSERT_TRUE(w.made.part.set_param("w", "12"));
  const Sketch& stored = *w.made.part.state.features[*w.made.part.index(w.id)].kind.as<fk::FeatureKind::Sketch>()->sketch;
  Sketch bad = stored;
  const std::uint64_t other = bad.add_constraint(C::Length{bad.add_line(0, 5, 3, 5), 3.0}).value();
  // An unknown name in one formula must not stop the others. This length keeps its 3 while the one
  // on w becomes 12.
  bad.expressions.insert(other, "missing");
  const Sketch rebuilt = sm::as_rebuilt(w.made.part, bad);
  EXPECT_EQ(rebuilt.constraints.get(w.length)->as<C::Length>()->value, 12.0);
  EXPECT_EQ(rebuilt.constraints.get(other)->as<C::Length>()->value, 3.0);
  // Not solved: the points stay.
  EXPECT_EQ(rebuilt.points, bad.points);
}

TEST(SketchNiceStep, TableAndUnits) {
  struct StepRow {
    double x;
    double step;
  };
  // The nearest step is chosen by ratio, not by difference. 3.7 is closer to 2.5 in plain
  // distance, 1.2 against 1.3, but 5 / 3.7 = 1.35 is smaller than 3.7 / 2.5 = 1.48, so it becomes
  // 5.
  for (const StepRow& row : {StepRow{0.5, 0.5}, StepRow{0.19685, 0.2}, StepRow{0.0393701, 0.05}, StepRow{0.3, 0.25},
                             StepRow{3.7, 5.0}, StepRow{12.0 / 25.4, 0.5}, StepRow{0.0, 0.0},
                             StepRow{INFINITY, INFINITY}, StepRow{1.0, 1.0}, StepRow{7.5, 10.0}})
    EXPECT_EQ(sm::nice_step(row.x), row.step) << row.x;
  // Values without a usable logarithm, such as zero, infinity and negatives, come back unchanged.
  // NAN needs its own check because it is not equal to itself.
  EXPECT_TRUE(std::isnan(sm::nice_step(NAN)));
  EXPECT_EQ(sm::nice_step(-3.0), -3.0);
  EXPECT_EQ(sm::starting_length_in(fk::LengthUnit::Meter, 5.0), 0.005);
  EXPECT_EQ(sm::starting_length_in(fk::LengthUnit::Inch, 5.0), 0.2);
  // Converted first, then rounded: 12 / 25.4 = 0.472 inches becomes 0.5.
  EXPECT_EQ(sm::starting_length_in(fk::LengthUnit::Inch, 12.0), 0.5);
  EXPECT_EQ(sm::starting_length_in(fk::LengthUnit::Centimeter, 100.0), 10.0);

  struct StepsRow {
    fk::LengthUnit unit;
    sm::LengthSteps steps;
  };
  // Each row holds a step, ten times it and a tenth of it. The inch row starts from 1 mm, which is
  // 0.039 inches and rounds to 0.05.
  for (const StepsRow& row : {StepsRow{fk::LengthUnit::Millimeter, {1, 10, 0.1}},
                              StepsRow{fk::LengthUnit::Centimeter, {0.1, 1, 0.01}},
                              StepsRow{fk::LengthUnit::Meter, {0.001, 0.01, 0.0001}},
                              StepsRow{fk::LengthUnit::Inch, {0.05, 0.5, 0.005}}}) {
    // length_steps takes no argument and reads this shared setting, so it must be set before the
    // call.
    sm::LENGTH = row.unit;
    EXPECT_EQ(sm::length_steps(), row.steps);
  }
  // The setting outlives the test, so the inches of the last row must not carry over into tests
  // that run later in the same process.
  sm::LENGTH = fk::LengthUnit::Millimeter;
}

// Against a brute-force search over the candidates 1, 2, 2.5, 5 and 10 times every power of ten nearby.
TEST(SketchNiceStep, NearestCandidateOnTheLogScale) {
  // A fixed seed gives the same 2000 values on every run. It must not be zero, as the shifts and
  // exclusive-ors below would then yield zero for ever.
  std::uint64_t seed = 88172645463325252ULL;
  for (int i = 0; i < 2000; ++i) {
    seed ^= seed << 13U;
    seed ^= seed >> 7U;
    seed ^= seed << 17U;
    // The exponent runs from -5 to just under 5, so values are spread evenly over ten decades
    // instead of crowding at the large end.
    const double x = std::pow(10.0, static_cast<double>(seed % 1000000) / 1e5 - 5.0);
    double best = 0.0;
    double best_error = INFINITY;
    // Two decades wider than the values at either end, so the nearest candidate is always among
    // those tried.
    for (int e = -7; e <= 7; ++e) {
      for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double c = m * std::pow(10.0, e);
        const double error = std::fabs(std::log(x / c));
        // Ten times one power of ten equals one times the next. The margin keeps the first of such
        // twins, so rounding noise does not decide between them.
        if (error < best_error - 1e-12) {
          best_error = error;
          best = c;
        }
      }
    }
    // The tolerance is relative to the candidate, since the steps range from about 1e-5 to 1e5.
    EXPECT_NEAR(sm::nice_step(x), best, best * 1e-12) << x;
  }
}

}  // namespace sketch_session_test
