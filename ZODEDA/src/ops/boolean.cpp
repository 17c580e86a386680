// Boolean entry points: refusal of bodies without an inside, the cancel check, gap scaling, face merging,
// and the diagnosis and validation of the result.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/simplify.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::boolean {

using math::Vec3;
using topo::Solid;

namespace {

// Bodies whose gap exceeds this are worked on scaled down so that the gap becomes it.
constexpr double GAP_TARGET = 0.5 * tol::LINEAR;

// The first reason the raw boolean cannot take the body, or none.
std::optional<std::string> unusable(const Solid& s) {
  if (const auto bad = s.check_indices(); !bad) return "is broken: " + bad.error().message();
  for (std::size_t i = 0; i < s.vertices.size(); ++i) {
    const Vec3 p = s.vertices[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      return fmt::format("has a vertex that is not finite (vertex {})", i);
    }
  }
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const topo::Edge& e = s.edges[i];
    if (!std::isfinite(e.t0) || !std::isfinite(e.t1)) return fmt::format("has an edge range that is not finite (edge {})", i);
    if (e.t0 > e.t1) return fmt::format("has an edge whose range runs backwards (edge {})", i);
    const Vec3 m = e.curve.eval(0.5 * (e.t0 + e.t1));
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) {
      return fmt::format("has an edge curve that is not finite (edge {})", i);
    }
    if (e.v0 == e.v1) return fmt::format("has a closed edge (edge {}); split it", i);
  }
  switch (s.kind()) {
    case topo::BodyKind::Sheet:
      return std::string("is a sheet, not a closed solid");
    case topo::BodyKind::Wire:
      return std::string("is a wire, not a closed solid");
    case topo::BodyKind::Empty:
    case topo::BodyKind::Solid:
      break;
  }
  return std::nullopt;
}

// The larger gap, a gap that is not a number giving way to the other.
double larger_gap(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::fmax(a, b);
}

Vec3 middle(const topo::Edge& e, double s) { return e.curve.eval(0.5 * (e.t0 + e.t1)) * (1.0 / s); }

// Where a face's loop uses an edge: the face, the loop and the coedge's place in it.
struct Use {
  std::size_t face, loop, at;
};

// Edge e of s, used by four faces at `where`, seen from its end q: the two edges that carry the faces on from q,
// each shared by two of the four and nothing else, with no other edge at q. None when the faces do not pair off so.
std::optional<std::pair<std::size_t, std::size_t>> carried_on(const Solid& s, std::size_t e, std::size_t q,
                                                              std::span<const Use> where,
                                                              const std::vector<std::vector<topo::EdgeUse>>& uses,
                                                              std::span<const std::uint32_t> degree) {
  if (where.size() != 4 || degree[q] != 3) return std::nullopt;
  const topo::Edge& edge = s.edges[e];
  std::array<std::size_t, 4> next{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& loop = s.faces[where[k].face].loops[where[k].loop];
    const std::size_t i = where[k].at, n = loop.size();
    const bool ends_at_q = (loop[i].fwd ? edge.v1 : edge.v0) == q;
    next[k] = loop[ends_at_q ? (i + 1) % n : (i + n - 1) % n].edge;
    if (next[k] == e) return std::nullopt;
  }
  const std::size_t g = next[0];
  std::size_t h = g;
  for (std::size_t n : next)
    if (n != g) h = n;
  if (h == g) return std::nullopt;
  for (const std::size_t n : {g, h}) {
    if (std::count(next.begin(), next.end(), n) != 2 || uses[n].size() != 2) return std::nullopt;
    for (const topo::EdgeUse& u : uses[n]) {
      const bool among = std::any_of(where.begin(), where.end(), [&](const Use& w) { return w.face == u.face; });
      if (!among) return std::nullopt;
    }
  }
  return std::pair{g, h};
}

