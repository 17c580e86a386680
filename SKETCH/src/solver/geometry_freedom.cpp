// Freedom left to each point and entity of a solved sketch, from the null spaces of its clusters, and
// the motions (translations, a rotation, a resize) that name it.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <initializer_list>
#include <optional>
#include <span>

#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "solver/split.hpp"

namespace ombric_sketch::solver {

namespace {

using freedom::FreedomState;
using freedom::GeometryFreedom;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Direction floor of a line whose ends meet.
constexpr double DIRECTION_FLOOR = 1e-15;

// Ties the sketch to its solver layout and solved null spaces, and holds the work buffers of
// motions_of. Each call overwrites those buffers, so one Context must not serve two calls at once.
struct Context {
  const Sketch& sketch;
  const Layout& layout;
  const numeric::Solved<Block>& solved;

  Context(const Sketch& s, const Layout& l, const numeric::Solved<Block>& f) : sketch(s), layout(l), solved(f) {}

  // Id 0 is the origin; an id the sketch does not hold is also read as the origin.
  Vec2 position(std::uint64_t id) const {
    const Vec2* p = id == 0 ? nullptr : sketch.points.get(id);
    return p == nullptr ? Vec2{} : *p;
  }

  // A point without unknowns in the layout adds nothing, so it counts as having no freedom.
  void append_point_unknowns(std::uint64_t id, std::vector<std::size_t>& out) const {
    if (const auto* xy = layout.points.get(id)) {
      out.push_back(xy->first);
      out.push_back(xy->second);
    }
  }

  // The slot's unknown, if the layout has one.
  std::optional<std::size_t> slot_unknown(std::span<const std::uint64_t> points, std::optional<std::uint64_t> radius,
                                          std::size_t slot) const {
    // Slots run x, y for each point in order, then the radius. A circle has slots 0 and 1 for its
    // centre and slot 2 for its radius.
    if (slot < 2 * points.size()) {
      const auto* xy = layout.points.get(points[slot / 2]);
      if (xy == nullptr) return std::nullopt;
      return slot % 2 == 0 ? xy->first : xy->second;
    }
    if (!radius) return std::nullopt;
    const auto* r = layout.radii.get(*radius);
    if (r == nullptr) return std::nullopt;
    return *r;
  }

