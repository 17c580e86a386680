// Which sketch points count as one point, and the lines and arcs joined end to end.
#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "base/order.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

// Union of point classes, each member mapped towards the smallest id of its class.
struct Classes {
  // An id without an entry represents itself. Each entry leads to a smaller id, so following them
  // always ends.
  std::map<std::uint64_t, std::uint64_t> up;

  std::uint64_t find(std::uint64_t id) const {
    for (auto it = up.find(id); it != up.end(); it = up.find(id)) id = it->second;
    return id;
  }
  // Links the two representatives, not the ids given. join(7, 5) and then join(5, 2) store 7 to 5
  // and 5 to 2, so find(7) gives 2. Without the inequality test, a repeated join would link an id
  // to itself and find would loop forever.
  void join(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t ra = find(a), rb = find(b);
    if (ra != rb) up[std::max(ra, rb)] = std::min(ra, rb);
  }
};

// Start and end point ids of a line or an arc.
std::optional<std::pair<std::uint64_t, std::uint64_t>> line_or_arc_ends(const Entity& e) {
  if (const auto* l = e.as<Entity::Line>()) return std::pair{l->start, l->end};
  if (const auto* a = e.as<Entity::Arc>()) return std::pair{a->start, a->end};
  return std::nullopt;
}

// Only ids that differ from their representative are in the map; a missing one is its own class.
std::uint64_t class_of(const idmap::IdMap<std::uint64_t>& classes, std::uint64_t id) {
  const std::uint64_t* c = classes.get(id);
  return c != nullptr ? *c : id;
}

}  // namespace

// Coincident constraints always merge points; by_position also merges ends of lines and arcs that
// lie within SAME_PLACE. Arc centers take no part in that second step.
idmap::IdMap<std::uint64_t> Sketch::point_classes(bool by_position) const {
  Classes classes;
  for (const Constraint& c : constraints.values)
    if (const auto* k = c.as<Constraint::Coincident>()) classes.join(k->a, k->b);
  if (by_position) {
    std::vector<std::tuple<double, double, std::uint64_t>> ends;
    for (const Entity& e : entities.values) {
      const auto pair = line_or_arc_ends(e);
      if (!pair) continue;
      for (const std::uint64_t p : {pair->first, pair->second})
        if (const auto at = point(p)) ends.emplace_back(at->x, at->y, p);
    }
    std::ranges::stable_sort(
        ends, [](const auto& a, const auto& b) { return base::total_less(std::get<0>(a), std::get<0>(b)); });
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const auto& [xi, yi, pi] = ends[i];
      // The ends are sorted by x, and a distance is never less than its x gap, so the inner loop
      // can stop at the first gap above SAME_PLACE.
      for (std::size_t j = i + 1; j < ends.size() && std::get<0>(ends[j]) - xi <= tolerance::SAME_PLACE; ++j) {
        const auto& [xj, yj, pj] = ends[j];
        // Merging carries over: if A is near B and B near C, all three form one class even when A
        // and C are further apart.
        if (Vec2{xi, yi}.distance({xj, yj}) <= tolerance::SAME_PLACE) classes.join(pi, pj);
      }
    }
  }
  idmap::IdMap<std::uint64_t> out;
  // std::map runs in ascending order, so the ids can be appended directly and stay sorted for
  // lookup. find shortens each path to the final representative.
  for (const auto& [member, rep] : classes.up) {
    out.ids.push_back(member);
    out.values.push_back(classes.find(member));
  }
  return out;
}

// Floods outwards through shared end classes, across branches too. The result is ascending by id,
// not in path order. A circle is returned alone; unknown ids and other kinds give an empty list.
std::vector<std::uint64_t> Sketch::chain_from(std::uint64_t entity, bool by_position) const {
  const Entity* start = entities.get(entity);
  if (start == nullptr) return {};
  if (start->as<Entity::Circle>() != nullptr) return {entity};
  if (!line_or_arc_ends(*start)) return {};
  const auto classes = point_classes(by_position);
  const auto end_classes = [&](const Entity& e) {
    const auto ends = *line_or_arc_ends(e);
    return std::pair{class_of(classes, ends.first), class_of(classes, ends.second)};
  };
  std::vector<std::uint64_t> visited;
  std::vector<std::uint64_t> stack{entity};
  while (!stack.empty()) {
    const std::uint64_t id = stack.back();
    stack.pop_back();
    const Entity* e = entities.get(id);
    if (e == nullptr || !line_or_arc_ends(*e)) continue;
    const auto at = std::ranges::lower_bound(visited, id);
    // An entity can be on the stack several times, and it always matches itself in the scan below;
    // this test is what ends the loop.
    if (at != visited.end() && *at == id) continue;
    visited.insert(at, id);
    const auto [a, b] = end_classes(*e);
    for (const auto& [other, o] : entities) {
      if (!line_or_arc_ends(o)) continue;
      const auto [c, d] = end_classes(o);
      if (c == a || c == b || d == a || d == b) stack.push_back(other);
    }
  }
  return visited;
}