// Edge g run on from its end q to p along its own curve, when the curve passes p and the middle of edge e
// within the linear tolerance; false (g untouched) otherwise.
bool run_on(topo::Edge& g, std::size_t q, std::size_t p, Vec3 at_p, const topo::Edge& e) {
  const bool from_start = g.v0 == q;
  const double tq = from_start ? g.t0 : g.t1;
  double t = g.curve.param_of(at_p);
  const auto period = g.curve.period();
  if (period) t = tq + std::remainder(t - tq, *period);
  if (!std::isfinite(t) || (from_start ? !(t < g.t0) : !(t > g.t1))) return false;
  if (!(g.curve.eval(t).distance(at_p) < tol::LINEAR)) return false;
  const Vec3 m = e.curve.eval(0.5 * (e.t0 + e.t1));
  if (!(g.curve.eval(g.curve.param_of(m)).distance(m) < tol::LINEAR)) return false;
  if (period && !((from_start ? g.t1 - t : t - g.t0) < *period)) return false;
  (from_start ? g.t0 : g.t1) = t;
  (from_start ? g.v0 : g.v1) = p;
  return true;
}

// Each of the vertices in `at` (ascending, no repeats) has its faces' corners joined into one fan by the edges
// around it: a vertex where two fans meet would be a pinch.
bool single_fans(const Solid& s, std::span<const std::size_t> at) {
  // The corners at each vertex as (vertex, edge in, edge out), gathered in one pass over the loops.
  struct Corner {
    std::size_t v, in, out;
  };
  std::vector<Corner> corners;
  for (const topo::Face& face : s.faces) {
    for (const auto& loop : face.loops) {
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const topo::Coedge c = loop[k], n = loop[(k + 1) % loop.size()];
        const std::size_t v = c.fwd ? s.edges[c.edge].v1 : s.edges[c.edge].v0;
        if (std::binary_search(at.begin(), at.end(), v)) corners.push_back({v, c.edge, n.edge});
      }
    }
  }
  std::stable_sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.v < b.v; });
  for (std::size_t first = 0; first < corners.size();) {
    std::size_t last = first;
    while (last < corners.size() && corners[last].v == corners[first].v) ++last;
    // Walk the fan from the first corner: the next corner is the one whose incoming edge is this one's outgoing.
    std::size_t walked = 0, at_corner = first;
    do {
      std::size_t next = last;
      for (std::size_t k = first; k < last && next == last; ++k)
        if (corners[k].in == corners[at_corner].out && k != at_corner) next = k;
      if (next == last) return false;
      at_corner = next;
      ++walked;
    } while (at_corner != first && walked <= last - first);
    if (at_corner != first || walked != last - first) return false;
    first = last;
  }
  return true;
}

// Two edges that leave one vertex p within the linear tolerance of each other can be welded into one piece up
// to a point q where they part, used by the four faces of both. Each such piece is parted again: the two edges
// that carry its faces on from q run back to p along their own curves and the piece goes. The parted body, or
// none unless every crowded edge parts so and leaves no pinched vertex.
std::optional<Solid> parted(const Solid& m, std::span<const std::size_t> crowded,
                            const std::vector<std::vector<topo::EdgeUse>>& uses) {
  Solid s = m;
  std::vector<std::uint32_t> degree(s.vertices.size(), 0);
  for (const topo::Edge& e : s.edges) ++degree[e.v0], ++degree[e.v1];
  // Slot of each crowded edge, then the places its faces use it, in one pass over the loops.
  std::vector<std::size_t> slot(s.edges.size(), crowded.size());
  for (std::size_t k = 0; k < crowded.size(); ++k) slot[crowded[k]] = k;
  std::vector<std::vector<Use>> where(crowded.size());
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    for (std::size_t l = 0; l < s.faces[f].loops.size(); ++l)
      for (std::size_t i = 0; i < s.faces[f].loops[l].size(); ++i)
        if (const std::size_t k = slot[s.faces[f].loops[l][i].edge]; k < crowded.size()) where[k].push_back({f, l, i});
  // The vertices the parted edges run back to.
  std::vector<std::size_t> ends;
  for (std::size_t k = 0; k < crowded.size(); ++k) {
    const std::size_t e = crowded[k];
    bool done = false;
    for (const std::size_t q : {s.edges[e].v1, s.edges[e].v0}) {
      const auto pair = carried_on(s, e, q, where[k], uses, degree);
      if (!pair) continue;
      const std::size_t p = s.edges[e].v0 == q ? s.edges[e].v1 : s.edges[e].v0;
      topo::Edge g = s.edges[pair->first], h = s.edges[pair->second];
      if (!run_on(g, q, p, s.vertices[p], s.edges[e]) || !run_on(h, q, p, s.vertices[p], s.edges[e])) continue;
      s.edges[pair->first] = std::move(g);
      s.edges[pair->second] = std::move(h);
      degree[q] = 0;
      degree[p] += 1;
      ends.push_back(p);
      done = true;
      break;
    }
    if (!done) return std::nullopt;
  }
  for (auto& face : s.faces)
    for (auto& loop : face.loops)
      std::erase_if(loop, [&](const topo::Coedge& c) { return slot[c.edge] < crowded.size(); });
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  if (!single_fans(s, ends)) return std::nullopt;
  s.compact();
  return s;
}