  // Motions of one piece of geometry with `dof` free directions; `radius` names the entity whose Radius
  // unknown is the last slot.
  std::vector<freedom::Motion> motions_of(std::span<const std::uint64_t> points, std::optional<std::uint64_t> radius,
                                          const std::optional<std::vector<double>>& resize,
                                          std::optional<Vec2> pivot, std::size_t dof) {
    if (dof == 0) return {};
    const std::size_t slots = 2 * points.size() + (radius ? 1 : 0);
    positions.clear();
    for (const std::uint64_t p : points) positions.push_back(position(p));
    // No more directions can be taken than there are slots, even when dof asks for more.
    const std::size_t taken = std::min(dof, slots);
    basis.resize(taken);
    if (dof >= slots) {
      // Every eigenvector is taken: any orthonormal basis of the slots names the same motions.
      for (std::size_t k = 0; k < slots; ++k) {
        basis[k].assign(slots, 0.0);
        basis[k][k] = 1.0;
      }
      return freedom::motions(positions, radius ? 1 : 0, basis, resize, pivot, dof);
    }
    // A slot that keeps a null row has no unknown and cannot move; its row and column in the Gram
    // matrix stay zero.
    rows.assign(slots, nullptr);
    clusters.assign(slots, 0);
    for (std::size_t k = 0; k < slots; ++k) {
      const auto u = slot_unknown(points, radius, k);
      if (!u) continue;
      const numeric::Location at = solved.locations.at(*u);
      // Each unknown has one row in the null-space basis of its cluster, telling how far it moves
      // along each free direction there. The pointers refer into solved, which must not change
      // during the call.
      rows[k] = &solved.freedom.at(at.cluster).basis.at(at.local);
      clusters[k] = at.cluster;
    }
    // The Gram matrix holds the dot products of the slots' rows. Its eigenvectors with nonzero
    // eigenvalues span the ways these slots can move together. For a point free only in x, the
    // rows (1) and (0) give the matrix 1 0 / 0 0, whose leading eigenvector (1, 0) is the motion
    // along x.
    gram.assign(slots * slots, 0.0);
    for (std::size_t a = 0; a < slots; ++a) {
      for (std::size_t b = 0; b < slots; ++b) {
        // Different clusters have separate bases, so a product across them has no meaning and the
        // entry stays zero.
        if (rows[a] == nullptr || rows[b] == nullptr || clusters[a] != clusters[b]) continue;
        const auto& ra = *rows[a];
        const auto& rb = *rows[b];
        double sum = 0.0;
        for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) sum += ra[i] * rb[i];
        gram[a * slots + b] = sum;
      }
    }
    vectors.resize(slots * slots);
    values.resize(slots);
    freedom::symmetric_eigen_flat(gram, slots, vectors, values);
    // Largest eigenvalues first; equal ones keep their index order.
    order.resize(slots);
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t i = 1; i < slots; ++i) {
      for (std::size_t j = i; j > 0 && values[order[j]] > values[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    }
    // Eigenvectors are the columns of the flat matrix, so slot s of the chosen one is at s * slots
    // + order[i]. The ones left out have the smallest eigenvalues, the directions in which the
    // slots move least or not at all.
    for (std::size_t i = 0; i < taken; ++i) {
      auto& column = basis[i];
      column.resize(slots);
      for (std::size_t s = 0; s < slots; ++s) column[s] = vectors[s * slots + order[i]];
    }
    return freedom::motions(positions, radius ? 1 : 0, basis, resize, pivot, dof);
  }

  // Buffers kept from one piece of geometry to the next.
  std::vector<Vec2> positions;
  // One vector per free direction, with one entry per slot.
  freedom::Matrix basis;
  std::vector<const std::vector<double>*> rows;
  std::vector<std::size_t> clusters, order;
  std::vector<double> gram, vectors, values;
};

// The line a text follows, when the text's anchor is held on exactly that line.
std::optional<std::uint64_t> followed_line(const Sketch& sketch, std::uint64_t id, const Entity& e) {
  const auto* text = e.as<Entity::Text>();
  // The recorded link alone is not enough: the line must still exist, and an OnLine constraint
  // must hold this anchor on this same line. Otherwise the text is treated like other geometry.
  const std::uint64_t* line = text == nullptr ? nullptr : sketch.text_along.get(id);
  if (line == nullptr || !sketch.line(*line)) return std::nullopt;
  const bool on_line = std::ranges::any_of(sketch.constraints.values, [&](const Constraint& c) {
    const auto* k = c.as<Constraint::OnLine>();
    return k != nullptr && k->point == text->anchor && k->line == *line;
  });
  if (!on_line) return std::nullopt;
  return *line;
}

// The dof at which an entity of this kind counts as wholly free. An arc's three points have six
// coordinates, less one because both ends share a radius. An ellipse's ends add one each, their
// place along the curve. A spline of points 1, 2, 3, 1 has three distinct points, so 6.
std::size_t largest_freedom(const Entity& e, std::size_t distinct_points) {
  if (e.as<Entity::Line>() != nullptr) return 4;
  if (e.as<Entity::Circle>() != nullptr) return 3;
  if (e.as<Entity::Arc>() != nullptr) return 5;
  if (e.as<Entity::Spline>() != nullptr) return 2 * distinct_points;
  if (const auto* ellipse = e.as<Entity::Ellipse>()) return ellipse->ends ? 7 : 5;
  return 2;  // text
}

// Anything from 1 up to just below the maximum is Partial: an arc with 3 of its 5 is Partial, with
// 5 it is Free.
FreedomState state_of(std::size_t dof, std::size_t most) {
  if (dof == 0) return FreedomState::Fixed;
  return dof < most ? FreedomState::Partial : FreedomState::Free;
}

// The floor keeps the division finite, so a zero vector stays zero instead of turning into NaN.
Vec2 unit(Vec2 v) { return v / std::max(v.length(), DIRECTION_FLOOR); }

// Motion slots of an entity's kind: its points (a spline's distinct ones, first seen first), whether a
// Radius slot follows, the resize pattern and the pivot.
struct Slots {
  std::vector<std::uint64_t> points;
  bool radius = false;
  std::optional<std::vector<double>> resize;
  std::optional<Vec2> pivot;
};

// Fills `s` (its storage is kept from one entity to the next).
void slots_of(const Context& cx, const Entity& e, Slots& s) {
  e.points_into(s.points);
  s.radius = false;
  s.pivot.reset();
  const auto set_resize = [&s](std::initializer_list<double> pattern) {
    if (!s.resize) s.resize.emplace();
    s.resize->assign(pattern);
  };
  // The old pattern stays in place until the end so that its storage can be reused. This flag
  // records whether the current kind wrote a new one; without it a text after a circle would
  // inherit the circle's resize.
  bool resizes = false;
  if (e.as<Entity::Spline>() != nullptr) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      // Compacts the list in place, looking for each id only among those already kept: 5, 8, 5, 9
      // becomes 5, 8, 9. Repeats must go, since a point listed twice would get two pairs of slots
      // for the same unknowns.
      if (std::find(s.points.begin(), s.points.begin() + static_cast<std::ptrdiff_t>(kept), s.points[i]) ==
          s.points.begin() + static_cast<std::ptrdiff_t>(kept))
        s.points[kept++] = s.points[i];
    }
    s.points.resize(kept);
  } else if (const auto* c = e.as<Entity::Circle>()) {
    s.radius = true;
    // A pattern has one number per slot in slot order: the centre stays put and the radius grows.
    set_resize({0.0, 0.0, 1.0});
    resizes = true;
    s.pivot = cx.position(c->center);
  } else if (const auto* a = e.as<Entity::Arc>()) {
    const Vec2 centre = cx.position(a->center);
    const Vec2 to_start = unit(cx.position(a->start) - centre), to_end = unit(cx.position(a->end) - centre);
    // The centre stays and both ends move outward along their own radii. With the start to the
    // right of the centre and the end straight above it, the pattern is 0, 0, 1, 0, 0, 1. It must
    // match the order in which points_into lists the points.
    set_resize({0.0, 0.0, to_start.x, to_start.y, to_end.x, to_end.y});
    resizes = true;
    s.pivot = centre;
  } else if (const auto* el = e.as<Entity::Ellipse>()) {
    s.radius = true;
    // With ends the slots would no longer fit this five-number pattern, so such an ellipse gets no
    // resize.
    if (!el->ends) {
      set_resize({0.0, 0.0, 0.0, 0.0, 1.0});
      resizes = true;
    }
    s.pivot = cx.position(el->center);
  } else if (const auto* t = e.as<Entity::Text>()) {
    s.pivot = cx.position(t->anchor);
  }
  if (!resizes) s.resize.reset();
}

