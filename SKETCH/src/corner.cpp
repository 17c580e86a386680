// Corner geometry: where two curves meet, their offsets, fillet fits and the largest fillet that fits.
// A fillet's centre lies on an offset of each curve; its touching points are the centre's feet.
#include "ombric_sketch/corner.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/panic.hpp"
#include "corner_index.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"

namespace ombric_sketch::corner {

namespace {

// A spline fillet's centre must lie this near its radius from the other curve.
constexpr double SPLINE_FIT = 1e-6;
// Pieces of a spline's parameter range searched for a sign change, and bisections per piece.
constexpr int ROOT_PIECES = 64;
constexpr int BISECTIONS = 60;

// The angle lies between -pi and pi, so a difference of two of these has to be wrapped before it
// is compared.
double angle_from(Vec2 from, Vec2 p) { return std::atan2(p.y - from.y, p.x - from.x); }

// Equal signs by the sign bit; a NaN has no sign.
bool same_sign(double a, double b) {
  return !std::isnan(a) && !std::isnan(b) && std::signbit(a) == std::signbit(b);
}

// A quarter turn anticlockwise with the length kept: (3,4) becomes (-4,3). Callers that need a
// unit normal pass a unit vector or divide by the length.
Vec2 left_normal(Vec2 d) { return {-d.y, d.x}; }

// The first parameter from the corner end outward where g changes sign, away from the corner itself.
template <class G>
std::optional<double> root_from_corner(const Support::Spline& s, const G& g) {
  // The step is negative when the corner is at the curve's end: with knots from 0 to 1 the first
  // piece then runs from 1 to 0.984375. This way the first root found is the one nearest the
  // corner in parameter.
  const double first = s.curve.knots.front(), last = s.curve.knots.back();
  const double t0 = s.at_start ? first : last, t1 = s.at_start ? last : first;
  const double step = (t1 - t0) / ROOT_PIECES;
  // A piece is judged by the signs at its two ends, so an even number of sign changes inside it
  // does not show.
  for (int i = 1; i <= ROOT_PIECES; ++i) {
    double a = t0 + (i - 1) * step, b = t0 + i * step;
    if (same_sign(g(a), g(b))) continue;
    // Throughout the halving, g at a keeps the sign it had at the start of the piece, and the
    // change stays between a and b.
    for (int k = 0; k < BISECTIONS; ++k) {
      const double m = (a + b) / 2.0;
      if (same_sign(g(m), g(a)))
        a = m;
      else
        b = m;
    }
    const double root = (a + b) / 2.0;
    // A root at the corner itself is passed over, and the search goes on with the next piece.
    if (std::abs(root - t0) > tolerance::ZERO_LENGTH) return root;
  }
  return std::nullopt;
}

// The vector must have a length, as it is divided by it.
Vec2 unit(Vec2 v) { return v / v.length(); }

}  // namespace

// Gives the places where the centre of a circle of radius r touching this curve can lie. Both
// sides are returned because the side on which the corner opens is not known here; fillet_fit and
// spline_fillet sort out the wrong ones with holds.
std::vector<Shape> Support::offsets(double r) const {
  std::vector<Shape> out;
  if (const auto* l = std::get_if<Line>(&kind)) {
    const Vec2 d = unit(l->far - l->corner), n = left_normal(d);
    out.push_back({Shape::Line{l->corner + n * r, d}});
    out.push_back({Shape::Line{l->corner - n * r, d}});
  } else if (const auto* a = std::get_if<Arc>(&kind)) {
    // An arc of radius 5 with r = 2 gives circles of radius 7 and 3; with r = 5 the inner one
    // would shrink to nothing and is left out.
    if (a->radius + r > tolerance::ZERO_LENGTH) out.push_back({Shape::Circle{a->center, a->radius + r}});
    if (a->radius - r > tolerance::ZERO_LENGTH) out.push_back({Shape::Circle{a->center, a->radius - r}});
  } else {
    const auto& s = std::get<Spline>(kind);
    // A spline's offset is not built as a curve of its own. It is kept as the curve with a signed
    // distance, positive to the left, which spline_fillet measures against.
    out.push_back({Shape::Spline{s.curve, r}});
    out.push_back({Shape::Spline{s.curve, -r}});
  }
  return out;
}

// Tells whether a point already known to lie on the carrying line or circle falls within the drawn
// part. The corner itself does not count, since a fillet touching there would have no room.
bool Support::holds(Vec2 p, Vec2 corner) const {
  if (p.distance(corner) <= tolerance::ZERO_LENGTH) return false;
  if (const auto* l = std::get_if<Line>(&kind)) {
    const Vec2 d = l->far - l->corner;
    // The share of the way from the corner (0) to the far end (1); both ends are excluded.
    const double t = (p - l->corner).dot(d) / d.dot(d);
    return 0.0 < t && t < 1.0;
  }
  if (const auto* a = std::get_if<Arc>(&kind)) {
    // Angles are taken relative to the arc's start so that an arc across the seam of atan2 still
    // compares right: from 170 to -170 degrees the raw difference is -340, wrapped 20.
    const double from = angle_from(a->center, a->start);
    const double sweep = wrap_turn(angle_from(a->center, a->end) - from);
    return wrap_turn(angle_from(a->center, p) - from) < sweep;
  }
  // A spline's feet come from the curve's own parameter range, so there is no extension to rule
  // out.
  return true;
}

// For lines and arcs this is the foot on the endless line or full circle, so it can lie outside
// the drawn part; holds has to be asked afterwards.
Vec2 Support::closest(Vec2 p) const {
  if (const auto* l = std::get_if<Line>(&kind)) {
    const Vec2 d = l->far - l->corner;
    return l->corner + d * ((p - l->corner).dot(d) / d.dot(d));
  }
  // Scales the ray from the centre to the radius: with centre (0,0), radius 5 and p (6,8), the
  // foot is (3,4). The point p must differ from the centre.
  if (const auto* a = std::get_if<Arc>(&kind)) return a->center + (p - a->center) * (a->radius / p.distance(a->center));
  const auto& s = std::get<Spline>(kind);
  return s.curve.point(s.curve.closest_parameter(p));
}

// The distance is straight from the corner, not along the curve. A line's result is not clamped:
// at length 10, d = 12 lands beyond the far end, so the caller must bound d.
std::optional<Vec2> Support::at_distance(Vec2 corner, double d) const {
  if (const auto* l = std::get_if<Line>(&kind)) return l->corner + (l->far - l->corner) * (d / l->far.distance(l->corner));
  if (const auto* a = std::get_if<Arc>(&kind)) {
    // The two circles can cross twice; holds picks the crossing on the drawn side.
    for (const Vec2 p : intersect({Shape::Circle{a->center, a->radius}}, {Shape::Circle{corner, d}}))
      if (holds(p, corner)) return p;
    return std::nullopt;
  }
  const auto& s = std::get<Spline>(kind);
  const auto root = root_from_corner(s, [&](double t) { return s.curve.point(t).distance(corner) - d; });
  if (!root) return std::nullopt;
  return s.curve.point(*root);
}

namespace {

std::vector<Vec2> line_circle(const Shape::Line& l, const Shape::Circle& c) {
  // f is the centre's foot on the line and h half the chord, which needs a unit direction. The
  // line y = 3 and a circle of radius 5 about the origin give h = sqrt(25 - 9) = 4, hence (4,3)
  // and (-4,3). A tangent line gives the same point twice.
  const Vec2 f = l.point + l.direction * (c.center - l.point).dot(l.direction);
  const double h2 = c.radius * c.radius - (f - c.center).dot(f - c.center);
  if (h2 < 0.0) return {};
  const double h = std::sqrt(h2);
  return {f + l.direction * h, f - l.direction * h};
}

}  // namespace

// Handles lines and circles in either order. A spline shape yields no points, because corners with
// a spline go through spline_fillet instead.
std::vector<Vec2> intersect(const Shape& a, const Shape& b) {
  const auto* la = std::get_if<Shape::Line>(&a.kind);
  const auto* lb = std::get_if<Shape::Line>(&b.kind);
  const auto* ca = std::get_if<Shape::Circle>(&a.kind);
  const auto* cb = std::get_if<Shape::Circle>(&b.kind);
  if (la != nullptr && lb != nullptr) {
    const Vec2 d1 = la->direction, d2 = lb->direction, p1 = la->point, p2 = lb->point;
    const double k = d1.x * d2.y - d1.y * d2.x;
    // For unit directions k is the sine of the angle between the lines, so near-parallel lines
    // count as not meeting.
    if (std::abs(k) <= tolerance::ZERO_LENGTH) return {};
    const double t = (d2.y * (p2.x - p1.x) - d2.x * (p2.y - p1.y)) / k;
    return {p1 + d1 * t};
  }
  if (la != nullptr && cb != nullptr) return line_circle(*la, *cb);
  if (ca != nullptr && lb != nullptr) return line_circle(*lb, *ca);
  if (ca != nullptr && cb != nullptr) {
    const Vec2 v = cb->center - ca->center;
    const double len = v.length(), r1 = ca->radius, r2 = cb->radius;
    // No crossing when the centres coincide, the circles are too far apart, or one lies inside the
    // other.
    if (len <= tolerance::ZERO_LENGTH || len > r1 + r2 || len < std::abs(r1 - r2)) return {};
    const double along = (len * len + r1 * r1 - r2 * r2) / (2.0 * len);
    // With radii 5 and 5 and centres 6 apart, along is 36 / 12 = 3 and h is 4. The max keeps
    // rounding at a tangency from putting a negative number under the root.
    const double h = std::sqrt(std::max(r1 * r1 - along * along, 0.0));
    const Vec2 m = ca->center + v * (along / len), o = left_normal(v) * (h / len);
    return {m + o, m - o};
  }
  return {};
}

// Reduces the fit to one unknown: each parameter of the spline fixes a centre at the radius along
// its normal, and a root search finds where that centre meets an offset of the other curve. The
// result has the spline's touching point first, whichever curve the caller named first.
std::optional<FilletFit> spline_fillet(const Support& spline, const Support& other, Vec2 corner, double radius) {
  const auto* s = std::get_if<Support::Spline>(&spline.kind);
  if (s == nullptr) return std::nullopt;
  const auto center_at = [&](double t, double side) {
    const auto [p, d1, d2] = s->curve.derivatives(t);
    return p + left_normal(d1) * (side * radius / d1.length());
  };
  std::optional<FilletFit> best;
  double best_distance = 0.0;
  const auto offsets = other.offsets(radius);
  for (const double side : {1.0, -1.0}) {
    for (const Shape& o : offsets) {
      // The signed distance of the centre from the offset shape, zero where the centre is at the
      // radius from both curves. It must change sign across the shape, as the root search looks
      // for nothing else.
      const auto g = [&](double t) {
        const Vec2 c = center_at(t, side);
        if (const auto* l = std::get_if<Shape::Line>(&o.kind))
          return l->direction.x * (c.y - l->point.y) - l->direction.y * (c.x - l->point.x);
        if (const auto* k = std::get_if<Shape::Circle>(&o.kind)) return c.distance(k->center) - k->radius;
        const auto& q = std::get<Shape::Spline>(o.kind);
        // For another spline the distance is taken at its closest point, positive to the left,
        // less the signed offset.
        const double u = q.curve.closest_parameter(c);
        const auto [qp, e, e2] = q.curve.derivatives(u);
        return (e.x * (c.y - qp.y) - e.y * (c.x - qp.x)) / e.length() - q.offset;
      };
      const auto root = root_from_corner(*s, g);
      if (!root) continue;
      const Vec2 center = center_at(*root, side);
      const Vec2 foot = other.closest(center);
      // A sign change can also come from a jump, when the closest parameter leaps from one part of
      // a curve to another. The true distance is therefore measured again before the root is
      // accepted.
      if (std::abs(center.distance(foot) - radius) > SPLINE_FIT || !other.holds(foot, corner)) continue;
      const double distance = center.distance(corner);
      // Of the fits on either side and either offset, the one with its centre nearest the corner
      // is kept.
      if (!best || distance < best_distance) {
        best = FilletFit{center, s->curve.point(*root), foot};
        best_distance = distance;
      }
    }
  }
  return best;
}

std::vector<std::uint64_t> dedup(std::uint64_t p, std::uint64_t q) {
  if (p == q) return {p};
  return {p, q};
}

// The coincident relations as (smaller, larger) point id pairs, sorted.
Joins::Joins(const model::Sketch& sketch) {
  for (const model::Constraint& c : sketch.constraints.values)
    if (const auto* k = c.as<model::Constraint::Coincident>()) pairs.emplace_back(std::minmax(k->a, k->b).first, std::minmax(k->a, k->b).second);
  std::ranges::sort(pairs);
}

// The pair is ordered as in the list, so a relation between 7 and 3 is found from either side. The
// same id counts as joined without a relation; otherwise it takes a direct relation between the
// two.
bool Joins::joined(std::uint64_t a, std::uint64_t b) const {
  return a == b || std::ranges::binary_search(pairs, std::pair<std::uint64_t, std::uint64_t>(std::minmax(a, b)));
}

// A spline is closed, and so without ends, when its first and last point are the same id; two ids
// at one position still count as open.
std::optional<Ends> curve_ends(const model::Entity& e) {
  if (const auto* l = e.as<model::Entity::Line>()) return Ends{l->start, l->end};
  if (const auto* a = e.as<model::Entity::Arc>()) return Ends{a->start, a->end};
  if (const auto* s = e.as<model::Entity::Spline>();
      s != nullptr && !s->points.empty() && s->points.front() != s->points.back())
    return Ends{s->points.front(), s->points.back()};
  return std::nullopt;
}

std::expected<Ends, std::string> corner_ends(const model::Sketch& sketch, std::uint64_t id) {
  if (sketch.linked.contains(id)) return std::unexpected("Linked geometry is owned by the host");
  if (const model::Entity* e = sketch.entities.get(id))
    if (const auto ends = curve_ends(*e)) return *ends;
  return std::unexpected("Fillet and chamfer need lines, arcs or open splines");
}

// Returns the first curve's end, then the second's. The two ids differ when a coincident relation
// joins them.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> meeting(const model::Sketch& sketch,
                                                                             std::uint64_t first,
                                                                             std::uint64_t second,
                                                                             const Joins& joins) {
  const auto a = corner_ends(sketch, first);
  if (!a) return std::unexpected(a.error());
  const auto b = corner_ends(sketch, second);
  if (!b) return std::unexpected(b.error());
  // A curve given twice would match its own start, so it is ruled out first.
  if (first != second)
    if (const auto met = joins.first_joined(*a, *b)) return *met;
  return std::unexpected("The curves do not meet at an endpoint");
}

