// The raw boolean from end to end: the box shortcut, the intersection steps, face fragments from the split
// boundaries and section edges, their classification against the other solid on the parallel map, and
// the result built from the fragments the operation keeps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "common.hpp"

namespace cadkernel::ops::boolean {

using math::Vec3;
using topo::Coedge;
using topo::Solid;
using topo::facepoly::Loc;
using Loop = std::vector<Coedge>;

namespace {

// Stage byte of the fragment classification in progress reports.
constexpr std::uint8_t CLASSIFY_STAGE = 1;

// "[4, 3]"
std::string loop_lengths(const std::vector<Loop>& loops) {
  std::string out = "[";
  for (std::size_t i = 0; i < loops.size(); ++i) out += (i ? ", " : "") + std::to_string(loops[i].size());
  return out + "]";
}

// An index over a solid that outlives neither the call nor the solid: no copy is made.
query::SolidIndex borrowed_index(const Solid& s) {
  return query::SolidIndex::new_(std::shared_ptr<const Solid>(std::shared_ptr<const void>(), &s));
}

bool boxes_apart(const math::BBox& a, const math::BBox& b) {
  const double m = tol::LINEAR;
  const bool meet = a.min.x <= b.max.x + m && b.min.x <= a.max.x + m && a.min.y <= b.max.y + m &&
                    b.min.y <= a.max.y + m && a.min.z <= b.max.z + m && b.min.z <= a.max.z + m;
  return !meet;
}

// The face's loops on builder edges: every coedge replaced by its edge's pieces, in the coedge's direction.
std::vector<Loop> rewritten_loops(const Ctx& ctx, int side, const topo::Face& face) {
  std::vector<Loop> out;
  out.reserve(face.loops.size());
  for (const Loop& loop : face.loops) {
    Loop l;
    for (const Coedge& c : loop) {
      const auto& pieces = ctx.edge_pieces[side].at(c.edge);
      if (c.fwd) {
        l.insert(l.end(), pieces.begin(), pieces.end());
      } else {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) l.push_back(Coedge{it->edge, !it->fwd});
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

// The fragments of one face: its rewritten loops alone, or the groups of loops traced through them and the
// section and contact edges lying on it. mark holds a zero per builder edge, and does again on return.
Result<void> face_fragments(Ctx& ctx, int side, std::size_t f, std::vector<Fragment>& out,
                            std::vector<std::uint8_t>& mark) {
  const topo::Face& face = ctx.solid(side).face(f);
  std::vector<Loop> loops = rewritten_loops(ctx, side, face);
  // 1: on the boundary; 2: taken as an extra edge.
  for (const Loop& l : loops)
    for (const Coedge& c : l) mark.at(c.edge) = 1;
  std::vector<Coedge> extra;
  for (const Coedge& c : ctx.face_edges[side][f]) {
    if (mark.at(c.edge) != 0) continue;
    mark[c.edge] = 2;
    extra.push_back(c);
    extra.push_back(Coedge{c.edge, !c.fwd});
  }
  for (const Loop& l : loops)
    for (const Coedge& c : l) mark[c.edge] = 0;
  for (const Coedge& c : extra) mark[c.edge] = 0;
  if (extra.empty()) {
    out.push_back(Fragment{std::move(loops), side, f});
    return {};
  }
  std::vector<Coedge> half_edges;
  for (const Loop& l : loops) half_edges.insert(half_edges.end(), l.begin(), l.end());
  half_edges.insert(half_edges.end(), extra.begin(), extra.end());
  std::vector<Loop> traced = facegraph::trace_loops(ctx.builder.solid, face, half_edges);
  if (debug_enabled()) {
    std::cerr << fmt::format("face {}:{}: {} half-edges -> loops {}\n", side, f, half_edges.size(),
                             loop_lengths(traced));
  }
  for (auto& group : facegraph::group_loops(ctx.builder.solid, face, std::move(traced), ctx.tol)) {
    out.push_back(Fragment{std::move(group), side, f});
  }
  return {};
}

// Points of the boundary a fragment's probe is moved towards, at most, and the fractions of the way it goes.
constexpr std::size_t OFF_TANGENT_POINTS = 64;
constexpr double OFF_TANGENT_STEPS[] = {0.5, 0.75, 0.9};

// A probe within the tolerance of a face g of the other solid whose surface is not the fragment's own: the two
// surfaces touch there (a plane on a cylinder along its line), and a small fragment beside that line lies within
// the tolerance of g at its probe while leaving it by more elsewhere. Its class is taken at the point of it,
// between the probe and its boundary, farthest from g's surface that lies clear of every face of the other solid;
// none when no point is clear (the fragment lies on g).
std::optional<Class> off_tangent_class(const Ctx& ctx, const Fragment& frag, const topo::facepoly::FacePoly& fp,
                                       Vec3 p, std::size_t g) {
  const query::SolidIndex& other = ctx.solid_index[1 - frag.side];
  const topo::Face& face = ctx.solid(frag.side).face(frag.face);
  const geom::surface::Surface& onto = other.solid->face(g).surface;
  if (face.surface.same_as(onto)) return std::nullopt;
  // The fragment as a face of the builder's edges, to locate points in.
  const topo::Face piece{face.surface, frag.loops, face.uv_center, face.tag, face.reversed};
  std::size_t count = 0;
  for (const auto& loop : fp.pts) count += loop.size();
  const std::size_t stride = std::max<std::size_t>(1, count / OFF_TANGENT_POINTS);
  std::optional<Vec3> best;
  double farthest = tol::LINEAR;
  std::size_t k = 0;
  for (const auto& loop : fp.pts)
    for (const Vec3 b : loop) {
      if (k++ % stride != 0) continue;
      for (const double f : OFF_TANGENT_STEPS) {
        const Vec3 q = face.surface.project(p + (b - p) * f);
        const double d = std::fabs(onto.sdf(q));
        if (!(d > farthest)) continue;
        if (topo::facepoly::locate_in_face(ctx.builder.solid, piece, fp, q, tol::LINEAR) == Loc::Out) continue;
        farthest = d;
        best = q;
      }
    }
  if (!best) return std::nullopt;
  switch (other.classify(*best)) {
    case Loc::In:
      return Class::In;
    case Loc::Out:
      return Class::Out;
    case Loc::On:
      break;
  }
  return std::nullopt;
}

// The class of one fragment against the other solid; none without an interior point.
std::optional<Class> classify(const Ctx& ctx, const Fragment& frag) {
  const query::SolidIndex& other = ctx.solid_index[1 - frag.side];
  // A face whose box stays clear of the other solid's box is not split and lies outside it: any interior point
  // would be located outside the other's box.
  if (boxes_apart(ctx.solid_index[frag.side].face_boxes[frag.face], other.bbox)) return Class::Out;
  const topo::Face& face = ctx.solid(frag.side).face(frag.face);
  const Solid& built = ctx.builder.solid;
  const auto fp = topo::facepoly::FacePoly::of_loops(built, face, frag.loops, ctx.tol);
  const auto p = topo::facepoly::interior_point(built, face, frag.loops, fp);
  if (!p) return std::nullopt;
  if (debug_enabled()) std::cerr << fmt::format("fragment {}:{} probe {}\n", frag.side, frag.face, p->debug());
  const Vec3 n = face.normal_at(*p);
  if (const auto g = other.face_at(*p)) {
    if (const auto off = off_tangent_class(ctx, frag, fp, *p, *g)) return *off;
    const Vec3 n2 = other.solid->face(*g).normal_at(*p);
    return n.dot(n2) > 0.0 ? Class::OnSame : Class::OnOpp;
  }
  return other.classify(*p) == Loc::In ? Class::In : Class::Out;
}

// The face of the other solid on the fragment's own surface that p lies on, if any.
std::optional<std::size_t> own_surface_face_at(const Ctx& ctx, const Fragment& frag, Vec3 p) {
  const query::SolidIndex& other = ctx.solid_index[1 - frag.side];
  const geom::surface::Surface& own = ctx.solid(frag.side).face(frag.face).surface;
  for (const std::size_t g : other.faces.overlapping(other.face_boxes, math::BBox{p, p}, tol::LINEAR)) {
    const topo::Face& face = other.solid->face(g);
    if (std::fabs(face.surface.sdf(p)) < tol::LINEAR && face.surface.same_as(own) &&
        other.point_in_face(g, p) != Loc::Out)
      return g;
  }
  return std::nullopt;
}

// A fragment of each solid bounded by the same edges, each within the tolerance of the other's surface at its
// interior point, where one of them lies on a face g of the other solid on its own surface: the other solid is
// thinner there than the tolerance (or has a crack as thin), g and its fragment bounding it, and each fragment lies
// within the tolerance of both. Classed apart, by whichever face is found first, the two may keep the sheet twice or
// not at all. The one on g is on the other solid as g says. The other bounds the sliver (or crack) between them: on
// the side of the first away from its inside where the two face the same way, on its inside where they face apart.
void class_slivers(const Ctx& ctx, std::span<const Fragment> fragments, std::span<std::optional<Class>> classes) {
  const Solid& built = ctx.builder.solid;
  // Each fragment's edges, sorted, as a stretch of one list.
  std::vector<std::size_t> flat;
  std::vector<std::pair<std::size_t, std::size_t>> stretch(fragments.size());
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const std::size_t from = flat.size();
    for (const Loop& l : fragments[i].loops)
      for (const Coedge& c : l) flat.push_back(c.edge);
    std::sort(flat.begin() + static_cast<std::ptrdiff_t>(from), flat.end());
    stretch[i] = {from, flat.size()};
  }
  const auto edges = [&](std::size_t i) {
    return std::span<const std::size_t>(flat).subspan(stretch[i].first, stretch[i].second - stretch[i].first);
  };
  const auto same_edges = [&](std::size_t i, std::size_t j) {
    return std::ranges::equal(edges(i), edges(j));
  };
  std::vector<std::size_t> order(fragments.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
    const auto a = edges(i), b = edges(j);
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) return true;
    return !std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) && i < j;
  });
  const auto probe = [&](const Fragment& frag) {
    const topo::Face& face = ctx.solid(frag.side).face(frag.face);
    const auto fp = topo::facepoly::FacePoly::of_loops(built, face, frag.loops, ctx.tol);
    return topo::facepoly::interior_point(built, face, frag.loops, fp);
  };
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    while (last < order.size() && same_edges(order[last], order[first])) ++last;
    const std::size_t a = order[first], b = order[std::min(first + 1, last - 1)];
    const bool pair = last == first + 2 && fragments[a].side != fragments[b].side && !edges(a).empty();
    first = last;
    if (!pair || !classes[a] || !classes[b]) continue;
    const topo::Face& fa = ctx.solid(fragments[a].side).face(fragments[a].face);
    const topo::Face& fb = ctx.solid(fragments[b].side).face(fragments[b].face);
    const auto pa = probe(fragments[a]), pb = probe(fragments[b]);
    if (!pa || !pb || !(std::fabs(fb.surface.sdf(*pa)) < tol::LINEAR) || !(std::fabs(fa.surface.sdf(*pb)) < tol::LINEAR))
      continue;
    const auto ga = own_surface_face_at(ctx, fragments[a], *pa), gb = own_surface_face_at(ctx, fragments[b], *pb);
    if (ga.has_value() == gb.has_value()) continue;
    const std::size_t on = ga ? a : b, off = ga ? b : a;
    const Vec3 p = ga ? *pa : *pb;
    const Vec3 n_on = (ga ? fa : fb).normal_at(p), n_off = (ga ? fb : fa).normal_at(p);
    const topo::Face& g = ctx.solid_index[1 - fragments[on].side].solid->face(ga ? *ga : *gb);
    classes[on] = n_on.dot(g.normal_at(p)) > 0.0 ? Class::OnSame : Class::OnOpp;
    classes[off] = n_on.dot(n_off) > 0.0 ? Class::Out : Class::In;
  }
}

}  // namespace

