// Random valid sketches built through the document's operations, with the numbers a text form finds
// hardest: signed zeros, tenths, tiny and huge magnitudes, the smallest subnormal and the largest double.
#include "support/random_sketch.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace support {

namespace {

using namespace ombric_sketch::model;
using ombric_sketch::group::Group;
using ombric_sketch::group::GroupKind;

// Builds one sketch in stages that share a random engine and lists of the ids made so far.
// entities() fills the lists, constraints() draws from them and records the accepted dimensions,
// and the last two stages attach side data and groups to what exists, so the stages must run in
// that order. Circles and arcs are listed twice, once by kind and once together in rounds.
struct Gen {
  std::mt19937_64 rng;
  Sketch s;
  std::vector<std::uint64_t> lines, rounds, circles, arcs, ellipses, splines, texts, points, dims, hv;

  // The list must not be empty, since the remainder by a zero size is undefined; entities() has to
  // run first.
  std::uint64_t pick(const std::vector<std::uint64_t>& from) { return from[rng() % from.size()]; }
  bool coin() { return rng() % 2 == 0; }

  // Half the draws are special values and half lie between 1e-3 and 1e3. The result is strictly
  // positive and finite, so it can serve as a radius or a distance.
  double awkward() {
    static constexpr std::array<double, 9> SPECIAL = {0.1, 1e-7, 1e21, 5e-324, 1.7976931348623157e308,
                                                      3.0, 2.5e-300, 123456.789, 1.0 / 3.0};
    if (coin()) return SPECIAL[rng() % SPECIAL.size()];
    return std::uniform_real_distribution<double>(1e-3, 1e3)(rng);
  }
  double signed_awkward() {
    // One draw in five is negative zero, which compares equal to 0 and shows a lost sign only when
    // the sign bit is checked.
    if (rng() % 5 == 0) return -0.0;
    return coin() ? awkward() : -awkward();
  }
  // Coordinates: finite, any sign, sometimes extreme.
  double coord() {
    if (rng() % 4 == 0) return signed_awkward();
    return std::uniform_real_distribution<double>(-100, 100)(rng);
  }
  ArcCondition cond() { return coin() ? ArcCondition::Min : ArcCondition::Max; }

  // Stores the entity as given, without the builders such as add_ellipse that may decline their
  // input; the caller answers for the ids inside it.
  std::uint64_t add(Entity e) {
    const std::uint64_t id = s.id();
    s.entities.insert(id, std::move(e));
    return id;
  }
  // Records the point as well, so that relations and groups can later pick centres, control points
  // and anchors, not just line ends.
  std::uint64_t point() {
    const std::uint64_t p = s.add_point(coord(), coord());
    points.push_back(p);
    return p;
  }
  std::string utf8() {
    static constexpr std::array<const char*, 6> samples = {"", "A", "é ü", "a b\tc", "日本", "x-y_z 1.5"};
    return samples[rng() % samples.size()];
  }