// Starts are tried before ends, so two curves that meet at both ends yield the corner at a's start
// when that is joined.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Joins::first_joined(const Ends& a, const Ends& b) const {
  for (const std::uint64_t p : {a.start, a.end})
    for (const std::uint64_t q : {b.start, b.end})
      if (joined(p, q)) return std::pair{p, q};
  return std::nullopt;
}

// Lists for each curve the arcs held tangent to it. A relation can name the arc on either side,
// and one between two arcs is entered under both.
Tangents::Tangents(const model::Sketch& sketch) {
  const auto is_arc = [&](std::uint64_t id) {
    const model::Entity* e = sketch.entities.get(id);
    return e != nullptr && e->as<model::Entity::Arc>() != nullptr;
  };
  for (const model::Constraint& c : sketch.constraints.values)
    if (const auto* k = c.as<model::Constraint::Tangent>()) {
      if (is_arc(k->b)) arcs[k->a].push_back(k->b);
      if (is_arc(k->a)) arcs[k->b].push_back(k->a);
    }
  // find_fillet searches these lists by halving, which needs them sorted.
  for (auto& [id, list] : arcs) {
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

// Looks for an arc tangent to both curves that also shares an end point with each. The arcs are
// tried in ascending id, so the lowest that qualifies is returned.
std::optional<ExistingFillet> find_fillet(const model::Sketch& sketch, std::uint64_t first, std::uint64_t second,
                                          const Tangents& tangents) {
  const auto a = tangents.arcs.find(first), b = tangents.arcs.find(second);
  if (a == tangents.arcs.end() || b == tangents.arcs.end()) return std::nullopt;
  // Compares point ids directly; here a coincident relation does not count as sharing.
  const auto shares = [&](std::uint64_t curve, const model::Entity::Arc& arc) {
    const auto ends = sketch.curve_ends(curve);
    if (!ends) return false;
    for (const std::uint64_t p : {ends->first, ends->second})
      if (p == arc.start || p == arc.end) return true;
    return false;
  };
  for (const std::uint64_t s : a->second) {
    if (s == first || s == second || !std::ranges::binary_search(b->second, s)) continue;
    const auto& arc = *sketch.entities[s].as<model::Entity::Arc>();
    if (!shares(first, arc) || !shares(second, arc)) continue;
    // Points held on a curve by on_line or on_circle.
    const auto held_on = [&](std::uint64_t curve) {
      std::vector<std::uint64_t> out;
      for (const model::Constraint& c : sketch.constraints.values) {
        if (const auto* k = c.as<model::Constraint::OnLine>(); k != nullptr && k->line == curve)
          out.push_back(k->point);
        if (const auto* k = c.as<model::Constraint::OnCircle>(); k != nullptr && k->curve == curve)
          out.push_back(k->point);
      }
      std::ranges::sort(out);
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    };
    const auto on_first = held_on(first), on_second = held_on(second);
    ExistingFillet found{s, {}};
    // Points held on both curves mark the place of the corner that the arc replaced, and
    // corner_near uses the first of them. Both lists must be sorted for this, and the result may
    // be empty.
    std::ranges::set_intersection(on_first, on_second, std::back_inserter(found.points));
    return found;
  }
  return std::nullopt;
}

}  // namespace ombric_sketch::corner

namespace ombric_sketch::model {

namespace {

Vec2 must_point(const Sketch& sketch, std::uint64_t id) {
  const auto p = sketch.point(id);
  if (!p) base::panic("a corner curve's points exist");
  return *p;
}

// Turns an entity into geometry seen from the corner. The id at must be the curve's own end there,
// as it decides which end is the far one, while position is shared by both curves.
corner::Support support(const Sketch& sketch, std::uint64_t id, std::uint64_t at, Vec2 position) {
  const Entity& e = sketch.entities[id];
  if (const auto* l = e.as<Entity::Line>())
    return {corner::Support::Line{position, must_point(sketch, l->start == at ? l->end : l->start)}};
  if (const auto* a = e.as<Entity::Arc>()) {
    // The arc keeps its own start and end order, since holds measures its sweep from the start.
    const Vec2 c = must_point(sketch, a->center), s = must_point(sketch, a->start);
    return {corner::Support::Arc{c, s, must_point(sketch, a->end), s.distance(c)}};
  }
  auto curve = sketch.spline_curve(e);
  if (!curve) base::panic("a corner spline has its curve");
  // Tells the root search from which end of the parameter range to set out.
  const bool at_start = e.as<Entity::Spline>()->points.front() == at;
  return {corner::Support::Spline{std::move(*curve), at_start}};
}

}  // namespace

std::expected<corner::Corner, std::string> Sketch::corner(std::uint64_t first, std::uint64_t second) const {
  const auto met = corner::meeting(*this, first, second, corner::Joins(*this));
  if (!met) return std::unexpected(met.error());
  // The second curve is given this same position, even when its end has an id of its own.
  const Vec2 position = must_point(*this, met->first);
  return corner::Corner{support(*this, first, met->first, position),
                        support(*this, second, met->second, position),
                        first,
                        second,
                        met->first,
                        met->second,
                        position};
}

std::optional<corner::FilletFit> Sketch::fillet_fit(const corner::Corner& c, double radius) const {
  using corner::Support;
  if (std::holds_alternative<Support::Spline>(c.first.kind))
    return corner::spline_fillet(c.first, c.second, c.position, radius);
  if (std::holds_alternative<Support::Spline>(c.second.kind)) {
    // The spline is passed first here, so the touching points are swapped back to the caller's
    // order.
    auto fit = corner::spline_fillet(c.second, c.first, c.position, radius);
    if (fit) std::swap(fit->on_first, fit->on_second);
    return fit;
  }
  std::optional<corner::FilletFit> best;
  double best_distance = 0.0;
  // Two lines from the origin along +x and +y with radius 2 have offsets y = 2, y = -2, x = 2 and
  // x = -2, which cross at four points. Of these just (2,2) has its feet, (2,0) and (0,2), on the
  // drawn lines.
  const auto second_offsets = c.second.offsets(radius);
  for (const corner::Shape& sa : c.first.offsets(radius))
    for (const corner::Shape& sb : second_offsets)
      for (const Vec2 x : corner::intersect(sa, sb)) {
        const Vec2 ta = c.first.closest(x), tb = c.second.closest(x);
        if (!c.first.holds(ta, c.position) || !c.second.holds(tb, c.position)) continue;
        const double distance = x.distance(c.position);
        if (!best || distance < best_distance) {
          best = corner::FilletFit{x, ta, tb};
          best_distance = distance;
        }
      }
  return best;
}

// Doubles the radius until it no longer fits, then halves the gap. This takes it that below a
// radius that fits the smaller ones fit too.
std::optional<double> Sketch::max_fillet_radius(std::uint64_t first, std::uint64_t second) const {
  const auto c = corner(first, second);
  if (!c) return std::nullopt;
  const auto fits = [&](double r) { return fillet_fit(*c, r).has_value(); };
  double lo = tolerance::SAME_PLACE, hi = 2 * tolerance::SAME_PLACE;
  if (!fits(lo)) return std::nullopt;
  while (fits(hi)) {
    // Stops the doubling where no limit shows up, and returns the last radius that did fit.
    if (2.0 * hi > 1e9) return hi;
    lo = hi;
    hi = 2.0 * hi;
  }
  // Here lo fits and hi does not, and each halving keeps it so; lo is therefore the one to return.
  // Two lines of length 10 at a right angle close in on just under 10, as the feet must stay
  // inside the lines.
  for (int k = 0; k < 60; ++k) {
    const double m = (lo + hi) / 2.0;
    if (fits(m))
      lo = m;
    else
      hi = m;
  }
  return lo;
}

std::optional<corner::ExistingFillet> Sketch::existing_fillet(std::uint64_t first, std::uint64_t second) const {
  return corner::find_fillet(*this, first, second, corner::Tangents(*this));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Sketch::corner_near(double x, double y,
                                                                           double tolerance) const {
  // The relations are indexed once: every pair's tests then look up, not scan.
  const corner::Joins joins(*this);
  const corner::Tangents tangents(*this);
  // Candidates with their ends (none when linked: no corner then, only an earlier fillet) and whether
  // any arc is held tangent to them.
  struct Candidate {
    std::uint64_t id = 0;
    std::optional<corner::Ends> ends;
    bool tangent = false;
  };
  std::vector<Candidate> candidates;
  for (const auto& [id, e] : entities)
    if (const auto ends = corner::curve_ends(e))
      candidates.push_back({id, linked.contains(id) ? std::nullopt : ends, tangents.touches(id)});
  const Vec2 pick{x, y};
  std::optional<std::pair<std::uint64_t, std::uint64_t>> best;
  double best_distance = 0.0;
  // Each pair is visited once, with the curve earlier in the table first in the result.
  for (std::size_t i = 0; i < candidates.size(); ++i)
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const Candidate& a = candidates[i];
      const Candidate& b = candidates[j];
      std::optional<Vec2> at;
      std::optional<std::pair<std::uint64_t, std::uint64_t>> met;
      if (a.ends && b.ends) met = joins.first_joined(*a.ends, *b.ends);
      if (met) {
        at = must_point(*this, met->first);
      } else if (a.tangent && b.tangent) {
        // The two curves no longer meet, so the point held on both stands in for the corner;
        // without such a point the pair is passed over.
        const auto fillet = corner::find_fillet(*this, a.id, b.id, tangents);
        if (fillet && !fillet->points.empty()) at = must_point(*this, fillet->points.front());
      }
      if (!at) continue;
      const double distance = at->distance(pick);
      // A corner exactly at the tolerance is out, and at equal distance the earlier pair stays.
      if (distance < tolerance && (!best || distance < best_distance)) {
        best = std::pair{a.id, b.id};
        best_distance = distance;
      }
    }
  return best;
}

}  // namespace ombric_sketch::model
