// Combining a feature's tool bodies with the part's bodies: grouping box-disjoint tools, joining each group
// into one solid, and applying it by mode within the feature's scope.
#include "ombric_part/part/combine.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::BBox;
using cadkernel::topo::Solid;
using feature::BodyKey;
using feature::Mode;

// A body without faces gives an empty box, which the callers must test for before comparing
// coordinates.
BBox combine_box_of(const Solid& s) {
  BBox box;
  for (std::size_t f = 0; f < s.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(s, f));
  return box;
}

// A box around the body no looser than its edges' boxes: flat, cylindrical and conical faces lie within
// the boxes of their edges, with a straight edge's taken from its ends. A face box is padded by a share of
// its longest edge, which for a through-all cutter is wider than the gaps between holes.
BBox combine_tight_box(const Solid& s) {
  using S = cadkernel::geom::surface::Surface;
  BBox box;
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto& surface = s.faces[f].surface;
    // Other surfaces can bulge past their edges, so edge boxes would be too small for them and the
    // padded face box is taken instead.
    if (surface.as<S::Plane>() == nullptr && surface.as<S::Cylinder>() == nullptr && surface.as<S::Cone>() == nullptr) {
      box.grow(cadkernel::topo::facepoly::face_bbox(s, f));
      continue;
    }
    for (const auto& loop : s.faces[f].loops) {
      for (const auto c : loop) {
        const auto& e = s.edge(c.edge);
        if (e.curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr) {
          box.grow(s.edge_bbox(c.edge));
          continue;
        }
        // Growing by each end point shifted both ways gives the box some thickness even where the
        // edge runs along an axis.
        const double m = cadkernel::tol::LINEAR;
        for (const auto p : {e.curve.eval(e.t0), e.curve.eval(e.t1)}) {
          box.grow(p - cadkernel::math::Vec3{m, m, m});
          box.grow(p + cadkernel::math::Vec3{m, m, m});
        }
      }
    }
  }
  return box;
}

// An empty box counts as length 0, so its corners are never subtracted and margins made from it
// are 0.
double combine_diagonal(const BBox& b) { return b.is_empty() ? 0.0 : (b.max - b.min).length(); }

BBox combine_grown(BBox b, double m) {
  if (b.is_empty()) return b;
  b.min = b.min - cadkernel::math::Vec3{m, m, m};
  b.max = b.max + cadkernel::math::Vec3{m, m, m};
  return b;
}

// The part of box a inside box b; they overlap.
BBox combine_within(const BBox& a, const BBox& b) {
  // The caller must have seen combine_overlap succeed: for separate boxes the minimum would end up
  // above the maximum.
  BBox out;
  out.min = {std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y), std::max(a.min.z, b.min.z)};
  out.max = {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y), std::min(a.max.z, b.max.z)};
  return out;
}

// Shared borders count as overlap: x from 0 to 1 and x from 1 to 2 overlap. An empty box overlaps
// nothing.
bool combine_overlap(const BBox& a, const BBox& b) {
  if (a.is_empty() || b.is_empty()) return false;
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
         b.min.z <= a.max.z;
}

std::string_view combine_mode_word(Mode m) { return feature::name(m); }

std::string combine_body_text(const std::optional<BodyKey>& key) {
  return key ? "body #" + key->display() : std::string("a part it made");
}

// A body without a key is never in scope, and an empty scope contains nothing. Callers that read
// an empty scope as no restriction must test for that themselves.
bool combine_in_scope(std::span<const BodyKey> scope, const std::optional<BodyKey>& key) {
  return key && std::find(scope.begin(), scope.end(), *key) != scope.end();
}

// A stop noticed between kernel calls gets the text of the kernel's own cancellation error.
std::string combine_stopped() { return cadkernel::Error::cancelled().display(); }

