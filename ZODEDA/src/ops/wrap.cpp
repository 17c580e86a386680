// Wrapping onto a cylinder: segments mapped onto a radius (straight, exact arc, or cubic fits refined until
// they follow the mapped segment within the linear tolerance), the tool body assembled face by face, and
// the boolean that embosses or debosses it.
#include "cadkernel/ops/wrap.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::wrap {

namespace {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::Coedge;

// A sketch may span at most this angle around the axis (99 % of a turn), exclusive.
constexpr double MAX_SPAN = 0.99 * math::TWO_PI;
// The tool reaches this fraction of the height past the cylinder face, away from the material.
constexpr double OVERSHOOT = 0.1;
// First sample count of a fitted segment; doubled until the fit holds, up to the last.
constexpr std::size_t FIRST_FIT = 16;
constexpr std::size_t LAST_FIT = 4096;
// Sample points per piece for the width check, at t = 0, 1/8, ..., 1.
constexpr int WIDTH_STEPS = 8;

// The wrap map on radius r.
struct Wrap {
  const Frame& f;
  double radius;
  double r;

  double angle(double x) const { return x / radius; }
  Vec3 operator()(Vec2 p) const {
    const double phi = angle(p.x);
    return f.o + r * (std::cos(phi) * f.x + std::sin(phi) * f.y) + p.y * f.z;
  }
};

Error refuse(std::string text) { return Error::invalid_input(std::move(text)); }

// The smallest distance from q to the curve over [a, b] by golden-section search. It is never below the
// distance to the whole curve, so a small value settles a check without searching the whole curve.
double distance_within(const NurbsCurve& c, Vec3 q, double a, double b) {
  constexpr double SHRINK = 0.6180339887498949;  // (√5 − 1)/2
  constexpr int STEPS = 48;                        // the bracket shrinks below 1e-9 of its width
  const auto d2 = [&](double t) {
    const Vec3 r = c.point(t) - q;
    return r.dot(r);
  };
  double x = b - SHRINK * (b - a), y = a + SHRINK * (b - a);
  double fx = d2(x), fy = d2(y);
  for (int i = 0; i < STEPS; ++i) {
    if (fx < fy) {
      b = y, y = x, fy = fx;
      x = b - SHRINK * (b - a), fx = d2(x);
    } else {
      a = x, x = y, fx = fy;
      y = a + SHRINK * (b - a), fy = d2(y);
    }
  }
  return std::sqrt(std::min(fx, fy));
}

Result<NurbsCurve> fitted(const profile::Seg2& seg, const Wrap& w) {
  std::vector<Vec3> pts;
  std::vector<double> at;
  pts.reserve(LAST_FIT + 1);
  at.reserve(LAST_FIT + 1);
  for (std::size_t n = FIRST_FIT;; n *= 2) {
    pts.clear();
    const double step = 1.0 / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) pts.push_back(w(seg.eval(static_cast<double>(i) * step)));
    pts.push_back(w(seg.eval(1.0)));
    auto c = NurbsCurve::interpolate(pts, 3);
    if (!c) return std::unexpected(refuse(c.error()));
    if (n >= LAST_FIT) return std::move(*c);
    // The chord-length parameters the interpolation passed through the samples at.
    at.assign(1, 0.0);
    for (std::size_t i = 1; i <= n; ++i) at.push_back(at.back() + pts[i].distance(pts[i - 1]));
    const double total = at.back();
    for (double& t : at) t /= total;
    bool close = true;
    for (std::size_t j = 0; j < n && close; ++j) {
      const Vec3 q = w(seg.eval((static_cast<double>(j) + 0.5) * step));
      close = distance_within(*c, q, at[j], at[j + 1]) <= tol::LINEAR ||
              c->point(c->closest_param(q)).distance(q) <= tol::LINEAR;
    }
    if (close) return std::move(*c);
  }
}

Coedge turned(Coedge c) { return {c.edge, !c.fwd}; }

// The straight edge from a to b.
Coedge straight(topo::builder::Builder& b, Vec3 a, Vec3 e) {
  const double len = a.distance(e);
  return b.edge_between(Curve::Line{a, (e - a) / len}, b.vertex(a), b.vertex(e), 0.0, len);
}