// Every entry when `previous` is null; otherwise only the wanted ones, the rest copied from `previous`.
freedom::ConstraintAnalysis freedom_entries(const Sketch& sketch, const Layout& layout,
                                            const numeric::Solved<Block>& solved, std::span<const char> wanted_points,
                                            std::span<const char> wanted_entities,
                                            const freedom::ConstraintAnalysis* previous) {
  Context cx(sketch, layout, solved);
  freedom::ConstraintAnalysis out;
  std::vector<std::size_t> unknowns;
  std::vector<std::uint64_t> own;
  Slots slots;
  numeric::RankScratch scratch;
  // Ids come in increasing order: every entry goes at the end of its map.
  const auto reserve = [](auto& map, std::size_t n) {
    map.ids.reserve(n);
    map.values.reserve(n);
  };
  // Entries are asked for in increasing id order: each map is read from where the last answer was.
  std::array<std::size_t, 4> from{};
  // Each of the four maps of the previous analysis has its own cursor, which only moves forward,
  // so copying costs one pass over each map. Ids must be asked for in increasing order: one below
  // the cursor would be reported as missing.
  const auto kept = [&from](const auto& map, std::size_t which, std::uint64_t id) -> const auto& {
    std::size_t& at = from[which];
    while (at < map.ids.size() && map.ids[at] < id) ++at;
    if (at == map.ids.size() || map.ids[at] != id) idmap::missing_id();
    return map.values[at];
  };
  // The flags are indexed by position in the sketch, not by id. They are not read when previous is
  // null, so empty spans are fine then.
  const auto point_wanted = [&](std::size_t i) { return previous == nullptr || wanted_points[i] != 0; };
  const auto entity_wanted = [&](std::size_t i) { return previous == nullptr || wanted_entities[i] != 0; };
  reserve(out.points, sketch.points.size() + 1);
  reserve(out.point_motions, sketch.points.size() + 1);
  reserve(out.entities, sketch.entities.size());
  reserve(out.entity_motions, sketch.entities.size());
  // The origin goes in first, so the ids keep increasing and the point at position i lands at
  // entry i + 1, which the motions loop below depends on.
  out.points.insert(0, GeometryFreedom{0, FreedomState::Fixed});
  for (std::size_t i = 0; i < sketch.points.size(); ++i) {
    const std::uint64_t id = sketch.points.ids[i];
    if (!point_wanted(i)) {
      out.points.insert(id, kept(previous->points, 0, id));
      continue;
    }
    unknowns.clear();
    cx.append_point_unknowns(id, unknowns);
    // The rank is taken over x and y together: a point held on a line has 1 and is Partial, even
    // if both coordinates can change.
    const std::size_t dof = solved.projected_rank(unknowns, scratch);
    const FreedomState state = dof == 0 ? FreedomState::Fixed : dof == 1 ? FreedomState::Partial : FreedomState::Free;
    out.points.insert(id, GeometryFreedom{dof, state});
  }
  out.points.insert(0, {0, FreedomState::Fixed});

  // Remembered for the motions loop, so the constraints are searched once per text. Copied
  // entities leave theirs empty, and that loop skips them as well.
  std::vector<std::optional<std::uint64_t>> followed(sketch.entities.size());
  for (std::size_t i = 0; i < sketch.entities.size(); ++i) {
    const std::uint64_t id = sketch.entities.ids[i];
    const Entity& e = sketch.entities.values[i];
    if (!entity_wanted(i)) {
      out.entities.insert(id, kept(previous->entities, 1, id));
      continue;
    }
    followed[i] = followed_line(sketch, id, e);
    if (followed[i]) {
      const auto* line = sketch.entities[*followed[i]].as<Entity::Line>();
      std::vector<std::size_t> along;
      cx.append_point_unknowns(line->start, along);
      cx.append_point_unknowns(line->end, along);
      unknowns.clear();
      cx.append_point_unknowns(e.as<Entity::Text>()->anchor, unknowns);
      unknowns.insert(unknowns.end(), along.begin(), along.end());
      // A text on a line is measured relative to that line: the freedom of anchor and line
      // together, less that of the line alone. For a free line with 4 and a sliding anchor the
      // joint rank is 5, leaving 1, so the text is Free. Once the anchor cannot slide, both are 4
      // and it is Fixed, though the line may still move and carry it.
      const std::size_t joint = solved.projected_rank(unknowns, scratch);
      const std::size_t held = solved.projected_rank(along, scratch);
      // The counts are unsigned, so the comparison keeps a joint rank below held from wrapping
      // round to a huge number.
      out.entities.insert(id, GeometryFreedom{joint > held ? joint - held : 0, held < joint ? FreedomState::Free : FreedomState::Fixed});
      continue;
    }
    unknowns.clear();
    e.points_into(own);
    for (const std::uint64_t p : own) cx.append_point_unknowns(p, unknowns);
    if (const auto* r = layout.radii.get(id)) unknowns.push_back(*r);
    // A point used twice by an entity would list its unknowns twice; sorting first lets unique
    // drop every repeat.
    std::ranges::sort(unknowns);
    unknowns.erase(std::unique(unknowns.begin(), unknowns.end()), unknowns.end());
    const std::size_t dof = solved.projected_rank(unknowns, scratch);
    std::size_t distinct = 0;
    // Only a spline's maximum depends on its distinct points, so the other kinds skip this work.
    if (e.as<Entity::Spline>() != nullptr) {
      slots_of(cx, e, slots);
      distinct = slots.points.size();
    }
    out.entities.insert(id, GeometryFreedom{dof, state_of(dof, largest_freedom(e, distinct))});
  }

  // Entry 0 is the origin, entry k the sketch's point k - 1.
  std::vector<std::uint64_t> one(1);
  for (std::size_t k = 0; k < out.points.size(); ++k) {
    const std::uint64_t id = out.points.ids[k];
    if (k > 0 && !point_wanted(k - 1)) {
      out.point_motions.insert(id, kept(previous->point_motions, 2, id));
      continue;
    }
    one[0] = id;
    // A point has no radius, resize or pivot, so its motions come from its two coordinates alone.
    // A missing dof counts as 0 and gives an empty list.
    out.point_motions.insert(
        id, cx.motions_of(one, std::nullopt, std::nullopt, std::nullopt, out.points.values[k].dof.value_or(0)));
  }
  for (std::size_t i = 0; i < sketch.entities.size(); ++i) {
    const std::uint64_t id = sketch.entities.ids[i];
    if (!entity_wanted(i)) {
      out.entity_motions.insert(id, kept(previous->entity_motions, 3, id));
      continue;
    }
    const Entity& e = sketch.entities.values[i];
    // Read by position, which works because the loop above added exactly one entry per entity in
    // the same order.
    const std::size_t dof = out.entities.values[i].dof.value_or(0);
    out.entity_motions.insert(id, {});
    // The entry just added has the largest id so far and is therefore last. The reference is used
    // only before the next insertion.
    auto& motions = out.entity_motions.values.back();
    if (followed[i]) {
      const auto ends = sketch.line(*followed[i]);
      // The only motion reported is the slide along the line; that of the line itself is listed
      // under the line. A line whose ends meet gives a zero direction.
      if (dof > 0) motions.push_back(freedom::Translate{unit(ends->second - ends->first)});
      continue;
    }
    slots_of(cx, e, slots);
    // The entity's own id is passed as the radius, since the layout keeps Radius unknowns under
    // the id of their entity.
    motions = cx.motions_of(slots.points, slots.radius ? std::optional{id} : std::nullopt, slots.resize, slots.pivot, dof);
  }
  return out;
}

}  // namespace

// With no previous analysis every entry is computed afresh.
freedom::ConstraintAnalysis geometry_freedom(const Sketch& sketch, const Layout& layout,
                                             const numeric::Solved<Block>& solved) {
  return freedom_entries(sketch, layout, solved, {}, {}, nullptr);
}

namespace detail {

// Recomputes only the flagged entries and copies the others. The spans need one flag per point and
// per entity in sketch order, and previous must hold every id that is not flagged, or the copy
// ends in missing_id. An entry whose freedom has changed but is not flagged keeps its old answer.
freedom::ConstraintAnalysis geometry_freedom_of(const Sketch& sketch, const Layout& layout,
                                                const numeric::Solved<Block>& solved,
                                                std::span<const char> wanted_points,
                                                std::span<const char> wanted_entities,
                                                const freedom::ConstraintAnalysis& previous) {
  return freedom_entries(sketch, layout, solved, wanted_points, wanted_entities, &previous);
}

}  // namespace detail

}  // namespace ombric_sketch::solver
