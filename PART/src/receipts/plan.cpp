// Repair plans: each face a feature's picks name, compared between the healthy and the current bodies, with
// replacement faces (and edges, for edge picks) ranked by name, surface, size and position.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "base/order.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/receipts.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using cadkernel::topo::naming::salted_tag;
using receipts::Evidence;
using receipts::RefStatus;
using receipts::Suggestion;
using Surface = cadkernel::geom::surface::Surface;
using Curve = cadkernel::geom::curve::Curve;

// Compares the faces a feature's picks name on two sets of bodies, the part's own and those of a
// healthy part, both fetched through bodies_before for the same feature id. Part::repair_plan
// splits each pick into distinct face names and RepairPlanner::status classifies each one. From
// Changed upward, faces_like scores replacement faces, and for an edge pick edge_step then edits
// that finished list, so it must run second. Bodies carry stamped tags, while picks carry a
// feature and a plain tag; stamped_of goes one way and the name map the other.
constexpr double REPAIR_TINY = 2.2250738585072014e-308;

// The hint is left out, so the same face picked at two places counts as one name.
bool same_name(const feature::FaceRef& a, const feature::FaceRef& b) {
  return a.feature == b.feature && a.tag == b.tag;
}

// Faces on a body carry the tag salted with the feature id, so a reference must be converted
// before it is compared with Face::tag.
std::uint64_t stamped_of(const feature::FaceRef& f) { return salted_tag(f.tag, f.feature); }

// Edge counts per loop, in loop order: a square face with a one-edge round hole gives 4, 1.
std::vector<std::size_t> loop_structure(const cadkernel::topo::Face& f) {
  std::vector<std::size_t> out;
  for (const auto& loop : f.loops) out.push_back(loop.size());
  return out;
}

struct AreaCentre {
  double area = 0.0;
  Vec3 centre;
};

AreaCentre area_centre(const Solid& body, std::size_t face) {
  const auto i = cadkernel::integrate::face_integrals_about(body, face, {0, 0, 0});
  AreaCentre out{i.area, {0, 0, 0}};
  // A face with almost no area keeps the origin as its centre, which avoids dividing by zero.
  if (i.area > 1e-300) out.centre = i.area_moment / i.area;
  return out;
}

Vec3 outward_normal(const cadkernel::topo::Face& f, const Surface::Plane& p) { return f.reversed ? -p.f.z : p.f.z; }

// Whether the candidate lies on the lost face's plane or cylinder.
bool same_surface(const cadkernel::topo::Face& lost, const cadkernel::topo::Face& cand) {
  // The normals must point the same way, so the opposite side of a thin plate is no match even
  // where the planes nearly coincide. The last term is the distance of the candidate's origin from
  // the lost plane.
  if (const auto* p0 = std::get_if<Surface::Plane>(&lost.surface.kind)) {
    const auto* p = std::get_if<Surface::Plane>(&cand.surface.kind);
    if (p == nullptr) return false;
    return p0->f.z.cross(p->f.z).length() <= 1e-6 && outward_normal(lost, *p0).dot(outward_normal(cand, *p)) > 0.0 &&
           std::abs(p0->f.z.dot(p->f.o - p0->f.o)) <= 1e-6;
  }
  if (const auto* c0 = std::get_if<Surface::Cylinder>(&lost.surface.kind)) {
    const auto* c = std::get_if<Surface::Cylinder>(&cand.surface.kind);
    if (c == nullptr) return false;
    // Axes may run in opposite directions. The final cross product measures the sideways offset
    // between them, so sliding along the axis makes no difference.
    return std::abs(c->r - c0->r) <= 1e-6 && c0->f.z.cross(c->f.z).length() <= 1e-6 &&
           (c->f.o - c0->f.o).cross(c0->f.z).length() <= 1e-6;
  }
  // Faces of other kinds can become candidates by name only.
  return false;
}

// Whether face b looks like the healthy face h for the edge side test.
bool resembles(const cadkernel::topo::Face& b, const cadkernel::topo::Face& h) {
  const auto* pb = std::get_if<Surface::Plane>(&b.surface.kind);
  const auto* ph = std::get_if<Surface::Plane>(&h.surface.kind);
  // Only the facing direction is compared and not the position, because the face beside a moved
  // edge may itself have moved.
  if (pb != nullptr || ph != nullptr)
    return pb != nullptr && ph != nullptr && outward_normal(b, *pb).dot(outward_normal(h, *ph)) >= 0.999999;
  const auto* cb = std::get_if<Surface::Cylinder>(&b.surface.kind);
  const auto* ch = std::get_if<Surface::Cylinder>(&h.surface.kind);
  if (cb != nullptr || ch != nullptr) return cb != nullptr && ch != nullptr && cb->f.z.cross(ch->f.z).length() <= 1e-6;
  return b.surface.kind.index() == h.surface.kind.index();
}

