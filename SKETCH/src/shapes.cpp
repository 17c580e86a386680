// Straight-edged shape builders: lines between points, four-sided loops, rectangles, parallelograms and
// regular polygons on a guide circle, each with the relations that hold its shape.
#include "ombric_sketch/shapes.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "base/try.hpp"
#include "builders.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

constexpr std::size_t MIN_SIDES = 3;
constexpr std::size_t MAX_SIDES = 128;
constexpr double SAME_PLACE = tolerance::SAME_PLACE;

using builders::all_finite;
using builders::refuse;

std::uint64_t put_line(Sketch& s, std::uint64_t start, std::uint64_t end) {
  return builders::put(s, Entity::Line{start, end});
}

// The n vertices of a regular polygon on a guide circle. Inscribed: on the circle, the first at the
// rotation. Circumscribed: every side touches the circle and the rotation points at the first side's middle.
std::vector<Vec2> polygon_vertices(Vec2 center, double radius, std::size_t n, bool circumscribed, double rotation) {
  const double half = std::numbers::pi / static_cast<double>(n);
  // The guide radius reaches a side's middle here, so the corners lie further out: a square with
  // radius 1 gets corners at 1 / cos(45 degrees), about 1.414. Callers ensure at least three
  // sides, which keeps the cosine at about 0.5 or more.
  const double reach = circumscribed ? radius / std::cos(half) : radius;
  // Stepping back half a side centres side 0 on the rotation: a square at rotation 0 starts with
  // corners at -45 and 45 degrees.
  const double first = circumscribed ? rotation - half : rotation;
  std::vector<Vec2> vertices;
  vertices.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The angle comes straight from k instead of from added steps, so rounding does not build up
    // around the loop.
    const double a = first + 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    vertices.push_back(center + Vec2{std::cos(a), std::sin(a)} * reach);
  }
  return vertices;
}

bool finite_vertices(const std::vector<Vec2>& vertices) {
  for (const Vec2& v : vertices)
    if (!v.is_finite()) return false;
  return true;
}

// The midpoint relations that hold the centre point on both (construction) diagonals.
std::expected<void, std::string> halve_diagonals(Sketch& s, std::uint64_t center, std::uint64_t first,
                                                 std::uint64_t second) {
  // Sharing one midpoint ties the diagonals to each other as well as to the centre. A refusal
  // returns at once and leaves what was added so far, so the rectangle builders work on a copy.
  for (const std::uint64_t diagonal : {first, second}) {
    s.construction.insert(diagonal);
    BASE_TRY(s.add_constraint(Constraint::Midpoint{center, diagonal}));
  }
  return {};
}

// The id must belong to a line of this sketch; add_diagonals passes sides that were just added.
std::uint64_t start_of(const Sketch& s, std::uint64_t line) { return s.entities[line].as<Entity::Line>()->start; }

// The two diagonals from corner 1 to 3 and corner 2 to 4, a point at the centre, and their midpoint relations.
std::expected<shapes::CenterRectangle, std::string> add_diagonals(Sketch& s, const shapes::Sides& sides, Vec2 center) {
  shapes::CenterRectangle out{sides};
  // Side i starts at corner i + 1, so the starts of sides 0 and 2 are corners 1 and 3. This needs
  // the sides in loop order, as add_rectangle and add_loop return them.
  out.first_diagonal = put_line(s, start_of(s, sides[0]), start_of(s, sides[2]));
  out.second_diagonal = put_line(s, start_of(s, sides[1]), start_of(s, sides[3]));
  out.center = s.add_point(center.x, center.y);
  BASE_TRY(halve_diagonals(s, out.center, out.first_diagonal, out.second_diagonal));
  return out;
}

// Relations of one kind between sides (i, i + 1) of a loop, for each i listed.
template <class Kind>
std::expected<void, std::string> relate_sides(Sketch& s, const shapes::Sides& sides,
                                              std::initializer_list<std::pair<int, int>> pairs) {
  // The indexes are used as given, so {0, 2} relates opposite sides. The first refusal ends the
  // run.
  for (const auto& [a, b] : pairs) BASE_TRY(s.add_constraint(Kind{sides[a], sides[b]}));
  return {};
}

