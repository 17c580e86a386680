// The sketch's curves as a stand-alone SVG document in millimetres: y negated so that it points down, black
// hairline outlines, circles and full ellipses as their own elements, every other curve one path of lines,
// arcs and Bézier pieces; the view box is the box of everything written.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/numtext.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/text.hpp"
#include "turn.hpp"

namespace ombric_sketch::svg {

namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;
using ombric_expr::quantity::DEGREES_PER_RADIAN;

// Tolerance (mm) of the cubic that stands in for a rational spline, which paths cannot hold.
constexpr double RATIONAL_FIT = 1e-6;
// A view box side no longer than this is written as this.
constexpr double MIN_SIDE = 1.0;

// The written y: negated, a zero written as "0" whichever its sign.
double flip(double y) { return 0.0 - y; }

// The body's elements and the box of the written coordinates (y already negated).
struct Body {
  std::string out;
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void number(double v) { base::append_display(out, v); }
  // A sketch point as written: x, a space, −y; the box takes it.
  void point(Vec2 p) {
    take(p);
    number(p.x);
    out += ' ';
    number(flip(p.y));
  }
  void take(Vec2 p) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, flip(p.y));
    max_y = std::max(max_y, flip(p.y));
  }
  void open(std::string_view name) {
    out += '<';
    out += name;
  }
  // ` key="` … the caller writes the value … then `close_value`.
  void key(std::string_view name) {
    out += ' ';
    out += name;
    out += "=\"";
  }
  void close_value() { out += '"'; }
  void attribute(std::string_view name, double v) {
    key(name);
    number(v);
    close_value();
  }
  void close() { out += "/>\n"; }
};

void full_ellipse(Body& body, const ellipse::EllipseParams& p) {
  const Vec2 c = p.center, v = p.axis;
  const double a = v.length(), b = p.minor;
  body.open("ellipse");
  body.attribute("cx", c.x);
  body.attribute("cy", flip(c.y));
  body.attribute("rx", a);
  body.attribute("ry", b);
  body.key("transform");
  body.out += "rotate(";
  body.number(std::atan2(v.y, v.x) * -DEGREES_PER_RADIAN);
  body.out += ' ';
  body.number(c.x);
  body.out += ' ';
  body.number(flip(c.y));
  body.out += ')';
  body.close_value();
  body.close();
  // The box reaches the ellipse's own extent: on a turned ellipse the axis ends lie inside it.
  const double reach_x = std::sqrt(v.x * v.x + (b * v.y / a) * (b * v.y / a));
  const double reach_y = std::sqrt(v.y * v.y + (b * v.x / a) * (b * v.x / a));
  body.take(c + Vec2{reach_x, reach_y});
  body.take(c - Vec2{reach_x, reach_y});
}

void circle(Body& body, Vec2 c, double r) {
  body.open("circle");
  body.attribute("cx", c.x);
  body.attribute("cy", flip(c.y));
  body.attribute("r", r);
  body.close();
  body.take(c + Vec2{r, r});
  body.take(c - Vec2{r, r});
}

void line(Body& body, Vec2 p, Vec2 q) {
  body.open("path");
  body.key("d");
  body.out += 'M';
  body.point(p);
  body.out += " L";
  body.point(q);
  body.close_value();
  body.close();
}

void arc(Body& body, const profile::Curve2::Arc& a) {
  if (a.sweep >= profile::FULL_TURN) {
    circle(body, a.centre, a.radius);
    return;
  }
  const double r = a.radius, end = a.start_angle + a.sweep;
  const Vec2 s = a.centre + Vec2{std::cos(a.start_angle), std::sin(a.start_angle)} * r;
  const Vec2 e = a.centre + Vec2{std::cos(end), std::sin(end)} * r;
  body.open("path");
  body.key("d");
  body.out += 'M';
  body.point(s);
  body.out += " A";
  body.number(r);
  body.out += ' ';
  body.number(r);
  // Counter-clockwise in the sketch is clockwise once y is negated: the sweep flag stays 0.
  body.out += a.sweep > std::numbers::pi ? " 0 1 0 " : " 0 0 0 ";
  body.point(e);
  body.close_value();
  body.close();
  // The box also takes the quadrant points the arc passes, so that no part of it falls outside.
  const Vec2 c = a.centre;
  const Vec2 quadrant[4] = {{c.x + r, c.y}, {c.x, c.y + r}, {c.x - r, c.y}, {c.x, c.y - r}};
  for (int k = 0; k < 4; ++k)
    if (wrap_turn(k * (std::numbers::pi / 2.0) - a.start_angle) <= a.sweep) body.take(quadrant[k]);
}

