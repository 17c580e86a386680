// Sketch geometry the sketch lines ask about, the checked dimension step, and the "sketch.dimension" line,
// which decides from the picked ids and options which dimensions to add.
#include <cmath>

#include "ombric_part/interface/units.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/state/agent_asm.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;
using tarnel_fe::state::agent_asm::num;
using K = Target::Kind;

constexpr double kDegrees = 57.29577951308232;

// The vector runs from the line's start to its end and isn't normalised. Its sense matters for the
// sign of an angle; anything that isn't a line gives nothing.
std::optional<Vec2> direction(const Sketch& sketch, std::uint64_t entity) {
  const auto ends = sketch.line(entity);
  if (!ends) return std::nullopt;
  return Vec2{ends->second.x - ends->first.x, ends->second.y - ends->first.y};
}

// The index is the position of the type in the entity's variant: 0 line, 1 circle, 2 arc.
// Reordering those alternatives would silently break line_of, circle and arc.
bool is_kind(const Sketch& sketch, std::uint64_t entity, std::size_t index) {
  const Entity* e = sketch.entities.get(entity);
  return e != nullptr && e->kind.index() == index;
}
bool circle(const Sketch& sketch, std::uint64_t entity) { return is_kind(sketch, entity, 1); }
bool arc(const Sketch& sketch, std::uint64_t entity) { return is_kind(sketch, entity, 2); }

// A point target itself, or the centre of a circle or arc.
std::optional<std::uint64_t> anchor(const Sketch& sketch, const Target& t) {
  // An ellipse gives nothing here, although end_point knows its centre, because round covers
  // circles and arcs only.
  if (t.kind == K::Point) return t.id;
  if (t.kind == K::Curve && round(sketch, t.id)) return end_point(sketch, t.id, 'c');
  return std::nullopt;
}

// The evaluator keeps a reference to values, so it mustn't outlive them; dimension uses it within
// a single call. An unknown parameter name makes the lookup return nothing rather than zero.
ombric_sketch::value::Evaluator evaluator_of(const Values& values) {
  const auto unit = values.unit;
  return [unit, &values](std::string_view text, ombric_sketch::value::DimensionKind kind) {
    const ombric_sketch::value::ParameterLookup lookup = [&values](std::string_view name) -> std::optional<double> {
      const auto found = values.params.find(name);
      if (found == values.params.end()) return std::nullopt;
      return found->second.value;
    };
    return ombric_part::interface::Units::sketch_value(unit, text, kind == ombric_sketch::value::DimensionKind::Angle,
                                                       lookup);
  };
}

// Ordered so that the first point has the smaller coordinate; a tie keeps the written order.
std::pair<std::uint64_t, std::uint64_t> ordered(const Sketch& sketch, std::uint64_t a, std::uint64_t b, bool by_x) {
  // Points at x = 10 and x = 4 come back swapped, so the distance from first to second is +6 and
  // agrees with the positive size that dimension requires.
  const Vec2 pa = position(sketch, a), pb = position(sketch, b);
  const double ca = by_x ? pa.x : pa.y, cb = by_x ? pb.x : pb.y;
  if (cb < ca) return {b, a};
  return {a, b};
}

// A requested dimension with the size typed for it.
struct Request {
  // The constraint is written with 0.0 as a placeholder. dimension puts in the typed size or,
  // without one, the measured value.
  Constraint constraint;
  std::optional<Size> size;
};

Size size_of(const params::FieldValue& value) { return Size{value.value, value.formula}; }

}  // namespace

// The letters are s for start, e for end and c for centre. One that the entity doesn't have, such
// as c on a line or s on a circle, gives nothing, as does an unknown id.
std::optional<std::uint64_t> end_point(const Sketch& sketch, std::uint64_t entity, char letter) {
  const Entity* e = sketch.entities.get(entity);
  if (e == nullptr) return std::nullopt;
  if (const auto* l = e->as<Entity::Line>()) {
    if (letter == 's') return l->start;
    if (letter == 'e') return l->end;
  } else if (const auto* a = e->as<Entity::Arc>()) {
    if (letter == 's') return a->start;
    if (letter == 'e') return a->end;
    if (letter == 'c') return a->center;
  } else if (const auto* c = e->as<Entity::Circle>()) {
    if (letter == 'c') return c->center;
  } else if (const auto* el = e->as<Entity::Ellipse>()) {
    if (letter == 'c') return el->center;
  }
  return std::nullopt;
}

