// A chamfer of edges of a convex solid of planes, built as the solid cut by each edge's bevel half-space: the
// convex polytope of the face planes and the bevel planes. Taken where the edge-by-edge cuts go astray: an earlier
// edge's bevel cutting past a later edge's middle (which the cuts would then leave unblended), or the size near one
// where a face between the chamfers closes or a chamfer reaches a far edge (the tools meeting faces only a few
// touching distances wide). Past such a size the bevels have met on a face, which the cuts refuse at their fit
// check and which is refused here too, naming a size under it.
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

// Within this of a size where the cut body's corners change, the body is built here.
constexpr double NEAR_CHANGE = 1000.0 * tol::SECOND;
// The corners are every three planes' meet: solids of more planes are left to the cuts.
constexpr std::size_t MOST_PLANES = 64;

// A plane n·x ≤ a + b·s at chamfer size s (b zero for the solid's own faces), x about the solid's centre.
struct Half {
  Vec3 n;
  double a, b;
  std::uint64_t tag;
  double at(double s) const { return a + b * s; }
};

// The common point of three planes at size s; none where they nearly share a line.
std::optional<Vec3> meet(const Half& a, const Half& b, const Half& c, double s) {
  const Vec3 bc = b.n.cross(c.n), ca = c.n.cross(a.n), ab = a.n.cross(b.n);
  const double det = a.n.dot(bc);
  if (!(std::abs(det) > 1e-6)) return std::nullopt;
  return (bc * a.at(s) + ca * b.at(s) + ab * c.at(s)) / det;
}

struct Polytope {
  std::vector<Vec3> corners;
  struct Face {
    std::vector<std::size_t> loop;
    std::size_t half;
    double narrowest;
  };
  std::vector<Face> faces;
  double volume = 0.0;
  double narrowest = INFINITY;
  // Whether every face of the solid and every bevel keeps a face.
  bool all_faces = true;
};

struct Cut {
  std::vector<Half> halves;
  double same;

