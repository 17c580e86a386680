// The sketch's curves as a minimal ASCII DXF text in millimetres: a header naming the unit, one entity group
// per curve on layer 0 (text as the splines of its glyph contours), and the trailer.
#include <charconv>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <string_view>

#include "base/numtext.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/text.hpp"

namespace ombric_sketch::dxf {

namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;
using ombric_expr::quantity::DEGREES_PER_RADIAN;

// Group pairs appended to one text: the code, a line feed, the value, a line feed.
struct Writer {
  std::string& out;

  void code(int c) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, c).ptr;
    out.append(digits, end);
    out += '\n';
  }
  void text(int c, std::string_view value) {
    code(c);
    out += value;
    out += '\n';
  }
  void number(int c, double value) {
    code(c);
    base::append_display(out, value);
    out += '\n';
  }
  void integer(int c, std::size_t value) {
    code(c);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
    out += '\n';
  }
  // x under code c, y under c + 10.
  void point(int c, Vec2 p) {
    number(c, p.x);
    number(c + 10, p.y);
  }
  // The group's name and layer.
  void head(std::string_view name) {
    text(0, name);
    text(8, "0");
  }
};

// The angle of p about the centre, in degrees.
double degrees(Vec2 centre, Vec2 p) { return std::atan2(p.y - centre.y, p.x - centre.x) * DEGREES_PER_RADIAN; }

// One SPLINE group. Readers that split entities at subclass markers refuse a spline without them; those
// that take a file without a version as R12 read an entity's numbers only from the pairs before the first
// marker, so the markers follow the flags, the degree and the counts.
template <class Point>
void spline(Writer& w, std::size_t degree, std::span<const double> knots, std::size_t count, Point&& point,
            std::span<const double> weights) {
  w.head("SPLINE");
  w.text(70, weights.empty() ? "8" : "12");
  w.integer(71, degree);
  w.integer(72, knots.size());
  w.integer(73, count);
  w.text(100, "AcDbEntity");
  w.text(100, "AcDbSpline");
  for (const double k : knots) w.number(40, k);
  for (std::size_t i = 0; i < count; ++i) {
    w.point(10, point(i));
    w.text(30, "0");
  }
  for (const double weight : weights) w.number(41, weight);
}

void entity(Writer& w, const Sketch& sketch, std::uint64_t id, const Entity& e) {
  const auto at = [&sketch](std::uint64_t p) { return sketch.point(p); };
  if (const auto* l = e.as<Entity::Line>()) {
    const auto a = at(l->start), b = at(l->end);
    if (!a || !b) return;
    w.head("LINE");
    w.point(10, *a);
    w.point(11, *b);
  } else if (const auto* c = e.as<Entity::Circle>()) {
    const auto centre = at(c->center);
    if (!centre) return;
    w.head("CIRCLE");
    w.point(10, *centre);
    w.number(40, c->radius);
  } else if (const auto* arc = e.as<Entity::Arc>()) {
    const auto round = sketch.round(id);
    const auto start = at(arc->start), end = at(arc->end);
    if (!round || !start || !end) return;
    const Vec2 centre = round->first;
    w.head("ARC");
    w.point(10, centre);
    w.number(40, round->second);
    w.number(50, degrees(centre, *start));
    w.number(51, degrees(centre, *end));
  } else if (e.as<Entity::Ellipse>() != nullptr) {
    const auto params = sketch.ellipse_of(e);
    const auto range = sketch.ellipse_range(e);
    if (!params || !range) return;
    const Vec2 v = params->axis;
    const double major = v.length(), minor = params->minor;
    w.head("ELLIPSE");
    w.point(10, params->center);
    if (minor <= major) {
      w.point(11, v);
      w.number(40, minor / major);
      w.number(41, range->first);
      w.number(42, range->second);
    } else {
      // The stored minor is the longer axis: it becomes the major one, a quarter turn ahead of v.
      constexpr double QUARTER_TURN = std::numbers::pi / 2.0;
      w.point(11, Vec2{-v.y, v.x} * (minor / major));
      w.number(40, major / minor);
      w.number(41, range->first - QUARTER_TURN);
      w.number(42, range->second - QUARTER_TURN);
    }
  } else if (const auto* s = e.as<Entity::Spline>()) {
    for (const std::uint64_t p : s->points)
      if (!at(p)) return;
    spline(w, s->degree, s->knots, s->points.size(), [&](std::size_t i) { return *at(s->points[i]); }, s->weights);
  } else if (e.as<Entity::Text>() != nullptr) {
    const auto contours = sketch.text_contours_of(e);
    if (!contours) return;
    for (const auto& contour : *contours) {
      const auto curve = text::contour_spline(contour);
      if (!curve) continue;
      const auto& points = curve->control_points;
      spline(w, curve->degree, curve->knots, points.size(), [&](std::size_t i) { return points[i]; }, curve->weights);
    }
  }
}

}  // namespace

}  // namespace ombric_sketch::dxf

namespace ombric_sketch::model {

std::string Sketch::export_dxf(bool include_construction) const {
  std::string out;
  // About a line entity's worth per entity; splines and text grow it as they go.
  out.reserve(128 + entities.size() * 96);
  dxf::Writer w{out};
  w.text(0, "SECTION");
  w.text(2, "HEADER");
  w.text(9, "$INSUNITS");
  w.text(70, "4");
  w.text(0, "ENDSEC");
  w.text(0, "SECTION");
  w.text(2, "ENTITIES");
  for (const auto [id, e] : entities) {
    if (!include_construction && construction.contains(id)) continue;
    dxf::entity(w, *this, id, e);
  }
  w.text(0, "ENDSEC");
  w.text(0, "EOF");
  return out;
}

}  // namespace ombric_sketch::model