bool line_of(const Sketch& sketch, std::uint64_t entity) { return is_kind(sketch, entity, 0); }

bool round(const Sketch& sketch, std::uint64_t entity) { return circle(sketch, entity) || arc(sketch, entity); }

// The cross product is compared with the product of both lengths, so the test is about the angle
// and not the size of the lines. Opposite directions count as parallel: (1,0) and (-2,0) have
// cross 0. So does a line of zero length, while an entity that isn't a line gives false.
bool parallel(const Sketch& sketch, std::uint64_t a, std::uint64_t b) {
  const auto d1 = direction(sketch, a), d2 = direction(sketch, b);
  if (!d1 || !d2) return false;
  const double cross = d1->x * d2->y - d1->y * d2->x;
  return std::abs(cross) <= std::hypot(d1->x, d1->y) * 1e-9 * std::hypot(d2->x, d2->y);
}

// Adds one dimension in steps: measure, set the value, add the constraint, then attach formula,
// name and driven flag. The last three need the id that adding returns, so they can't come
// earlier.
std::expected<std::uint64_t, std::string> dimension(const Values& values, Sketch& sketch, const Constraint& requested,
                                                    const std::optional<Size>& size,
                                                    const std::optional<std::string>& name, bool driven) {
  // Measuring comes first even when a size is typed: a constraint that has no finite value in the
  // drawing is refused whatever the size.
  const auto measured = sketch.measured_value(requested);
  if (!measured || !std::isfinite(*measured)) return std::unexpected(std::string("it measures nothing there"));
  const bool angle = requested.as<Constraint::Angle>() != nullptr;
  double value = *measured;
  if (size) {
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // sizes.
    if (!(size->value > 0.0) || !std::isfinite(size->value))
      return std::unexpected(std::string("a dimension takes a size above 0"));
    value = size->value;
  }
  std::optional<Constraint> sized = requested.with_value(angle ? std::abs(value) : value);
  if (!sized) return std::unexpected(std::string("it measures nothing there"));
  // An angle keeps the orientation the lines are drawn in, from the first to the second.
  if (auto* a = sized->as<Constraint::Angle>()) {
    // The cross product's sign tells which way the second line turns from the first. With (1,0)
    // and (0,-1) it is -1, so the angle is stored negative; a positive value there would ask for
    // the mirrored position.
    const auto d1 = direction(sketch, a->a), d2 = direction(sketch, a->b);
    if (d1 && d2 && d1->x * d2->y - d1->y * d2->x < 0.0) a->value = -std::abs(a->value);
  }
  // From here on an error returns with the constraint already in the sketch. The caller should
  // pass a working sketch, as dimension_line does inside open.change.
  const auto id = sketch.add_constraint(std::move(*sized));
  if (!id) return std::unexpected(id.error());
  if (size && size->formula) {
    if (auto set = sketch.set_expression_with(*id, *size->formula, evaluator_of(values)); !set)
      return std::unexpected(set.error());
    // The sketch must hold what the entry reader made of the formula.
    std::optional<double> held;
    if (const Constraint* stored = sketch.constraints.get(*id); stored != nullptr && stored->is_dimension())
      held = stored->value();
    // The stored angle carries the sign of its orientation and is converted to degrees, so both
    // are evened out before it is compared with the typed size.
    if (held && angle) held = std::abs(*held) * kDegrees;
    // The tolerance is relative with a floor: a size of 50 may differ by 0.00005, and sizes below
    // 1 by 0.000001. A larger gap means that the sketch and the entry reader understood the
    // formula differently.
    if (!held || std::abs(*held - size->value) > std::max(std::abs(size->value), 1.0) * 1e-6)
      return std::unexpected("the sketch reads " + *size->formula + " as " + (held ? num(*held) : "nothing") +
                             ", not " + num(size->value) +
                             " \u00b7 it can't follow that formula \u00b7 next: write the number instead");
  }
  if (name) {
    if (auto named = sketch.set_dimension_name(*id, *name); !named) return std::unexpected(named.error());
  }
  if (driven) {
    if (auto set = sketch.set_driven(*id, true); !set) return std::unexpected(set.error());
  }
  return *id;
}

