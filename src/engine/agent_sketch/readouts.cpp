// The sketch as text for agents: one line per curve or point, the definition phrase, the quoted form of a
// text, and the readers of a sketch call's arguments.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "numbers.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/state/agent_asm.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;
using tarnel_fe::state::agent_asm::num;

// The point 0 is the origin.
std::optional<Vec2> at(const Sketch& sketch, std::uint64_t id) {
  // No lookup is made for the origin, so curves that start, end or centre on it can be written out
  // like others.
  if (id == 0) return Vec2{0.0, 0.0};
  return sketch.point(id);
}

std::string xy_text(Vec2 p) { return num(p.x) + "," + num(p.y); }


}  // namespace

// Gives nothing when the curve, or a point its text needs, is not in the sketch. A line from 0,0
// to 30,40 is written with the length hypot(30, 40) = 50.
std::optional<std::string> curve_text(const Sketch& sketch, std::uint64_t entity) {
  const Entity* e = sketch.entities.get(entity);
  if (e == nullptr) return std::nullopt;
  std::string words;
  if (const auto* line = e->as<Entity::Line>()) {
    const auto a = at(sketch, line->start), b = at(sketch, line->end);
    if (!a || !b) return std::nullopt;
    words = "line " + xy_text(*a) + " -> " + xy_text(*b) + " len " + num(std::hypot(b->x - a->x, b->y - a->y));
  } else if (const auto* circle = e->as<Entity::Circle>()) {
    const auto c = at(sketch, circle->center);
    if (!c) return std::nullopt;
    // The sketch keeps a radius but the text shows a diameter: radius 1.7 is written as d 3.4.
    // Arcs below are given by radius instead.
    words = "circle at " + xy_text(*c) + " d " + num(2.0 * circle->radius);
  } else if (const auto* arc = e->as<Entity::Arc>()) {
    const auto c = at(sketch, arc->center), a = at(sketch, arc->start), b = at(sketch, arc->end);
    if (!c || !a || !b) return std::nullopt;
    words = "arc at " + xy_text(*c) + " " + xy_text(*a) + " -> " + xy_text(*b) + " r " +
            num(sketch.measure(entity).value_or(0.0));
  } else if (e->as<Entity::Spline>() != nullptr) {
    words = "spline";
  } else if (e->as<Entity::Ellipse>() != nullptr) {
    words = "ellipse";
  } else if (const auto* text = e->as<Entity::Text>()) {
    words = "text " + quoted(text->text);
  }
  std::string out = "e" + std::to_string(entity) + " " + words;
  // Both marks can follow the same curve, always in this order.
  if (sketch.construction.contains(entity)) out += " construction";
  if (sketch.linked.contains(entity)) out += " projected";
  return out;
}

std::optional<std::string> point_text(const Sketch& sketch, std::uint64_t point) {
  const auto p = sketch.point(point);
  if (!p) return std::nullopt;
  return "p" + std::to_string(point) + " point " + xy_text(*p);
}

std::string definition_text(const Sketch& sketch) {
  // An empty sketch gets its label directly, without a run of the solver.
  if (sketch.entities.empty() && sketch.points.empty())
    return base::lower(ombric_sketch::solver::Definition(ombric_sketch::solver::Definition::Empty{}).label());
  // The solver works on a copy, so asking for the phrase leaves the caller's sketch alone.
  Sketch copy = sketch;
  const auto report = ombric_sketch::solver::solve(copy, ITERATIONS, TOLERANCE);
  return base::lower(report.definition().label());
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = base::utf8_decode(text, at);
    // These defaults stand for a byte that doesn't decode: the value matches no case of the
    // switch, and the length of 1 moves the loop on so that reading resumes at the next byte.
    char32_t cp = 0xFFFD;
    std::size_t length = 1;
    if (decoded) {
      cp = decoded->cp;
      length = decoded->length;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (!decoded || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          char buffer[24];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", decoded ? static_cast<unsigned>(cp)
                                                                   : static_cast<unsigned char>(text[at]));
          out += buffer;
        } else {
          out.append(text.substr(at, length));
        }
    }
    at += length;
  }
  out += "\"";
  return out;
}

// The first argument of that name wins. The view points into args, so it must not outlive them.
std::optional<std::string_view> arg(const Args& args, std::string_view name) {
  for (const auto& [k, v] : args)
    if (k == name) return std::string_view(v);
  return std::nullopt;
}

// Only the exact text "true" counts; a missing argument or "True" gives false.
bool on(const Args& args) { return arg(args, "close") == "true"; }

std::expected<std::pair<double, double>, std::string> xy(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) {
    // The split is at the first comma, and finite must use up its whole piece. "10, 5" is read,
    // but "1,2,3" is refused because "2,3" is not one number.
    const auto x = detail::finite(text.substr(0, comma)), y = detail::finite(text.substr(comma + 1));
    if (x && y) return std::pair{*x, *y};
  }
  return std::unexpected(quoted(text) + " is not x,y (plain numbers, the design's length unit: 10,5)");
}

}  // namespace tarnel_fe::engine::agent_sketch