std::string_view class_name(Class c) {
  switch (c) {
    case Class::In:
      return "In";
    case Class::Out:
      return "Out";
    case Class::OnSame:
      return "OnSame";
    case Class::OnOpp:
      return "OnOpp";
  }
  base::unreachable("fragment class out of range");
}

Selection select(BoolOp op, int side, Class c) {
  switch (op) {
    case BoolOp::Union:
      return {side == 0 ? (c == Class::Out || c == Class::OnSame) : c == Class::Out, false};
    case BoolOp::Intersect:
      return {side == 0 ? (c == Class::In || c == Class::OnSame) : c == Class::In, false};
    case BoolOp::Subtract:
      if (side == 0) return {c == Class::Out || c == Class::OnOpp, false};
      return {c == Class::In, c == Class::In};
  }
  base::unreachable("boolean operation out of range");
}

Result<Solid> boolean_raw_with(const Solid& a, const Solid& b, BoolOp op, const control::Control& options) {
  return boolean_raw_with(borrowed_index(a), b, op, options);
}

Result<Solid> boolean_raw_with(query::SolidIndex ia, const Solid& b, BoolOp op, const control::Control& options,
                               const KnownMeeting* known) {
  const Solid& a = *ia.solid;
  query::SolidIndex ib = borrowed_index(b);
  if (boxes_apart(ia.bbox, ib.bbox)) {
    switch (op) {
      case BoolOp::Union:
        return a.merged(b);
      case BoolOp::Intersect:
        return Solid{};
      case BoolOp::Subtract:
        return a;
    }
  }
  Ctx ctx = Ctx::new_(std::move(ia), std::move(ib));
  ctx.meeting = known;
  ctx.vertex_contacts(0);
  ctx.vertex_contacts(1);
  auto hits_a = ctx.edge_hits(0, options.cancel);
  BASE_TRY(hits_a);
  auto hits_b = ctx.edge_hits(1, options.cancel);
  BASE_TRY(hits_b);
  std::vector<Vec3> points_a, points_b;
  std::vector<Hit> all_a, all_b;
  for (const auto& list : *hits_a)
    for (const Hit& h : list) points_a.push_back(h.p), all_a.push_back(h);
  for (const auto& list : *hits_b)
    for (const Hit& h : list) points_b.push_back(h.p), all_b.push_back(h);
  ctx.split_edges(0, *hits_a, points_b, all_b);
  ctx.split_edges(1, *hits_b, points_a, all_a);
  BASE_TRY(ctx.sections(options));

  std::vector<Fragment> fragments;
  std::vector<std::uint8_t> mark(ctx.builder.solid.edges.size(), 0);
  for (int side = 0; side < 2; ++side) {
    for (std::size_t f = 0; f < ctx.solid(side).faces.size(); ++f) {
      if (options.cancelled()) return std::unexpected(Error::cancelled());
      BASE_TRY(face_fragments(ctx, side, f, fragments, mark));
    }
  }
  auto classes = par::par_map_with(options, CLASSIFY_STAGE, fragments.size(),
                                   [&](std::size_t i) { return classify(ctx, fragments[i]); },
                                   detail::INLINE_LIGHT_ITEMS);
  BASE_TRY(classes);
  class_slivers(ctx, fragments, *classes);

  const bool debug = debug_enabled();
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const auto c = (*classes)[i];
    if (!c) continue;
    Fragment& frag = fragments[i];
    if (debug) {
      std::cerr << fmt::format("fragment {}:{} loops {} -> {}\n", frag.side, frag.face, loop_lengths(frag.loops),
                               class_name(*c));
    }
    const Selection sel = select(op, frag.side, *c);
    if (!sel.keep) continue;
    const topo::Face& in = ctx.solid(frag.side).face(frag.face);
    if (sel.flip) {
      for (Loop& l : frag.loops) {
        std::reverse(l.begin(), l.end());
        for (Coedge& ce : l) ce.fwd = !ce.fwd;
      }
    }
    ctx.builder.solid.faces.push_back(
        topo::Face{in.surface, std::move(frag.loops), in.uv_center, in.tag, in.reversed != sel.flip});
  }
  auto r = std::move(ctx.builder).checked();
  BASE_TRY(r);
  r->compact();
  return r;
}

}  // namespace cadkernel::ops::boolean
