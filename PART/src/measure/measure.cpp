// Measurement of picked faces, edges, vertices and bodies, and the readout lines.
#include "ombric_part/measure.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"

namespace ombric_part::measure {

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Measures one item or the relation between two, and writes the result as text lines.
// Part::measure() resolves the picks to items, mostly pointers into the bodies of the last result,
// and measure_solids() sends them to measure_one() or measure_two(), which fill a Measurement with
// labelled rows and points. Angles stay in radians until describe() formats them. solids_props()
// adds up bodies for both paths. Because the items don't own their bodies, those have to outlive
// the measurement.
constexpr double MEASURE_TINY = 1e-300;
// In radians. It is also held against the length of the cross product of two axes, which for unit
// vectors at a small tilt is nearly the same number.
constexpr double MEASURE_ANGLE_EXACT = 1e-9;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

void add_row(Measurement& m, std::string label, double value, RowKind kind) {
  m.rows.push_back({std::move(label), value, kind});
}

const Curve::Circle* circle_of(const SolidItem& item) {
  const auto* e = std::get_if<SolidItem::Edge>(&item.value);
  return e == nullptr ? nullptr : e->body->edge(e->index).curve.as<Curve::Circle>();
}

const Surface::Cylinder* cylinder_of(const SolidItem& item) {
  const auto* f = std::get_if<SolidItem::Face>(&item.value);
  return f == nullptr ? nullptr : f->body->face(f->index).surface.as<Surface::Cylinder>();
}

const Surface::Plane* plane_of(const SolidItem& item) {
  const auto* f = std::get_if<SolidItem::Face>(&item.value);
  return f == nullptr ? nullptr : f->body->face(f->index).surface.as<Surface::Plane>();
}

// The direction comes as stored; measure_two() normalizes it. A plane's normal turns with a
// reversed face, while a cylinder gives its axis whichever way the face looks. Other kinds of face
// and edge have no direction, and then no angle is measured.
std::optional<Vec3> direction_of(const SolidItem& item) {
  if (const auto* e = std::get_if<SolidItem::Edge>(&item.value)) {
    const Curve& c = e->body->edge(e->index).curve;
    if (const auto* line = c.as<Curve::Line>()) return line->d;
    if (const auto* circle = c.as<Curve::Circle>()) return circle->f.z;
    return std::nullopt;
  }
  if (const auto* f = std::get_if<SolidItem::Face>(&item.value)) {
    const auto& face = f->body->face(f->index);
    if (const auto* plane = face.surface.as<Surface::Plane>()) return face.reversed ? -plane->f.z : plane->f.z;
    if (const auto* cylinder = face.surface.as<Surface::Cylinder>()) return cylinder->f.z;
  }
  return std::nullopt;
}

void measure_one(Measurement& m, const SolidItem& item, feature::LengthUnit unit) {
  if (const auto* v = std::get_if<SolidItem::Vertex>(&item.value)) {
    add_row(m, "X", v->position.x, RowKind::Length);
    add_row(m, "Y", v->position.y, RowKind::Length);
    add_row(m, "Z", v->position.z, RowKind::Length);
    m.points.push_back(v->position);
  } else if (const auto* e = std::get_if<SolidItem::Edge>(&item.value)) {
    const auto& edge = e->body->edge(e->index);
    add_row(m, "Length", edge.curve.length(edge.t0, edge.t1), RowKind::Length);
    if (const auto* c = edge.curve.as<Curve::Circle>()) {
      add_row(m, "Radius", c->r, RowKind::Length);
      add_row(m, "Diameter", 2.0 * c->r, RowKind::Length);
      // The parameter of a circle is its angle in radians, so the difference is the sweep.
      add_row(m, "Arc angle", std::fabs(edge.t1 - edge.t0), RowKind::Angle);
      m.points.push_back(c->f.o);
    }
  } else if (const auto* f = std::get_if<SolidItem::Face>(&item.value)) {
    const auto integrals = cadkernel::integrate::face_integrals_about(*f->body, f->index, Vec3{});
    const auto& face = f->body->face(f->index);
    double perimeter = 0.0;
    // All loops are walked, so the edges of holes count too, and an edge the face uses twice, such
    // as the seam of a full cylinder, is added twice.
    for (const auto& loop : face.loops) {
      for (const auto& co : loop) {
        const auto& edge = f->body->edge(co.edge);
        perimeter += edge.curve.length(edge.t0, edge.t1);
      }
    }
    add_row(m, "Area", integrals.area, RowKind::Area);
    add_row(m, "Perimeter", perimeter, RowKind::Length);
    if (const auto* c = face.surface.as<Surface::Cylinder>()) {
      add_row(m, "Radius", c->r, RowKind::Length);
      add_row(m, "Diameter", 2.0 * c->r, RowKind::Length);
    }
    // The area moment divided by the area is the centroid. A face with practically no area puts
    // the point at the origin instead of dividing by zero.
    m.points.push_back(integrals.area > MEASURE_TINY ? integrals.area_moment / integrals.area : Vec3{});
  } else {
    const auto totals = solids_props(std::get<SolidItem::Body>(item.value).bodies, unit);
    // Open bodies add only area, so a pick of nothing but open bodies shows no volume or mass row.
    if (totals.volume > 0.0) add_row(m, "Volume", totals.volume, RowKind::Volume);
    add_row(m, "Surface area", totals.area, RowKind::Area);
    if (totals.mass > 0.0) add_row(m, "Mass", totals.mass, RowKind::Mass);
    if (totals.centroid) m.points.push_back(*totals.centroid);
  }
}

// Entities of one body for the distance search.
struct DistanceGroup {
  const Solid* body = nullptr;
  std::vector<cadkernel::query::Entity> entities;
};

std::vector<DistanceGroup> distance_groups(const SolidItem& item, std::deque<Solid>& points) {
  using cadkernel::query::Entity;
  if (const auto* f = std::get_if<SolidItem::Face>(&item.value)) return {{f->body, {Entity::Face{f->index}}}};
  if (const auto* e = std::get_if<SolidItem::Edge>(&item.value)) return {{e->body, {Entity::Edge{e->index}}}};
  if (const auto* v = std::get_if<SolidItem::Vertex>(&item.value)) {
    // The distance search wants a solid for each entity, so a lone point is wrapped in one with a
    // single vertex. The deque owns it and keeps its address when another is added, which the
    // pointer in the group depends on.
    Solid& lone = points.emplace_back();
    lone.vertices.push_back(v->position);
    return {{&lone, {Entity::Vertex{0}}}};
  }
  std::vector<DistanceGroup> groups;
  for (const auto& [body, density] : std::get<SolidItem::Body>(item.value).bodies) {
    DistanceGroup g{body, {}};
    // A body is entered as the set of its faces.
    for (std::size_t i = 0; i < body->faces.size(); ++i) g.entities.emplace_back(Entity::Face{i});
    groups.push_back(std::move(g));
  }
  return groups;
}

std::optional<cadkernel::query::Distance> shortest(const SolidItem& a, const SolidItem& b) {
  const auto* va = std::get_if<SolidItem::Vertex>(&a.value);
  const auto* vb = std::get_if<SolidItem::Vertex>(&b.value);
  if (va != nullptr && vb != nullptr) return cadkernel::query::Distance{va->position.distance(vb->position), va->position, vb->position};
  std::optional<cadkernel::query::Distance> best;
  const auto keep = [&best](const cadkernel::query::Distance& d) {
    // Drops results that aren't finite; of equal distances the first is kept.
    if (std::isfinite(d.distance) && (!best || d.distance < best->distance)) best = d;
  };
  const auto* ba = std::get_if<SolidItem::Body>(&a.value);
  const auto* bb = std::get_if<SolidItem::Body>(&b.value);
  if (ba != nullptr && bb != nullptr) {
    for (const auto& [x, dx] : ba->bodies) {
      for (const auto& [y, dy] : bb->bodies) keep(cadkernel::query::min_distance(*x, *y));
    }
    return best;
  }
  // Must live until the search is done, as the groups may point into it.
  std::deque<Solid> points;
  const auto ga = distance_groups(a, points);
  const auto gb = distance_groups(b, points);
  for (const auto& x : ga) {
    for (const auto& y : gb) keep(cadkernel::query::entity_distance(*x.body, x.entities, *y.body, y.entities));
  }
  return best;
}

void measure_two(Measurement& m, const SolidItem& a, const SolidItem& b, feature::LengthUnit unit) {
  if (const auto d = shortest(a, b)) {
    // Runs from a to b, so the signs of the deltas depend on the order of the picks.
    const Vec3 delta = d->on_b - d->on_a;
    add_row(m, "Distance", delta.length(), RowKind::Length);
    add_row(m, "\u0394X", delta.x, RowKind::Length);
    add_row(m, "\u0394Y", delta.y, RowKind::Length);
    add_row(m, "\u0394Z", delta.z, RowKind::Length);
    m.points.push_back(d->on_a);
    m.points.push_back(d->on_b);
  }

  auto da = direction_of(a);
  auto db = direction_of(b);
  bool parallel = false;
  if (da && db) {
    if (da->length() > MEASURE_TINY) da = da->unit();
    if (db->length() > MEASURE_TINY) db = db->unit();
    // The clamp matters because rounding can push the dot product of equal directions just past 1,
    // where acos gives NaN. The angle isn't folded, so opposite directions read 180 degrees.
    const double angle = std::acos(std::clamp(da->dot(*db), -1.0, 1.0));
    add_row(m, "Angle", angle, RowKind::Angle);
    // Opposite directions are parallel too, hence the smaller of the angle and its supplement.
    parallel = std::min(angle, cadkernel::math::PI - angle) <= MEASURE_ANGLE_EXACT;
    m.parallel = parallel;
    m.perpendicular = std::fabs(angle - cadkernel::math::PI / 2.0) <= MEASURE_ANGLE_EXACT;
  }

  const auto* pa = plane_of(a);
  const auto* pb = plane_of(b);
  if (parallel && pa != nullptr && pb != nullptr) {
    // Gap between the planes, not the faces: with origins (0, 0, 0) and (3, 4, 10) and a normal
    // along Z it is 10, even if the faces lie apart sideways and their distance is larger.
    add_row(m, "Normal distance", std::fabs((pb->f.o - pa->f.o).dot(pa->f.z)), RowKind::Length);
  }

  const auto* body_a = std::get_if<SolidItem::Body>(&a.value);
  const auto* body_b = std::get_if<SolidItem::Body>(&b.value);
  if (body_a != nullptr && body_b != nullptr) {
    const auto ca = solids_props(body_a->bodies, unit).centroid;
    const auto cb = solids_props(body_b->bodies, unit).centroid;
    if (ca && cb) add_row(m, "Centre distance", ca->distance(*cb), RowKind::Length);
    return;
  }
  const auto centre = [](const SolidItem& item) -> std::optional<Vec3> {
    if (const auto* c = circle_of(item)) return c->f.o;
    if (const auto* c = cylinder_of(item)) return c->f.o;
    return std::nullopt;
  };
  const auto ca = centre(a);
  const auto cb = centre(b);
  if (!ca || !cb) return;
  Vec3 apart = *cb - *ca;
  const auto* ya = cylinder_of(a);
  const auto* yb = cylinder_of(b);
  // A cylinder's origin can sit anywhere along its axis, so for parallel axes the part along the
  // axis is removed: origins (0, 0, 0) and (3, 4, 20) on Z axes leave (3, 4, 0), a distance of 5.
  // In other cases the centres are compared as they are.
  if (ya != nullptr && yb != nullptr && ya->f.z.cross(yb->f.z).length() <= MEASURE_ANGLE_EXACT) {
    const Vec3 axis = ya->f.z.unit();
    apart -= axis * apart.dot(axis);
  }
  add_row(m, "Centre distance", apart.length(), RowKind::Length);
}

}  // namespace