  // The corners: every three planes' meet inside all, those within rounding of each other one.
  std::vector<Vec3> corners_at(double s) const {
    std::vector<Vec3> out;
    const std::size_t k = halves.size();
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = a + 1; b < k; ++b)
        for (std::size_t c = b + 1; c < k; ++c) {
          const auto point = meet(halves[a], halves[b], halves[c], s);
          if (!point) continue;
          const Vec3 p = *point;
          if (!std::all_of(halves.begin(), halves.end(), [&](const Half& q) { return q.n.dot(p) <= q.at(s) + same; }))
            continue;
          if (std::none_of(out.begin(), out.end(), [&](Vec3 q) { return q.distance(p) <= same; })) out.push_back(p);
        }
    return out;
  }

  Polytope at(double s) const { return faces_of(corners_at(s), s); }

  // The body of the given corners: the faces of the planes through three or more of them.
  Polytope faces_of(std::vector<Vec3> corners, double s) const {
    Polytope out;
    out.corners = std::move(corners);
    const std::size_t k = halves.size();
    for (std::size_t h = 0; h < k; ++h) {
      const Half& q = halves[h];
      std::vector<std::size_t> on;
      for (std::size_t c = 0; c < out.corners.size(); ++c)
        if (std::abs(q.n.dot(out.corners[c]) - q.at(s)) <= same) on.push_back(c);
      std::vector<std::size_t> loop;
      if (on.size() >= 3) {
        Vec3 mean{};
        for (const std::size_t c : on) mean = mean + out.corners[c] / static_cast<double>(on.size());
        std::size_t far = on[0];
        for (const std::size_t c : on)
          if (out.corners[c].distance(mean) > out.corners[far].distance(mean)) far = c;
        const Vec3 u0 = out.corners[far] - mean;
        if (u0.length() > same) {
          const Vec3 u = u0.unit(), v = q.n.cross(u);
          const auto angle = [&](std::size_t c) {
            const Vec3 w = out.corners[c] - mean;
            return std::atan2(w.dot(v), w.dot(u));
          };
          std::sort(on.begin(), on.end(), [&](std::size_t x, std::size_t y) { return angle(x) < angle(y); });
          // Only the corners where the boundary turns.
          for (std::size_t c = 0; c < on.size(); ++c) {
            const Vec3 a = out.corners[on[(c + on.size() - 1) % on.size()]], p = out.corners[on[c]],
                       b = out.corners[on[(c + 1) % on.size()]];
            if ((p - a).cross(b - p).dot(q.n) > same * a.distance(b)) loop.push_back(on[c]);
          }
        }
      }
      if (loop.size() < 3) {
        out.all_faces = false;
        continue;
      }
      // How narrow the face is: how near a corner comes to a side it is not on.
      double narrowest = INFINITY;
      for (std::size_t c = 0; c < loop.size(); ++c)
        for (std::size_t e = 0; e < loop.size(); ++e) {
          if (e == c || (e + 1) % loop.size() == c) continue;
          const Vec3 a = out.corners[loop[e]], b = out.corners[loop[(e + 1) % loop.size()]], p = out.corners[loop[c]];
          const Vec3 ab = b - a;
          const double t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
          narrowest = std::min(narrowest, p.distance(a + ab * t));
        }
      out.narrowest = std::min(out.narrowest, narrowest);
      Vec3 area{};
      for (std::size_t c = 0; c < loop.size(); ++c)
        area = area + out.corners[loop[c]].cross(out.corners[loop[(c + 1) % loop.size()]]);
      out.volume += area.dot(q.n) / 2.0 * q.at(s) / 3.0;
      out.faces.push_back({std::move(loop), h, narrowest});
    }
    return out;
  }

  // Whether the body at s plainly keeps the shape it has at a small size, with no change within NEAR_CHANGE of s
  // and every face at least that wide; false where unsure. Found from each vertex's own planes (those through
  // it), whose cut near the vertex is one shape scaled by the size, each corner then well inside every other
  // plane all the way from the vertex: linear in the size, in at both ends. Its margins of rounding are a
  // thousand times those of the corners by every three planes, so that where it holds, they find these corners.
  bool plainly_unchanged(std::span<const Vec3> vertices, double s) const {
    const double near = 1e3 * same, margin = 1e4 * same;
    std::vector<Vec3> corners;
    std::vector<std::size_t> local;
    for (const Vec3 v : vertices) {
      local.clear();
      for (std::size_t h = 0; h < halves.size(); ++h) {
        const double r = halves[h].n.dot(v) - halves[h].a;
        if (std::abs(r) <= same)
          local.push_back(h);
        else if (!(r < -margin))
          return false;
      }
      if (local.size() < 3 || local.size() > 12) return false;
      const std::size_t from = corners.size();
      for (std::size_t i = 0; i < local.size(); ++i)
        for (std::size_t j = i + 1; j < local.size(); ++j)
          for (std::size_t l = j + 1; l < local.size(); ++l) {
            const auto point = meet(halves[local[i]], halves[local[j]], halves[local[l]], s);
            if (!point) continue;
            const Vec3 p = *point;
            // Through a plane, or well inside or outside it: nothing between, where a smaller size would differ.
            bool inside = true;
            for (const std::size_t h : local) {
              const double r = halves[h].n.dot(p) - halves[h].at(s);
              if (r > 2.0 * near) {
                inside = false;
                break;
              }
              if (std::abs(r) > same && r > -2.0 * near) return false;
            }
            if (!inside) continue;
            bool again = false;
            for (std::size_t k = from; k < corners.size() && !again; ++k) {
              const double d = corners[k].distance(p);
              if (d > same && d <= 2.0 * near) return false;
              again = d <= same;
            }
            if (!again) corners.push_back(p);
          }
      for (std::size_t k = from; k < corners.size(); ++k) {
        const Vec3 moves = (corners[k] - v) / s;
        for (std::size_t h = 0; h < halves.size(); ++h) {
          if (std::binary_search(local.begin(), local.end(), h)) continue;
          const double f = halves[h].n.dot(corners[k]) - halves[h].at(s);
          const double slope = halves[h].n.dot(moves) - halves[h].b;
          if (!(f < -margin) || !(-f >= 1.01 * NEAR_CHANGE * std::max(slope, 0.0))) return false;
        }
      }
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
      for (std::size_t j = i + 1; j < corners.size(); ++j)
        if (corners[i].distance(corners[j]) <= 2.0 * near) return false;
    const Polytope body = faces_of(std::move(corners), s);
    return body.all_faces && body.narrowest >= 1.01 * NEAR_CHANGE;
  }

  // The sizes within NEAR_CHANGE of s where a corner of the body at s, moving with the size, meets another plane.
  std::vector<double> changes_near(const Polytope& body, double s) const {
    std::vector<double> out;
    for (const Vec3 p : body.corners) {
      std::vector<std::size_t> through;
      for (std::size_t h = 0; h < halves.size(); ++h)
        if (std::abs(halves[h].n.dot(p) - halves[h].at(s)) <= same) through.push_back(h);
      for (std::size_t i = 0; i < through.size(); ++i)
        for (std::size_t j = i + 1; j < through.size(); ++j)
          for (std::size_t l = j + 1; l < through.size(); ++l) {
            const Half &a = halves[through[i]], &b = halves[through[j]], &c = halves[through[l]];
            const Vec3 bc = b.n.cross(c.n), ca = c.n.cross(a.n), ab = a.n.cross(b.n);
            const double det = a.n.dot(bc);
            if (!(std::abs(det) > 1e-6)) continue;
            const Vec3 x = (bc * a.at(s) + ca * b.at(s) + ab * c.at(s)) / det;
            const Vec3 moves = (bc * a.b + ca * b.b + ab * c.b) / det;
            for (const Half& q : halves) {
              const double slope = q.n.dot(moves) - q.b;
              if (!(std::abs(slope) > 1e-9)) continue;
              const double t = s - (q.n.dot(x) - q.at(s)) / slope;
              if (t > 0.0 && std::abs(t - s) < NEAR_CHANGE &&
                  std::none_of(out.begin(), out.end(), [&](double o) { return o == t; }))
                out.push_back(t);
            }
          }
    }
    std::sort(out.begin(), out.end(), [&](double x, double y) { return std::abs(x - s) < std::abs(y - s); });
    return out;
  }
};

