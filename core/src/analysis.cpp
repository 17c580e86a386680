// Shading of the draft analysis and the overhang map, in the Okabe-Ito colours.
#include "ombric_core/analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "base/panic.hpp"
#include "ombric_part/draft_analysis.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::analysis {

// The table is read by the enumerator's numeric value, so its rows must stay in the order of
// Class, and a new class needs a new row. Each channel is the sRGB value decoded to linear light:
// 114/255 is 0.447, which decodes to 0.168.
scene::F3 class_colour(Class c) {
  // sRGB (0,114,178), (213,94,0), (240,228,66), (204,121,167), (213,94,0), (86,180,233), linear.
  static constexpr std::array<scene::F3, 6> LINEAR{{{0.0F, 0.1682694F, 0.4452012F},
                                                    {0.6653873F, 0.1119324F, 0.0F},
                                                    {0.8713671F, 0.7758222F, 0.0544803F},
                                                    {0.6038274F, 0.1912017F, 0.3864294F},
                                                    {0.6653873F, 0.1119324F, 0.0F},
                                                    {0.093059F, 0.456411F, 0.8148466F}}};
  const auto at = static_cast<std::size_t>(c);
  // A value past the table gives black instead of reading outside the array.
  return at < LINEAR.size() ? LINEAR[at] : scene::F3{0.0F, 0.0F, 0.0F};
}

namespace {

Class of_draft(ombric_part::draft_analysis::DraftClass c) {
  using D = ombric_part::draft_analysis::DraftClass;
  switch (c) {
    case D::Positive:
      return Class::Positive;
    case D::Negative:
      return Class::Negative;
    case D::Insufficient:
      return Class::Shallow;
    case D::BothWays:
      return Class::BothWays;
  }
  // Reached only by a value that none of the cases names.
  return Class::Shallow;
}

}  // namespace