// A circle is represented by its axis. Curves of other kinds give nothing, and moved_edge then
// does not follow them.
std::optional<Vec3> edge_direction(const cadkernel::topo::Edge& e) {
  if (const auto* l = std::get_if<Curve::Line>(&e.curve.kind)) return l->d;
  if (const auto* c = std::get_if<Curve::Circle>(&e.curve.kind)) return c->f.z;
  return std::nullopt;
}

// The pick with every face name of the lost face renamed to the candidate; plain face picks take its hint.
form::Ref renamed_pick(form::Ref pick, const feature::FaceRef& lost, const feature::FaceRef& to) {
  // The pick was passed by value, so the edits stay in this copy and the caller's pick is
  // untouched.
  for (const auto& ref : pick.refs_mut()) {
    std::visit(
        [&](auto* r) {
          using R = std::remove_cvref_t<decltype(*r)>;
          if constexpr (std::is_same_v<R, feature::FaceRef>) {
            if (same_name(*r, lost)) *r = to;
          } else if constexpr (std::is_same_v<R, feature::EdgeRef> || std::is_same_v<R, feature::VertexRef>) {
            for (auto& f : r->faces) {
              if (same_name(f, lost)) {
                // Only the name changes; the hint of the edge or vertex reference still describes
                // the original spot.
                f.feature = to.feature;
                f.tag = to.tag;
              }
            }
          }
        },
        ref.kind);
  }
  return pick;
}

// Holds references and spans only, so the part, both body lists and the name map must outlive it.
struct RepairPlanner {
  const part::Part& part;
  std::span<const Solid> current;
  std::span<const Solid> healthy;
  const part::NameMap& names;

  std::optional<double> healthy_area(const feature::FaceRef& face) const {
    const auto h = refs::resolve_face(healthy, face);
    if (!h) return std::nullopt;
    return area_centre(healthy[h->body], h->index).area;
  }

  void status(receipts::RepairItem& item) const {
    const auto cur = refs::resolve_face(current, item.face);
    if (!cur) {
      // The error text is the only thing that separates the two cases, so the word "ambiguous" in
      // the messages of refs::resolve_face matters here.
      item.status = cur.error().find("ambiguous") != std::string::npos ? RefStatus::Ambiguous : RefStatus::Lost;
      return;
    }
    const auto old = refs::resolve_face(healthy, item.face);
    if (!old) {
      // Without a healthy face there is nothing to compare with, so a face that resolves now
      // counts as kept and has no area ratio.
      item.status = RefStatus::Kept;
      return;
    }
    const Solid& cb = current[cur->body];
    const Solid& hb = healthy[old->body];
    const double a = area_centre(cb, cur->index).area;
    const double a0 = area_centre(hb, old->index).area;
    item.area_ratio = a / a0;
    // Tested before the area: a face that gained a hole or an edge is Changed even when its area
    // is the same.
    if (loop_structure(cb.face(cur->index)) != loop_structure(hb.face(old->index))) {
      item.status = RefStatus::Changed;
    } else if (std::abs(a - a0) <= std::max(a0, 1.0) * 1e-9) {
      // The areas agree here to 1e-9 of the larger of a0 and 1, so to 5e-8 for an area of 50.
      // Shifted then means that the face sits at another body or face index.
      item.status = *cur == *old ? RefStatus::Kept : RefStatus::Shifted;
    } else {
      // A new area with the same neighbours is a plain resize; other neighbours mean the face was
      // cut or joined differently.
      item.status = receipts::surroundings(hb, old->index) == receipts::surroundings(cb, cur->index)
                        ? RefStatus::Resized
                        : RefStatus::Changed;
    }
  }

