// Draft and overhang shading: the class colours against the sRGB curve, faces recoloured corner by corner,
// self-supporting and unlisted faces untouched, faces outside the scene refused.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/analysis.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/tokens.hpp"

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