Coedge curve_edge(topo::builder::Builder& b, const NurbsCurve& c) {
  const double t0 = c.t0(), t1 = c.t1();
  const Vec3 a = c.point(t0), e = c.point(t1);
  return b.edge_between(Curve::Nurbs{std::make_shared<const NurbsCurve>(c)}, b.vertex(a), b.vertex(e), t0, t1);
}

}  // namespace

Result<NurbsCurve> wrap_segment(const profile::Seg2& seg, const Frame& frame, double radius, double r) {
  BASE_TRY(primitives::finite_frame(frame));
  const Wrap w{frame, radius, r};
  const Vec2 a = seg.eval(0.0), e = seg.eval(1.0);
  if (seg.as<profile::Seg2::Line>()) {
    if (std::fabs(a.x - e.x) <= tol::PARAM) return NurbsCurve::from_line(w(a), w(e));
    if (std::fabs(a.y - e.y) <= tol::PARAM) {
      Frame level = frame;
      level.o = frame.o + a.y * frame.z;
      const double p0 = w.angle(a.x), p1 = w.angle(e.x);
      auto arc = NurbsCurve::from_circle_arc(level, r, std::min(p0, p1), std::max(p0, p1));
      if (!arc) return std::unexpected(refuse(arc.error()));
      if (p0 > p1) return arc->reverse();
      return std::move(*arc);
    }
  }
  return fitted(seg, w);
}

Result<topo::Solid> wrap_tool(const profile::Profile& profile, const Frame& frame, double radius, double r_in,
                              double r_out) {
  if (!(radius > tol::LINEAR && r_in > tol::LINEAR && r_out > r_in + tol::LINEAR))
    return std::unexpected(refuse("wrapping needs a positive radius and outer radius above the inner"));
  BASE_TRY(primitives::finite_frame(frame));
  const auto loops = sweep::split_loops(profile);

  double lo = INFINITY, hi = -INFINITY;
  for (const auto& loop : loops) {
    for (const auto& [seg, tag] : loop) {
      for (int k = 0; k <= WIDTH_STEPS; ++k) {
        const double x = seg.eval(static_cast<double>(k) / WIDTH_STEPS).x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
  if ((hi - lo) / radius >= MAX_SPAN)
    return std::unexpected(refuse("the sketch is wider than the cylinder's circumference"));

  // The outer curves are the inner ones pushed away from the axis: an affine map, exact on rational curves.
  const double k = r_out / r_in;
  const auto outward = [&](Vec3 p) {
    const Vec3 d = p - frame.o;
    const double along = d.dot(frame.z);
    return frame.o + along * frame.z + k * (d - along * frame.z);
  };

  topo::builder::Builder b;
  std::vector<std::vector<Coedge>> inner_loops, outer_loops;
  inner_loops.reserve(loops.size());
  outer_loops.reserve(loops.size());
  for (const auto& loop : loops) {
    std::vector<Coedge> ins, outs;
    ins.reserve(loop.size());
    outs.reserve(loop.size());
    for (const auto& [seg, tag] : loop) {
      const auto inner = wrap_segment(seg, frame, radius, r_in);
      BASE_TRY(inner);
      const NurbsCurve outer = inner->map_points(outward);
      const Coedge in = curve_edge(b, *inner);
      const Coedge out = curve_edge(b, outer);
      const Coedge at_end = straight(b, inner->point(inner->t1()), outer.point(outer.t1()));
      const Coedge at_start = straight(b, inner->point(inner->t0()), outer.point(outer.t0()));
      const NurbsCurve sections[] = {*inner, outer};
      const double params[] = {0.0, 1.0};
      auto side = NurbsSurface::loft_with_params(sections, params);
      if (!side) return std::unexpected(Error::failed(side.error()));
      b.face(Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*side))}, false,
             {{in, at_end, turned(out), turned(at_start)}}, tag);
      ins.push_back(in);
      outs.push_back(out);
    }
    std::vector<Coedge> inner_loop;
    inner_loop.reserve(ins.size());
    for (auto it = ins.rbegin(); it != ins.rend(); ++it) inner_loop.push_back(turned(*it));
    inner_loops.push_back(std::move(inner_loop));
    outer_loops.push_back(std::move(outs));
  }
  // The window of the cylindrical faces is centred on the sketch's angular middle: the mean of boundary
  // samples drifts towards the seam when the sketch goes almost all the way round.
  const double mid = 0.5 * (lo + hi) / radius;
  b.face_with_center(Surface::Cylinder{frame, r_out}, false, std::move(outer_loops), profile.end_cap_tag, mid, 0.0);
  b.face_with_center(Surface::Cylinder{frame, r_in}, true, std::move(inner_loops), profile.start_cap_tag, mid, 0.0);

  auto solid = std::move(b).checked();
  BASE_TRY(solid);
  const auto problems = topo::validate::check(*solid, false);
  if (!problems.empty())
    return std::unexpected(Error::failed("wrapping produced an invalid solid: " + topo::validate::joined(problems)));
  return solid;
}