BodyTotals solids_props(std::span<const Weighed> bodies, feature::LengthUnit unit) {
  BodyTotals t;
  Vec3 weighted;
  for (const auto& [body, density] : bodies) {
    if (body->faces.empty()) continue;
    // A volume needs a closed skin, so an open body gives just the area of its faces.
    if (!query::is_closed(*body)) {
      for (std::size_t f = 0; f < body->faces.size(); ++f) {
        t.area += cadkernel::integrate::face_integrals_about(*body, f, Vec3{}).area;
      }
      continue;
    }
    const auto props = cadkernel::query::mass_props(*body);
    const double mass = props.volume * query::grams_per_cubic_unit(density, unit);
    t.volume += props.volume;
    t.area += props.area;
    t.mass += mass;
    // Weighted by mass, so heavier bodies pull harder: 1 g at x = 0 and 3 g at x = 4 give 12 / 4 =
    // 3. Without mass the centroid stays unset.
    weighted += props.centroid * mass;
  }
  if (t.mass > 0.0) t.centroid = weighted / t.mass;
  return t;
}

std::expected<Measurement, std::string> measure_solids(std::span<const SolidItem> items, feature::LengthUnit unit) {
  if (items.size() != 1 && items.size() != 2) {
    return std::unexpected(fmt::format("pick one or two items to measure, not {}", items.size()));
  }
  Measurement m;
  if (items.size() == 1) {
    measure_one(m, items[0], unit);
  } else {
    measure_two(m, items[0], items[1], unit);
  }
  return m;
}

