// Sketches larger than their own files may be: a design holding one writes and reads back the same part,
// while the standalone sketch readers keep their bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/storage.hpp"

namespace ombric_part::design_sketch_size_test {
namespace {

using feature::FeatureKind;
using ombric_sketch::model::Sketch;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

// The design read back from its full text writes the same text again.
void expect_round_trip(const part::Part& p) {
  const std::string text = p.text(true);
  const auto back = part::Part::from_text(text);
  ASSERT_TRUE(back) << back.error().substr(0, 300);
  EXPECT_EQ(back->state.features, p.state.features);
  EXPECT_EQ(back->text(true), text);
}

TEST(DesignSketchSize, AThreeDimensionalSketchOfFortyThousandPointsOpensAgain) {
  Sketch3 s;
  std::uint64_t last = 0;
  for (int i = 0; i < 40000; ++i) {
    const double x = i / 7.0;
    const auto p = s.add_point({x, (i % 13) / 3.0, -3.5 + i / 11.0});
    if (i % 2 == 1) {
      ASSERT_TRUE(s.add_entity(Entity3::Line{last, p}));
    }
    last = p;
  }
  const std::string alone = s.to_text();
  ASSERT_GT(alone.size(), ombric_sketch::storage::MAX_TEXT_BYTES);
  // On its own the file is still refused, and read unbounded it is the same sketch.
  EXPECT_EQ(Sketch3::from_text(alone).error(), "3D sketch file exceeds 2 MB");
  EXPECT_EQ(*Sketch3::from_embedded_text(alone), s);

  part::Part p = part::Part::new_();
  p.add("3D Sketch 1", FeatureKind::Sketch3D(s));
  expect_round_trip(p);
}

TEST(DesignSketchSize, ASketchLargerThanItsFileMayBeOpensAgain) {
  Sketch s;
  for (int i = 0; s.to_text().size() <= ombric_sketch::storage::MAX_TEXT_BYTES + 1000; ++i) {
    for (int k = 0; k < 500; ++k) {
      const double y = 3.0 * (i * 500 + k);
      s.add_line(0.0, y, 12.5 + 1e-3 * k, y + 1.0);
    }
  }
  const std::string alone = s.to_text();
  EXPECT_EQ(Sketch::from_text(alone).error(), "Sketch file exceeds 2 MB");
  EXPECT_EQ(Sketch::from_embedded_text(alone)->to_text(), alone);

  part::Part p = part::Part::new_();
  p.add_sketch("Sketch 1", std::move(s), {});
  expect_round_trip(p);
}

}  // namespace
}  // namespace ombric_part::design_sketch_size_test