// A face whose loop runs out along a crowded edge and straight back bounds nothing there: its section was traced
// a stretch along the crease of two other faces it touches. The spurs are dropped where each crowded edge is left
// with those two faces alone, one each way, and no loop is all spur; the body so mended, or none.
std::optional<Solid> spurs_dropped(const Solid& m, std::span<const std::size_t> crowded,
                                   const std::vector<std::vector<topo::EdgeUse>>& uses) {
  std::vector<std::uint8_t> is_crowded(m.edges.size(), 0);
  for (const std::size_t e : crowded) is_crowded[e] = 1;
  Solid s = m;
  std::vector<std::size_t> left(m.edges.size(), 0);
  for (const std::size_t e : crowded) left[e] = uses[e].size();
  bool dropped = false;
  for (auto& face : s.faces)
    for (auto& loop : face.loops)
      for (std::size_t i = 0; loop.size() > 1 && i < loop.size();) {
        const std::size_t j = (i + 1) % loop.size();
        if (loop[i].edge != loop[j].edge || loop[i].fwd == loop[j].fwd || !is_crowded[loop[i].edge]) {
          ++i;
          continue;
        }
        left[loop[i].edge] -= 2;
        loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)));
        loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(std::min(i, j)));
        dropped = true;
        // The coedges either side now meet: look again from the one before.
        i = j == 0 ? loop.size() - 1 : i == 0 ? 0 : i - 1;
      }
  if (!dropped) return std::nullopt;
  // A loop that was all spur is no sliver of the face's own but a section gone astray: kept refused.
  for (const auto& face : s.faces)
    for (const auto& loop : face.loops)
      if (loop.empty()) return std::nullopt;
  const auto after = s.edge_faces();
  for (const std::size_t e : crowded)
    if (left[e] != 2 || after[e].size() != 2 || after[e][0].face == after[e][1].face ||
        after[e][0].fwd == after[e][1].fwd)
      return std::nullopt;
  s.compact();
  return s;
}

}  // namespace

// The raw result's faces merged, then its diagnosis and validation; s the scale the bodies were worked at.
Result<Solid> exact_boolean(Result<Solid> raw, BoolOp op, double s) {
  if (!raw) return std::unexpected(raw.error());
  Solid m = simplify::simplify(*raw);
  auto uses = m.edge_faces();
  std::vector<std::size_t> crowded;
  for (std::size_t i = 0; i < uses.size(); ++i)
    if (uses[i].size() >= 3) crowded.push_back(i);
  if (auto mended = crowded.empty() ? std::nullopt : spurs_dropped(m, crowded, uses)) {
    m = simplify::simplify(*mended);
    uses = m.edge_faces();
    crowded.clear();
    for (std::size_t i = 0; i < uses.size(); ++i)
      if (uses[i].size() >= 3) crowded.push_back(i);
  }
  if (!crowded.empty()) {
    std::size_t lost = 0;
    std::optional<std::size_t> first_lost;
    for (std::size_t e : crowded) {
      std::size_t fwd = 0;
      std::vector<std::size_t> faces;
      for (const auto& u : uses[e]) {
        fwd += u.fwd ? 1 : 0;
        faces.push_back(u.face);
      }
      std::sort(faces.begin(), faces.end());
      const bool contact = 2 * fwd == uses[e].size() && std::adjacent_find(faces.begin(), faces.end()) == faces.end();
      if (!contact) {
        ++lost;
        if (!first_lost) first_lost = e;
      }
    }
    if (first_lost) {
      const Vec3 p = middle(m.edges[*first_lost], s);
      return std::unexpected(Error::failed(fmt::format(
          "boolean {} produced an invalid solid: a section was lost ({} of {} edges bounding more than two faces are "
          "not a contact, e.g. at ({:.6f}, {:.6f}, {:.6f}))",
          op_name(op), lost, crowded.size(), p.x, p.y, p.z)));
    }
    if (auto apart = parted(m, crowded, uses); apart && topo::validate::check(*apart, false).empty()) return *apart;
    const Vec3 p = middle(m.edges[crowded.front()], s);
    return std::unexpected(Error::non_manifold(fmt::format(
        "boolean {}: the solids touch only along {} edge(s), e.g. at ({:.6f}, {:.6f}, {:.6f}) (zero-thickness "
        "geometry); move or resize one so they overlap or separate",
        op_name(op), crowded.size(), p.x, p.y, p.z)));
  }
  const auto problems = topo::validate::check(m, false);
  if (!problems.empty()) {
    std::string joined;
    for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    return std::unexpected(Error::failed(fmt::format("boolean {} produced an invalid solid: {}", op_name(op), joined)));
  }
  return m;
}

