// Imported shapes into sketch points and entities: scaled to millimetres, end points joined through one
// table per call, zero-length lines counted and left out.
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "base/try.hpp"
#include "dxf/join.hpp"
#include "dxf/reader.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/storage.hpp"

namespace ombric_sketch::dxf {

// Turns imported shapes into points and entities of a sketch, with the tally and the limit checks
// used around that step. Sketch::import_dxf checks the shape count first, runs add_shapes on a
// copy of the sketch and measures the copy's text last, so an error part-way leaves the caller's
// sketch unchanged. Within add_shapes, open ends of curves go through one Joins, while centres and
// inner control points get points of their own.
void count(Tally& tally, std::string_view name, std::uint64_t n) {
  auto it = tally.find(name);
  if (it == tally.end()) it = tally.emplace(std::string(name), 0).first;
  // Compared by subtraction because an unsigned sum would wrap: with the maximum minus 5 stored
  // and n = 10, the maximum is kept.
  it->second = it->second > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max()
                                                                           : it->second + n;
}

std::expected<void, std::string> check_shape_count(std::string_view format, std::size_t shapes) {
  if (shapes <= MAX_IMPORT_SHAPES) return {};
  return std::unexpected(fmt::format("{}: the drawing expands to {} shapes; a sketch holds at most {}", format, shapes,
                                     MAX_IMPORT_SHAPES));
}

std::expected<void, std::string> check_text_size(std::string_view format, const model::Sketch& sketch) {
  // Measures the whole sketch, so what it held before the import counts towards the limit too.
  if (sketch.to_text().size() <= storage::MAX_TEXT_BYTES) return {};
  return std::unexpected(fmt::format("{}: the sketch would exceed 2 MB with the drawing in it", format));
}

}  // namespace ombric_sketch::dxf

namespace ombric_sketch::model {

namespace {

// The points this call made that end points may join, in the order they were made.
struct Joins {
  explicit Joins(Sketch& s) : sketch(s) {}

  Sketch& sketch;
  // Starts empty, so imported ends don't attach to points the sketch had before the call.
  dxf::JoinTable table{dxf::JOIN_DISTANCE};
  // Parallel to the table: ids[i] belongs to the table's position i, so both must grow together.
  std::vector<std::uint64_t> ids;

  // Joins to the earliest point within reach, not the nearest, and a joined position is not added
  // itself. With reach r, ends at 0, 0.8r and 1.6r give two points: the second takes the first's,
  // the third is too far from it.
  std::uint64_t at(Vec2 p) {
    if (const auto i = table.find(p)) return ids[*i];
    const std::uint64_t id = sketch.add_point(p.x, p.y);
    table.add(p);
    ids.push_back(id);
    return id;
  }
};

// Removes a point the sketch holds; cheap for the newest ids.
void drop_point(Sketch& sketch, std::uint64_t id) {
  const auto at = idmap::find(sketch.points.ids, id);
  if (!at.found) return;
  const auto i = static_cast<std::ptrdiff_t>(at.index);
  // Ids and values are parallel and must lose the same index. Entities that use the point are not
  // touched, so the caller has to replace their references.
  sketch.points.ids.erase(sketch.points.ids.begin() + i);
  sketch.points.values.erase(sketch.points.values.begin() + i);
}

}  // namespace

std::expected<void, std::string> Sketch::add_shapes(std::vector<dxf::Shape> shapes, dxf::DxfImport& report,
                                                    double scale) {
  Joins joins(*this);
  // Most shapes add an entity and two or three points, about one of them to join.
  joins.table.reserve(shapes.size());
  joins.ids.reserve(shapes.size());
  entities.ids.reserve(entities.size() + shapes.size());
  entities.values.reserve(entities.size() + shapes.size());
  points.ids.reserve(points.size() + 2 * shapes.size());
  points.values.reserve(points.size() + 2 * shapes.size());
  for (dxf::Shape& shape : shapes) {
    std::uint64_t made = 0;
    if (const auto* l = shape.as<dxf::Shape::Line>()) {
      const Vec2 a = l->start * scale, b = l->end * scale;
      // Measured after scaling, as the join distance applies to scaled positions. A skipped line
      // adds no points and no entry to report.entities.
      if (a.distance(b) <= dxf::JOIN_DISTANCE) {
        dxf::count(report.skipped, "degenerate");
        continue;
      }
      const std::uint64_t s = joins.at(a), e = joins.at(b);
      made = id();
      entities.insert(made, Entity::Line{s, e});
    } else if (const auto* c = shape.as<dxf::Shape::Circle>()) {
      const Vec2 center = c->center * scale;
      const std::uint64_t p = add_point(center.x, center.y);
      made = id();
      entities.insert(made, Entity::Circle{p, c->radius * scale});
    } else if (const auto* a = shape.as<dxf::Shape::Arc>()) {
      const std::uint64_t s = joins.at(a->start * scale), e = joins.at(a->end * scale);
      const Vec2 center = a->center * scale;
      const std::uint64_t p = add_point(center.x, center.y);
      made = id();
      entities.insert(made, Entity::Arc{p, s, e});
    } else if (auto* sp = shape.as<dxf::Shape::Spline>()) {
      auto& curve = sp->curve;
      const std::size_t n = curve.control_points.size();
      std::vector<std::uint64_t> ids(n);
      // Needs at least one control point. When the first and last coincide, as in a closed curve,
      // both ends get the same id.
      ids.front() = joins.at(curve.control_points.front() * scale);
      ids.back() = joins.at(curve.control_points.back() * scale);
      for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec2 q = curve.control_points[i] * scale;
        ids[i] = add_point(q.x, q.y);
      }
      made = id();
      entities.insert(made, Entity::Spline{std::move(curve.knots), std::move(ids), std::move(curve.weights), curve.degree});
    } else if (const auto* el = shape.as<dxf::Shape::Ellipse>()) {
      const Vec2 center = el->center * scale, major = el->major * scale;
      const double minor = el->minor * scale;
      if (!el->partial) {
        BASE_ASSIGN_OR_RETURN(made, add_ellipse(center, major, minor));
      } else {
        // Uniform scaling leaves the angles as they are, so only lengths and positions are scaled.
        BASE_ASSIGN_OR_RETURN(made, add_elliptical_arc(center, major, minor, el->start_angle, el->end_angle));
        auto* e = entities.get_mut(made)->as<Entity::Ellipse>();
        if (e != nullptr && e->ends) {
          const auto [first, second] = *e->ends;
          // Copied before the drops, which erase these points; the joined ends then replace them.
          const Vec2 from = *point(first), to = *point(second);
          drop_point(*this, first);
          drop_point(*this, second);
          const std::uint64_t s = joins.at(from);
          const std::uint64_t t = joins.at(to);
          e->ends = std::pair{s, t};
        }
      }
    }
    report.entities.push_back(made);
  }
  return {};
}

}  // namespace ombric_sketch::model
