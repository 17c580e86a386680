// Face deletion: the input checks, capping (each gap boundary traced from the coedges of kept faces that
// border deleted ones, and closed by a plane), healing by dropping holes, and the finish shared by both.
#include "cadkernel/ops/delete.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/try.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "delete/blends.hpp"

namespace cadkernel::ops::delete_ {

using math::Vec3;
using topo::Coedge;
using topo::Face;
using topo::Solid;

namespace {

// Chord of the cap samples relative to the diagonal of the vertex box (floored at the linear tolerance).
constexpr double CAP_CHORD_RATIO = 0.001;
// Largest distance of a cap sample from the mean plane, relative to max(vertex box diagonal, 1): a unitless ratio.
constexpr double CAP_FLATNESS = 1e-9;

// Closes every gap with a plane face laid into its boundary; the kept faces stay as they are.
Result<Solid> cap_gaps(const Gap& gap) {
  const Solid& s = gap.solid;
  // Boundary coedges listed under their start vertex; `open` counts the vertices with a non-empty list.
  std::vector<std::vector<Coedge>> from(s.vertices.size());
  std::size_t open = 0;
  std::vector<Face> faces;
  faces.reserve(s.faces.size());
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    if (gap.deleted[f]) continue;
    faces.push_back(s.faces[f]);
    for (const auto& loop : s.faces[f].loops)
      for (const Coedge ce : loop) {
        if (!gap.deleted[gap.neighbour(f, ce)]) continue;
        auto& list = from[start_of(s, ce)];
        if (list.empty()) ++open;
        list.push_back(ce);
      }
  }
  const double size = s.size();
  const double chord = std::max(CAP_CHORD_RATIO * size, tol::LINEAR);
  const double flat = CAP_FLATNESS * std::max(size, 1.0);

  std::size_t first = 0;
  std::vector<Vec3> samples;
  while (open > 0) {
    while (from[first].empty()) ++first;
    std::vector<Coedge> traced;
    std::size_t at = first;
    do {
      if (from[at].empty()) return std::unexpected(fail("the gap's boundary is not closed"));
      const Coedge ce = from[at].back();
      from[at].pop_back();
      if (from[at].empty()) --open;
      traced.push_back(ce);
      at = end_of(s, ce);
    } while (at != first);

    std::vector<Coedge> loop(traced.rbegin(), traced.rend());
    for (Coedge& ce : loop) ce.fwd = !ce.fwd;

    samples.clear();
    for (const Coedge ce : loop) {
      auto pts = s.edge_points(ce.edge, chord);
      if (!ce.fwd) std::reverse(pts.begin(), pts.end());
      if (!pts.empty()) pts.pop_back();
      samples.insert(samples.end(), pts.begin(), pts.end());
    }
    Vec3 c;
    for (const Vec3 p : samples) c += p;
    c = c / static_cast<double>(samples.size());
    Vec3 area;
    for (std::size_t i = 0; i < samples.size(); ++i)
      area += (samples[i] - c).cross(samples[(i + 1) % samples.size()] - c);
    const double len = area.length();
    if (!(len > tol::DIVISOR_FLOOR)) return std::unexpected(fail("a gap encloses no area"));
    const Vec3 n = area / len;
    for (const Vec3 p : samples)
      if (!(std::abs(n.dot(p - c)) <= flat)) return std::unexpected(fail("a gap is not planar: it cannot be capped"));

    const geom::surface::Surface plane = geom::surface::Surface::Plane{math::Frame::new_(c, n, n.any_perp())};
    std::vector<std::vector<Coedge>> loops{std::move(loop)};
    const math::Vec2 centre = topo::builder::uv_center(s.edges, plane, loops);
    faces.push_back(Face{plane, std::move(loops), centre, 0, false});
  }
  return gap.finish(std::move(faces));
}

// Drops the inner loops that border deleted faces only; none when some loop touches a deleted face otherwise.
std::optional<std::vector<Face>> without_holes(const Gap& gap) {
  const Solid& s = gap.solid;
  std::vector<Face> faces;
  faces.reserve(s.faces.size());
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    if (gap.deleted[f]) continue;
    const Face& face = s.faces[f];
    Face kept{face.surface, {}, face.uv_center, face.tag, face.reversed};
    kept.loops.reserve(face.loops.size());
    for (std::size_t l = 0; l < face.loops.size(); ++l) {
      const auto& loop = face.loops[l];
      const auto bordering = static_cast<std::size_t>(std::count_if(
          loop.begin(), loop.end(), [&](Coedge ce) { return gap.deleted[gap.neighbour(f, ce)]; }));
      if (bordering == 0) {
        kept.loops.push_back(loop);
      } else if (l == 0 || bordering != loop.size()) {
        return std::nullopt;
      }
    }
    faces.push_back(std::move(kept));
  }
  return faces;
}

}  // namespace

Error fail(std::string_view reason) { return Error::failed(fmt::format("delete face: {}", reason)); }

std::size_t Gap::neighbour(std::size_t owner, Coedge ce) const {
  for (const topo::EdgeUse& use : adjacency[ce.edge])
    if (use.face != owner) return use.face;
  return owner;
}

Result<Solid> Gap::finish(std::vector<Face> faces) const {
  Solid out{solid.vertices, solid.edges, std::move(faces), solid.gap};
  out.compact();
  const auto problems = topo::validate::check(out, false);
  if (!problems.empty())
    return std::unexpected(fail(fmt::format("the result is invalid: {}", topo::validate::joined(problems))));
  return out;
}

Result<Solid> delete_faces(const Solid& solid, std::span<const std::size_t> faces, bool cap) {
  const std::size_t n = solid.faces.size();
  if (faces.empty() || std::any_of(faces.begin(), faces.end(), [&](std::size_t f) { return f >= n; }))
    return std::unexpected(Error::invalid_input(fmt::format("no such faces [{}]", fmt::join(faces, ", "))));
  std::vector<bool> deleted(n, false);
  std::size_t count = 0;
  for (const std::size_t f : faces) {
    if (!deleted[f]) ++count;
    deleted[f] = true;
  }
  if (count == n) return std::unexpected(Error::invalid_input("cannot delete every face"));

  const Gap gap{std::move(deleted), solid.edge_faces(), solid};
  if (cap) return cap_gaps(gap);
  if (auto kept = without_holes(gap)) return gap.finish(std::move(*kept));
  return remove_blends(gap, false);
}

Result<Solid> without_blends(const Solid& solid, std::span<const std::size_t> faces) {
  std::vector<bool> deleted(solid.faces.size(), false);
  for (const std::size_t f : faces)
    if (f < deleted.size()) deleted[f] = true;
  if (std::none_of(deleted.begin(), deleted.end(), [](bool d) { return d; }) ||
      std::all_of(deleted.begin(), deleted.end(), [](bool d) { return d; }))
    return std::unexpected(Error::invalid_input(fmt::format("no such faces [{}]", fmt::join(faces, ", "))));
  return remove_blends(Gap{std::move(deleted), solid.edge_faces(), solid}, true);
}

}  // namespace cadkernel::ops::delete_