// The unit left normal of the direction from `from` to `to`, and the signed distance of `pick` from
// their line along it; nothing when the two lie within the same place.
struct Across {
  Vec2 normal;
  double width = 0.0;
};

std::optional<Across> across(Vec2 from, Vec2 to, Vec2 pick) {
  const Vec2 d = to - from;
  const double h = d.length();
  // The negated "greater than" also turns down a NaN length, which `h <= SAME_PLACE` would let
  // through.
  if (!(h > SAME_PLACE)) return std::nullopt;
  // A quarter turn counter-clockwise gives the left normal. From (0, 0) to (4, 0) with pick (1,
  // 3), the normal is (0, 1) and the width 3; a pick at (1, -3) gives -3.
  const Vec2 n = Vec2{-d.y, d.x} / h;
  return Across{n, (pick - from).dot(n)};
}

// The loop on four computed corners, refused when one overflowed, its sides held perpendicular in turn
// (the last pair follows from the other three).
std::expected<shapes::Sides, std::string> square_loop(Sketch& s, std::array<Vec2, 4> c) {
  if (!all_finite({c[0], c[1], c[2], c[3]})) return refuse("Shape coordinates must be finite");
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides, s.add_loop(c[0], c[1], c[2], c[3]));
  BASE_TRY(relate_sides<Constraint::Perpendicular>(s, sides, {{0, 1}, {1, 2}, {2, 3}}));
  return sides;
}

}  // namespace

// Joins two existing points and adds none. The checks come before the single change, so no working
// copy is needed. The length is tested as well as the points, because two finite points can lie so
// far apart that their distance overflows.
std::expected<std::uint64_t, std::string> Sketch::add_line_between(std::uint64_t start, std::uint64_t end) {
  const auto a = point(start);
  if (!a) return refuse("Missing start point");
  const auto b = point(end);
  if (!b) return refuse("Missing end point");
  const double length = a->distance(*b);
  if (!all_finite({*a, *b}) || !(length > tolerance::ZERO_LENGTH) || !std::isfinite(length))
    return refuse("Line requires distinct finite endpoints");
  return put_line(*this, start, end);
}

// Adds corners and sides in the order given and groups them, without relations; square_loop and
// add_parallelogram add their own. Finiteness is the one thing checked, before the first point
// goes in, so a refusal changes nothing.
std::expected<shapes::Sides, std::string> Sketch::add_loop(Vec2 q1, Vec2 q2, Vec2 q3, Vec2 q4) {
  if (!all_finite({q1, q2, q3, q4})) return refuse("Shape coordinates must be finite");
  const std::uint64_t p[] = {add_point(q1.x, q1.y), add_point(q2.x, q2.y), add_point(q3.x, q3.y),
                             add_point(q4.x, q4.y)};
  shapes::Sides sides{};
  for (std::size_t i = 0; i < 4; ++i) sides[i] = put_line(*this, p[i], p[(i + 1) % 4]);
  add_group({{sides.begin(), sides.end()}, group::GroupKind::Rectangle{}});
  return sides;
}