// Whether a scoped feature finds one of its bodies among the first `count` (keys past them name nothing).
bool combine_scope_exists(std::size_t count, std::span<const BodyKey> keys, std::span<const BodyKey> scope) {
  if (scope.empty()) return true;
  // The key list may be shorter or longer than the body count, so the smaller of the two limits
  // the search.
  const auto named = keys.first(std::min(count, keys.size()));
  return std::any_of(named.begin(), named.end(), [&](const BodyKey& k) { return combine_in_scope(scope, k); });
}

void combine_add_pieces(const Solid& body, std::vector<Solid>& out) {
  for (auto& piece : apart(body)) out.push_back(std::move(piece));
}

// The boxes run parallel to the solids. They are kept one by one because a new tool must clear
// each of them; one box around the whole group would also cover the gaps between its tools.
struct CombineToolGroup {
  std::vector<Solid> solids;
  Mode mode = Mode::NewBody;
  std::vector<BBox> boxes;
};

std::expected<Solid, std::string> combine_boolean(const Solid& a, const Solid& b, cadkernel::ops::boolean::BoolOp op,
                                                  const cadkernel::control::Control& control) {
  auto r = cadkernel::ops::boolean::boolean_with(a, b, op, control);
  if (!r) {
    // Cancellation is passed on without the prefix, so that it does not read as a failed boolean.
    if (r.error().is_cancelled()) return std::unexpected(combine_stopped());
    return std::unexpected("combining with the parts: " + r.error().display());
  }
  return std::move(*r);
}

// Merges by halves, so the recursion is only logarithmically deep: 5 solids split into 2 and 3,
// and the 3 into 1 and 2. The span must not be empty, since halving nothing would never end;
// merge_all answers that case itself.
std::expected<Solid, std::string> combine_merge_range(std::span<const Solid> solids,
                                                      const cadkernel::control::Control& control) {
  if (control.cancelled()) return std::unexpected(combine_stopped());
  if (solids.size() == 1) return solids.front();
  const std::size_t half = solids.size() / 2;
  auto first = combine_merge_range(solids.first(half), control);
  if (!first) return first;
  auto second = combine_merge_range(solids.subspan(half), control);
  if (!second) return second;
  if (control.cancelled()) return std::unexpected(combine_stopped());
  return first->merged(*second);
}

