// 3D sketch sessions: opening on a stored 3D sketch or a new one in the design's unit, and the commit
// into the part.
#include <gtest/gtest.h>

#include <string>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace sketch3_session_test {

namespace s3 = ombric_core::sketch3_mode;
namespace fk = ombric_part::feature;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

// One line from the origin to (length, 0, 5). The argument is the reach along x, not the length of
// the line. Equal arguments give equal sketches, so a stored sketch can be compared with a fresh
// call.
Sketch3 path_of(double length) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0});
  const auto b = s.add_point({length, 0, 5});
  EXPECT_TRUE(s.add_entity(Entity3::Line{a, b}).has_value());
  return s;
}

// The id must belong to a 3D sketch in the part, as neither the index nor the kind is checked
// before it is dereferenced. The result refers into the part's state and is no copy.
const Sketch3& stored(const ombric_part::part::Part& part, std::uint64_t id) {
  return *part.state.features[*part.index(id)].kind.as<fk::FeatureKind::Sketch3D>()->sketch;
}

TEST(Sketch3SessionOpen, OnStoredAndNewSketches) {
  ombric_core::testing::FormPart made;
  const auto path = made.part.add("Path", fk::FeatureKind::Sketch3D{path_of(20)});
  // A feature of another kind and an id that does not exist get the same sentence.
  EXPECT_EQ(s3::Sketch3Session::begin(made.part, made.sketch).error(), "not a 3D sketch");
  EXPECT_EQ(s3::Sketch3Session::begin(made.part, 999).error(), "not a 3D sketch");

  const auto s = s3::Sketch3Session::begin(made.part, path);
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->feature, path);
  EXPECT_EQ(s->as_opened, stored(made.part, path));
  EXPECT_EQ(s->editor.sketch.entities.size(), 1U);
  // The sketch counts as solved as soon as it is opened, and opening leaves no undo step behind.
  EXPECT_TRUE(s->editor.report.solved());
  EXPECT_TRUE(s->editor.undo.empty());

  // A stored sketch the editor refuses: a line to a point that is not there.
  Sketch3 broken;
  const auto a = broken.add_point({0, 0, 0});
  // Put straight into the entities, since add_entity reports errors of its own. The part stores
  // the broken sketch, and only opening it is refused.
  broken.entities.insert(broken.id(), Entity3::Line{a, 4242});
  // The expected sentence is taken from validate itself, so the test does not depend on its
  // wording.
  const std::string why = broken.validate().error();
  const auto refused_id = made.part.add("Broken", fk::FeatureKind::Sketch3D{broken});
  EXPECT_EQ(s3::Sketch3Session::begin(made.part, refused_id).error(), why);
}

TEST(Sketch3SessionOpen, UnitSettings) {
  struct Unit3Row {
    fk::LengthUnit unit;
    double factor;
    double step;
  };
  // The factor is millimetres per unit. Factor times step gives 5 for three of the units and 5.08
  // for the inch, 25.4 × 0.2, so the step stays a round number in the unit shown.
  for (const Unit3Row& row : {Unit3Row{fk::LengthUnit::Millimeter, 1.0, 5.0}, Unit3Row{fk::LengthUnit::Inch, 25.4, 0.2},
                              Unit3Row{fk::LengthUnit::Centimeter, 10.0, 0.5},
                              Unit3Row{fk::LengthUnit::Meter, 1000.0, 0.005}}) {
    const s3::Sketch3Session s = s3::Sketch3Session::new_in(row.unit);
    EXPECT_FALSE(s.feature.has_value());
    EXPECT_EQ(s.as_opened, Sketch3{});
    EXPECT_EQ(s.editor.unit, row.factor);
    EXPECT_EQ(s.editor.step, row.step);

    ombric_part::part::Part part = ombric_part::part::Part::new_();
    // Set before the session begins, which has no unit argument here and must take the unit from
    // the part.
    part.state.meta.units = row.unit;
    const auto id = part.add("Path", fk::FeatureKind::Sketch3D{path_of(10)});
    const auto opened = s3::Sketch3Session::begin(part, id);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->editor.unit, row.factor);
    EXPECT_EQ(opened->editor.step, row.step);
  }
}

TEST(Sketch3Commit, IntoTheFeatureOrAsANewOne) {
  ombric_core::testing::FormBox box;
  const auto path = box.part.add("Path", fk::FeatureKind::Sketch3D{path_of(20)});
  const auto steps = box.part.undo.size();

  // Unchanged: no undo step.
  ASSERT_EQ(s3::commit(box.part, path, "ignored", stored(box.part, path)), path);
  EXPECT_EQ(box.part.undo.size(), steps);
  // Changed: one step, the sketch replaced, the name kept.
  ASSERT_EQ(s3::commit(box.part, path, "ignored", path_of(30)), path);
  EXPECT_EQ(box.part.undo.size(), steps + 1);
  EXPECT_EQ(stored(box.part, path), path_of(30));
  EXPECT_EQ(box.part.state.features[*box.part.index(path)].name, "Path");

  // A feature that is no 3D sketch is left alone; a missing one changes nothing.
  const auto state = box.part.state;
  // Gives back the id just as a real change does, so only the comparison of the state shows that
  // nothing was written. The missing feature below gives an error instead.
  ASSERT_EQ(s3::commit(box.part, box.box, "ignored", path_of(40)), box.box);
  EXPECT_EQ(box.part.state, state);
  EXPECT_EQ(s3::commit(box.part, 999, "ignored", path_of(40)).error(), "no feature #999");
  EXPECT_EQ(box.part.state, state);
  EXPECT_EQ(box.part.undo.size(), steps + 1);

  // New: at the rollback position, under the name given.
  box.part.set_rollback(1);
  // Counted again after set_rollback, so the last check measures the commit alone.
  const auto rolled = box.part.undo.size();
  const auto added = s3::commit(box.part, std::nullopt, s3::NEW_SKETCH3_NAME, path_of(15));
  ASSERT_TRUE(added.has_value()) << added.error();
  // With the rollback at 1 one feature stands before the new one, which therefore lands at index 1
  // and not at the end of the list.
  EXPECT_EQ(*box.part.index(*added), 1U);
  EXPECT_EQ(box.part.state.features[1].name, "3D Sketch");
  EXPECT_EQ(stored(box.part, *added), path_of(15));
  EXPECT_EQ(box.part.undo.size(), rolled + 1);
}

}  // namespace sketch3_session_test
