// Sketch curves put end to end into one path, or the sentence saying why they branch or fall apart.
#include <cmath>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "base/order.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/path.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::path {

namespace {

using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

// The largest distance at which two ends meet: the double just below 1e-5.
constexpr double PATH_MEET = 9.999999999999999e-6;
const char* const PATH_RULE = "a path is one chain of curves, each starting where the one before it ends";

// Meeting includes the limit itself, and it does not carry over: a can meet b and b meet c while a
// and c are too far apart.
bool path_meet(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y) <= PATH_MEET; }

// Where the chain should start: a point in space and the plane that places the sketch's ends there.
struct PathNear {
  const ombric_sketch::plane::SketchPlane& plane;
  cadkernel::math::Vec3 point;
};

cadkernel::math::Vec3 path_placed(const ombric_sketch::plane::SketchPlane& plane, Vec2 p) {
  return bridge::kernel_vec(plane.origin) + bridge::kernel_vec(plane.x_axis) * p.x +
         bridge::kernel_vec(plane.y_axis) * p.y;
}

// Picks a starting curve and direction, then keeps adding a remaining curve that touches the tail,
// turning it round where needed. Without a point the start is the first loose end in input order;
// with one it is the nearest allowed end. The search never backtracks, so where several curves
// meet the tail the earliest in the input wins.
std::expected<std::vector<ProfileEdge>, std::string> path_order(std::span<const ProfileEdge> curves,
                                                                const PathNear* near) {
  if (curves.empty()) return std::unexpected(std::string("the sketch has no curves"));
  // Curve i has its start at index 2i and its end at 2i + 1. The counting, the choice of start and
  // the walk below all rely on this layout.
  std::vector<Vec2> ends;
  ends.reserve(2 * curves.size());
  for (const auto& c : curves) {
    ends.push_back(c.curve.evaluate(0.0));
    ends.push_back(c.curve.evaluate(1.0));
  }
  // How many ends meet end i (itself included), counted when first asked.
  constexpr std::size_t UNCOUNTED = static_cast<std::size_t>(-1);
  std::vector<std::size_t> counts(ends.size(), UNCOUNTED);
  auto met = [&ends, &counts](std::size_t i) {
    if (counts[i] == UNCOUNTED) {
      counts[i] = 0;
      for (const Vec2 e : ends) counts[i] += path_meet(ends[i], e) ? 1 : 0;
    }
    return counts[i];
  };
  // An end that meets only itself is loose, which makes the path open. The scan stops at the first
  // one found, while a closed loop has every end counted.
  bool open = false;
  for (std::size_t i = 0; i < ends.size() && !open; ++i) open = met(i) == 1;

  std::size_t first = 0;
  bool first_reversed = false;
  if (open) {
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (met(2 * i) == 1) {
        first = i;
        break;
      }
      if (met(2 * i + 1) == 1) {
        first = i;
        first_reversed = true;
        break;
      }
    }
  }
  if (near != nullptr) {
    // Every candidate from the first on, forward before reversed; only strictly nearer ones replace it.
    double best = path_placed(near->plane, ends[2 * first + (first_reversed ? 1 : 0)]).distance(near->point);
    for (std::size_t c = 2 * first + (first_reversed ? 1 : 0) + 1; c < ends.size(); ++c) {
      // On an open path only loose ends may start the chain, since starting in the middle would
      // strand the curves on one side. On a closed loop each end can be the start.
      if (open && met(c) != 1) continue;
      const double d = path_placed(near->plane, ends[c]).distance(near->point);
      if (base::total_less(d, best)) {
        best = d;
        // The candidate number holds both choices: 5 means curve 2 taken from its end, so
        // reversed.
        first = c / 2;
        first_reversed = (c % 2) == 1;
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
    // The tail is read from the curve as it was turned, so it is the free end whichever way that
    // curve was drawn.
    const Vec2 tail = chain.back().curve.evaluate(1.0);
    for (std::size_t k = 0; k < left.size(); ++k) {
      const std::size_t i = left[k];
      const bool forward = path_meet(ends[2 * i], tail);
      if (!forward && !path_meet(ends[2 * i + 1], tail)) continue;
      chain.push_back(turned(curves[i], !forward));
      // Erasing keeps the rest in input order, which is what makes ties go to the earliest curve.
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      grew = true;
      break;
    }
  }
  // Using up all the curves is the only test of success. A stem leading into a loop passes,
  // although three ends meet where they join, because the walk goes up the stem and once round.
  if (left.empty()) return chain;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (met(i) == 3) return std::unexpected(fmt::format("the curves branch where three meet; {}", PATH_RULE));
  }
  return std::unexpected(fmt::format("the curves don't join up: {} of them {} not connected to the rest; {}",
                                     left.size(), left.size() == 1 ? "is" : "are", PATH_RULE));
}

}  // namespace

std::expected<std::vector<ProfileEdge>, std::string> ordered(std::span<const ProfileEdge> curves) {
  return path_order(curves, nullptr);
}

std::expected<std::vector<ProfileEdge>, std::string> ordered(std::span<const ProfileEdge> curves,
                                                             const ombric_sketch::plane::SketchPlane& plane,
                                                             const cadkernel::math::Vec3& near) {
  // This holds the plane by reference, so it must not outlive the call.
  const PathNear at{plane, near};
  return path_order(curves, &at);
}

// Orders the curves from the end nearest the point, converts each one and joins the pieces in that
// order. The first step to fail ends the work, and its message is returned.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> chain(
    std::span<const ProfileEdge> curves, const ombric_sketch::plane::SketchPlane& plane,
    const cadkernel::math::Vec3& near) {
  auto in_order = ordered(curves, plane, near);
  if (!in_order) return std::unexpected(std::move(in_order.error()));
  std::vector<cadkernel::geom::nurbs::curve::NurbsCurve> pieces;
  pieces.reserve(in_order->size());
  for (const auto& e : *in_order) {
    auto piece = nurbs(e.curve, plane);
    if (!piece) return std::unexpected(std::move(piece.error()));
    pieces.push_back(std::move(*piece));
  }
  return cadkernel::geom::nurbs::curve::NurbsCurve::join(pieces);
}

// Builds the chain in the plane's own coordinates instead of in space. The start does not depend
// on a point here, so the same curves in the same order give the same chain.
std::expected<cadkernel::profile::Chain, std::string> kernel_chain(std::span<const ProfileEdge> curves,
                                                                   const ombric_sketch::plane::SketchPlane& plane) {
  auto in_order = ordered(curves);
  if (!in_order) return std::unexpected(std::move(in_order.error()));
  std::vector<cadkernel::profile::Seg2> segs;
  std::vector<std::uint64_t> tags;
  segs.reserve(in_order->size());
  tags.reserve(in_order->size());
  for (const auto& e : *in_order) {
    auto s = bridge::seg(e.curve);
    if (!s) return std::unexpected(s.error().display());
    segs.push_back(std::move(*s));
    // Tags are pushed in step with the segments, after the segment's conversion has succeeded, so
    // entry i of both lists belongs to the same curve.
    tags.push_back(region::side_tag(e));
  }
  auto made = cadkernel::profile::Chain::new_(bridge::frame_of(plane), std::move(segs));
  if (!made) return std::unexpected(made.error().display());
  auto tagged = std::move(*made).with_tags(std::move(tags));
  if (!tagged) return std::unexpected(tagged.error().display());
  return std::move(*tagged);
}

}  // namespace ombric_part::path