Result<topo::Solid> wrap(const topo::Solid& target, const profile::Profile& profile, const Frame& frame, bool deboss,
                         double radius, double height) {
  if (!(height > tol::LINEAR)) return std::unexpected(refuse("the wrap height must be positive"));
  const double r_in = deboss ? radius - height : radius - OVERSHOOT * height;
  const double r_out = deboss ? radius + OVERSHOOT * height : radius + height;
  const auto tool = wrap_tool(profile, frame, radius, r_in, r_out);
  BASE_TRY(tool);
  return boolean::boolean_with(target, *tool, deboss ? boolean::BoolOp::Subtract : boolean::BoolOp::Union, {});
}

Result<topo::Solid> wrap_all(const topo::Solid& target, std::span<const profile::Profile> profiles, const Frame& frame,
                             bool deboss, double radius, double height) {
  if (!(height > tol::LINEAR)) return std::unexpected(refuse("the wrap height must be positive"));
  const double r_in = deboss ? radius - height : radius - OVERSHOOT * height;
  const double r_out = deboss ? radius + OVERSHOOT * height : radius + height;
  // Tools go into the first group whose boxes they all keep clear of, by a thousandth of the smaller box.
  struct Group {
    std::vector<topo::Solid> tools;
    std::vector<math::BBox> boxes;
  };
  std::vector<Group> groups;
  for (const auto& profile : profiles) {
    auto tool = wrap_tool(profile, frame, radius, r_in, r_out);
    BASE_TRY(tool);
    const math::BBox box = tool->bbox();
    const auto apart = [&](const math::BBox& other) {
      const double m = 0.001 * std::min((box.max - box.min).length(), (other.max - other.min).length());
      return box.min.x > other.max.x + m || other.min.x > box.max.x + m || box.min.y > other.max.y + m ||
             other.min.y > box.max.y + m || box.min.z > other.max.z + m || other.min.z > box.max.z + m;
    };
    const auto into = std::find_if(groups.begin(), groups.end(),
                                   [&](const Group& g) { return std::all_of(g.boxes.begin(), g.boxes.end(), apart); });
    Group& g = into == groups.end() ? groups.emplace_back() : *into;
    g.tools.push_back(std::move(*tool));
    g.boxes.push_back(box);
  }
  topo::Solid out = target;
  for (auto& g : groups) {
    // Joined pairwise in halves, so each tool is copied a logarithmic number of times.
    std::vector<topo::Solid> joined = std::move(g.tools);
    while (joined.size() > 1) {
      std::vector<topo::Solid> next;
      next.reserve((joined.size() + 1) / 2);
      for (std::size_t i = 0; i + 1 < joined.size(); i += 2) next.push_back(joined[i].merged(joined[i + 1]));
      if (joined.size() % 2 == 1) next.push_back(std::move(joined.back()));
      joined = std::move(next);
    }
    auto applied =
        boolean::boolean_with(out, joined.front(), deboss ? boolean::BoolOp::Subtract : boolean::BoolOp::Union, {});
    BASE_TRY(applied);
    out = std::move(*applied);
  }
  return out;
}

Result<topo::Solid> wrap_wire(const profile::Profile& profile, const Frame& frame, double radius) {
  BASE_TRY(primitives::finite_frame(frame));
  std::vector<topo::builder::Piece> pieces;
  for (const auto& loop : sweep::split_loops(profile)) {
    for (const auto& [seg, tag] : loop) {
      auto c = wrap_segment(seg, frame, radius, radius);
      BASE_TRY(c);
      const double t0 = c->t0(), t1 = c->t1();
      pieces.push_back({Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*c))}, t0, t1});
    }
  }
  return bodies::wire_from_curves(pieces);
}

}  // namespace cadkernel::ops::wrap
