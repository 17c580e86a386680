// Rounds: fillets and equal chamfers of picked edges, the full round of a rib's top, the round rolled
// between two face sets, and the round of one edge whose radius changes from end to end.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/part/result.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// An infinite size would pass a plain v > 0.0, so finiteness is tested as well; NaN, zero and
// negative values fail too.
bool blend_positive(double v) { return std::isfinite(v) && v > 0.0; }

// The body list with one body replaced by the kernel's result, its new faces named by the feature.
ArmResult blend_replaced(std::uint64_t feature, std::span<const Solid> bodies, std::size_t at,
                         cadkernel::Result<Solid> made) {
  if (!made) return std::unexpected(made.error().display());
  // The whole list is copied, so every other body keeps its position and `at` means the same body
  // in the old list and the new one.
  std::vector<Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  out[at] = stamp_new(feature, bodies[at].faces, std::move(*made), 0, tags);
  return Eval::modified(std::move(out), std::move(tags));
}

// Picks may lie on several bodies, so their edges are gathered per body and each body gets one
// kernel call with all of its edges. Picks of edge 5 on body 2, edge 1 on body 0 and edge 7 on
// body 2 give {0: [1], 2: [5, 7]}. One failure fails the whole feature; no partly blended list is
// returned.
ArmResult blend_groups(std::uint64_t feature, std::span<const Solid> bodies, bool chamfer,
                       std::span<const feature::EdgeRef> edges, double size) {
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (const auto& ref : edges) {
    // Every pick is resolved against the incoming bodies before anything is blended. Blending
    // between picks would renumber edges under the indices already collected.
    const auto found = refs::resolve_edge(bodies, ref);
    if (!found) return std::unexpected(found.error());
    groups[found->body].push_back(found->index);
  }
  std::vector<Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  for (const auto& [at, indices] : groups) {
    if (auto ok = require_solid(bodies[at], "this operation"); !ok) return std::unexpected(ok.error());
    auto made = chamfer ? cadkernel::ops::blend::chamfer(bodies[at], indices, size)
                        : cadkernel::ops::blend::fillet(bodies[at], indices, size);
    if (!made) return std::unexpected(made.error().display());
    // The result goes into the copy, while the faces it is compared with come from the untouched
    // input. One tag list collects the tags for all blended bodies.
    out[at] = stamp_new(feature, bodies[at].faces, std::move(*made), 0, tags);
  }
  return Eval::modified(std::move(out), std::move(tags));
}

// Whether the picked top meets a side in an inside corner, as the face a rib stands on does.
bool full_round_on_floor(const Solid& body, std::span<const std::size_t> centre, std::span<const std::size_t> sides) {
  const auto in = [](std::span<const std::size_t> set, std::size_t f) {
    return std::find(set.begin(), set.end(), f) != set.end();
  };
  // Looks at each edge where a top face and a side face meet, and lets the angle between them
  // decide. Edges touching only one of the two sets are passed over.
  const auto uses = body.edge_faces();
  for (std::size_t e = 0; e < body.edges.size() && e < uses.size(); ++e) {
    const cadkernel::topo::EdgeUse* top = nullptr;
    const cadkernel::topo::EdgeUse* side = nullptr;
    for (const auto& u : uses[e]) {
      if (top == nullptr && in(centre, u.face)) top = &u;
      if (side == nullptr && in(sides, u.face)) side = &u;
    }
    if (top == nullptr || side == nullptr) continue;
    const auto& edge = body.edges[e];
    const Vec3 p = body.vertex(edge.v0);
    const Vec3 chord = body.vertex(edge.v1) - p;
    // A closed edge starts and ends at one point, so its chord has no direction; +Z stands in,
    // which keeps unit() from dividing by zero.
    Vec3 d = chord.length() < 1e-300 ? Vec3{0, 0, 1} : chord.unit();
    // The direction must follow the way the top face runs along the edge, because the cross
    // product below changes sign with it.
    if (!top->fwd) d = -d;
    const Vec3 n_c = body.face(top->face).normal_at(p);
    const Vec3 n_s = body.face(side->face).normal_at(p);
    // The cross product points from the edge into the top face. With normal (0,0,1) and direction
    // (1,0,0) it is (0,1,0). A wall rising from a floor has normal (0,1,0) there, giving 1, an
    // inside corner; the flank under a real rib top has (0,-1,0), giving -1. One inside corner is
    // enough to answer true.
    if (n_c.cross(d).unit().dot(n_s) > 0.0) return true;
  }
  return false;
}

}  // namespace