std::expected<shapes::Sides, std::string> Sketch::add_rectangle(Vec2 a, Vec2 b) {
  const double width = std::abs(a.x - b.x), height = std::abs(a.y - b.y);
  if (!all_finite({a, b}) || !(width > SAME_PLACE) || !(height > SAME_PLACE) || !std::isfinite(width) ||
      !std::isfinite(height))
    return refuse("Rectangle needs nonzero finite width and height");
  // Corners (5, 1) and (2, 7) give x from 2 to 5 and y from 1 to 7, so the loop starts at (2, 1).
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // Changes go to a copy that replaces the sketch at the end, so a refused relation leaves the
  // sketch as it was. The returned ids stay valid because the copy becomes the sketch. The
  // builders below that use a `copy` work alike.
  Sketch copy = *this;
  // Counter-clockwise from the lower left, whichever corners were given.
  const std::uint64_t p[] = {copy.add_point(x0, y0), copy.add_point(x1, y0), copy.add_point(x1, y1),
                             copy.add_point(x0, y1)};
  shapes::Sides sides{};
  for (std::size_t i = 0; i < 4; ++i) {
    sides[i] = put_line(copy, p[i], p[(i + 1) % 4]);
    // Sides 0 and 2 are the bottom and top, sides 1 and 3 the right and left.
    if (i % 2 == 0) {
      BASE_TRY(copy.add_constraint(Constraint::Horizontal{sides[i]}));
    } else {
      BASE_TRY(copy.add_constraint(Constraint::Vertical{sides[i]}));
    }
  }
  copy.add_group({{sides.begin(), sides.end()}, group::GroupKind::Rectangle{}});
  *this = std::move(copy);
  return sides;
}

std::expected<shapes::CenterRectangle, std::string> Sketch::add_center_rectangle(Vec2 center, Vec2 corner) {
  // Half the diagonal, used to mirror the corner through the centre: center (3, 2) and corner (5,
  // 3) give d = (2, 1) and opposite corners (1, 1) and (5, 3). The size test below therefore
  // applies to half the width and height.
  const Vec2 d = corner - center;
  if (!all_finite({center, corner, center - d, center + d})) return refuse("Shape coordinates must be finite");
  if (!(std::abs(d.x) > SAME_PLACE) || !(std::abs(d.y) > SAME_PLACE))
    return refuse("Rectangle needs nonzero width and height");
  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides, copy.add_rectangle(center - d, center + d));
  BASE_ASSIGN_OR_RETURN(const shapes::CenterRectangle out, add_diagonals(copy, sides, center));
  *this = std::move(copy);
  return out;
}

// The third point sets just the depth; its position along the first side is ignored. Points (0,
// 0), (4, 0) and (1, 3) give k = (0, 3), so the other corners are (4, 3) and (0, 3). A pick on the
// right of p1 to p2 makes the loop run clockwise.
std::expected<shapes::Sides, std::string> Sketch::add_three_point_rectangle(Vec2 p1, Vec2 p2, Vec2 width) {
  if (!all_finite({p1, p2, width})) return refuse("Shape coordinates must be finite");
  const auto a = across(p1, p2, width);
  if (!a) return refuse("Rectangle needs distinct first and second corners");
  if (!(std::abs(a->width) > SAME_PLACE)) return refuse("Rectangle needs a nonzero width");
  const Vec2 k = a->normal * a->width;
  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides, square_loop(copy, {p1, p2, p2 + k, p1 + k}));
  *this = std::move(copy);
  return sides;
}

std::expected<shapes::CenterRectangle, std::string> Sketch::add_three_point_center_rectangle(Vec2 center, Vec2 middle,
                                                                                             Vec2 width) {
  if (!all_finite({center, middle, width})) return refuse("Shape coordinates must be finite");
  const auto a = across(center, middle, width);
  if (!a) return refuse("Rectangle needs a side midpoint away from the center");
  if (!(std::abs(a->width) > SAME_PLACE)) return refuse("Rectangle needs a nonzero width");
  // Both are half extents. Center (0, 0), middle (2, 0) and width (1, 1) give d = (2, 0), k = (0,
  // 1) and corners (2, -1), (2, 1), (-2, 1), (-2, -1), so `middle` is halfway along side 0.
  const Vec2 d = middle - center, k = a->normal * a->width;
  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides,
                        square_loop(copy, {center + d - k, center + d + k, center - d + k, center - d - k}));
  BASE_ASSIGN_OR_RETURN(const shapes::CenterRectangle out, add_diagonals(copy, sides, center));
  *this = std::move(copy);
  return out;
}

