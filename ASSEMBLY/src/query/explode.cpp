// Automatic explode: a spanning tree over the mates from the fixed instances, a direction and distance per
// reached instance, siblings leaving the same way merged into one step.
#include "ombric_assembly/query/explode.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::query {

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Vec3;
using model::MateKind;

struct PlannedStep {
  // Starts with the instance whose mate gave the direction, followed by its subtree or by merged
  // siblings.
  std::vector<std::uint64_t> instances;
  // Unit length, which the comparison of sibling directions depends on.
  Vec3 direction;
  double distance = 0.0;
};

struct ExplodeMate {
  const model::Mate* mate = nullptr;
  std::vector<std::uint64_t> anchors;  // per end, a, b, then c and d
};

Vec3 explode_centre(const BBox& box) { return (box.min + box.max) * 0.5; }

// Projects the eight corners on u and takes the spread. For sides 2, 3 and 4 and u = (0.6, 0.8, 0)
// this is 1.2 + 2.4 = 3.6.
double explode_extent(const BBox& box, Vec3 u) {
  if (box.is_empty()) return 0.0;
  double lo = INFINITY;
  double hi = -INFINITY;
  // Each bit of the counter picks max or min on one axis, so corner 5 has max x, min y and max z.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{(corner & 1) != 0 ? box.max.x : box.min.x, (corner & 2) != 0 ? box.max.y : box.min.y,
                 (corner & 4) != 0 ? box.max.z : box.min.z};
    const double v = u.dot(p);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi - lo;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, std::string> auto_explode(assembly::Assembly& assembly,
                                                                    resolve::Library& library) {
  const auto resolved = library.resolve(assembly);
  const auto& state = assembly.state;

  // Kept in state order beside the set, so that the fallback root below does not depend on hash
  // order.
  std::vector<std::uint64_t> active;
  std::unordered_set<std::uint64_t> is_active;
  for (const auto& instance : state.instances)
    if (!instance.suppressed && is_active.insert(instance.id).second) active.push_back(instance.id);

  std::unordered_set<std::uint64_t> pattern_ids;
  for (const auto& pattern : state.patterns) pattern_ids.insert(pattern.id);
  // Reduces a mate end to the instance that moves. A path led by a pattern id names that instance
  // in its third element, other paths in their first. An end without a path gives 0.
  const auto anchor = [&](const model::ConnRef& end) -> std::uint64_t {
    const auto& path = end.path;
    if (path.empty()) return 0;
    return path.size() >= 3 && pattern_ids.contains(path[0]) ? path[2] : path[0];
  };
  std::vector<ExplodeMate> mates;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> mates_at;  // anchor -> mates, state order
  for (const auto& mate : state.mates) {
    if (mate.suppressed || mate.driven) continue;
    // Holds a pointer into the assembly's state, so the state must stay unchanged until planning
    // is done.
    ExplodeMate m{&mate, {anchor(mate.a), anchor(mate.b)}};
    for (const auto& end : mate.extra_ends) m.anchors.push_back(anchor(end));
    const auto index = mates.size();
    // Lists a mate once under each distinct anchor: anchors 4, 7, 4 put it under 4 and under 7.
    for (std::size_t e = 0; e < m.anchors.size(); ++e)
      if (std::find(m.anchors.begin(), m.anchors.begin() + static_cast<std::ptrdiff_t>(e), m.anchors[e]) ==
          m.anchors.begin() + static_cast<std::ptrdiff_t>(e))
        mates_at[m.anchors[e]].push_back(index);
    mates.push_back(std::move(m));
  }
  const auto mates_of = [&](std::uint64_t id) -> std::span<const std::size_t> {
    const auto at = mates_at.find(id);
    return at == mates_at.end() ? std::span<const std::size_t>{} : std::span<const std::size_t>(at->second);
  };

  // The spanning tree: mates that fix a position first, then every mate.
  std::vector<std::uint64_t> visit;
  std::unordered_set<std::uint64_t> visited;
  // Every fixed instance is a root. Roots get no parent entry and so no step of their own.
  for (const auto& instance : state.instances)
    if (!instance.suppressed && instance.fixed && visited.insert(instance.id).second) visit.push_back(instance.id);
  // With nothing fixed, the first active instance stays in place as the root.
  if (visit.empty() && !active.empty()) {
    visit.push_back(active.front());
    visited.insert(active.front());
  }
  std::unordered_map<std::uint64_t, std::uint64_t> parent;
  // The second pass walks the whole visit list again with all kinds of mates, so it adds only what
  // the first could not reach. If B has some other mate to the fixed A but is coincident with C,
  // which is coincident with A, then B hangs from C.
  for (const bool every : {false, true}) {
    // Walked by index because the list grows inside the loop, which makes this a breadth-first
    // search.
    for (std::size_t k = 0; k < visit.size(); ++k) {
      const auto current = visit[k];
      for (const auto index : mates_of(current)) {
        const auto kind = mates[index].mate->kind;
        if (!every && kind != MateKind::Coincident && kind != MateKind::Concentric && kind != MateKind::Distance)
          continue;
        for (const auto end : mates[index].anchors) {
          // The active test comes first, so suppressed or unknown ids never enter the visited set.
          if (!is_active.contains(end) || !visited.insert(end).second) continue;
          parent[end] = current;
          visit.push_back(end);
        }
      }
    }
  }
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;  // in visit order
  for (const auto id : visit)
    if (const auto at = parent.find(id); at != parent.end()) children[at->second].push_back(id);

  // Each leaf's world box under its top-level instance, gathered once.
  std::unordered_map<std::uint64_t, BBox> boxes;
  for (const auto& leaf : resolved.leaves) {
    if (leaf.path.empty()) continue;
    const std::uint64_t top = leaf.path.front();
    boxes[top].grow(instances_box(library, std::span<const resolve::Leaf>(&leaf, 1), std::span(&top, 1)));
  }
  const auto box_of = [&](std::span<const std::uint64_t> ids) {
    BBox out;
    for (const auto id : ids)
      if (const auto at = boxes.find(id); at != boxes.end()) out.grow(at->second);
    return out;
  };

  std::vector<PlannedStep> planned;
  // Parent -> planned steps holding only childless instances reached from it.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> sibling_steps;
  // A parent stands before its children in the visit list, so going backwards plans the outermost
  // instances first.
  for (std::size_t k = visit.size(); k-- > 0;) {
    const auto n = visit[k];
    const auto up = parent.find(n);
    if (up == parent.end()) continue;
    const auto p = up->second;
    // Gives the z axis of the parent's end of the first mate of this kind that joins the two and
    // whose connector has a shape.
    const auto frame_of = [&](MateKind kind) -> std::optional<Vec3> {
      for (const auto index : mates_of(n)) {
        const auto& m = mates[index];
        if (m.mate->kind != kind || std::ranges::find(m.anchors, p) == m.anchors.end()) continue;
        const auto e = static_cast<std::size_t>(std::ranges::find(m.anchors, p) - m.anchors.begin());
        // Anchors were stored as a, b, then the extra ends, so position 2 is extra_ends[0].
        const auto& end = e == 0 ? m.mate->a : e == 1 ? m.mate->b : m.mate->extra_ends[e - 2];
        const auto shape = library.connector_shape(resolved, end);
        if (shape) return shape->first.z;
      }
      return std::nullopt;
    };
    auto planar = frame_of(MateKind::Coincident);
    if (!planar) planar = frame_of(MateKind::Distance);
    const std::uint64_t nn[] = {n};
    const std::uint64_t pp[] = {p};
    const BBox nb = box_of(nn);
    const BBox pb = box_of(pp);
    // Without both boxes the offset is zero, and the instance gets a step only if a mate supplies
    // a direction.
    const Vec3 offset = nb.is_empty() || pb.is_empty() ? Vec3{} : explode_centre(nb) - explode_centre(pb);
    Vec3 d;
    if (const auto axis = frame_of(MateKind::Concentric)) {
      // A concentric axis decides the line, and the planar normal or the offset decides the side:
      // axis (0, 0, 1) with offset (0, 0, -3) and no planar mate gives (0, 0, -1).
      const double side = planar ? axis->dot(*planar) : axis->dot(offset);
      d = side < 0 ? -*axis : *axis;
    } else {
      d = planar ? *planar : offset;
    }
    const double length = d.length();
    // Written as a negation so that a NaN length is skipped as well as one too short to divide by.
    if (!(length > 1e-6)) continue;
    const Vec3 u = d / length;

    // Grows while it is walked, collecting all descendants, since they must move along with n.
    std::vector<std::uint64_t> subtree{n};
    for (std::size_t s = 0; s < subtree.size(); ++s)
      if (const auto at = children.find(subtree[s]); at != children.end())
        subtree.insert(subtree.end(), at->second.begin(), at->second.end());
    // The distance is one and a half times the subtree's size along the direction: 40 long moves
    // 60.
    const double e = 1.5 * explode_extent(box_of(subtree), u);

    if (subtree.size() == 1) {
      // Holds indices into planned, which stay valid when that vector reallocates.
      auto& candidates = sibling_steps[p];
      // For unit vectors this accepts angles up to about 0.0014 radians. Opposite directions give
      // 2 and stay separate.
      const auto merged = std::ranges::find_if(
          candidates, [&](std::size_t s) { return 1.0 - u.dot(planned[s].direction) < 1e-6; });
      if (merged != candidates.end()) {
        auto& step = planned[*merged];
        step.instances.push_back(n);
        // The merged step moves as far as its largest member needs: 30 and 45 give 45.
        step.distance = std::max(step.distance, e);
        continue;
      }
      // Taken before the push below, so it is the index of the new step.
      candidates.push_back(planned.size());
    }
    planned.push_back({std::move(subtree), u, e});
  }

  // The state is changed only on the scratch assembly inside the callback; everything above just
  // reads it.
  return assembly.transaction_as(
      std::nullopt, std::nullopt, [&](assembly::Assembly& scratch) -> std::expected<std::vector<std::uint64_t>, std::string> {
        // Earlier steps are replaced, not added to, even when nothing was planned.
        scratch.state.explode_steps.clear();
        std::vector<std::uint64_t> ids;
        ids.reserve(planned.size());
        for (auto& step : planned) {
          // Ids come from the assembly's own counter, which moves on with each step, and are
          // returned in step order.
          const auto id = scratch.next++;
          scratch.state.explode_steps.push_back(
              model::ExplodeStep{"", std::move(step.instances), id, step.direction / step.direction.length(), step.distance});
          ids.push_back(id);
        }
        return ids;
      });
}

}  // namespace ombric_assembly::query