// The error for bodies the boolean cannot take, or none.
std::optional<Error> refusal(const Solid& a, const Solid& b, BoolOp op, const control::Control& options) {
  if (options.cancelled()) return Error::cancelled();
  for (int side = 0; side < 2; ++side) {
    if (const auto why = unusable(side == 0 ? a : b)) {
      return Error::invalid_input(
          fmt::format("boolean {}: the {} body {}", op_name(op), side == 0 ? "first" : "second", *why));
    }
  }
  return std::nullopt;
}

Result<Solid> boolean_with(const Solid& a, const Solid& b, BoolOp op, const control::Control& options) {
  if (auto refused = refusal(a, b, op, options)) return std::unexpected(std::move(*refused));
  const double c = GAP_TARGET / larger_gap(a.gap, b.gap);
  if (!(c < 1.0)) return exact_boolean(boolean_raw_with(a, b, op, options), op, 1.0);
  auto sa = transform::scale(a, {}, c);
  if (!sa) return std::unexpected(sa.error());
  auto sb = transform::scale(b, {}, c);
  if (!sb) return std::unexpected(sb.error());
  auto r = exact_boolean(boolean_raw_with(*sa, *sb, op, options), op, c);
  if (!r) return std::unexpected(r.error());
  auto back = transform::scale(*r, {}, 1.0 / c);
  if (!back) return std::unexpected(back.error());
  const double g = topo::validate::measure_gap(*back);
  back->gap = g > tol::SECOND ? g : 0.0;
  return back;
}

Result<Solid> boolean_with(query::SolidIndex a, const Solid& b, BoolOp op, const control::Control& options) {
  const Solid& body = *a.solid;
  if (auto refused = refusal(body, b, op, options)) return std::unexpected(std::move(*refused));
  // Bodies worked on scaled copies are indexed afresh.
  if (GAP_TARGET / larger_gap(body.gap, b.gap) < 1.0) return boolean_with(body, b, op, options);
  return exact_boolean(boolean_raw_with(std::move(a), b, op, options), op, 1.0);
}

Result<Solid> boolean_with(query::SolidIndex a, const Solid& b, BoolOp op, const control::Control& options,
                           const KnownMeeting& known) {
  const Solid& body = *a.solid;
  if (auto refused = refusal(body, b, op, options)) return std::unexpected(std::move(*refused));
  // Scaled copies are worked on without the knowledge: their faces are the same, their sections are marched.
  if (GAP_TARGET / larger_gap(body.gap, b.gap) < 1.0) return boolean_with(body, b, op, options);
  return exact_boolean(boolean_raw_with(std::move(a), b, op, options, &known), op, 1.0);
}

bool KnownMeeting::holds(std::uint64_t tag_a, std::uint64_t tag_b) const {
  return std::binary_search(a.begin(), a.end(), tag_a) && std::binary_search(b.begin(), b.end(), tag_b);
}

Result<Solid> union_(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Union, {}); }
Result<Solid> intersect(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Intersect, {}); }
Result<Solid> subtract(const Solid& a, const Solid& b) { return boolean_with(a, b, BoolOp::Subtract, {}); }

}  // namespace cadkernel::ops::boolean