// Pairs scene face indices with classes, in the order of the draft records. Faces that cannot be
// matched to a record are left out rather than given a default class. Without a body, the faces of
// all bodies are considered.
std::expected<std::vector<std::pair<std::size_t, Class>>, std::string> classify_in(
    const ombric_part::part::Part& part, const scene::Scene& scene, bool overhang, cadkernel::math::Vec3 pull,
    std::optional<std::size_t> body, double angle_degrees) {
  const double theta = angle_degrees * (std::numbers::pi / 180.0);
  // The overhang map asks for a zero draft angle, because theta is applied further down, where
  // record.min is compared with the limit.
  auto drafts = part.draft_analysis(pull, overhang ? 0.0 : theta);
  if (!drafts) return std::unexpected(std::move(drafts.error()));

  const double length = pull.length();
  // Heights are measured along a unit vector so that they are lengths in scene units. A zero or
  // non-finite pull becomes the zero vector, which makes each height 0.
  const cadkernel::math::Vec3 p =
      length > 0.0 && std::isfinite(length) ? pull * (1.0 / length) : cadkernel::math::Vec3{0, 0, 0};
  const auto& faces = scene.mesh.faces;
  // The shorter of the two lists sets the bound, so an index below face_count is valid in both.
  const std::size_t face_count = std::min(faces.size(), scene.face_ranges.size());
  // Corner positions are stored relative to the scene's origin, so the origin is added back, in
  // double precision, before projecting on the pull.
  const auto height = [&](std::uint32_t corner) {
    const auto& c = scene.corner_positions[corner];
    const cadkernel::math::Vec3 at{scene.origin.x + double(c[0]), scene.origin.y + double(c[1]),
                                   scene.origin.z + double(c[2])};
    return p.dot(at);
  };
  const auto corners_of = [&](std::size_t f) {
    const auto r = scene.face_ranges[f];
    // The end is cut to the number of corners and the start to that end, so an odd range becomes a
    // shorter or empty one and height() never reads past the positions.
    const std::uint32_t end = std::min<std::uint32_t>(r.end, static_cast<std::uint32_t>(scene.corner_positions.size()));
    return std::pair{std::min(r.first, end), end};
  };

  // Height of the plate: the lowest corner of the faces considered. With a chosen body the other
  // bodies do not count, so the plate lies at that body's own lowest point.
  double lowest = std::numeric_limits<double>::max();
  if (overhang) {
    for (std::size_t f = 0; f < face_count; ++f) {
      if (body && faces[f].body != *body) continue;
      const auto [first, end] = corners_of(f);
      for (std::uint32_t i = first; i < end; ++i) lowest = std::min(lowest, height(i));
    }
  }
  // One ten-thousandth of the scene's radius, with the radius taken as at least 1: a radius of 50
  // gives 0.005.
  const double tolerance = std::max(scene.radius, 1.0) * 1e-4;

  // Scene faces by (body, face index), looked up once per record.
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::size_t>> by_face;
  by_face.reserve(face_count);
  for (std::size_t f = 0; f < face_count; ++f) by_face.push_back({{faces[f].body, faces[f].index}, f});
  // lower_bound below needs this order. The sort is stable, so of two scene faces with the same
  // key the earlier one is found.
  std::stable_sort(by_face.begin(), by_face.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  static const std::vector<ombric_part::feature::BodyKey> NO_KEYS;
  // A body's position in the last result's key list is the body index used to match scene faces.
  // With no results the list is empty and each record is skipped.
  const auto& keys = part.results.empty() ? NO_KEYS : part.results.back().body_keys;
  std::vector<std::pair<std::size_t, Class>> out;
  out.reserve(drafts->size());
  for (const auto& record : *drafts) {
    const auto key = std::find(keys.begin(), keys.end(), record.body);
    if (key == keys.end()) continue;
    const auto body_index = static_cast<std::size_t>(key - keys.begin());
    if (body && body_index != *body) continue;
    const std::pair<std::size_t, std::size_t> want{body_index, record.face};
    const auto found = std::lower_bound(by_face.begin(), by_face.end(), want,
                                        [](const auto& e, const auto& w) { return e.first < w; });
    // lower_bound may stop at the next larger key, so the key itself is compared before the face
    // is used.
    if (found == by_face.end() || found->first != want) continue;
    const std::size_t f = found->second;
    if (!overhang) {
      out.emplace_back(f, of_draft(record.class_));
      continue;
    }
    double highest = -std::numeric_limits<double>::max();
    const auto [first, end] = corners_of(f);
    for (std::uint32_t i = first; i < end; ++i) highest = std::max(highest, height(i));
    // Tested before the angle, since a face lying on the plate points straight down and would
    // otherwise count as an overhang. The highest corner decides, so a face that only touches the
    // plate along an edge does not pass.
    if (highest - lowest <= tolerance) {
      out.emplace_back(f, Class::OnPlate);
    } else if (record.min < -(std::numbers::pi / 2.0 - theta)) {
      // With an angle of 45 degrees the limit is -(90 - 45) = -45 degrees: a record whose min is
      // -60 degrees lands here, one at -30 degrees is self-supporting.
      out.emplace_back(f, Class::Overhang);
    } else {
      out.emplace_back(f, Class::SelfSupporting);
    }
  }
  return out;
}

// Works on a copy and leaves the given scene as it was. A face index or corner range that does not
// fit the scene is a caller's error and panics.
scene::Scene shade(const scene::Scene& scene, std::span<const std::pair<std::size_t, Class>> faces) {
  scene::Scene out = scene;
  for (const auto& [face, c] : faces) {
    if (face >= out.face_ranges.size())
      base::panic("shaded face " + std::to_string(face) + " is not among the scene's " +
                  std::to_string(out.face_ranges.size()) + " faces");
    const auto range = out.face_ranges[face];
    if (range.first > range.end || range.end > out.corner_colours.size())
      base::panic("shaded face " + std::to_string(face) + " has corners past the scene's colours");
    // Self-supporting faces keep the scene's own colours. The skip comes after the checks, so a
    // bad index panics for this class too.
    if (c == Class::SelfSupporting) continue;
    const scene::F3 colour = class_colour(c);
    for (std::uint32_t i = range.first; i < range.end; ++i) out.corner_colours[i] = colour;
  }
  return out;
}

}  // namespace ombric_core::analysis