std::string six_digits(double v) {
  if (std::isfinite(v) && v != 0.0) {
    // Shifts the sixth significant digit to the units place: for 1234.5678 the floor of the
    // logarithm is 3, so p is 2 and the value becomes 123457 / 100 = 1234.57. Zero is kept out
    // because its logarithm is infinite.
    const int p = 5 - static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const double scale = std::pow(10.0, p);
    // Below about 1e-302 the power overflows; such values are written as they are.
    if (std::isfinite(scale)) v = std::round(v * scale) / scale;
  }
  return base::display(v);
}

// The unit is only a suffix and converts nothing, so it has to be the one the values were measured
// in.
std::vector<std::string> Measurement::describe(std::string_view unit) const {
  std::vector<std::string> lines;
  lines.reserve(rows.size() + 2);
  for (const auto& row : rows) {
    const double value = row.kind == RowKind::Angle ? row.value * DEGREES_PER_RADIAN : row.value;
    std::string line = row.label + ": " + six_digits(value);
    switch (row.kind) {
      case RowKind::Length:
        line += fmt::format(" {}", unit);
        break;
      case RowKind::Area:
        line += fmt::format(" {}\u00b2", unit);
        break;
      case RowKind::Volume:
        line += fmt::format(" {}\u00b3", unit);
        break;
      case RowKind::Mass:
        break;
      case RowKind::Angle:
        line += "\u00b0";
        break;
    }
    lines.push_back(std::move(line));
  }
  if (parallel == true) lines.emplace_back("Parallel");
  if (perpendicular == true) lines.emplace_back("Perpendicular");
  return lines;
}

}  // namespace ombric_part::measure