  std::vector<Suggestion> faces_like(const receipts::RepairItem& item, const form::Ref& pick) const {
    std::vector<Suggestion> out;
    const auto old = refs::resolve_face(healthy, item.face);
    if (!old) return out;
    const Solid& hb = healthy[old->body];
    const auto [a0, c0] = area_centre(hb, old->index);
    // Written as a negation so that a NaN area is turned away too; the area is a divisor below.
    if (!(a0 > 0.0)) return out;
    const auto n0 = receipts::meets(hb, old->index);
    // The square root of the area serves as the face's own length scale, so large faces tolerate
    // larger moves.
    const double reach = std::sqrt(a0);
    const std::uint64_t s = stamped_of(item.face);
    const auto& lost = hb.face(old->index);
    for (const Solid& body : current) {
      for (std::size_t f = 0; f < body.faces.size(); ++f) {
        const auto& cand = body.faces[f];
        const bool u = same_surface(lost, cand);
        const bool n = cand.tag == s;
        if (!n && !u) continue;
        const auto [a, c] = area_centre(body, f);
        const double p = std::max(1.0 - (c - c0).length() / reach, 0.0);
        // A candidate known by its surface alone must have its centre within that reach; one with
        // the right name may lie anywhere.
        if (!n && p <= 0.0) continue;
        const double r = a / a0;
        // Name, surface, size and closeness weigh the same. For a lost area of 100, an unnamed
        // face on the same plane with area 80 and its centre 2 away scores (0 + 1 + 0.8 + 0.8) / 4
        // = 0.65. With area 50 and 6 away it scores 0.475 and is dropped.
        const double score = ((n ? 1.0 : 0.0) + (u ? 1.0 : 0.0) + std::min(r, 1.0 / r) + p) / 4.0;
        if (score < 0.5) continue;
        std::vector<std::string> labels;
        for (const std::uint64_t t : receipts::meets(body, f)) {
          // Neighbours the healthy face already had explain nothing, so only new ones are
          // reported.
          if (n0.contains(t)) continue;
          if (const auto e = names.find(t); e != names.end()) labels.push_back(part.feature_label(e->second.feature));
        }
        std::ranges::sort(labels);
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
        const auto entry = names.find(cand.tag);
        // A face missing from the name map cannot be written as a reference, so it cannot be
        // suggested.
        if (entry == names.end()) continue;
        Suggestion sug{{entry->second.feature, entry->second.tag, refs::face_hint(body, f)}, pick, {}, r, score};
        if (n) sug.evidence.emplace_back(Evidence::SameName{});
        if (u)
          sug.evidence.emplace_back(Evidence::SameSurface{std::holds_alternative<Surface::Plane>(cand.surface.kind)});
        if (!labels.empty()) sug.evidence.emplace_back(Evidence::NowMeets{std::move(labels)});
        sug.pick = renamed_pick(pick, item.face, sug.face);
        out.push_back(std::move(sug));
      }
    }
    // The arguments are swapped to put the best score first; equal scores keep body and face
    // order.
    std::ranges::stable_sort(
        out, [](const Suggestion& x, const Suggestion& y) { return base::total_less(y.score, x.score); });
    return out;
  }

  struct Chosen {
    std::size_t body = 0;
    std::size_t edge = 0;
    double score = 0.0;
  };