  // The minimum counts matter: two lines, two circles and one arc let relation() find two
  // different lines and two different rounds without looping forever.
  void entities() {
    for (int i = 0, n = 2 + static_cast<int>(rng() % 3); i < n; ++i) {
      const std::uint64_t l = s.add_line(coord(), coord(), coord(), coord());
      lines.push_back(l);
      const auto* e = s.entities[l].as<Entity::Line>();
      points.push_back(e->start);
      points.push_back(e->end);
    }
    for (int i = 0, n = 2 + static_cast<int>(rng() % 2); i < n; ++i) {
      const std::uint64_t c = s.add_circle(coord(), coord(), awkward());
      circles.push_back(c);
      rounds.push_back(c);
    }
    for (int i = 0, n = 1 + static_cast<int>(rng() % 2); i < n; ++i) {
      const std::uint64_t a = s.add_arc(coord(), coord(), coord(), coord(), coord(), coord());
      arcs.push_back(a);
      rounds.push_back(a);
    }
    // A full and a partial ellipse through their builders, and two stored directly with awkward numbers.
    const Vec2 center{coord(), coord()};
    // The major length is at least 5 and the minor at most 4, so the minor is always the shorter
    // for the two ellipses made by the builders.
    const double major = std::uniform_real_distribution<double>(5, 50)(rng);
    const Vec2 axis = center + Vec2{major, coin() ? -0.0 : 0.1};
    const double minor = std::uniform_real_distribution<double>(0.1, 4)(rng);
    if (auto e = s.add_ellipse(center, axis, minor)) ellipses.push_back(*e);
    // The arc starts at 0.25 and ends at 5.5 or at 0.1, so about half the draws have an end
    // smaller than the start.
    if (auto e = s.add_elliptical_arc(center, axis, minor, 0.25, coin() ? 5.5 : 0.1)) ellipses.push_back(*e);
    const std::uint64_t c = point(), m = point();
    ellipses.push_back(add(Entity::Ellipse{c, m, awkward(), std::nullopt}));
    // The end points get random coordinates of their own and are not computed from the ellipse.
    const std::uint64_t c2 = point(), m2 = point(), a = point(), b = point();
    ellipses.push_back(add(Entity::Ellipse{c2, m2, awkward(), std::pair{a, b}}));
    // An open cubic, a rational quadratic and a closed spline; one leaves a line's end, so that
    // tangency and equal curvature have a contact.
    const auto* first = s.entities[lines[0]].as<Entity::Line>();
    const std::uint64_t q1 = point(), q2 = point();
    // This must stay the first spline pushed, because the equal curvature relation takes
    // splines[0] with lines[0] and relies on their shared point. The end is read before add()
    // inserts into the table that the line pointer refers to; the pointer should not be used
    // afterwards. Six knots fit three control points at degree 2: 3 + 2 + 1.
    splines.push_back(add(Entity::Spline{{0, 0, 0, 1, 1, 1}, {first->end, q1, q2}, {}, 2}));
    auto cubic = s.add_spline(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                              {{coord(), coord()}, {coord(), coord()}, {coord(), coord()}, {coord(), coord()},
                               {coord(), coord()}});
    if (cubic) splines.push_back(*cubic);
    // The middle weight makes the curve truly rational: with these three points a weight of about
    // 0.707 would give a quarter circle, while 0.1 gives a flatter elliptical arc.
    auto made = ombric_sketch::spline::BSplineN<Vec2>::rational(2, {0, 0, 0, 1, 1, 1}, {{1, 0}, {1, 1}, {0, 1}},
                                                                 {1.0, 0.1, 1.0});
    if (made) {
      auto r = s.add_curve(*made);
      if (r) splines.push_back(*r);
    }
    auto closed = s.add_closed_spline(2, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1},
                                      {{0, 0}, {coord(), coord()}, {coord(), coord()}, {1, 1e-7}, {5e-324, 2}});
    if (closed) splines.push_back(*closed);
    // Text with and without outlines.
    const std::uint64_t anchor = point();
    // The first contour repeats its start point at the end. The floor on the last number lifts the
    // draws 5e-324 and 2.5e-300 to 1e-7.
    texts.push_back(add(Entity::Text{utf8(), "Inter", {{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {0, 0}}, {{-0.0, 0.1}, {1e-7, 2}, {-0.0, 0.1}}},
                                     anchor, signed_awkward(), std::max(awkward(), 1e-7)}));
    texts.push_back(add(Entity::Text{"", "", {}, point(), -0.0, 1e-7}));
    // A loose point that no entity refers to.
    point();
  }

