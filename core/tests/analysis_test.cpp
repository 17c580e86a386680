// Draft and overhang shading: the class colours against the sRGB curve, faces recoloured corner by corner,
// self-supporting and unlisted faces untouched, faces outside the scene refused.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/analysis.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/tokens.hpp"
#include "support/made_part.hpp"

namespace {

namespace an = ombric_core::analysis;
using ombric_core::scene::Scene;

TEST(Shade, ClassColoursAreTheLinearPalette) {
  const std::pair<an::Class, std::array<std::uint8_t, 3>> rows[] = {
      {an::Class::Positive, {0, 114, 178}},   {an::Class::Negative, {213, 94, 0}}, {an::Class::Shallow, {240, 228, 66}},
      {an::Class::BothWays, {204, 121, 167}}, {an::Class::Overhang, {213, 94, 0}}, {an::Class::OnPlate, {86, 180, 233}}};
  for (const auto& [c, srgb] : rows)
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(an::class_colour(c)[k], ombric_core::tokens::linear_of(srgb[k]), 2e-7) << int(c) << " " << k;
}

TEST(Shade, RecoloursListedFacesOnly) {
  const std::vector<cadkernel::topo::Solid> solids{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 2, 3})};
  const Scene scene = Scene::from_solids(solids, {0, 0, 0});
  ASSERT_GE(scene.face_ranges.size(), 3u);
  const std::vector<std::pair<std::size_t, an::Class>> faces{
      {0, an::Class::Positive}, {1, an::Class::SelfSupporting}, {2, an::Class::OnPlate}, {0, an::Class::Shallow}};
  const Scene shaded = an::shade(scene, faces);
  for (std::size_t f = 0; f < scene.face_ranges.size(); ++f)
    for (auto i = scene.face_ranges[f].first; i < scene.face_ranges[f].end; ++i) {
      const auto want = f == 0 ? an::class_colour(an::Class::Shallow)  // the later entry wins
                        : f == 2 ? an::class_colour(an::Class::OnPlate)
                                 : scene.corner_colours[i];
      EXPECT_EQ(shaded.corner_colours[i], want) << f;
    }
  Scene same = shaded;
  same.corner_colours = scene.corner_colours;
  EXPECT_EQ(same, scene);  // nothing else changed
  EXPECT_EQ(an::shade(scene, {}), scene);

  const std::vector<std::pair<std::size_t, an::Class>> outside{{scene.face_ranges.size(), an::Class::Positive}};
  EXPECT_THROW(an::shade(scene, outside), base::InternalError);
  Scene broken = scene;
  broken.face_ranges[0].end = static_cast<std::uint32_t>(broken.corner_colours.size() + 3);
  const std::vector<std::pair<std::size_t, an::Class>> first{{0, an::Class::Negative}};
  EXPECT_THROW(an::shade(broken, first), base::InternalError);
}

}  // namespace

namespace classify_tests {

namespace an = ombric_core::analysis;
using ombric_core::scene::Scene;
using cadkernel::math::Vec3;

// The face of the scene (of the body, when one is given) whose corners all lie at height z.
std::size_t face_at_height(const Scene& scene, double z, std::optional<std::size_t> body = std::nullopt) {
  for (std::size_t f = 0; f < scene.face_ranges.size(); ++f) {
    if (body && scene.mesh.faces[f].body != *body) continue;
    const auto r = scene.face_ranges[f];
    bool all = r.end > r.first;
    for (auto i = r.first; i < r.end; ++i)
      all = all && std::fabs(scene.origin.z + scene.corner_positions[i][2] - z) < 1e-6;
    if (all) return f;
  }
  ADD_FAILURE() << "no face at height " << z;
  return 0;
}

an::Class class_of(const std::vector<std::pair<std::size_t, an::Class>>& classes, std::size_t face) {
  for (const auto& [f, c] : classes)
    if (f == face) return c;
  ADD_FAILURE() << "face " << face << " has no class";
  return an::Class::SelfSupporting;
}

TEST(ClassifyIn, DraftOfABoxAlongItsPull) {
  std::vector<cadkernel::topo::Solid> solids{*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30})};
  const ombric_core::testing::MadePart made(solids);
  const Scene scene = Scene::from_solids(*made.part.results.back().bodies, {5, 5, 5});
  const auto classes = an::classify_in(made.part, scene, false, {0, 0, 2}, std::nullopt, 1.0);
  ASSERT_TRUE(classes) << classes.error();
  ASSERT_EQ(classes->size(), 6u);
  const std::size_t top = face_at_height(scene, 30), bottom = face_at_height(scene, 0);
  for (const auto& [f, c] : *classes) {
    const an::Class want = f == top ? an::Class::Positive : f == bottom ? an::Class::Negative : an::Class::Shallow;
    EXPECT_EQ(c, want) << f;
  }
  // The part library's refusals come back as they are.
  EXPECT_EQ(an::classify_in(made.part, scene, false, {0, 0, 0}, std::nullopt, 1.0).error(),
            "pick a pull direction, e.g. a face or an edge");
  EXPECT_TRUE(an::classify_in(made.part, scene, false, {0, 0, 1}, std::nullopt, -1.0).error().starts_with(
      "the minimum draft must be zero or more, not "));
}

