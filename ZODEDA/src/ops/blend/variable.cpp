// Variable-radius fillet of straight edges between planes: the radius runs linearly from one end of the
// edge to the other. Each edge's tool is a wedge cut from a box by five planes less the cylinder or cone
// tangent to every ball along the edge; it is cut from a convex edge or added to a concave one.
//
// Notation: P0, P1 the edge's ends with radii r0, r1; N0, N1 the outward normals of its two faces; Q the
// side (−1 convex, +1 concave); C0, C1 the ball centres at the ends; A the feet on face 0, B on face 1.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

Error refusal(std::string_view reason) {
  return Error::invalid_input(fmt::format("cannot fillet with variable radius: {}", reason));
}
// An error met while building, its whole display text behind the prefix.
Error building(const Error& e) { return refusal(e.display()); }
Error building(std::string_view reason) { return building(Error::invalid_input(std::string(reason))); }

template <class T>
Result<T> wrap(Result<T> r) {
  if (!r) return std::unexpected(building(r.error()));
  return r;
}

// One law checked: the edge's ends with their radii, and its midpoint to find it again.
struct Record {
  Vec3 p0;
  double r0 = 0.0;
  Vec3 p1;
  double r1 = 0.0;
  Vec3 m;
};

// The part of s on the side of the plane (point o, unit normal n) opposite to n.
Result<topo::Solid> keep_behind(const topo::Solid& s, Vec3 o, Vec3 n) {
  return wrap(below(s, Frame::new_(o, n, n.any_perp())));
}

// The working solid with one edge rounded.
Result<topo::Solid> round_edge(const topo::Solid& work, std::size_t e, const Record& rec) {
  const auto uses = work.edge_faces();
  if (uses[e].size() != 2) return std::unexpected(building("not a manifold edge"));
  if (!work.edges[e].curve.as<Curve::Line>()) return std::unexpected(building("only straight edges are supported"));
  const topo::Face& face0 = work.faces[uses[e][0].face];
  const topo::Face& face1 = work.faces[uses[e][1].face];
  if (!face0.surface.as<Surface::Plane>() || !face1.surface.as<Surface::Plane>())
    return std::unexpected(building("only edges between planes are supported"));

  const Vec3 p0 = rec.p0;
  const Vec3 p1 = rec.p1;
  const double r0 = rec.r0;
  const double r1 = rec.r1;
  const Vec3 n0 = face0.normal_at(p0);
  const Vec3 n1 = face1.normal_at(p0);
  const auto index = query::SolidIndex::new_(work);
  const Vec3 sum = n0 + n1;
  if (sum.length() <= tol::DIVISOR_FLOOR) return std::unexpected(building("the faces are tangent"));
  const double r_min = std::min(r0, r1);
  const double r_max = std::max(r0, r1);
  const bool convex = index.classify((p0 + p1) * 0.5 + (n0 - n1) * (r_min / 4.0)) == Loc::Out;
  const double q = convex ? -1.0 : 1.0;

  const double t = std::cos(std::acos(std::clamp(n0.dot(n1), -1.0, 1.0)) / 2.0);
  const Vec3 b = sum / sum.length();
  const Vec3 c0 = p0 + b * (q * r0 / t);
  const Vec3 c1 = p1 + b * (q * r1 / t);
  const Vec3 a0 = c0 - n0 * (q * r0);
  const Vec3 b0 = c0 - n1 * (q * r0);
  const Vec3 a1 = c1 - n0 * (q * r1);
  const Vec3 b1 = c1 - n1 * (q * r1);
  Vec3 k = (b0 - a0).cross(a1 - a0);
  if (k.length() <= tol::DIVISOR_FLOOR) return std::unexpected(building("degenerate blend"));
  k = k.unit();
  if ((p0 - a0).dot(k) > 0.0) k = -k;

  // The round must lie on its faces at the middle of the edge.
  const std::pair<std::size_t, Vec3> feet[] = {{uses[e][0].face, (a0 + a1) * 0.5}, {uses[e][1].face, (b0 + b1) * 0.5}};
  for (const auto& [f, p] : feet)
    if (topo::facepoly::locate_in_face(work, work.faces[f], index.polys[f], p, tol::LINEAR) == Loc::Out)
      return std::unexpected(refusal("the radius exceeds the adjacent face"));

  const double len = (p1 - p0).length();
  const double g = std::min(2.0 * r_min, r_min * 0.5 * len / std::max(std::abs(r0 - r1), tol::DIVISOR_FLOOR));
  const double margin = convex ? r_max : r_min / 4.0;
  const double reach = convex ? g : 0.0;

  const double s = 4.0 * (r0 + r1 + len);
  BASE_ASSIGN_OR_RETURN(auto wedge, wrap(primitives::make_box(p0 - Vec3{s, s, s}, p0 + Vec3{s, s, s})));
  const Vec3 u = (p1 - p0) / len;
  const Vec3 f0 = convex ? n0 : -n0;
  const Vec3 f1 = convex ? n1 : -n1;
  const std::pair<Vec3, Vec3> cuts[] = {
      {p0 + f0 * margin, f0}, {p0 + f1 * margin, f1}, {a0, k}, {p0 - u * reach, -u}, {p1 + u * reach, u}};
  for (const auto& [o, n] : cuts) {
    BASE_ASSIGN_OR_RETURN(wedge, keep_behind(wedge, o, n));
  }

  const double d = (c1 - c0).length();
  const Vec3 w = (c1 - c0) / d;
  const double ext = d * 1.5 * g / len;
  const Vec3 hint = b * q - w * w.dot(b * q);
  const Frame env_frame =
      Frame::new_(c0 - w * ext, w, hint.length() > tol::DIVISOR_FLOOR ? hint.unit() : w.any_perp());
  const double slope = (r1 - r0) / d;
  const double height = d + 2.0 * ext;
  topo::Solid envelope;
  if (std::abs(slope) < tol::LINEAR) {
    BASE_ASSIGN_OR_RETURN(envelope, wrap(primitives::make_cylinder(env_frame, r0, height)));
  } else {
    // Radii of the cone tangent to every ball: a ball of radius r touches it on a circle of radius r·√(1 − k²).
    const double c = 1.0 / std::sqrt(1.0 - slope * slope);
    BASE_ASSIGN_OR_RETURN(envelope, wrap(primitives::make_cone(env_frame, c * (r0 - slope * ext),
                                                               c * (r0 + slope * (d + ext)), height)));
  }
  const control::Control plain{};
  BASE_ASSIGN_OR_RETURN(const auto tool,
                        wrap(boolean::boolean_with(wedge, envelope, boolean::BoolOp::Subtract, plain)));
  return wrap(boolean::boolean_with(work, tool, convex ? boolean::BoolOp::Subtract : boolean::BoolOp::Union, plain));
}

}  // namespace

