// A box's twelve edges filleted up to half its smallest side, built from the body's closed description: the inner
// box grown by the ball (planes, quarter cylinders and ball octants). Faces that close at half a side are left
// out, so that at half the cube's side the fillet is the ball itself. (A box's chamfers are a convex solid's.)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::builder::Piece;

namespace {

// Within this of half its smallest side (in what the blends leave of that side) a box's blend is built here:
// nearer, the swept tools, corner tools and booleans meet faces only a few touching distances wide.
constexpr double NEAR_HALF = 1000.0 * tol::SECOND;

// A box: a corner, its three edge directions (right-handed) and lengths, and by axis and side (0 the corner's
// side, 1 the far one) the tag of its face.
struct Box {
  Vec3 o;
  std::array<Vec3, 3> e;
  std::array<double, 3> len;
  std::array<std::array<std::uint64_t, 2>, 3> tags;
  // A point given in the box's coordinates.
  Vec3 at(const std::array<double, 3>& x) const { return o + e[0] * x[0] + e[1] * x[1] + e[2] * x[2]; }
};

// The box whose six plane faces at right angles and twelve straight edges the solid has; none for other solids.
std::optional<Box> as_box(const topo::Solid& solid) {
  if (solid.faces.size() != 6 || solid.edges.size() != 12 || solid.vertices.size() != 8) return std::nullopt;
  for (const topo::Edge& edge : solid.edges)
    if (!edge.curve.as<Curve::Line>() || edge.v0 >= 8 || edge.v1 >= 8) return std::nullopt;
  for (const topo::Face& face : solid.faces)
    if (!face.surface.as<Surface::Plane>() || face.loops.size() != 1 || face.loops[0].size() != 4) return std::nullopt;
  Box box;
  box.o = solid.vertices[0];
  std::size_t found = 0;
  for (const topo::Edge& edge : solid.edges) {
    if (edge.v0 != 0 && edge.v1 != 0) continue;
    if (found == 3) return std::nullopt;
    const Vec3 d = solid.vertices[edge.v0 == 0 ? edge.v1 : edge.v0] - box.o;
    box.len[found] = d.length();
    if (!(box.len[found] > tol::SECOND)) return std::nullopt;
    box.e[found++] = d / d.length();
  }
  if (found != 3) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (std::abs(box.e[i].dot(box.e[(i + 1) % 3])) > tol::LINEAR / box.len[(i + 1) % 3]) return std::nullopt;
  if (box.e[0].cross(box.e[1]).dot(box.e[2]) < 0.0) {
    std::swap(box.e[1], box.e[2]);
    std::swap(box.len[1], box.len[2]);
  }
  // Every vertex at a corner of the box, every corner taken.
  std::uint8_t corners = 0;
  for (const Vec3 p : solid.vertices) {
    int k = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = (p - box.o).dot(box.e[i]);
      if (std::abs(x - box.len[i]) <= tol::LINEAR)
        k |= 1 << i;
      else if (!(std::abs(x) <= tol::LINEAR))
        return std::nullopt;
    }
    corners |= static_cast<std::uint8_t>(1u << k);
  }
  if (corners != 0xFF) return std::nullopt;
  // Every face on one side of the box, outward, every side taken.
  std::array<std::array<bool, 2>, 3> taken{};
  for (const topo::Face& face : solid.faces) {
    const auto n = plane_normal(face);
    const topo::Edge& first = solid.edges[face.loops[0][0].edge];
    const Vec3 p = solid.vertices[first.v0];
    bool placed = false;
    for (int i = 0; i < 3 && !placed; ++i) {
      const double c = n->dot(box.e[i]);
      if (!(std::abs(c) > 1.0 - tol::LINEAR)) continue;
      const int side = c > 0.0 ? 1 : 0;
      if (taken[i][side] || std::abs((p - box.o).dot(box.e[i]) - side * box.len[i]) > tol::LINEAR) return std::nullopt;
      taken[i][side] = placed = true;
      box.tags[i][side] = face.tag;
    }
    if (!placed) return std::nullopt;
  }
  return box;
}

