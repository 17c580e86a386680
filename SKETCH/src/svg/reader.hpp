// Steps of the SVG reader: the tag scanner, number lists, root lengths, transforms, and path data, basic
// shapes and conic pieces into shapes in sketch millimetres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::svg {

// Most elements open at once, and most shapes one document may give.
inline constexpr std::size_t MAX_OPEN_ELEMENTS = 1024;
inline constexpr std::size_t MAX_SHAPES = 1000000;
// Millimetres per CSS pixel (25.4 / 96): the user unit without a view box.
inline constexpr double MM_PER_PX = 0.26458333333333334;

// XML and CSS white space.
inline bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct Tag {
  std::string_view name;
  // By local name; a repeated attribute keeps its last value.
  std::map<std::string_view, std::string_view, std::less<>> attributes;
  bool closing = false;
  bool self_closing = false;

  std::optional<std::string_view> attribute(std::string_view key) const;
};

// Tags one after another; text between them, comments, CDATA and declarations are passed over.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  // The next tag, nothing at the end of the text, or the scan error.
  std::expected<std::optional<Tag>, std::string> next();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The numbers of an attribute value in order; separators and stray characters are passed over.
std::vector<double> numbers(std::string_view text);
// The next number at or after `at`, which moves past it; nothing when none is left.
std::optional<double> next_number(std::string_view text, std::size_t& at);
// The first number of the text, or 0.
double first_number(std::string_view text);

// A length in millimetres: a number with no unit or px, mm, cm, in, pt or pc; nothing otherwise.
std::optional<double> root(std::string_view text);

// (a, b, c, d, e, f) maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Transform {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  model::Vec2 operator()(model::Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The linear part alone, for directions.
  model::Vec2 linear(model::Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // This transform applied after `then`: (this × then)(p) = this(then(p)).
  Transform operator*(const Transform& then) const;
};

// The transform attribute's functions composed in order, or "SVG: unsupported transform " and the name.
std::expected<Transform, std::string> parse_transform(std::string_view text);

// The circle or ellipse centre + cos t·u + sin t·v, t from start to end (the whole turn unless partial),
// u and v transformed: a Circle, an Arc or an Ellipse; nothing when it has collapsed.
std::optional<dxf::Shape> conic(bool partial, model::Vec2 center, model::Vec2 u, model::Vec2 v, double start, double end);

// The Bézier curve on the (transformed) control points as a spline of their count less one.
dxf::Shape bezier(std::span<const model::Vec2> points);

// Path data into shapes, or "SVG: unknown path command " and the character.
std::expected<void, std::string> path(std::string_view data, const Transform& t, std::vector<dxf::Shape>& out);

// Lines between consecutive points, and back to the first when closed; short segments left out.
void element(std::span<const model::Vec2> points, bool closed, const Transform& t, std::vector<dxf::Shape>& out);

// The points of a points attribute: number pairs, an odd last number dropped.
std::vector<model::Vec2> point_list(std::string_view text);

}  // namespace ombric_sketch::svg