TEST(ClassifyIn, OverhangMapOfATee) {
  // A stem with a wider plate on it: the plate's underside hangs, the stem's foot is on the plate.
  auto stem = *cadkernel::ops::primitives::make_box({0, 0, 0}, {2, 2, 5});
  auto plate = *cadkernel::ops::primitives::make_box({-2, -2, 5}, {4, 4, 6});
  auto block = *cadkernel::ops::primitives::make_box({10, 0, 3}, {12, 2, 4});
  std::vector<cadkernel::topo::Solid> solids{stem, plate, block};
  const ombric_core::testing::MadePart made(solids);
  const Scene scene = Scene::from_solids(*made.part.results.back().bodies, {0, 0, 0});

  // One body at a time, each body is its own plate: the plate's underside rests on it.
  const auto plate_only = an::classify_in(made.part, scene, true, {0, 0, 1}, std::size_t{1}, 30.0);
  ASSERT_TRUE(plate_only) << plate_only.error();
  ASSERT_EQ(plate_only->size(), 6u);
  for (const auto& [f, c] : *plate_only) EXPECT_EQ(scene.mesh.faces[f].body, 1u);
  EXPECT_EQ(class_of(*plate_only, face_at_height(scene, 5, 1)), an::Class::OnPlate);
  EXPECT_EQ(class_of(*plate_only, face_at_height(scene, 6, 1)), an::Class::SelfSupporting);

  // The block floats at z 3 .. 4: alone, its foot is on the plate.
  const auto block_only = an::classify_in(made.part, scene, true, {0, 0, 1}, std::size_t{2}, 30.0);
  ASSERT_TRUE(block_only);
  EXPECT_EQ(class_of(*block_only, face_at_height(scene, 3)), an::Class::OnPlate);
  EXPECT_EQ(class_of(*block_only, face_at_height(scene, 4)), an::Class::SelfSupporting);
}

TEST(ClassifyIn, OverhangOfAFaceAboveTheLowestLevel) {
  // One body, a box whose foot is at z 0 and a plate hanging over it, joined by the stem.
  auto tee = cadkernel::ops::boolean::union_(*cadkernel::ops::primitives::make_box({0, 0, 0}, {2, 2, 5}),
                                             *cadkernel::ops::primitives::make_box({-2, -2, 5}, {4, 4, 6}));
  ASSERT_TRUE(tee);
  std::vector<cadkernel::topo::Solid> solids{*tee};
  const ombric_core::testing::MadePart made(solids);
  const Scene scene = Scene::from_solids(*made.part.results.back().bodies, {1, 1, 1});
  const auto classes = an::classify_in(made.part, scene, true, {0, 0, 1}, std::size_t{0}, 30.0);
  ASSERT_TRUE(classes) << classes.error();
  EXPECT_EQ(class_of(*classes, face_at_height(scene, 0)), an::Class::OnPlate);
  EXPECT_EQ(class_of(*classes, face_at_height(scene, 6)), an::Class::SelfSupporting);
  std::size_t hanging = 0;
  for (const auto& [f, c] : *classes) hanging += c == an::Class::Overhang;
  EXPECT_EQ(hanging, 1u);  // the plate's underside, a ring around the stem
}

}  // namespace classify_tests