std::uint64_t tool_tag(const Box& box, const Blend& blend, int i, int si, int j, int sj) {
  const std::uint64_t a = box.tags[i][si], b = box.tags[j][sj];
  const std::uint64_t m =
      topo::naming::salted_tag(FILLET_KIND, topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
  // The tool's faces are salted by m; the blend face is its first profile segment's.
  return topo::naming::salted_tag(10, m);
}

std::uint64_t corner_tag(const Box& box, const std::array<int, 3>& side) {
  std::array<std::uint64_t, 3> t{box.tags[0][side[0]], box.tags[1][side[1]], box.tags[2][side[2]]};
  std::sort(t.begin(), t.end());
  const std::uint64_t m =
      topo::naming::salted_tag(CORNER_KIND, topo::naming::salted_tag(t[2], topo::naming::salted_tag(t[1], t[0])));
  // The ball's face of the corner's tool.
  return topo::naming::salted_tag(10, m);
}

// The quarter circle about c from c + from·r to c + to·r, from and to unit and square to each other.
Piece quarter(Vec3 c, double r, Vec3 from, Vec3 to) {
  return Piece{Curve::Circle{Frame::new_(c, from.cross(to), from), r}, 0.0, math::PI / 2};
}

// The unit direction along axis i towards side s (0 towards the corner, 1 away).
Vec3 toward(const Box& box, int i, int s) { return s ? box.e[i] : -box.e[i]; }

// The rounded box: the inner box [lo, hi] (an axis closed where lo = hi) grown by the ball of radius r.
Result<topo::Solid> rounded(const Box& box, const Blend& blend, double r, const std::array<double, 3>& lo,
                            const std::array<double, 3>& hi) {
  topo::builder::Builder b;
  const auto c = [&](int i, int s) { return s ? hi[i] : lo[i]; };
  const auto wall = [&](int i, int s) { return s ? box.len[i] : 0.0; };
  const auto open = [&](int i) { return lo[i] < hi[i]; };
  // The plane faces: what is left of each side.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    if (!open(j) || !open(k)) continue;
    for (int s = 0; s < 2; ++s) {
      std::array<Vec3, 4> q;
      for (int n = 0; n < 4; ++n) {
        std::array<double, 3> x{};
        x[i] = wall(i, s);
        x[j] = c(j, n == 1 || n == 2);
        x[k] = c(k, n >= 2);
        q[n] = box.at(x);
      }
      const Vec3 n = toward(box, i, s);
      const std::vector<std::vector<Piece>> loops{
          about({segment(q[0], q[1]), segment(q[1], q[2]), segment(q[2], q[3]), segment(q[3], q[0])}, n)};
      b.face_from_curves(Surface::Plane{Frame::new_(q[0], n, n.any_perp())}, false, loops, box.tags[i][s]);
    }
  }
  // The quarter cylinders along the edges of axis i.
  for (int i = 0; i < 3; ++i) {
    if (!open(i)) continue;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    for (int sj = 0; sj < 2; ++sj)
      for (int sk = 0; sk < 2; ++sk) {
        const Vec3 dj = toward(box, j, sj), dk = toward(box, k, sk);
        std::array<double, 3> x{};
        x[j] = c(j, sj);
        x[k] = c(k, sk);
        x[i] = lo[i];
        const Vec3 a0 = box.at(x);
        x[i] = hi[i];
        const Vec3 a1 = box.at(x);
        const Vec3 n = (dj + dk).unit();
        const std::vector<std::vector<Piece>> loops{about({segment(a0 + dj * r, a1 + dj * r), quarter(a1, r, dj, dk),
                                                           segment(a1 + dk * r, a0 + dk * r), quarter(a0, r, dk, dj)},
                                                          n)};
        // The seam on the side away from the quarter.
        b.face_from_curves(Surface::Cylinder{Frame::new_(a0, box.e[i], -n), r}, false, loops,
                           tool_tag(box, blend, j, sj, k, sk));
      }
  }
  // The ball's eighths at the corners, the poles and seam of each off its eighth.
  for (int corner = 0; corner < 8; ++corner) {
    const std::array<int, 3> side{corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
    const Vec3 centre = box.at({c(0, side[0]), c(1, side[1]), c(2, side[2])});
    std::array<Vec3, 3> d;
    for (int i = 0; i < 3; ++i) d[i] = toward(box, i, side[i]);
    const Vec3 m = (d[0] + d[1] + d[2]).unit();
    const std::vector<std::vector<Piece>> loops{
        about({quarter(centre, r, d[0], d[1]), quarter(centre, r, d[1], d[2]), quarter(centre, r, d[2], d[0])}, m)};
    b.face_from_curves(Surface::Sphere{Frame::new_(centre, (d[0] - d[1]).unit(), -m), r}, false, loops,
                       corner_tag(box, side));
  }
  return std::move(b).checked();
}

// A listed edge of the box: the two sides (axis, side) whose faces meet there.
struct BoxEdge {
  int i, si, j, sj;
};

// The edge of the solid as one of the box's, by its middle.
std::optional<BoxEdge> box_edge(const Box& box, const topo::Edge& edge) {
  const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1)) - box.o;
  std::array<int, 2> axes{}, sides{};
  int found = 0;
  for (int i = 0; i < 3; ++i) {
    const double x = m.dot(box.e[i]);
    const int side = std::abs(x - box.len[i]) <= tol::LINEAR ? 1 : std::abs(x) <= tol::LINEAR ? 0 : -1;
    if (side < 0) continue;
    if (found == 2) return std::nullopt;
    axes[found] = i;
    sides[found++] = side;
  }
  if (found != 2) return std::nullopt;
  return BoxEdge{axes[0], sides[0], axes[1], sides[1]};
}

}  // namespace

