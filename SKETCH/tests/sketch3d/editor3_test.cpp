// The 3D sketch editor's loading, solving and history.
#include <gtest/gtest.h>

#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_test {

using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

TEST(Editor3State, NewLoadAndCheckpoint) {
  Editor3 e = Editor3::new_();
  EXPECT_TRUE(e.report.solved());
  EXPECT_EQ(e.unit, 1.0);
  EXPECT_EQ(e.step, 5.0);

  Sketch3 s;
  const auto a = s.add_point({0, 0, 0});
  const auto b = s.add_point({3, 4, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  s.add_constraint(Constraint3::Length{line, 10.0}).value();
  e.undo.push_back(Sketch3{});
  e.redo.push_back(Sketch3{});
  ASSERT_TRUE(e.set_sketch(s));
  EXPECT_TRUE(e.undo.empty());
  EXPECT_TRUE(e.redo.empty());
  // Loaded solved: the line takes its length.
  const auto ends = *e.sketch.line(line);
  EXPECT_NEAR((ends.second - ends.first).length(), 10.0, 1e-6);

  // A refused sketch leaves the editor as it was.
  Sketch3 broken;
  broken.entities.insert(broken.id(), Entity3::Line{a, 9999});
  const Sketch3 kept = e.sketch;
  ASSERT_FALSE(e.set_sketch(broken));
  EXPECT_EQ(e.sketch, kept);

  e.checkpoint(e.sketch);
  EXPECT_TRUE(e.undo.empty());
  e.redo.push_back(Sketch3{});
  e.checkpoint(Sketch3{});
  EXPECT_EQ(e.undo, std::vector<Sketch3>{Sketch3{}});
  EXPECT_TRUE(e.redo.empty());
}

}  // namespace sketch3d_editor_test