std::expected<shapes::Sides, std::string> Sketch::add_parallelogram(Vec2 p1, Vec2 p2, Vec2 p3) {
  if (!all_finite({p1, p2, p3})) return refuse("Shape coordinates must be finite");
  const Vec2 side = p2 - p1;
  const double h = side.length();
  // The cross product divided by h is the distance of p3 from the line through p1 and p2; scaling
  // the tolerance by h tests that without dividing. With h = 4 and a cross product of 12, p3 is 3
  // away.
  if (!(h > SAME_PLACE) || !(std::abs(side.cross(p3 - p2)) > SAME_PLACE * h))
    return refuse("Parallelogram needs three corners not in a line");
  // Corners (0, 0), (4, 0) and (5, 3) give p4 = (1, 3).
  const Vec2 p4 = p1 + (p3 - p2);
  if (!p4.is_finite()) return refuse("Shape coordinates must be finite");
  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(const shapes::Sides sides, copy.add_loop(p1, p2, p3, p4));
  BASE_TRY(relate_sides<Constraint::Parallel>(copy, sides, {{0, 2}, {1, 3}}));
  *this = std::move(copy);
  return sides;
}

std::expected<shapes::Polygon, std::string> Sketch::add_polygon(Vec2 center, double radius, std::size_t sides,
                                                                bool circumscribed, double rotation) {
  if (!center.is_finite() || sides < MIN_SIDES || sides > MAX_SIDES || !(radius > SAME_PLACE) ||
      !std::isfinite(radius) || !std::isfinite(rotation))
    return refuse("Invalid polygon center, radius, side count, or rotation");
  // A trial run before the sketch is copied; polygon_edges repeats the test because it computes
  // the corners again from the stored guide.
  if (!finite_vertices(polygon_vertices(center, radius, sides, circumscribed, rotation)))
    return refuse("Polygon coordinates overflow");
  Sketch copy = *this;
  shapes::Polygon out;
  out.guide = copy.add_circle(center.x, center.y, radius);
  copy.construction.insert(out.guide);
  BASE_ASSIGN_OR_RETURN(out.edges, copy.polygon_edges(out.guide, sides, circumscribed, rotation));
  out.group = copy.id();
  copy.groups.insert(out.group, {out.edges, group::GroupKind::Polygon{out.guide}});
  *this = std::move(copy);
  return out;
}

// Builds corners and sides around a guide already in the sketch, which supplies centre and radius.
// It changes the sketch directly, so a relation refused midway leaves the earlier parts in place;
// add_polygon calls it on a copy and drops that copy on failure.
std::expected<std::vector<std::uint64_t>, std::string> Sketch::polygon_edges(std::uint64_t guide, std::size_t sides,
                                                                             bool circumscribed, double rotation) {
  if (sides < MIN_SIDES || sides > MAX_SIDES)
    return std::unexpected(fmt::format("A polygon needs {} to {} sides", MIN_SIDES, MAX_SIDES));
  const auto circle = round(guide);
  if (!circle) return refuse("Polygon guide is missing");
  const auto vertices = polygon_vertices(circle->first, circle->second, sides, circumscribed, rotation);
  if (!finite_vertices(vertices)) return refuse("Polygon coordinates overflow");
  std::vector<std::uint64_t> corners, edges;
  corners.reserve(sides);
  edges.reserve(sides);
  for (const Vec2& v : vertices) corners.push_back(add_point(v.x, v.y));
  for (std::size_t k = 0; k < sides; ++k) {
    edges.push_back(put_line(*this, corners[k], corners[(k + 1) % sides]));
    // One relation per pass covers the whole shape: each of the n sides touches the guide, or each
    // of the n corners lies on it.
    if (circumscribed) {
      BASE_TRY(add_constraint(Constraint::Tangent{edges[k], guide}));
    } else {
      BASE_TRY(add_constraint(Constraint::OnCircle{corners[k], guide}));
    }
    // Later sides are set equal to side 0, giving n - 1 relations, five for a hexagon. Side 0 is
    // skipped because it would be compared with itself.
    if (k > 0) BASE_TRY(add_constraint(Constraint::Equal{edges[0], edges[k]}));
  }
  return edges;
}

}  // namespace ombric_sketch::model