std::expected<Eval, std::string> Part::blend(std::uint64_t feature, std::span<const Solid> bodies, bool chamfer,
                                             std::span<const feature::EdgeRef> edges, double size) {
  const std::string_view name = chamfer ? "chamfer" : "fillet";
  // Without this check an empty selection would produce no groups, and the feature would appear to
  // succeed without the kernel being called.
  if (edges.empty()) return std::unexpected(std::string("no edge selected"));
  if (!blend_positive(size)) return std::unexpected(fmt::format("the {} size must be positive, not {}", name, base::display(size)));
  // The checks that follow sort failures by marker text in the message. Each puts a plain sentence
  // first and keeps the original message after a line break; a failure that matches none of them
  // is returned as it came.
  auto done = blend_groups(feature, bodies, chamfer, edges, size);
  // A smooth edge has nothing to do with the size: the rebuild names the edge (the kernel's text numbers it).
  if (!done && done.error().find(cadkernel::ops::blend::SMOOTH_EDGE) != std::string::npos) {
    return std::unexpected(fmt::format("an edge's faces meet smoothly, there is no corner to {}; pick sharp edges\n{}",
                                       chamfer ? "bevel" : "round", done.error()));
  }
  // Nor does an edge beside a freeform face whose blend is not the fillet made there: the rebuild names it too.
  if (!done && done.error().find(cadkernel::ops::blend::FREEFORM_FACE) != std::string::npos) {
    return std::unexpected(
        fmt::format("an edge beside a freeform face can't be {}\n{}", chamfer ? "bevelled" : "rounded", done.error()));
  }
  // Tested last, so an edge that failed for its smooth or freeform faces isn't blamed on the size.
  if (!done && is_internal(done.error())) {
    return std::unexpected(fmt::format("the {} ({}) is too big for the faces beside these edges; try a smaller size\n{}",
                                       name, base::display(size), done.error()));
  }
  return done;
}

// Resolves the three picks to face sets on one body, refuses a floor picked as the top, then hands
// the sets to the kernel. The order side, centre, side in the array fixes the order in which they
// are unpacked below.
ArmResult full_round_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                         const feature::FeatureKind::FullRound& kind) {
  const auto sets = face_sets(bodies, std::array<std::vector<feature::FaceRef>, 3>{kind.side1, kind.centre, kind.side2});
  if (!sets) return std::unexpected(sets.error());
  // The result has two layers: an error when a pick can't be resolved, and an empty value, which
  // is reported as an incomplete selection.
  if (!*sets) return std::unexpected(std::string("pick the rib's two sides and its top"));
  const auto& [side1, centre, side2] = (*sets)->faces;
  const Solid& body = bodies[(*sets)->body];
  // The floor test treats both sides alike, so it gets them merged; the kernel call still needs
  // them as separate sets.
  std::vector<std::size_t> sides = side1;
  sides.insert(sides.end(), side2.begin(), side2.end());
  if (full_round_on_floor(body, centre, sides)) {
    return std::unexpected(std::string("cannot round this rib: pick the rib's top, not the face it stands on"));
  }
  return blend_replaced(feature.id, bodies, (*sets)->body,
                        cadkernel::ops::blend::fillet_full_round(body, side1, centre, side2));
}

ArmResult face_fillet_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                          const feature::FeatureKind::FaceFillet& kind) {
  if (!blend_positive(kind.radius)) {
    return std::unexpected("the fillet radius must be positive, not " + base::display(kind.radius));
  }
  const auto sets = face_sets(bodies, std::array<std::vector<feature::FaceRef>, 2>{kind.a, kind.b});
  if (!sets) return std::unexpected(sets.error());
  if (!*sets) return std::unexpected(std::string("pick the two sets of faces to round between"));
  // Both sets index faces of the same body, the one named by the sets' body number, so that body
  // is also the one replaced.
  const auto& [a, b] = (*sets)->faces;
  return blend_replaced(feature.id, bodies, (*sets)->body,
                        cadkernel::ops::blend::fillet_faces(bodies[(*sets)->body], a, b, kind.radius));
}

ArmResult variable_fillet_arm(const feature::Feature& feature, std::span<const Solid> bodies,
                              const feature::FeatureKind::VariableFillet& kind) {
  if (!blend_positive(kind.start) || !blend_positive(kind.end)) {
    return std::unexpected(
        fmt::format("both radii must be positive, not {} and {}", base::display(kind.start), base::display(kind.end)));
  }
  const auto edge = refs::resolve_edge(bodies, kind.edge);
  if (!edge) return std::unexpected(edge.error());
  const auto from = refs::resolve_vertex(bodies, kind.from);
  if (!from) return std::unexpected(from.error());
  const std::string not_an_end = "pick an end of the edge for where the radius starts";
  // Vertex numbers count within one body, so an equal index on another body would be a different
  // point; the bodies must match before the indices are compared.
  if (from->body != edge->body) return std::unexpected(not_an_end);
  const Solid& body = bodies[edge->body];
  const auto& e = body.edge(edge->index);
  cadkernel::ops::blend::VariableRadius law;
  // The law takes its radii in the order v0, v1, so picking v1 swaps them. With start 2 and end 5,
  // picking v1 passes 5 then 2, which leaves radius 2 at the picked vertex. On a closed edge,
  // where v0 equals v1, this first test wins.
  if (from->index == e.v0) {
    law = cadkernel::ops::blend::VariableRadius::linear(edge->index, kind.start, kind.end);
  } else if (from->index == e.v1) {
    law = cadkernel::ops::blend::VariableRadius::linear(edge->index, kind.end, kind.start);
  } else {
    return std::unexpected(not_an_end);
  }
  // The kernel gets a one-element span over the local law, which stays alive until the call
  // returns.
  return blend_replaced(feature.id, bodies, edge->body, cadkernel::ops::blend::fillet_variable(body, {&law, 1}));
}

}  // namespace ombric_part::part
