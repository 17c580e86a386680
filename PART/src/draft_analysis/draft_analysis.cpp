// Draft analysis: every face of the last built bodies meshed once per body, its corner normals measured
// against the pull direction.
#include "ombric_part/draft_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::draft_analysis {

// Works on the smallest and largest draft of a face, in the same unit as the minimum. With a
// minimum of 0.05, [0.06, 0.1] is positive, [-0.1, -0.06] negative, [-0.1, 0.1] both ways and
// [0.01, 0.2] insufficient. The order of the tests matters at a minimum of 0, where a face with
// both ends at 0 counts as positive.
DraftClass classify(double min, double max, double minimum_draft) {
  if (min >= minimum_draft) return DraftClass::Positive;
  if (max <= -minimum_draft) return DraftClass::Negative;
  if (max >= minimum_draft && min <= -minimum_draft) return DraftClass::BothWays;
  return DraftClass::Insufficient;
}

}  // namespace ombric_part::draft_analysis

namespace ombric_part::part {

namespace {

// The double just below 1e-5.
constexpr double DRAFT_CHORD_FLOOR = 9.999999999999999e-6;
constexpr double DRAFT_ANGLE = 0.35;

const cadkernel::tess::FaceFilter& draft_every_face() {
  static const cadkernel::tess::FaceFilter all =
      std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  return all;
}

}  // namespace

std::expected<std::vector<draft_analysis::FaceDraft>, std::string> Part::draft_analysis(
    cadkernel::math::Vec3 pull, double minimum_draft) const {
  const double length = pull.length();
  // Written as a negated comparison so that a NaN length is refused too. It also keeps the
  // division below from dividing by zero.
  if (!(length > 1e-300)) return std::unexpected("pick a pull direction, e.g. a face or an edge");
  if (!std::isfinite(minimum_draft) || minimum_draft < 0.0) {
    return std::unexpected("the minimum draft must be zero or more, not " + base::display(minimum_draft));
  }
  const cadkernel::math::Vec3 u = pull / length;
  std::vector<draft_analysis::FaceDraft> out;
  if (results.empty() || !results.back().bodies) return out;
  const auto& bodies = *results.back().bodies;
  const auto& keys = results.back().body_keys;
  // Each row carries a body key, so bodies beyond the end of the key list are left out.
  const std::size_t count = std::min(bodies.size(), keys.size());

  const cadkernel::control::Control unstopped;
  std::vector<double> low;
  std::vector<double> high;
  for (std::size_t b = 0; b < count; ++b) {
    const cadkernel::topo::Solid& body = bodies[b];
    // The floor takes over for bodies smaller than about 0.01, where a thousandth of the size
    // would fall below it.
    const cadkernel::tess::TessParams params{std::max(0.001 * body.size(), DRAFT_CHORD_FLOOR), DRAFT_ANGLE};
    auto made = cadkernel::tess::tessellate_faces_with(body, params, draft_every_face(), unstopped);
    if (!made) {
      if (made.error().is_cancelled()) base::unreachable("a mesh without a stop flag stopped");
      return std::unexpected(made.error().display());
    }
    const cadkernel::tess::Mesh& mesh = *made;
    // The range starts inverted, so the first draft measured replaces both ends. Both lists are
    // reset for each body because they are reused.
    low.assign(body.faces.size(), std::numeric_limits<double>::max());
    high.assign(body.faces.size(), std::numeric_limits<double>::lowest());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
      const std::uint32_t f = mesh.face_of[t];
      // Guards the two lists, which have one entry per face of the body.
      if (f >= body.faces.size()) continue;
      for (const cadkernel::math::Vec3& m : mesh.normals[t]) {
        // For a unit normal this is the angle in radians between the surface and the pull
        // direction: 0 for a wall along the pull, and a dot product of 0.5 gives about 0.524, or
        // 30 degrees. Rounding can push the dot product just past 1, where `asin` would return
        // NaN, hence the clamp.
        const double draft = std::asin(std::clamp(u.dot(m), -1.0, 1.0));
        low[f] = std::min(low[f], draft);
        high[f] = std::max(high[f], draft);
      }
    }
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      // Still inverted means that no triangle was measured for this face, so it has no draft to
      // report.
      if (low[f] > high[f]) continue;
      out.push_back({keys[b], f, low[f], high[f], draft_analysis::classify(low[f], high[f], minimum_draft)});
    }
  }
  return out;
}

}  // namespace ombric_part::part
