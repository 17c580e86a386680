// Sketch curves put end to end into one path, or the sentence saying why they branch or fall apart.
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "ombric_part/path.hpp"

namespace ombric_part::path {

namespace {

using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

// The largest distance at which two ends meet: the double just below 1e-5.
constexpr double PATH_MEET = 9.999999999999999e-6;
const char* const PATH_RULE = "a path is one chain of curves, each starting where the one before it ends";

bool path_meet(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y) <= PATH_MEET; }

}  // namespace

std::expected<std::vector<ProfileEdge>, std::string> ordered(std::span<const ProfileEdge> curves) {
  if (curves.empty()) return std::unexpected(std::string("the sketch has no curves"));
  std::vector<Vec2> ends;
  ends.reserve(2 * curves.size());
  for (const auto& c : curves) {
    ends.push_back(c.curve.evaluate(0.0));
    ends.push_back(c.curve.evaluate(1.0));
  }
  auto met_by = [&ends](Vec2 p) {
    std::size_t n = 0;
    for (const Vec2 e : ends) n += path_meet(p, e) ? 1 : 0;
    return n;
  };
  bool open = false;
  for (const Vec2 e : ends) open = open || met_by(e) == 1;

  std::size_t first = 0;
  bool first_reversed = false;
  if (open) {
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (met_by(ends[2 * i]) == 1) {
        first = i;
        break;
      }
      if (met_by(ends[2 * i + 1]) == 1) {
        first = i;
        first_reversed = true;
        break;
      }
    }
  }
  auto turned = [](const ProfileEdge& e, bool reversed) {
    return reversed ? ProfileEdge{e.curve.reversed(), e.entity, e.segment} : e;
  };

  std::vector<ProfileEdge> chain;
  chain.reserve(curves.size());
  chain.push_back(turned(curves[first], first_reversed));
  std::vector<std::size_t> left;
  left.reserve(curves.size());
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (i != first) left.push_back(i);
  }
  for (bool grew = true; grew && !left.empty();) {
    grew = false;
    const Vec2 tail = chain.back().curve.evaluate(1.0);
    for (std::size_t k = 0; k < left.size(); ++k) {
      const std::size_t i = left[k];
      const bool forward = path_meet(ends[2 * i], tail);
      if (!forward && !path_meet(ends[2 * i + 1], tail)) continue;
      chain.push_back(turned(curves[i], !forward));
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      grew = true;
      break;
    }
  }
  if (left.empty()) return chain;
  for (const Vec2 e : ends) {
    if (met_by(e) == 3) return std::unexpected(fmt::format("the curves branch where three meet; {}", PATH_RULE));
  }
  return std::unexpected(fmt::format("the curves don't join up: {} of them {} not connected to the rest; {}",
                                     left.size(), left.size() == 1 ? "is" : "are", PATH_RULE));
}

}  // namespace ombric_part::path