VariableRadius VariableRadius::linear(std::size_t edge, double start, double end) {
  return VariableRadius{edge, {{0.0, start}, {1.0, end}}};
}

Result<topo::Solid> fillet_variable(const topo::Solid& solid, std::span<const VariableRadius> laws) {
  std::vector<Record> records;
  records.reserve(laws.size());
  for (const VariableRadius& law : laws) {
    if (law.edge >= solid.edges.size()) return std::unexpected(refusal(fmt::format("no edge {}", law.edge)));
    const auto& st = law.stations;
    // Stations are compared exactly: the ends are 0 and 1 by construction.
    if (st.size() != 2 || st[0].first != 0.0 || st[1].first != 1.0)
      return std::unexpected(refusal("radii are supported at the edge's two ends only (so far)"));
    const double r0 = st[0].second;
    const double r1 = st[1].second;
    const auto positive = [](double r) { return std::isfinite(r) && r > tol::LINEAR; };
    if (!positive(r0) || !positive(r1))
      return std::unexpected(
          refusal(fmt::format("radii must be positive, got {} and {}", base::display(r0), base::display(r1))));
    const topo::Edge& edge = solid.edges[law.edge];
    records.push_back(Record{solid.vertices[edge.v0], r0, solid.vertices[edge.v1], r1,
                             edge.curve.eval(0.5 * (edge.t0 + edge.t1))});
  }

  for (std::size_t k = 0; k < records.size(); ++k)
    for (std::size_t i = k + 1; i < records.size(); ++i) {
      const Record& a = records[k];
      const Record& b = records[i];
      const std::pair<Vec3, double> ka[] = {{a.p0, a.r0}, {a.p1, a.r1}};
      const std::pair<Vec3, double> ib[] = {{b.p0, b.r0}, {b.p1, b.r1}};
      for (const auto& [pk, rk] : ka)
        for (const auto& [pi, ri] : ib)
          if (pk.distance(pi) < tol::SECOND && std::abs(rk - ri) > tol::SECOND)
            return std::unexpected(refusal(fmt::format("edges meeting at {} ask for radii {} and {} there", pk.debug(),
                                                       base::display(rk), base::display(ri))));
    }

  topo::Solid work = solid;
  for (const Record& rec : records) {
    const auto e = work.edge_at(rec.m);
    if (!e) continue;
    BASE_ASSIGN_OR_RETURN(work, round_edge(work, *e, rec));
  }
  return work;
}

}  // namespace cadkernel::ops::blend
