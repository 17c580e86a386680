// The spacing a linear pattern proposes along a direction: the extent of the material its seeds make or
// cut, plus a fifth; or why there is none.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Vec3;

constexpr double SPACING_ZERO_LENGTH = 1e-300;
// Allowance of 1e-5 at each end when deciding whether a cut runs through the material.
constexpr double SPACING_THROUGH_SLACK = 10 * 1e-6;
constexpr double SPACING_MARGIN = 1.2;

BBox spacing_box(const cadkernel::topo::Solid& body) {
  BBox box;
  for (std::size_t f = 0; f < body.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(body, f));
  return box;
}

// [min, max] of u · c over the box's corners, NaN ignored.
std::pair<double, double> spacing_extent(const BBox& b, Vec3 u) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  // The bits of `c` choose min or max for x, y and z: 5 is binary 101 and gives max x, min y, max
  // z. A dot product is linear, so its extremes over the box lie at corners.
  for (int c = 0; c < 8; ++c) {
    const Vec3 corner{(c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z};
    const double d = u.dot(corner);
    lo = std::fmin(lo, d);
    hi = std::fmax(hi, d);
  }
  return {lo, hi};
}

// Boxes that merely touch count as overlapping.
bool spacing_overlap(const BBox& a, const BBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

}  // namespace

// Merges the extents of the seeds' tools along the unit direction. Added material counts whole,
// while a cut counts only where it meets the material that was there before its seed.
std::expected<double, std::string> Part::pattern_spacing_or_why(std::span<const std::uint64_t> seeds,
                                                                Vec3 direction) const {
  const double length = direction.length();
  if (!(length > SPACING_ZERO_LENGTH)) return std::unexpected(std::string("the direction has no length"));
  const std::string nothing = "rebuild first, or pick features that make or cut material";
  if (seeds.empty()) return std::unexpected(nothing);
  const Vec3 u = direction / length;
  // Starts inverted, so the range stays invalid until something has been measured.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  // Stays true as long as each measured tool is a cut through the whole part; one tool that adds
  // material clears it.
  bool through = true;
  const auto widen = [&](double a, double b) {
    lo = std::fmin(lo, a);
    hi = std::fmax(hi, b);
  };
  for (const std::uint64_t seed : seeds) {
    const auto at = state.find(seed);
    // Results are matched by position and then by id, because after an edit the list may not line
    // up with the tree. A seed without a matching result or without tools is skipped, not treated
    // as an error.
    if (!at || *at >= results.size() || results[*at].feature_id != seed || !results[*at].tools) continue;
    BBox before;
    if (const auto bodies = bodies_before(seed); bodies && *bodies)
      for (const auto& b : **bodies) before.grow(spacing_box(b));
    double a = 0.0;
    double b = 0.0;
    if (!before.is_empty()) {
      std::tie(a, b) = spacing_extent(before, u);
      // Shrinks the material's extent so that rounding does not hide a through cut. Material from
      // 0 to 10 becomes 0.00001 to 9.99999, and a cut clipped to 0 to 10 reaches past both ends.
      a += SPACING_THROUGH_SLACK;
      b -= SPACING_THROUGH_SLACK;
    }
    for (const auto& [body, mode] : *results[*at].tools) {
      const BBox box = spacing_box(body);
      // With no earlier material there is nothing to clip against, so even a cut is measured
      // whole.
      if (before.is_empty() || mode != feature::Mode::Cut) {
        through = false;
        const auto [p, q] = spacing_extent(box, u);
        widen(p, q);
        continue;
      }
      // Clipping boxes that do not meet would give an inverted box with a meaningless extent.
      if (!spacing_overlap(box, before)) continue;
      BBox clipped;
      // A cutting tool is often longer than the part. One from -5 to 50 through material from 0 to
      // 10 counts as 0 to 10.
      clipped.min = {std::fmax(box.min.x, before.min.x), std::fmax(box.min.y, before.min.y),
                     std::fmax(box.min.z, before.min.z)};
      clipped.max = {std::fmin(box.max.x, before.max.x), std::fmin(box.max.y, before.max.y),
                     std::fmin(box.max.z, before.max.z)};
      const auto [p, q] = spacing_extent(clipped, u);
      through = through && p <= a && q >= b;
      widen(p, q);
    }
  }
  // Must come before the test of `through`, which is still true when nothing was measured. A range
  // of zero width is refused here too.
  if (!(hi > lo)) return std::unexpected(nothing);
  if (through) {
    std::string names;
    for (const std::uint64_t seed : seeds) {
      if (!state.find(seed)) continue;
      names += (names.empty() ? "" : ", ") + feature_label(seed);
    }
    return std::unexpected(names +
                           " runs through the part along this direction, so its copies would cut the same place: pick "
                           "a direction across it");
  }
  // Seeds reaching from 2 to 12 give 1.2 * 10 = 12, which leaves a gap of 2 between neighbouring
  // copies.
  return SPACING_MARGIN * (hi - lo);
}

// For callers that need just the number; the reason for a refusal is dropped.
std::optional<double> Part::pattern_spacing(std::span<const std::uint64_t> seeds, Vec3 direction) const {
  const auto s = pattern_spacing_or_why(seeds, direction);
  if (!s) return std::nullopt;
  return *s;
}

}  // namespace ombric_part::part