  // Finds where the edge is now. An edge that still resolves is taken with full score; otherwise
  // each current edge of the same curve kind, with a parallel direction and at least one face of
  // the old names, is scored against the healthy edge.
  std::optional<Chosen> moved_edge(const feature::EdgeRef& edge) const {
    if (const auto found = refs::resolve_edge(current, edge)) return Chosen{found->body, found->index, 1.0};
    const auto old = refs::resolve_edge(healthy, edge);
    if (!old) return std::nullopt;
    const Solid& hb = healthy[old->body];
    const auto uses = hb.edge_faces();
    const auto& he = hb.edge(old->index);
    const auto d0 = edge_direction(he);
    if (uses[old->index].size() != 2 || !d0) return std::nullopt;
    const Vec3 m0 = he.curve.eval((he.t0 + he.t1) / 2.0);
    const double l0 = he.curve.length(he.t0, he.t1);
    // The floor keeps the division by diag valid for a body without vertices or extent.
    double diag = REPAIR_TINY;
    if (!hb.vertices.empty()) {
      Vec3 lo = hb.vertices.front(), hi = lo;
      for (const Vec3 v : hb.vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
      diag = std::max((hi - lo).length(), REPAIR_TINY);
    }
    const std::uint64_t sa = stamped_of(edge.faces[0]), sb = stamped_of(edge.faces[1]);
    const auto& h0 = hb.face(uses[old->index][0].face);
    const auto& h1 = hb.face(uses[old->index][1].face);
    // One face must still carry the tag of a healthy neighbour while the other looks like the
    // opposite neighbour. Only the first argument's tag is tested, hence the call in both orders
    // below.
    const auto side = [&](const cadkernel::topo::Face& a, const cadkernel::topo::Face& b) {
      return (a.tag == h0.tag && resembles(b, h1)) || (a.tag == h1.tag && resembles(b, h0));
    };
    std::optional<Chosen> best;
    for (std::size_t bi = 0; bi < current.size(); ++bi) {
      const Solid& body = current[bi];
      const auto cuses = body.edge_faces();
      for (std::size_t e = 0; e < body.edges.size(); ++e) {
        if (cuses[e].size() != 2) continue;
        const auto& ce = body.edges[e];
        if (ce.curve.kind.index() != he.curve.kind.index()) continue;
        const auto& fa = body.face(cuses[e][0].face);
        const auto& fb = body.face(cuses[e][1].face);
        const bool na = fa.tag == sa || fa.tag == sb;
        const bool nb = fb.tag == sa || fb.tag == sb;
        if (!na && !nb) continue;
        const auto d = edge_direction(ce);
        if (!d || d0->cross(*d).length() > 1e-6) continue;
        if (!side(fa, fb) && !side(fb, fa)) continue;
        const Vec3 m = ce.curve.eval((ce.t0 + ce.t1) / 2.0);
        const double l = ce.curve.length(ce.t0, ce.t1);
        // The mean of names, closeness and length. One face still named, a midpoint 10 away on a
        // diagonal of 100, and lengths 20 and 25 give (0.5 + 0.9 + 0.8) / 3, about 0.73.
        const double score =
            (0.5 * ((na ? 1.0 : 0.0) + (nb ? 1.0 : 0.0)) + std::max(1.0 - (m - m0).length() / diag, 0.0) +
             std::min(l, l0) / std::max({l, l0, REPAIR_TINY})) /
            3.0;
        // The strict comparison keeps the earliest edge on a tie.
        if (!best || score > best->score) best = Chosen{bi, e, score};
      }
    }
    if (!best || best->score < 0.5) return std::nullopt;
    return best;
  }

  void edge_step(const receipts::RepairItem& item, const feature::EdgeRef& edge, std::vector<Suggestion>& out) const {
    const auto chosen = moved_edge(edge);
    if (!chosen) return;
    const Solid& body = current[chosen->body];
    const auto uses = body.edge_faces();
    const auto named = part::edge_ref_of(names, body, chosen->edge, uses[chosen->edge]);
    if (!named) return;
    const std::uint64_t na = stamped_of(named->faces[0]), nb = stamped_of(named->faces[1]);
    const std::uint64_t pa = stamped_of(edge.faces[0]), pb = stamped_of(edge.faces[1]);
    // The edge still lies between the same two names, in either order, so there is no other pick
    // to offer.
    if ((na == pa && nb == pb) || (na == pb && nb == pa)) return;
    // Chooses which face of the found edge stands in for the lost one; a face that still has the
    // lost name wins.
    std::size_t pick_side = 0;
    if (same_name(named->faces[0], item.face)) {
      pick_side = 0;
    } else if (same_name(named->faces[1], item.face)) {
      pick_side = 1;
    } else if (same_name(edge.faces[0], item.face) && same_name(edge.faces[1], item.face)) {
      pick_side = 0;
    } else {
      const auto& kept = same_name(edge.faces[0], item.face) ? edge.faces[1] : edge.faces[0];
      if (same_name(named->faces[0], kept)) {
        if (same_name(named->faces[0], named->faces[1])) return;
        pick_side = 1;
      }
    }
    const form::Ref edge_pick = form::Ref::Edge{*named};
    // Suggestions bordering the moved edge offer that whole edge instead of the old pick with one
    // name swapped.
    for (auto& s : out) {
      if (same_name(s.face, named->faces[0]) || same_name(s.face, named->faces[1])) s.pick = edge_pick;
    }
    const auto& side = named->faces[pick_side];
    const auto same = std::ranges::find_if(out, [&](const Suggestion& s) { return same_name(s.face, side); });
    if (same != out.end()) {
      // Moved out before the erase, which invalidates the iterator. Its pick was already replaced
      // by the loop above.
      Suggestion s = std::move(*same);
      out.erase(same);
      s.score = std::max(s.score, chosen->score);
      s.evidence.emplace_back(Evidence::EdgeMoved{});
      out.insert(out.begin(), std::move(s));
      return;
    }
    // The ratio of 1.0 is a fallback, replaced below when the healthy area can be found.
    Suggestion s{side, edge_pick, {Evidence::EdgeMoved{}}, 1.0, chosen->score};
    const std::uint64_t side_tag = stamped_of(side);
    // Looks up the actual face behind the name, since the hint and area have to be measured on the
    // body.
    for (const auto& use : uses[chosen->edge]) {
      if (body.face(use.face).tag != side_tag) continue;
      if (const auto e = names.find(side_tag); e != names.end())
        s.face = {e->second.feature, e->second.tag, refs::face_hint(body, use.face)};
      if (const auto a0 = healthy_area(item.face))
        s.area_ratio = area_centre(body, use.face).area / std::max(*a0, REPAIR_TINY);
      break;
    }
    // Goes first whatever its score, so the list is no longer strictly sorted after this step.
    out.insert(out.begin(), std::move(s));
  }
};

}  // namespace