// Even hits from a point just outside a face along its outward normal: the lump faces outward. None when
// no face decides.
std::optional<bool> lump_faces_outward(const Solid& lump) {
  // On a cube facing outward, a ray leaving the top meets no other wall: 0 hits, even. Turned
  // inside out, the normal points through the cube and the ray meets the bottom: 1 hit, odd.
  const auto index = cadkernel::query::SolidIndex::new_(lump);
  for (std::size_t f = 0; f < lump.faces.size(); ++f) {
    const auto& face = lump.faces[f];
    const auto& poly = index.polys[f];
    BBox uv;
    for (const auto& loop : poly.loops)
      for (const auto p : loop) uv.grow(cadkernel::math::Vec3{p.x, p.y, 0.0});
    if (uv.is_empty()) continue;
    // The middle of the parameter box can fall in a hole or outside a concave outline, so the
    // point is used only if it proves to lie inside the face.
    const double u = (uv.min.x + uv.max.x) * 0.5;
    const double v = (uv.min.y + uv.max.y) * 0.5;
    const auto p = face.surface.eval(u, v);
    if (cadkernel::topo::facepoly::locate_in_face(lump, face, poly, p, 1e-6) != cadkernel::topo::facepoly::Loc::In)
      continue;
    const auto [hits, unreliable] = index.ray_hits(p, face.normal_at(p));
    if (unreliable) continue;
    // A hit within 1e-5 of the start, on an edge or at a grazing angle could be counted wrongly
    // and flip the parity, so the next face is tried instead.
    const bool undecided = std::any_of(hits.begin(), hits.end(),
                                       [](const auto& h) { return h.t <= 10.0 * 1e-6 || h.on_edge || h.grazing; });
    if (undecided) continue;
    return hits.size() % 2 == 0;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Solid, std::string> merge_all(std::span<const Solid> solids, const cadkernel::control::Control& control) {
  // No solids give a solid without faces rather than an error. The cancel check is repeated here
  // because combine_merge_range is not entered.
  if (solids.empty()) {
    if (control.cancelled()) return std::unexpected(combine_stopped());
    return Solid{};
  }
  return combine_merge_range(solids, control);
}

// Splits a body into its lumps or returns it whole, never a part of the split. A sheet, a body
// without faces and a body of one lump each come back as a single piece, so the result is never
// empty.
std::vector<Solid> apart(const Solid& body) {
  const auto kind = body.kind();
  if (body.faces.empty() || kind == cadkernel::topo::BodyKind::Sheet) return {body};
  auto lumps = body.lumps();
  if (lumps.size() <= 1) return {body};
  for (const auto& lump : lumps) {
    const auto outward = lump_faces_outward(lump);
    // The ray test decides where it can, and volume only where no face gave an answer. One lump
    // facing inward keeps the whole body together, as it would enclose no material alone. The
    // volume test is negated so that a NaN also keeps the body whole.
    if (outward) {
      if (!*outward) return {body};
    } else if (!(cadkernel::query::mass_props(lump).volume > 0.0)) {
      return {body};
    }
  }
  return lumps;
}

// Lists the bodies a tool affects, by index in ascending order. combine relies on that order for
// its binary search, for choosing the body that survives a union and for erasing from the back.
std::expected<std::vector<std::size_t>, std::string> acted_on(const Solid& tool, Mode mode,
                                                              std::span<const Solid> bodies,
                                                              std::span<const std::optional<BodyKey>> keys,
                                                              const cadkernel::control::Control& control) {
  const BBox tb = combine_box_of(tool);
  const double td = combine_diagonal(tb);
  std::vector<std::size_t> met;
  for (std::size_t j = 0; j < bodies.size(); ++j) {
    const BBox bb = combine_box_of(bodies[j]);
    if (tb.is_empty() || bb.is_empty()) continue;
    // The tolerance follows the larger of the two diagonals: for 100 and 50 it is 1e-5. The cheap
    // box test uses it first, and the exact query then gets the same value.
    const double tol = 1e-7 * std::max(td, combine_diagonal(bb));
    if (tb.min.x > bb.max.x + tol || bb.min.x > tb.max.x + tol || tb.min.y > bb.max.y + tol ||
        bb.min.y > tb.max.y + tol || tb.min.z > bb.max.z + tol || bb.min.z > tb.max.z + tol)
      continue;
    // For Add, touching is enough to join, so any answer but Beyond counts. The other modes go on
    // to contact_of, where a mere touch changes nothing and only an overlap counts.
    if (mode == Mode::Add) {
      auto r = cadkernel::query::proximity(tool, bodies[j], false, control, tol);
      if (!r) return std::unexpected(r.error().display());
      if (r->as<cadkernel::query::Proximity::Beyond>() == nullptr) met.push_back(j);
      continue;
    }
    auto r = cadkernel::query::contact_of(tool, bodies[j], control, tol);
    if (!r) {
      if (r.error().is_cancelled()) return std::unexpected(combine_stopped());
      // Bodies past the end of the keys are described in the message as having none.
      const std::optional<BodyKey> key = j < keys.size() ? keys[j] : std::nullopt;
      return std::unexpected(
          fmt::format("the {} can't tell whether it only touches {} or overlaps it, so it won't "
                      "guess whether to change it: {}",
                      combine_mode_word(mode), combine_body_text(key), r.error().display()));
    }
    if (!*r) continue;
    const auto& c = **r;
    // An overlap whose common volume could not be built still counts as met. Leaving it out would
    // make an unscoped intersect pass over that body silently.
    if (c.as<cadkernel::query::Contact::Overlap>() != nullptr ||
        c.as<cadkernel::query::Contact::OverlapUnbuilt>() != nullptr)
      met.push_back(j);
  }
  return met;
}

// Works in three passes: group the tools, merge each group into one solid, then apply the results
// in tool order to a copy of the bodies. Each tool sees what the ones before it left. An error
// returns no list, and the caller's bodies are not modified.
std::expected<std::vector<Solid>, std::string> combine(std::uint64_t feature_id, std::span<const Solid> bodies,
                                                       std::span<const BodyKey> keys, std::span<const BodyKey> scope,
                                                       std::span<const std::pair<Solid, Mode>> tools,
                                                       const cadkernel::control::Control& control) {
  using cadkernel::ops::boolean::BoolOp;
  // Grouping: box-disjoint cut tools, and box-disjoint add tools of a scoped feature, go into one group. The
  // margin between two tools is a thousandth of the part of the tool's box inside the part's box: a
  // through-all cutter reaches far past the part, and its whole length would keep every cutter apart.
  std::vector<CombineToolGroup> groups;
  BBox part_box;
  // The part's box serves only to set margins between tools, so a single tool skips this work and
  // keeps an empty box.
  if (tools.size() > 1) {
    for (const Solid& body : bodies) part_box.grow(combine_box_of(body));
  }
  for (const auto& [tool, mode] : tools) {
    if (control.cancelled()) return std::unexpected(combine_stopped());
    const BBox box = tools.size() > 1 ? combine_tight_box(tool) : BBox{};
    // Take a cutter 6 by 6 and 1000 long through a plate 10 thick. The part inside measures 6 by 6
    // by 10 with a diagonal of about 13.1, giving a margin of 0.013; the full length would give
    // about 1.
    const BBox inside = combine_overlap(box, part_box) ? combine_within(box, part_box) : box;
    const double margin = 0.001 * combine_diagonal(inside);
    bool joins = false;
    // Only the last group can take a tool, so Cut, Add, Cut stays three groups and keeps its
    // order. Intersect tools are never grouped: intersecting with A and then B keeps what both
    // share, while intersecting with A and B merged keeps what lies in either.
    if (!groups.empty() && groups.back().mode == mode && (mode == Mode::Cut || (mode == Mode::Add && !scope.empty()))) {
      const BBox grown = combine_grown(box, margin);
      const auto& boxes = groups.back().boxes;
      joins = std::none_of(boxes.begin(), boxes.end(), [&](const BBox& b) { return combine_overlap(grown, b); });
    }
    if (!joins) groups.push_back({{}, mode, {}});
    groups.back().solids.push_back(tool);
    groups.back().boxes.push_back(box);
  }
  std::vector<std::pair<Solid, Mode>> joined;
  joined.reserve(groups.size());
  for (auto& g : groups) {
    if (g.solids.size() == 1) {
      joined.emplace_back(std::move(g.solids.front()), g.mode);
      continue;
    }
    auto one = merge_all(g.solids, control);
    if (!one) return std::unexpected(one.error());
    joined.emplace_back(std::move(*one), g.mode);
  }
  groups.clear();

  std::vector<Solid> out(bodies.begin(), bodies.end());
  std::vector<std::optional<BodyKey>> ks;
  ks.reserve(out.size());
  // ks runs parallel to out from here on, and every insertion or removal must be made in both.
  // Bodies beyond the given keys get an empty entry.
  for (std::size_t i = 0; i < out.size(); ++i) ks.emplace_back(i < keys.size() ? std::optional(keys[i]) : std::nullopt);
  // This looks at the bodies as given, before any tool has run, and applies even when all the
  // tools make new bodies.
  if (!combine_scope_exists(bodies.size(), keys, scope)) return std::unexpected("none of the scoped bodies exists");

  for (auto& [t, mode] : joined) {
    // The tags are salted before any boolean, so the tool faces that enter the list carry tags
    // that depend on the feature's id.
    for (auto& face : t.faces) face.tag = cadkernel::topo::naming::salted_tag(face.tag, feature_id);
    if (mode == Mode::NewBody) {
      const std::size_t was = out.size();
      combine_add_pieces(t, out);
      // The new pieces get empty keys. Later Cut and Intersect tools of this call therefore pass
      // over them, while a later unscoped Add can still join them.
      ks.resize(ks.size() + (out.size() - was));
      continue;
    }
    const std::string_view word = combine_mode_word(mode);
    if (auto ok = require_solid(t, word); !ok) return std::unexpected(ok.error());
    // Each lump is added separately, so a tool of two distant lumps can join two bodies without
    // merging them with each other. out is updated after each lump, and the next one is tested
    // against the result.
    if (mode == Mode::Add && scope.empty()) {
      for (auto& lump : apart(t)) {
        auto met = acted_on(lump, Mode::Add, out, ks, control);
        if (!met) return std::unexpected(met.error());
        if (met->empty()) {
          out.push_back(std::move(lump));
          ks.emplace_back();
          continue;
        }
        for (const std::size_t i : *met)
          if (auto ok = require_solid(out[i], word); !ok) return std::unexpected(ok.error());
        auto u = combine_boolean(out[met->front()], lump, BoolOp::Union, control);
        if (!u) return std::unexpected(u.error());
        // All bodies the lump met become one. With indices 1, 3 and 4 met, the union takes place 1
        // and keeps that key, and bodies 4 and 3 are then removed.
        for (std::size_t k = 1; k < met->size(); ++k) {
          u = combine_boolean(*u, out[(*met)[k]], BoolOp::Union, control);
          if (!u) return std::unexpected(u.error());
        }
        out[met->front()] = std::move(*u);
        // Runs from the last index down and stops before the first. Erasing 3 before 4 would shift
        // the body at 4 to 3 and leave the remaining index wrong.
        for (std::size_t k = met->size(); k-- > 1;) {
          out.erase(out.begin() + static_cast<std::ptrdiff_t>((*met)[k]));
          ks.erase(ks.begin() + static_cast<std::ptrdiff_t>((*met)[k]));
        }
      }
      continue;
    }
    if (mode == Mode::Add) {
      // A scoped Add joins only the first scoped body in list order, without testing whether the
      // tool reaches it. The other bodies in scope stay as they are.
      const auto target = std::find_if(ks.begin(), ks.end(), [&](const auto& k) { return combine_in_scope(scope, k); });
      // The scope was checked at the start, but an earlier tool of this call may have used up its
      // bodies. The tool then becomes a body of its own, not split into lumps.
      if (target == ks.end()) {
        out.push_back(std::move(t));
        ks.emplace_back();
        continue;
      }
      Solid& body = out[static_cast<std::size_t>(target - ks.begin())];
      if (auto ok = require_solid(body, word); !ok) return std::unexpected(ok.error());
      auto u = combine_boolean(body, t, BoolOp::Union, control);
      if (!u) return std::unexpected(u.error());
      body = std::move(*u);
      continue;
    }
    // Cut and Intersect act on keyed bodies only, never on bodies this feature made.
    const auto acts = [&](const std::optional<BodyKey>& k) {
      return k && (scope.empty() || combine_in_scope(scope, k));
    };
    // This is tested for each tool again, because an earlier cut may have removed the last body
    // the tool could act on.
    if (std::none_of(ks.begin(), ks.end(), acts))
      return std::unexpected(fmt::format("{} needs an existing body", word));
    // Without a scope, an intersect changes only the bodies it overlaps and leaves the rest whole.
    // With one, every scoped body is intersected, so a body clear of the tool comes out empty and
    // is removed.
    const bool unscoped_intersect = mode == Mode::Intersect && scope.empty();
    std::vector<std::size_t> candidates;
    if (unscoped_intersect) {
      auto met = acted_on(t, Mode::Intersect, out, ks, control);
      if (!met) return std::unexpected(met.error());
      candidates = std::move(*met);
    }
    const BoolOp op = mode == Mode::Cut ? BoolOp::Subtract : BoolOp::Intersect;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!acts(ks[i])) continue;
      if (unscoped_intersect && !std::binary_search(candidates.begin(), candidates.end(), i)) continue;
      if (auto ok = require_solid(out[i], word); !ok) return std::unexpected(ok.error());
      auto r = combine_boolean(out[i], t, op, control);
      if (!r) return std::unexpected(r.error());
      // acted_on reported an overlap here, so an empty result contradicts it. Failing keeps the
      // body from being dropped on the strength of that result.
      if (unscoped_intersect && r->faces.empty()) {
        const std::string d = combine_body_text(ks[i]);
        return std::unexpected(
            fmt::format("what this intersect shares with {} came out empty although they overlap "
                        "(their common volume couldn't be worked out), so it won't remove {}",
                        d, d));
      }
      out[i] = std::move(*r);
    }
    // Emptied bodies are removed only after the loop, because candidates holds indices into the
    // unshortened list. Going backwards keeps the indices still to be visited valid.
    for (std::size_t i = out.size(); i-- > 0;) {
      if (!out[i].faces.empty()) continue;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
      ks.erase(ks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return out;
}

namespace {

template <std::size_t N>
std::expected<std::optional<FaceSets<N>>, std::string> face_sets_of(
    std::span<const Solid> bodies, const std::array<std::vector<feature::FaceRef>, N>& refs) {
  // One empty list gives no value rather than an error, and this is settled before any reference
  // is resolved. A bad reference in another list then goes unreported.
  for (const auto& list : refs)
    if (list.empty()) return std::nullopt;
  FaceSets<N> sets;
  bool first = true;
  for (std::size_t l = 0; l < N; ++l) {
    for (const auto& ref : refs[l]) {
      auto found = refs::resolve_face(bodies, ref);
      if (!found) return std::unexpected(found.error());
      // The first face resolved fixes the body, and faces in all later lists must match it, not
      // just those in the same list.
      if (first) {
        sets.body = found->body;
        first = false;
      } else if (found->body != sets.body) {
        return std::unexpected("the faces must all be on one body");
      }
      // Indices follow the order of the references, and a face named twice is listed twice.
      sets.faces[l].push_back(found->index);
    }
  }
  return sets;
}

}  // namespace

std::expected<std::optional<FaceSets<2>>, std::string> face_sets(
    std::span<const Solid> bodies, const std::array<std::vector<feature::FaceRef>, 2>& refs) {
  return face_sets_of<2>(bodies, refs);
}

std::expected<std::optional<FaceSets<3>>, std::string> face_sets(
    std::span<const Solid> bodies, const std::array<std::vector<feature::FaceRef>, 3>& refs) {
  return face_sets_of<3>(bodies, refs);
}

// Returns only the added pieces, with the tags and order combine would give them. The existing
// bodies are not needed, just their count and keys for the scope check.
std::expected<std::vector<Solid>, std::string> combine_new_bodies(std::uint64_t feature_id, std::size_t count,
                                                                  std::span<const BodyKey> keys,
                                                                  std::span<const BodyKey> scope,
                                                                  std::span<const std::pair<Solid, Mode>> tools,
                                                                  const cadkernel::control::Control& control) {
  for (const auto& tool : tools) {
    // The other modes would have to change existing bodies, which are not passed in. All tools are
    // checked before the first is copied.
    if (tool.second != Mode::NewBody) base::panic("only new bodies are appended");
    if (control.cancelled()) return std::unexpected(combine_stopped());
  }
  if (!combine_scope_exists(count, keys, scope)) return std::unexpected("none of the scoped bodies exists");
  std::vector<Solid> out;
  for (const auto& [tool, mode] : tools) {
    // The tools are read-only, so the retagging is done on a copy.
    Solid t = tool;
    for (auto& face : t.faces) face.tag = cadkernel::topo::naming::salted_tag(face.tag, feature_id);
    combine_add_pieces(t, out);
  }
  return out;
}

}  // namespace ombric_part::part