// Works in two stages: the picked ids and options are first turned into requests by looking at
// copy, then all requests are added in one open.change. Errors in the choice of dimension
// therefore return before any change is begun.
std::expected<void, std::string> dimension_line(const ombric_part::part::Part& part, Open& open, const Invocation& line,
                                                std::uint64_t number, const Sketch& copy) {
  auto picked = open.ids(copy, line);
  if (!picked) return std::unexpected(std::move(picked.error()));
  // ids refers into picked, which has to stay alive and unmoved to the end of the function.
  const std::vector<Target>& ids = *picked;
  const auto text = [&](std::string_view key) -> std::optional<std::string> {
    if (const auto v = arg(line.args, key)) return std::string(*v);
    return std::nullopt;
  };
  const std::optional<std::string> kind = text("kind"), name = text("name");
  const bool driven = arg(line.args, "driven") == "true";
  const auto dx = size(part, line.args, "dx", params::Kind::Length);
  if (!dx) return std::unexpected(dx.error());
  const auto dy = size(part, line.args, "dy", params::Kind::Length);
  if (!dy) return std::unexpected(dy.error());

  std::vector<Request> requests;
  const auto not_measurable = [&] {
    std::string out = "sketch.dimension can't measure ";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i == 0 ? "" : " and ") + noun(copy, ids[i]);
    return std::unexpected(std::move(out));
  };
  const auto is_line = [&](const Target& t) { return t.kind == K::Curve && line_of(copy, t.id); };
  const auto is_round = [&](const Target& t) { return t.kind == K::Curve && round(copy, t.id); };

  // dx and dy come before the other cases and may be given together, which makes two requests from
  // the same pair of ids.
  if (*dx || *dy) {
    if (ids.size() != 2)
      return std::unexpected(line.id + " takes two ids, not " + std::to_string(ids.size()));
    const auto a = anchor(copy, ids[0]), b = anchor(copy, ids[1]);
    if (!a || !b) return std::unexpected(std::string("dx= and dy= measure between two points (or circles' centres)"));
    if (*dx) {
      // The pair is ordered separately for each axis, since the point further left isn't always
      // the lower one. With points at (4,9) and (10,2), dx runs from the first to the second and
      // dy from the second to the first.
      const auto [p, q] = ordered(copy, *a, *b, true);
      requests.push_back({Constraint::HorizontalDistance{p, q, 0.0}, size_of(**dx)});
    }
    if (*dy) {
      const auto [p, q] = ordered(copy, *a, *b, false);
      requests.push_back({Constraint::VerticalDistance{p, q, 0.0}, size_of(**dy)});
    }
  } else {
    // The geometry has to be known before the value is read: between two lines that aren't
    // parallel it is an angle, and in the other cases a length.
    const bool angled = ids.size() == 2 && is_line(ids[0]) && is_line(ids[1]) && !parallel(copy, ids[0].id, ids[1].id);
    const auto value = size(part, line.args, "value", angled ? params::Kind::Angle : params::Kind::Length);
    if (!value) return std::unexpected(value.error());
    std::optional<Size> typed;
    if (*value) typed = size_of(**value);
    if (ids.size() == 2) {
      const Target &first = ids[0], &second = ids[1];
      const auto a = anchor(copy, first), b = anchor(copy, second);
      // Two points or centres come first. kind=v and kind=h give an ordered axis distance; any
      // other kind, or none, gives the straight distance, where the order doesn't matter for the
      // size.
      if (a && b) {
        if (kind == "v") {
          const auto [p, q] = ordered(copy, *a, *b, false);
          requests.push_back({Constraint::VerticalDistance{p, q, 0.0}, typed});
        } else if (kind == "h") {
          const auto [p, q] = ordered(copy, *a, *b, true);
          requests.push_back({Constraint::HorizontalDistance{p, q, 0.0}, typed});
        } else {
          requests.push_back({Constraint::Distance{*a, *b, 0.0}, typed});
        }
      } else if (first.kind == K::Point && is_line(second)) {
        requests.push_back({Constraint::PointLineDistance{first.id, second.id, 0.0}, typed});
      } else if (is_line(first) && second.kind == K::Point) {
        requests.push_back({Constraint::PointLineDistance{second.id, first.id, 0.0}, typed});
      } else if (is_round(first) && is_line(second)) {
        // The centre can be dereferenced because is_round has just shown a circle or arc, and
        // end_point knows "c" for both.
        requests.push_back({Constraint::PointLineDistance{*end_point(copy, first.id, 'c'), second.id, 0.0}, typed});
      } else if (is_line(first) && is_round(second)) {
        requests.push_back({Constraint::PointLineDistance{*end_point(copy, second.id, 'c'), first.id, 0.0}, typed});
      } else if (angled) {
        const Vec2 d1 = *direction(copy, first.id), d2 = *direction(copy, second.id);
        // atan2 of cross and dot gives the signed angle from the first line to the second, between
        // -180 and 180 degrees, without normalising either direction.
        const double measured = std::atan2(d1.x * d2.y - d1.y * d2.x, d1.x * d2.x + d1.y * d2.y) * kDegrees;
        // Two lines make both an angle and its supplement, and the drawn directions decide which
        // is meant. For lines drawn at 120, value=60 falls on the other side of 90 and is refused,
        // with 180 - 60 = 120 suggested.
        if (typed && ((typed->value < 90.0) != (std::abs(measured) < 90.0)))
          return std::unexpected("the lines meet at " + num(std::abs(measured)) +
                                 " deg as drawn (from the first to the second), not " + num(typed->value) +
                                 " \u00b7 next: write value=" + num(180.0 - typed->value) +
                                 " deg, or draw the second line the other way");
        requests.push_back({Constraint::Angle{first.id, second.id, 0.0}, typed});
      } else if (is_line(first) && is_line(second)) {
        // The angled case is already behind us, so these lines are parallel, and the distance from
        // the first line's start to the second holds for the whole line.
        requests.push_back(
            {Constraint::PointLineDistance{*end_point(copy, first.id, 's'), second.id, 0.0}, typed});
      } else {
        return not_measurable();
      }
    } else if (ids.size() == 1 && ids[0].kind == K::Curve) {
      const std::uint64_t id = ids[0].id;
      // An explicit kind is tested before the defaults, which are a diameter for a circle and a
      // radius for an arc. A line takes its length whatever kind says.
      if (round(copy, id) && (kind == "d" || kind == "diameter"))
        requests.push_back({Constraint::Diameter{id, 0.0}, typed});
      else if (round(copy, id) && (kind == "r" || kind == "radius"))
        requests.push_back({Constraint::Radius{id, 0.0}, typed});
      else if (circle(copy, id))
        requests.push_back({Constraint::Diameter{id, 0.0}, typed});
      else if (arc(copy, id))
        requests.push_back({Constraint::Radius{id, 0.0}, typed});
      else if (line_of(copy, id))
        requests.push_back({Constraint::Length{id, 0.0}, typed});
      else
        return not_measurable();
    } else {
      return not_measurable();
    }
  }
  // The requests are added in order and the first error stops the loop and becomes the result of
  // the change. name and driven are passed on to each request.
  return open.change(number, [&](Sketch& work, const Values& values) -> std::expected<void, std::string> {
    for (const auto& r : requests)
      if (auto added = dimension(values, work, r.constraint, r.size, name, driven); !added)
        return std::unexpected(std::move(added.error()));
    return {};
  });
}

}  // namespace tarnel_fe::engine::agent_sketch