// A polynomial spline of degree 1 to 3 as Bézier pieces: every interior knot raised to the degree's
// multiplicity, then windows of degree + 1 control points, each starting at the last one of the previous.
void bezier_path(Body& body, spline::BSplineN<Vec2> curve) {
  const std::size_t p = curve.degree;
  if (p < 1 || p > 3 || curve.control_points.empty() || curve.knots.size() != curve.control_points.size() + p + 1)
    return;
  const double first = curve.knots.front(), last = curve.knots.back();
  for (std::size_t i = 0; i < curve.knots.size();) {
    const double k = curve.knots[i];
    std::size_t j = i;
    while (j < curve.knots.size() && curve.knots[j] == k) ++j;
    const std::size_t multiplicity = j - i;
    if (k > first && k < last && multiplicity < p) {
      for (std::size_t n = multiplicity; n < p; ++n) curve.insert_knot(k);
      j = i + p;
    }
    i = j;
  }
  const auto& points = curve.control_points;
  if ((points.size() - 1) % p != 0) return;
  static constexpr char LETTER[] = {'L', 'Q', 'C'};
  body.open("path");
  body.key("d");
  body.out += 'M';
  body.point(points.front());
  for (std::size_t at = 0; at + p < points.size(); at += p) {
    body.out += ' ';
    body.out += LETTER[p - 1];
    for (std::size_t i = 1; i <= p; ++i) {
      if (i > 1) body.out += ' ';
      body.point(points[at + i]);
    }
  }
  body.close_value();
  body.close();
}

void spline_path(Body& body, spline::BSplineN<Vec2> curve) {
  if (!curve.weights.empty()) {
    const double k0 = curve.knots.front(), k1 = curve.knots.back();
    const spline::CurveFunction at = [&curve, k0, k1](double t) { return curve.point(k0 + t * (k1 - k0)); };
    if (auto fit = spline::approximate(at, 0.0, 1.0, RATIONAL_FIT)) {
      curve = std::move(*fit);
    } else {
      curve.weights.clear();
    }
  }
  bezier_path(body, std::move(curve));
}

void entity(Body& body, const Sketch& sketch, std::uint64_t id, const Entity& e) {
  if (const auto* el = e.as<Entity::Ellipse>(); el != nullptr && !el->ends) {
    if (const auto p = sketch.ellipse_of(e)) full_ellipse(body, *p);
    return;
  }
  if (e.as<Entity::Text>() != nullptr) {
    const auto contours = sketch.text_contours_of(e);
    if (!contours) return;
    for (const auto& contour : *contours)
      if (auto curve = text::contour_spline(contour)) bezier_path(body, std::move(*curve));
    return;
  }
  auto curve = sketch.curve(id);
  if (!curve) return;
  if (const auto* l = curve->as<profile::Curve2::Line>()) {
    line(body, l->start, l->end);
  } else if (const auto* a = curve->as<profile::Curve2::Arc>()) {
    arc(body, *a);
  } else if (auto* s = curve->as<profile::Curve2::Spline>()) {
    spline_path(body, std::move(s->spline));
  }
}

}  // namespace

}  // namespace ombric_sketch::svg

namespace ombric_sketch::model {

std::string Sketch::export_svg(bool include_construction) const {
  svg::Body body;
  body.out.reserve(entities.size() * 48);
  for (const auto [id, e] : entities) {
    if (!include_construction && construction.contains(id)) continue;
    svg::entity(body, *this, id, e);
  }
  double x = 0.0, y = 0.0, w = 1.0, h = 1.0;
  if (std::isfinite(body.min_x)) {
    x = body.min_x;
    y = body.min_y;
    w = body.max_x - body.min_x;
    h = body.max_y - body.min_y;
    if (w <= svg::MIN_SIDE) w = svg::MIN_SIDE;
    if (h <= svg::MIN_SIDE) h = svg::MIN_SIDE;
  }
  std::string out;
  out.reserve(body.out.size() + 224);
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" width=")";
  base::append_display(out, w);
  out += R"(mm" height=")";
  base::append_display(out, h);
  out += R"(mm" viewBox=")";
  for (const double v : {x, y, w}) {
    base::append_display(out, v);
    out += ' ';
  }
  base::append_display(out, h);
  out += R"(" fill="none" stroke="black" stroke-width="0.1">)";
  out += '\n';
  out += body.out;
  out += "</svg>\n";
  return out;
}

}  // namespace ombric_sketch::model