  // Makes the relation for a tag from 0 to 36. The operands pa to rb are drawn before the switch
  // whatever the tag, so adding or removing a draw here changes everything that follows for the
  // same seed.
  Constraint relation(std::size_t tag) {
    using C = Constraint;
    // Redraws until the two ids differ, which ends only if the list holds two different ids.
    auto two = [&](const std::vector<std::uint64_t>& from) {
      const std::uint64_t a = pick(from);
      std::uint64_t b = pick(from);
      while (b == a) b = pick(from);
      return std::pair{a, b};
    };
    auto pts = [&] { return two(points); };
    // A point that is no end of the line.
    auto off_line = [&](std::uint64_t line) {
      const auto* l = s.entities[line].as<Entity::Line>();
      // Points of the other lines are always available, so the redraw below ends.
      std::uint64_t p = pick(points);
      while (p == l->start || p == l->end) p = pick(points);
      return p;
    };
    const auto [pa, pb] = pts();
    const auto [la, lb] = two(lines);
    const auto [ra, rb] = two(rounds);
    switch (tag) {
      case 0: return C::Coincident{pa, pb};
      case 1: return C::Horizontal{la};
      case 2: return C::Vertical{la};
      case 3: return C::Distance{pa, pb, awkward()};
      case 4: return C::HorizontalDistance{pa, pb, awkward()};
      case 5: return C::VerticalDistance{pa, pb, awkward()};
      case 6: return C::LineDistance{la, lb, awkward()};
      case 7: return C::PointLineDistance{pa, la, awkward()};
      case 8: return C::PointRoundDistance{pa, ra, awkward(), cond()};
      case 9: return C::LineRoundDistance{la, ra, awkward(), cond()};
      case 10: return C::RoundRoundDistance{ra, rb, awkward(), cond(), cond()};
      // Each pair joins two of a kind, line with line and round with round.
      case 11: return C::Offset{awkward(), {{la, lb}, {ra, rb}}};
      case 12: return C::Length{la, awkward()};
      // Half the draws put the radius on an ellipse instead of a circle or arc.
      case 13: return C::Radius{coin() ? pick(ellipses) : ra, awkward()};
      case 14: return C::Diameter{ra, awkward()};
      case 15: return C::ArcLength{pick(arcs), awkward()};
      case 16: return C::Angle{la, lb, signed_awkward()};
      case 17: return C::Parallel{la, lb};
      case 18: return C::Perpendicular{la, lb};
      case 19: return C::Equal{la, lb};
      case 20: return C::Tangent{la, ra};
      case 21: return C::InternalTangent{ra, rb};
      case 22: return C::EqualCurvature{splines[0], lines[0]};
      case 23: return C::HorizontalPoints{pa, pb};
      case 24: return C::VerticalPoints{pa, pb};
      case 25: return C::Collinear{la, lb};
      case 26: return C::Coradial{ra, rb};
      case 27: return C::Concentric{ra, rb};
      case 28: return C::Fixed{pa, signed_awkward(), signed_awkward()};
      case 29: return C::OnLine{pa, la};
      case 30: return C::OnCircle{pa, coin() ? pick(ellipses) : ra};
      case 31: return C::OnSpline{pa, pick(splines)};
      case 32: return C::Midpoint{off_line(la), la};
      case 33: {
        // Both points avoid the line's ends and each other, so the symmetric pair is never one
        // point or a point of its own axis.
        std::uint64_t b = off_line(la), a = off_line(la);
        while (a == b) b = off_line(la);
        return C::Symmetric{a, b, la};
      }
      case 34: return C::Translated{pa, pb, la};
      case 35: {
        // The third point differs from both others, so neither of them coincides by id with it.
        std::uint64_t c = pick(points);
        while (c == pa || c == pb) c = pick(points);
        return C::Rotated{pa, pb, c, signed_awkward()};
      }
      default: return C::Rigid{pa, pb, pa, awkward(), signed_awkward()};
    }
  }

  void constraints() {
    // The count covers cases 0 to 35 and the default, which is tag 36; a new case needs a higher
    // bound.
    for (std::size_t tag = 0; tag < 37; ++tag) {
      // About a quarter of the kinds are left out, but tag 4 is tried in every sketch. The draw
      // comes first in the test, so tag 4 uses up a random number too.
      if (rng() % 4 == 0 && tag != 4) continue;  // not every kind in every sketch
      const Constraint c = relation(tag);
      const bool dimension = c.is_dimension();
      auto added = s.add_constraint(c);
      // The sketch may refuse a relation; only accepted ones get into the lists, so side_tables()
      // never refers to a missing dimension.
      if (!added) continue;
      if (dimension) dims.push_back(*added);
      if (tag == 4 || tag == 5) hv.push_back(*added);
    }
  }