std::string receipts::Evidence::words() const {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SameName>) return "same name";
        if constexpr (std::is_same_v<K, SameSurface>) return k.plane ? "same plane" : "same surface";
        if constexpr (std::is_same_v<K, EdgeMoved>) return "its edge moved here";
        if constexpr (std::is_same_v<K, NowMeets>) {
          // Labels A and B read "now meets A and B".
          std::string out = "now meets ";
          for (std::size_t i = 0; i < k.labels.size(); ++i) out += (i > 0 ? " and " : "") + k.labels[i];
          return out;
        }
      },
      kind);
}

std::string receipts::Suggestion::reason() const {
  std::string out = "Likely \u00b7 ";
  for (std::size_t i = 0; i < evidence.size(); ++i) out += (i > 0 ? ", " : "") + evidence[i].words();
  // Capped at 100, so a face that grew to 1.3 times its area reads 100 %, while a ratio of 0.804
  // reads 80 %.
  const double percent = std::round(std::min(area_ratio, 1.0) * 100.0);
  return out + " \u00b7 " + std::to_string(static_cast<long long>(percent)) + " %";
}

// Neighbours are gathered as tags, so several faces with one tag count once, and body or face
// indices play no part in comparisons.
std::set<std::uint64_t> receipts::meets(const Solid& body, std::size_t face) {
  std::set<std::uint64_t> out;
  const auto uses = body.edge_faces();
  for (const auto& loop : body.face(face).loops) {
    for (const auto& co : loop) {
      for (const auto& use : uses.at(co.edge)) {
        if (use.face != face) out.insert(body.face(use.face).tag);
      }
    }
  }
  return out;
}

// The count of faces sharing the tag reveals a split that leaves the neighbouring tags unchanged.
std::pair<std::set<std::uint64_t>, std::size_t> receipts::surroundings(const Solid& body, std::size_t face) {
  return {meets(body, face), body.faces_with_tag(body.face(face).tag).size()};
}

std::expected<std::vector<receipts::RepairItem>, std::string> part::Part::repair_plan(std::uint64_t id,
                                                                                      const Part& healthy) const {
  const auto current = bodies_before(id);
  if (!current) return std::unexpected(current.error());
  const auto before = healthy.bodies_before(id);
  if (!before) return std::unexpected(before.error());
  const auto at = state.find(id);
  if (!at) return std::unexpected("no feature #" + std::to_string(id));
  // The planner keeps a reference to this map, so it has to be a named local.
  const NameMap names = tag_names(results);
  const RepairPlanner planner{*this, **current, **before, names};
  const auto& kind = state.features[*at].kind;

  std::vector<receipts::RepairItem> plan;
  for (const auto& slot : kind.info().picks) {
    const auto picks = kind.picks(slot.name);
    for (std::size_t index = 0; index < picks.size(); ++index) {
      form::Ref walked = picks[index];
      std::vector<feature::FaceRef> faces;
      // A face without its own hint takes that of its edge or vertex. Repeated names are dropped,
      // so the first hint stays.
      const auto add = [&](feature::FaceRef f, const std::optional<Vec3>& hint) {
        if (!f.hint) f.hint = hint;
        if (std::ranges::none_of(faces, [&](const feature::FaceRef& g) { return same_name(f, g); })) faces.push_back(f);
      };
      for (const auto& ref : walked.refs_mut()) {
        std::visit(
            [&](auto* r) {
              using R = std::remove_cvref_t<decltype(*r)>;
              if constexpr (std::is_same_v<R, feature::FaceRef>) {
                add(*r, std::nullopt);
              } else if constexpr (!std::is_same_v<R, std::uint64_t>) {
                // The plain integer alternative names no face and is skipped.
                for (const auto& f : r->faces) add(f, r->hint);
              }
            },
            ref.kind);
      }
      const auto edge = picks[index].edge();
      for (const auto& face : faces) {
        receipts::RepairItem item{face, slot.name, index, RefStatus::Kept, std::nullopt, {}};
        planner.status(item);
        // Depends on the declaration order of RefStatus: Changed and whatever follows it get
        // suggestions.
        if (item.status >= RefStatus::Changed) {
          item.suggestions = planner.faces_like(item, picks[index]);
          if (edge) planner.edge_step(item, *edge, item.suggestions);
        }
        // Kept faces are listed as well, with no suggestions.
        plan.push_back(std::move(item));
      }
    }
  }
  return plan;
}

}  // namespace ombric_part