Result<topo::Solid> built(const Cut& cut, const Polytope& body, Vec3 centre) {
  topo::builder::Builder b;
  for (const Polytope::Face& face : body.faces) {
    std::vector<Piece> loop;
    for (std::size_t k = 0; k < face.loop.size(); ++k)
      loop.push_back(segment(centre + body.corners[face.loop[k]],
                             centre + body.corners[face.loop[(k + 1) % face.loop.size()]]));
    const Vec3 n = cut.halves[face.half].n;
    const Vec3 at = loop.front().curve.eval(0.0);
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    b.face_from_curves(Surface::Plane{Frame::new_(at, n, n.any_perp())}, false, loops, cut.halves[face.half].tag);
  }
  return std::move(b).checked();
}

}  // namespace

std::optional<Result<topo::Solid>> chamfer_convex(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                  const Blend& blend) {
  if (blend.is_fillet() || edges.empty() || solid.faces.size() + edges.size() > MOST_PLANES) return std::nullopt;
  for (const topo::Edge& edge : solid.edges)
    if (!edge.curve.as<Curve::Line>()) return std::nullopt;
  if (solid.vertices.empty()) return std::nullopt;
  Vec3 centre{};
  for (const Vec3 p : solid.vertices) centre = centre + p / static_cast<double>(solid.vertices.size());
  double scale = 0.0;
  for (const Vec3 p : solid.vertices) scale = std::max(scale, p.distance(centre));
  Cut cut{{}, tol::PARAM * std::max(scale, 1.0)};
  // The faces of the edges, and the solid's planes: every vertex on the inside of each.
  std::vector<std::array<std::size_t, 2>> beside(solid.edges.size(), {SIZE_MAX, SIZE_MAX});
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const topo::Face& face = solid.faces[f];
    const auto n = plane_normal(face);
    if (!n || face.loops.size() != 1 || face.loops[0].empty()) return std::nullopt;
    const double h = n->dot(solid.vertices[solid.edges[face.loops[0][0].edge].v0] - centre);
    for (const Vec3 p : solid.vertices)
      if (n->dot(p - centre) > h + tol::LINEAR) return std::nullopt;
    for (const topo::Coedge& c : face.loops[0]) {
      auto& two = beside[c.edge];
      (two[0] == SIZE_MAX ? two[0] : two[1]) = f;
    }
    cut.halves.push_back({*n, h, 0.0, face.tag});
  }
  std::vector<std::size_t> listed(edges.begin(), edges.end());
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  std::vector<Vec3> middles;
  for (const std::size_t e : listed) {
    if (e >= solid.edges.size() || beside[e][1] == SIZE_MAX || beside[e][0] == beside[e][1]) return std::nullopt;
    const Half &f0 = cut.halves[beside[e][0]], &f1 = cut.halves[beside[e][1]];
    // Faces meeting smoothly are the cuts' to refuse.
    if (f0.n.dot(f1.n) > 1.0 - tol::LINEAR) return std::nullopt;
    // Into face 0 square to the edge is away from face 1's plane; the bevel's normal halves the two faces'.
    const Vec3 into = -(f1.n - f0.n * f0.n.dot(f1.n)).unit();
    const Vec3 n = (f0.n + f1.n).unit();
    const Vec3 on = solid.vertices[solid.edges[e].v0] - centre;
    const std::uint64_t a = solid.faces[beside[e][0]].tag, b = solid.faces[beside[e][1]].tag;
    const std::uint64_t m =
        topo::naming::salted_tag(CHAMFER_KIND, topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
    // The tool's faces are salted by m; the chamfer face is its first profile segment's.
    cut.halves.push_back({n, n.dot(on), n.dot(into), topo::naming::salted_tag(10, m)});
    const topo::Edge& edge = solid.edges[e];
    middles.push_back(edge.curve.eval(0.5 * (edge.t0 + edge.t1)) - centre);
  }
  const double size = blend.size();
  // An edge's middle past another's bevel, which the cuts would skip.
  const std::size_t faces = solid.faces.size();
  bool past_middle = false;
  for (std::size_t i = 0; i < middles.size() && !past_middle; ++i)
    for (std::size_t j = 0; j < middles.size() && !past_middle; ++j)
      past_middle = i != j && cut.halves[faces + j].n.dot(middles[i]) > cut.halves[faces + j].at(size) + tol::LINEAR;
  // Most chamfers are far from any change: told by each vertex's planes before the body from every three.
  if (!past_middle) {
    std::vector<Vec3> vertices;
    vertices.reserve(solid.vertices.size());
    for (const Vec3 p : solid.vertices) vertices.push_back(p - centre);
    if (cut.plainly_unchanged(vertices, size)) return std::nullopt;
  }
  const Polytope body = cut.at(size);
  const auto holds = [&](const Polytope& p) { return p.narrowest >= LEAST_KEPT; };
  const std::vector<double> near = cut.changes_near(body, size);
  // The body keeps the corners and faces it has at a small size up to the first change; past it by more than
  // rounding the bevels have met on a face or run past a far edge, which the chamfer does not make.
  // Its shape: by corner, the planes through it.
  const auto shape = [&](const Polytope& p, double s) {
    std::vector<std::vector<std::size_t>> out;
    for (const Vec3 c : p.corners) {
      std::vector<std::size_t> through;
      for (std::size_t h = 0; h < cut.halves.size(); ++h)
        if (std::abs(cut.halves[h].n.dot(c) - cut.halves[h].at(s)) <= cut.same) through.push_back(h);
      out.push_back(std::move(through));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const double least = 1e-3 * size;
  const auto first = shape(cut.at(least), least);
  const auto unchanged = [&](double s) {
    const Polytope p = cut.at(s);
    const auto sh = shape(p, s);
    return p.all_faces && sh == first;
  };
  const bool at_change =
      std::any_of(near.begin(), near.end(), [&](double c) { return std::abs(size - c) <= tol::LINEAR; });
  // Sizes further and further under top, rounded down at the decimal of the step: the first whose body keeps its
  // shape with every face wide enough.
  const auto smaller_than = [&](double top, const char* keeps) -> std::string {
    for (double step = LEAST_KEPT; step < 1e3 * NEAR_CHANGE; step *= 2.0) {
      const double unit = std::pow(10.0, std::floor(std::log10(step)));
      const double s = std::floor((top - step) / unit) / std::round(1.0 / unit);
      if (!(s > 0.0)) break;
      const Polytope p = cut.at(s);
      if (holds(p) && unchanged(s)) return fmt::format("; a size of {} or less {}", base::display(s), keeps);
    }
    return "";
  };
  const bool before = unchanged(size);
  if (before && !past_middle && near.empty() && !(body.narrowest < NEAR_CHANGE)) return std::nullopt;
  if (!at_change && !before) {
    // The first change, by bisection, and a size under it.
    double lo = 0.0, hi = size;
    for (int k = 0; k < 60; ++k) {
      const double mid = 0.5 * (lo + hi);
      (unchanged(mid) ? lo : hi) = mid;
    }
    return std::unexpected(edge_error(edges.back(), fmt::format("blend size exceeds the adjacent face: the chamfers "
                                                                "meet on a face between them or run past a far "
                                                                "edge{}",
                                                                smaller_than(lo, "keeps them apart"))));
  }
  // A body the builder does not close (faces meeting only at a point) is not taken.
  const auto closed_body = [&](const Cut& of, const Polytope& p) -> std::optional<Result<topo::Solid>> {
    auto made = built(of, p, centre);
    if (made && made->kind() != topo::BodyKind::Solid) return std::nullopt;
    return made;
  };
  if (body.all_faces && holds(body))
    if (auto made = closed_body(cut, body)) return made;
  const auto keeps_volume = [&](const Polytope& p) {
    return std::abs(p.volume - body.volume) <= 0.5 * VOLUME_PRECISION * body.volume;
  };
  // A face narrower than the builder holds, or one gone by rounding: closed where that keeps the volume.
  for (const double s : near) {
    const Polytope closed = cut.at(s);
    if (holds(closed) && keeps_volume(closed))
      if (auto made = closed_body(cut, closed)) return made;
  }
  // Within rounding past a change a face gone: the body as it is.
  if (holds(body))
    if (auto made = closed_body(cut, body)) return made;
  // Faces narrower than the builder holds left out, the smallest first till the rest hold, where the body of the
  // other planes strays past theirs by less than the linear tolerance and keeps the volume: a top closing to a
  // point within rounding of its incircle's radius (the bevels meeting at their common point just over it), or a
  // strip between bevels (meeting at a ridge just over it).
  {
    Cut rest = cut;
    std::vector<Half> gone;
    Polytope p = body;
    for (int k = 0; k < 8 && !holds(p); ++k) {
      const Polytope::Face* least_face = nullptr;
      double least_area = INFINITY;
      for (const Polytope::Face& f : p.faces) {
        if (!(f.narrowest < LEAST_KEPT)) continue;
        Vec3 area{};
        for (std::size_t c = 0; c < f.loop.size(); ++c)
          area = area + p.corners[f.loop[c]].cross(p.corners[f.loop[(c + 1) % f.loop.size()]]);
        if (area.length() < least_area) {
          least_area = area.length();
          least_face = &f;
        }
      }
      if (!least_face) break;
      gone.push_back(rest.halves[least_face->half]);
      rest.halves.erase(rest.halves.begin() + static_cast<std::ptrdiff_t>(least_face->half));
      p = rest.at(size);
    }
    double strays = 0.0;
    for (const Vec3 c : p.corners)
      for (const Half& q : gone) strays = std::max(strays, q.n.dot(c) - q.at(size));
    if (!gone.empty() && p.faces.size() >= 4 && holds(p) && strays <= LEAST_KEPT && keeps_volume(p))
      if (auto made = closed_body(rest, p)) return made;
  }
  std::string closing;
  for (const double s : near)
    if (s > size && holds(cut.at(s))) {
      closing = fmt::format(", and one of {} closes it", base::display(s));
      break;
    }
  return std::unexpected(edge_error(edges.back(), fmt::format("the chamfers leave a face between them narrower than "
                                                              "the linear tolerance, yet closing it would change the "
                                                              "volume{}{}",
                                                              smaller_than(size, "keeps a face"), closing)));
}

}  // namespace cadkernel::ops::blend