  void side_tables() {
    for (const std::uint64_t e : s.entities.ids) {
      if (rng() % 4 == 0) s.construction.insert(e);
      if (rng() % 5 == 0) {
        // Only a linked entity can also be marked lost.
        s.linked.insert(e);
        if (coin()) s.lost.insert(e);
      }
    }
    static constexpr std::array<const char*, 8> words = {"Line", "Circle", "Arc",  "Spline",
                                                         "Parabola", "Conic", "Text", "Ellipse"};
    // The counter rises with each name given, so numbers do not repeat within the sketch: the
    // third name gets 3 or 3000009.
    std::uint64_t number = 1;
    for (const std::uint64_t e : s.entities.ids)
      if (coin()) s.kept_names.insert(e, {words[rng() % words.size()], number++ * (coin() ? 1 : 1000003)});
    for (const std::uint64_t sp : splines)
      if (coin()) s.conic_kinds.insert(sp, coin() ? ombric_sketch::conic::ConicKind::Parabola
                                                  : ombric_sketch::conic::ConicKind::Conic);
    for (const std::uint64_t t : texts)
      if (coin()) s.text_along.insert(t, pick(lines));
    int name = 0;
    for (const std::uint64_t d : dims) {
      if (coin()) s.dimension_positions.insert(d, {coord(), coord()});
      // A dimension is either driven or may have an expression, never both.
      if (rng() % 3 == 0) {
        s.driven.insert(d);
      } else if (coin()) {
        static constexpr std::array<const char*, 4> formulas = {"", "10", "2 * Width + 5 mm", "é"};
        std::string f = formulas[rng() % formulas.size()];
        // One expression in eight is replaced by a text of exactly the limit's length, to reach
        // the boundary.
        if (rng() % 8 == 0) f = std::string(MAX_EXPRESSION_BYTES, 'x');
        s.expressions.insert(d, f);
      }
      if (coin()) {
        // The counter's suffix keeps names unique, as in Width0, _d1, Width2.
        s.dimension_names.insert(d, (name % 2 == 0 ? "Width" : "_d") + std::to_string(name));
        ++name;
      }
    }
    // Only the horizontal and vertical distances, tags 4 and 5, can be ordinate.
    for (const std::uint64_t d : hv)
      if (coin()) s.ordinate.insert(d);
  }

  void groups_and_pictures() {
    auto group = [&](Group g) { s.groups.insert(s.id(), std::move(g)); };
    group({{lines[0], lines[1]}, GroupKind::Rectangle{}});
    group({{pick(arcs)}, GroupKind::Slot{}});
    group({{lines[0], lines[1], pick(rounds)}, GroupKind::Polygon{pick(circles)}});
    group({{lines[1]}, GroupKind::LinearPattern{{lines[0], pick(rounds)}, lines[1]}});
    // Id 0 stands for the origin, so the centre is either that or a stored point.
    group({{pick(rounds)}, GroupKind::CircularPattern{{pick(circles)}, coin() ? 0 : pick(points)}});
    std::vector<Constraint> kept;
    // Up to three relations are held by the block itself; they do not pass through add_constraint
    // and are not listed among the dimensions.
    for (std::size_t i = 0, n = rng() % 4; i < n; ++i) kept.push_back(relation(rng() % 37));
    group({{lines[0], pick(splines)}, GroupKind::Block{pick(points), std::move(kept), utf8()}});
    // Up to two pictures, whose second size is the largest 32-bit value. The number before the
    // final flag is 1 or a tenth step from 0 to 0.9, where 3 steps give 0.30000000000000004.
    for (std::size_t i = 0, n = rng() % 3; i < n; ++i)
      s.pictures.insert(s.id(), ombric_sketch::picture::Picture{utf8(), static_cast<std::uint32_t>(1 + rng() % 4000),
                                                                4294967295u, {coord(), coord()}, std::max(awkward(), 1e-7),
                                                                signed_awkward(), coin() ? 1.0 : 0.1 * (rng() % 10),
                                                                coin()});
  }
};

}  // namespace

// The same seed repeats the sketch within one build; the real distributions and the order in which
// call arguments are drawn can differ between toolchains.
Sketch random_sketch(std::uint64_t seed) {
  Gen g{std::mt19937_64(seed), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  g.entities();
  g.constraints();
  g.side_tables();
  g.groups_and_pictures();
  // Half the sketches skip up to 999 ids, so the next id cannot be worked out from the highest one
  // in use. It is only ever raised, since a lower value could give out an id twice.
  if (g.coin()) g.s.next_id += g.rng() % 1000;
  return g.s;
}

}  // namespace support
