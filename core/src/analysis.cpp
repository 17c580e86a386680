// Shading of the draft analysis and the overhang map, in the Okabe-Ito colours.
#include "ombric_core/analysis.hpp"

#include <array>
#include <string>

#include "base/panic.hpp"

namespace ombric_core::analysis {

scene::F3 class_colour(Class c) {
  // sRGB (0,114,178), (213,94,0), (240,228,66), (204,121,167), (213,94,0), (86,180,233), linear.
  static constexpr std::array<scene::F3, 6> LINEAR{{{0.0F, 0.1682694F, 0.4452012F},
                                                    {0.6653873F, 0.1119324F, 0.0F},
                                                    {0.8713671F, 0.7758222F, 0.0544803F},
                                                    {0.6038274F, 0.1912017F, 0.3864294F},
                                                    {0.6653873F, 0.1119324F, 0.0F},
                                                    {0.093059F, 0.456411F, 0.8148466F}}};
  const auto at = static_cast<std::size_t>(c);
  return at < LINEAR.size() ? LINEAR[at] : scene::F3{0.0F, 0.0F, 0.0F};
}

scene::Scene shade(const scene::Scene& scene, std::span<const std::pair<std::size_t, Class>> faces) {
  scene::Scene out = scene;
  for (const auto& [face, c] : faces) {
    if (face >= out.face_ranges.size())
      base::panic("shaded face " + std::to_string(face) + " is not among the scene's " +
                  std::to_string(out.face_ranges.size()) + " faces");
    const auto range = out.face_ranges[face];
    if (range.first > range.end || range.end > out.corner_colours.size())
      base::panic("shaded face " + std::to_string(face) + " has corners past the scene's colours");
    if (c == Class::SelfSupporting) continue;
    const scene::F3 colour = class_colour(c);
    for (std::uint32_t i = range.first; i < range.end; ++i) out.corner_colours[i] = colour;
  }
  return out;
}

}  // namespace ombric_core::analysis