namespace {

// A line or arc of a selection with the classes of its start and end points.
struct Piece {
  std::uint64_t entity = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

}  // namespace

// Splits a selection into unbranched chains, with ends joined by constraint or position. Repeated
// ids count once, and the first entity that cannot be offset, by ascending id, decides the error.
std::expected<std::vector<offset::Chain>, std::string> Sketch::chains(std::span<const std::uint64_t> ids) const {
  const auto classes = point_classes(true);
  std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
  std::ranges::sort(sorted);
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  std::vector<offset::Chain> out;
  std::vector<Piece> pieces;
  for (const std::uint64_t id : sorted) {
    const Entity* e = entities.get(id);
    if (e == nullptr) return std::unexpected(fmt::format("Unknown entity {}", id));
    if (e->as<Entity::Circle>() != nullptr) {
      // A circle is a closed chain of one step and never enters the walk below.
      out.push_back({{{id, false}}, true});
    } else if (e->as<Entity::Spline>() != nullptr) {
      return std::unexpected("Offset a spline on its own (it stays a spline)");
    } else if (e->as<Entity::Ellipse>() != nullptr) {
      return std::unexpected("Offset an ellipse on its own (it becomes a spline)");
    } else if (e->as<Entity::Text>() != nullptr) {
      return std::unexpected("Text cannot be offset");
    } else {
      // The dereference relies on the branches above having taken every kind other than lines and
      // arcs.
      const auto [a, b] = *line_or_arc_ends(*e);
      pieces.push_back({id, class_of(classes, a), class_of(classes, b)});
    }
  }

  // Piece ends per class: a class with more than two ends branches.
  std::map<std::uint64_t, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // A piece whose two ends share a class is listed there twice, so it counts as two ends.
    at[pieces[i].start].push_back(i);
    at[pieces[i].end].push_back(i);
  }
  for (const auto& [cls, list] : at)
    if (list.size() > 2) return std::unexpected("Offset needs unbranched chains");
  // The lookup cannot fail, because the classes of every piece were entered above.
  const auto degree = [&](std::uint64_t cls) { return at.find(cls)->second.size(); };

  std::vector<bool> used(pieces.size(), false);
  std::size_t left = pieces.size();
  while (left > 0) {
    std::size_t first = pieces.size();
    bool reversed = false;
    for (std::size_t i = 0; i < pieces.size() && first == pieces.size(); ++i) {
      if (used[i]) continue;
      // A class with one end is loose, so an open chain starts there and is not begun in its
      // middle. If the loose end is the piece's own end, the piece is walked backwards.
      if (degree(pieces[i].start) == 1) {
        first = i;
      } else if (degree(pieces[i].end) == 1) {
        first = i;
        reversed = true;
      }
    }
    // With no loose end left, the remaining pieces form rings, and any of them can start one.
    if (first == pieces.size())
      for (std::size_t i = 0; i < pieces.size() && first == pieces.size(); ++i)
        if (!used[i]) first = i;
    offset::Chain chain;
    // Take piece 3 from A to B and piece 8 from C to B. A is loose, so the walk starts with 3 and
    // stands at B. Piece 8 does not start there, so it is added reversed and the walk ends at C,
    // an open chain.
    const std::uint64_t origin = reversed ? pieces[first].end : pieces[first].start;
    std::uint64_t current = reversed ? pieces[first].start : pieces[first].end;
    chain.steps.push_back({pieces[first].entity, reversed});
    used[first] = true;
    --left;
    for (;;) {
      // The remaining piece earliest in the list with an end in the current class.
      std::size_t next = pieces.size();
      // The class lists still contain used pieces, including the one just walked, so they are
      // filtered here.
      for (const std::size_t i : at.find(current)->second)
        if (!used[i]) next = std::min(next, i);
      if (next == pieces.size()) break;
      const bool back = pieces[next].start != current;
      chain.steps.push_back({pieces[next].entity, back});
      current = back ? pieces[next].start : pieces[next].end;
      used[next] = true;
      --left;
    }
    // A ring ends in the class where it began, as does a single piece with both ends in one class.
    chain.closed = current == origin;
    out.push_back(std::move(chain));
  }

  // Each chain has at least one step, so the minimum exists. Sorting by it places circles and
  // walked chains in one order that does not depend on the order of the selection.
  const auto smallest = [](const offset::Chain& c) {
    return std::ranges::min(c.steps, {}, &offset::Step::entity).entity;
  };
  std::ranges::stable_sort(out, {}, smallest);
  return out;
}

}  // namespace ombric_sketch::model