std::optional<Result<topo::Solid>> blend_box(const topo::Solid& solid, std::span<const std::size_t> edges,
                                             const Blend& blend) {
  // A fillet of all twelve edges (the ball's corners need all three); chamfers are the convex solid's.
  if (!blend.is_fillet() || edges.size() != 12) return std::nullopt;
  const auto box = as_box(solid);
  if (!box) return std::nullopt;
  std::vector<BoxEdge> listed;
  // The largest size the listed edges take: half the narrower of the two sides beside each.
  double half = INFINITY;
  for (const std::size_t e : edges) {
    if (e >= solid.edges.size()) return std::nullopt;
    const auto at = box_edge(*box, solid.edges[e]);
    if (!at) return std::nullopt;
    listed.push_back(*at);
    half = std::min(half, 0.5 * std::min(box->len[at->i], box->len[at->j]));
  }
  const double size = blend.size();
  // What the blends leave of the narrowest side; past half by rounding, the body at half.
  if (!(2.0 * (half - size) < NEAR_HALF) || !(size <= half + tol::LINEAR)) return std::nullopt;
  const double r = std::min(size, half);
  // What the blends leave of side i at size s, none within rounding of the side's length (a turned box's sides
  // are not all of one length to the last bit).
  const auto left_of = [&](int i, double s) {
    const double left = box->len[i] - 2.0 * s;
    return left > tol::PARAM * box->len[i] ? left : 0.0;
  };
  const auto inner = [&](double s) {
    std::array<double, 3> lo{}, hi{};
    for (int i = 0; i < 3; ++i) {
      const bool open = left_of(i, s) > 0.0;
      lo[i] = open ? s : 0.5 * box->len[i];
      hi[i] = open ? box->len[i] - s : 0.5 * box->len[i];
    }
    return std::pair{lo, hi};
  };
  // Whether the body at size s keeps every face at least LEAST_KEPT wide, its volume, and the body.
  const auto holds = [&](double s) {
    for (int i = 0; i < 3; ++i)
      if (left_of(i, s) > 0.0 && left_of(i, s) < LEAST_KEPT) return false;
    return true;
  };
  const auto volume = [&](double s) {
    // Steiner's formula: the inner box grown by the ball.
    std::array<double, 3> x;
    for (int i = 0; i < 3; ++i) x[i] = std::max(box->len[i] - 2.0 * s, 0.0);
    return x[0] * x[1] * x[2] + 2.0 * s * (x[0] * x[1] + x[1] * x[2] + x[2] * x[0]) +
           math::PI * s * s * (x[0] + x[1] + x[2]) + 4.0 / 3.0 * math::PI * s * s * s;
  };
  const auto build = [&](double s) -> Result<topo::Solid> {
    const auto [lo, hi] = inner(s);
    return rounded(*box, blend, s, lo, hi);
  };
  if (holds(r)) return build(r);
  // A face narrower than the builder holds: closed where that keeps the volume.
  if (r < half && holds(half) && std::abs(volume(half) - volume(r)) <= 0.5 * VOLUME_PRECISION * volume(r))
    return build(half);
  // Sizes further and further under the given one, rounded down at the decimal of the step: the first that keeps
  // the faces; and half, where it closes them.
  std::string smaller;
  for (double step = LEAST_KEPT; step < NEAR_HALF; step *= 2.0) {
    const double unit = std::pow(10.0, std::floor(std::log10(step)));
    const double s = std::floor((r - step) / unit) / std::round(1.0 / unit);
    if (!holds(s)) continue;
    smaller = fmt::format("; a size of {} or less keeps a face", base::display(s));
    break;
  }
  const std::string closing =
      r < half && holds(half) ? fmt::format(", and one of {} closes it", base::display(half)) : "";
  return std::unexpected(edge_error(edges.back(), fmt::format("the blends leave a face between them narrower than the "
                                                              "linear tolerance, yet closing it would change the "
                                                              "volume{}{}",
                                                              smaller, closing)));
}

}  // namespace cadkernel::ops::blend
