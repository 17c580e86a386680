// Readable names of sketch curves and points for sentences: "the top line (40.00 mm)",
// "the center of the arc (R 5.00 mm)", "the point at (1.50, -2.00)".
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>

#include "base/casemap.hpp"
#include "curve_names.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "ombric_sketch/value.hpp"
#include "profile/steps.hpp"

namespace ombric_sketch::model {

namespace {

using ombric_expr::quantity::DEGREES_PER_RADIAN;

// The bounding box (low, high corner) of every point of every curve of a chain of more than one curve.
using ChainBox = std::pair<Vec2, Vec2>;

std::optional<ChainBox> chain_box(const Sketch& sketch, std::span<const std::uint64_t> chain) {
  // A lone line would lie on every side of its own box and always be called "top" or "right", so a
  // single curve gets no box and its line is named by direction.
  if (chain.size() <= 1) return std::nullopt;
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Starts inverted, so the first point found sets both corners. Only defining points count; the
  // bulge of an arc beyond them does not widen the box.
  ChainBox box{{INF, INF}, {-INF, -INF}};
  auto& [lo, hi] = box;
  for (const std::uint64_t c : chain)
    for (const std::uint64_t p : sketch.entities[c].points())
      if (const auto at = sketch.point(p)) {
        lo = {std::min(lo.x, at->x), std::min(lo.y, at->y)};
        hi = {std::max(hi.x, at->x), std::max(hi.y, at->y)};
      }
  return box;
}

// "top", "bottom", "left" or "right" when the line is an outer horizontal or vertical edge of the
// chain it belongs to.
const char* side_in_chain(const std::optional<ChainBox>& box, Vec2 start, bool horizontal, bool vertical) {
  if (!box) return nullptr;
  const auto& [lo, hi] = *box;
  // The slack scales with the box's diagonal, so the same drawing at another size gets the same
  // words. Testing the start alone is enough, since a line passed as horizontal or vertical has
  // both ends at nearly the same height or abscissa. In a box from (0, 0) to (40, 20), a
  // horizontal line starting at (0, 20) is "top", and one at height 10 gets no side.
  const double slack = tolerance::STRAIGHT_SHARE * lo.distance(hi);
  if (horizontal) {
    // The order settles a flat chain: where all points share one height, top and bottom both fit
    // and "top" wins, as "right" does over "left" below.
    if (start.y >= hi.y - slack) return "top";
    if (start.y <= lo.y + slack) return "bottom";
  } else if (vertical) {
    if (start.x >= hi.x - slack) return "right";
    if (start.x <= lo.x + slack) return "left";
  }
  return nullptr;
}

// `box_of(id)` gives the box of the line's chain (`Sketch::chain_from` by relation).
template <class BoxOf>
std::string line_name(const Sketch& sketch, std::uint64_t id, double unit, BoxOf&& box_of) {
  const auto ends = sketch.line(id);
  if (!ends) return "the line";
  const Vec2 d = ends->second - ends->first;
  const double length = d.length();
  // Both limits are shares of the length, so they bound the slope whatever the size. A line of
  // length zero passes both tests and is treated as horizontal, so it never reaches the angle
  // below.
  const bool horizontal = std::abs(d.y) <= tolerance::STRAIGHT_SHARE * length;
  const bool vertical = std::abs(d.x) <= tolerance::STRAIGHT_SHARE * length;
  std::string word;
  if (const char* side = side_in_chain(box_of(id), ends->first, horizontal, vertical)) {
    word = fmt::format("{} line", side);
  } else if (horizontal) {
    word = "horizontal line";
  } else if (vertical) {
    word = "vertical line";
  } else {
    // A line reads the same from either end, so its angle is folded into half a turn. For d = (-1,
    // -1) atan2 gives -135°, fmod leaves it as it is because it keeps the sign, and adding 180
    // gives 45°.
    double a = std::fmod(std::atan2(d.y, d.x) * DEGREES_PER_RADIAN, 180.0);
    if (a < 0.0) a += 180.0;
    word = fmt::format("line at {:.0f}\u00b0", std::round(a));
  }
  return fmt::format("the {} ({})", word, value::length_text(length, unit));
}

// `box_of` is called for lines only, which lets each caller choose how a chain's box is found:
// `entity_name_in` works it out on every call, `CurveNames` keeps it. The last return takes
// whatever is left to be a text, so a new kind of entity needs its own branch before it.
template <class BoxOf>
std::string curve_name(const Sketch& sketch, std::uint64_t id, double unit, BoxOf&& box_of) {
  const Entity* e = sketch.entities.get(id);
  if (e == nullptr) return "a removed curve";
  if (e->as<Entity::Line>() != nullptr) return line_name(sketch, id, unit, box_of);
  if (e->as<Entity::Circle>() != nullptr) {
    // `round` yields a radius; circles are labelled by diameter and arcs by radius.
    const auto r = sketch.round(id);
    return r ? fmt::format("the circle (\u00d8 {})", value::length_text(2.0 * r->second, unit)) : "the circle";
  }
  if (e->as<Entity::Arc>() != nullptr) {
    const auto r = sketch.round(id);
    return r ? fmt::format("the arc (R {})", value::length_text(r->second, unit)) : "the arc";
  }
  if (e->as<Entity::Spline>() != nullptr) return "the spline";
  if (const auto* el = e->as<Entity::Ellipse>()) return el->ends ? "the partial ellipse" : "the ellipse";
  return fmt::format("the text \"{}\"", e->as<Entity::Text>()->text);
}

// The word for one end of a line, told by where it lies from the other end.
std::string line_end_name(const Sketch& sketch, const Entity::Line& line, std::uint64_t id, std::string owner_name) {
  const std::uint64_t other = id == line.start ? line.end : line.start;
  const auto here = sketch.point(id), there = sketch.point(other);
  if (!here || !there) return "an end of " + owner_name;
  const Vec2 v = *here - *there;
  // The larger component of the offset decides, and a tie goes to left or right. For an end at
  // (10, 5) with the other at (0, 20), v is (10, -15), so it is the lower end. Ends that coincide
  // give "right".
  const char* side = std::abs(v.x) < std::abs(v.y) ? (v.y < 0.0 ? "lower" : "upper") : (v.x < 0.0 ? "left" : "right");
  return fmt::format("the {} end of {}", side, owner_name);
}

// Expects `id` to be one of the curve's points, since the last choice in each branch is not
// checked. Lines do not come here; `point_name` sends them to `line_end_name`.
std::string role_of(const Entity& e, std::uint64_t id) {
  if (const auto* a = e.as<Entity::Arc>()) {
    if (id == a->center) return "the center";
    return id == a->start ? "the start" : "the end";
  }
  if (const auto* s = e.as<Entity::Spline>()) {
    if (id == s->points.front()) return "the start";
    if (id == s->points.back()) return "the end";
    // Counted from 1 with the start included, so the first point after the start is "control point
    // 2".
    const auto at = std::ranges::find(s->points, id) - s->points.begin();
    return fmt::format("control point {}", at + 1);
  }
  if (const auto* el = e.as<Entity::Ellipse>()) {
    if (id == el->center) return "the center";
    if (id == el->major) return "the major axis end";
    return el->ends && id == el->ends->first ? "the start" : "the end";
  }
  if (e.as<Entity::Text>() != nullptr) return "the anchor";
  return "the center";
}

}  // namespace

std::string Sketch::entity_name_in(std::uint64_t id, double unit) const {
  // The chain is walked again for each line named; `CurveNames` suits naming many curves of one
  // sketch.
  return curve_name(*this, id, unit, [&](std::uint64_t line) { return chain_box(*this, chain_from(line, false)); });
}

std::string CurveNames::of(std::uint64_t id) {
  return curve_name(sketch_, id, unit_, [&](std::uint64_t line) -> std::optional<ChainBox> {
    const Chains& c = chains();
    // The binary search relies on `entities` being in ascending id order, which `chains` takes
    // over from the sketch's own order.
    const auto at = std::ranges::lower_bound(c.entities, line);
    if (at == c.entities.end() || *at != line) return std::nullopt;
    // Each chain's box once.
    const std::size_t k = c.component[static_cast<std::size_t>(at - c.entities.begin())];
    // Two layers of optional: the outer one tells whether the chain's box has been worked out, the
    // inner one is empty for a chain of a single curve. Without the outer layer such chains would
    // be computed again on each call.
    if (boxes_.size() < c.members.size()) boxes_.resize(c.members.size());
    auto& box = boxes_[k];
    if (!box) box.emplace(chain_box(sketch_, c.members[k]));
    return *box;
  });
}

// Lines and arcs joined through their end points' classes (coincident relations): the classes are
// united through every curve, so each chain is one group of classes.
const CurveNames::Chains& CurveNames::chains() {
  // Built on first use and not refreshed here, so joints that change afterwards do not show in the
  // names.
  if (chains_) return *chains_;
  const auto classes = sketch_.point_classes(false);
  const auto class_of = [&](std::uint64_t point) {
    const std::uint64_t* c = classes.get(point);
    // A point that has no class entry stands for itself.
    return c != nullptr ? *c : point;
  };
  Chains out;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
  for (const auto& [id, e] : sketch_.entities) {
    if (const auto* l = e.as<Entity::Line>()) {
      ends.emplace_back(class_of(l->start), class_of(l->end));
    } else if (const auto* a = e.as<Entity::Arc>()) {
      ends.emplace_back(class_of(a->start), class_of(a->end));
    } else {
      continue;
    }
    // Reached only by lines and arcs, which keeps `entities` and `ends` parallel; the last loop
    // pairs them by index.
    out.entities.push_back(id);
  }
  std::vector<std::uint64_t> keys;
  for (const auto& [a, b] : ends) keys.insert(keys.end(), {a, b});
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const auto key = [&](std::uint64_t c) {
    return static_cast<std::size_t>(std::ranges::lower_bound(keys, c) - keys.begin());
  };
  std::vector<std::size_t> parent(keys.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&](std::size_t i) { return profile::steps::root(parent, i); };
  for (const auto& [a, b] : ends) {
    const std::size_t ra = root(key(a)), rb = root(key(b));
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  // `keys.size()` marks a root without a number. Each chain owns at least one key, so no chain
  // number can reach that value.
  std::vector<std::size_t> number(keys.size(), keys.size());
  for (std::size_t k = 0; k < out.entities.size(); ++k) {
    // One end is enough, as both ends of a curve were united above. Chains are numbered in the
    // order their first curve appears.
    std::size_t& n = number[root(key(ends[k].first))];
    if (n == keys.size()) {
      n = out.members.size();
      out.members.emplace_back();
    }
    out.component.push_back(n);
    out.members[n].push_back(out.entities[k]);
  }
  return chains_.emplace(std::move(out));
}

namespace {

// `owner` is the first line using the point, else the first curve of any kind.
template <class NameOf>
std::string point_name(const Sketch& sketch, std::uint64_t id, double unit, std::optional<std::uint64_t> owner,
                       NameOf&& name_of) {
  // Tested before the owner, so the origin keeps its name even when curves use it.
  if (id == 0) return "the origin";
  // A point that no curve uses has nothing to be named after, so its coordinates are given, with
  // as many decimals as the unit calls for.
  if (!owner) {
    const Vec2* p = sketch.points.get(id);
    if (p == nullptr) return "a removed point";
    const int d = value::decimals(unit);
    return fmt::format("the point at ({:.{}f}, {:.{}f})", p->x, d, p->y, d);
  }
  const Entity& e = sketch.entities[*owner];
  if (const auto* l = e.as<Entity::Line>()) return line_end_name(sketch, *l, id, name_of(*owner));
  return role_of(e, id) + " of " + name_of(*owner);
}

}  // namespace

std::string Sketch::point_name_in(std::uint64_t id, double unit) const {
  std::optional<std::uint64_t> owner;
  if (id != 0) {
    for (const auto& [eid, e] : entities) {
      const auto ps = e.points();
      if (std::ranges::find(ps, id) == ps.end()) continue;
      if (e.as<Entity::Line>() != nullptr) {
        owner = eid;
        break;
      }
      if (!owner) owner = eid;
    }
  }
  return point_name(*this, id, unit, owner, [&](std::uint64_t c) { return entity_name_in(c, unit); });
}

std::string CurveNames::point(std::uint64_t id) {
  if (!owners_) {
    // Owners of every point in one pass over the curves: a line replaces an earlier curve of another kind.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> owners;
    std::vector<bool> by_line;
    std::vector<std::uint64_t> ps;
    for (const auto& [eid, e] : sketch_.entities) {
      e.points_into(ps);
      const bool line = e.as<Entity::Line>() != nullptr;
      for (const std::uint64_t p : ps) {
        owners.emplace_back(p, eid);
        by_line.push_back(line);
      }
    }
    // Stable by point keeps curve id order; the first line wins, else the first curve.
    std::vector<std::size_t> order(owners.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices rather than the pairs, so that `by_line` can still be read at the same
    // positions.
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return owners[i].first; });
    Owners out;
    for (std::size_t k = 0; k < order.size();) {
      const std::uint64_t p = owners[order[k]].first;
      // Falls back to the first curve of the run; the loop below replaces it once at most, with
      // the first line.
      std::uint64_t owner = owners[order[k]].second;
      bool found_line = false;
      for (; k < order.size() && owners[order[k]].first == p; ++k)
        if (!found_line && by_line[order[k]]) {
          owner = owners[order[k]].second;
          found_line = true;
        }
      // Runs come in ascending point order with one entry each, as the binary search below needs.
      out.emplace_back(p, owner);
    }
    owners_.emplace(std::move(out));
  }
  std::optional<std::uint64_t> owner;
  const auto at = std::ranges::lower_bound(*owners_, id, {}, &std::pair<std::uint64_t, std::uint64_t>::first);
  if (id != 0 && at != owners_->end() && at->first == id) owner = at->second;
  // Curves are named through `of`, so points and curves share the same stored chains and boxes.
  return point_name(sketch_, id, unit_, owner, [&](std::uint64_t c) { return of(c); });
}

}  // namespace ombric_sketch::model

namespace ombric_sketch::editor {

std::string lowercase_first(std::string_view text) { return base::lower_first(text); }

}  // namespace ombric_sketch::editor