namespace ombric_part::part {

// A pick that no longer resolves ends the measurement with its error. The number of picks is
// checked only afterwards, in measure_solids().
std::expected<measure::Measurement, std::string> Part::measure(std::span<const measure::MeasurePick> picks) const {
  using measure::SolidItem;
  const std::span<const cadkernel::topo::Solid>* bodies =
      results.empty() || !results.back().bodies ? nullptr : results.back().bodies.get();
  std::vector<SolidItem> items;
  items.reserve(picks.size());
  for (const auto& pick : picks) {
    if (const auto* face = std::get_if<feature::FaceRef>(&pick.value)) {
      const auto found = resolve(*face);
      if (!found) return std::unexpected(found.error());
      items.push_back({SolidItem::Face{found->index, &(*bodies)[found->body]}});
    } else if (const auto* edge = std::get_if<feature::EdgeRef>(&pick.value)) {
      const auto found = resolve_edge(*edge);
      if (!found) return std::unexpected(found.error());
      items.push_back({SolidItem::Edge{found->index, &(*bodies)[found->body]}});
    } else if (const auto* vertex = std::get_if<feature::VertexRef>(&pick.value)) {
      const auto found = resolve_vertex(*vertex);
      if (!found) return std::unexpected(found.error());
      items.push_back({SolidItem::Vertex{(*bodies)[found->body].vertex(found->index)}});
    } else {
      const auto key = std::get<feature::BodyKey>(pick.value);
      // The other kinds of pick are checked by their resolve calls; a body key is checked here,
      // including against a result without bodies.
      const auto at = body_index(key);
      if (!at || bodies == nullptr || *at >= bodies->size()) {
        return std::unexpected("body " + key.display() + " no longer exists");
      }
      items.push_back({SolidItem::Body{{{&(*bodies)[*at], part_density(key)}}}});
    }
  }
  return measure::measure_solids(items, state.meta.units);
}

}  // namespace ombric_part::part
