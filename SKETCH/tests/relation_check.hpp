// Plain-geometry reading of how far a sketch is from meeting its relations and dimensions, written apart
// from the solver so that built shapes can be checked against it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::testing {

struct RelationGap {
  const model::Sketch& s;
  using C = model::Constraint;
  using V = model::Vec2;

  V at(std::uint64_t p) const { return s.point(p).value(); }
  std::pair<V, V> line(std::uint64_t l) const { return s.line(l).value(); }
  std::pair<V, double> round(std::uint64_t r) const { return s.round(r).value(); }
  V unit(std::uint64_t l) const {
    const auto [a, b] = line(l);
    return (b - a) / (b - a).length();
  }
  double to_line(V p, std::uint64_t l) const {
    const auto [a, b] = line(l);
    return std::abs((b - a).cross(p - a)) / (b - a).length();
  }
  bool is_line(std::uint64_t e) const { return s.line(e).has_value(); }

  std::optional<double> operator()(const C::Coincident& k) const { return at(k.a).distance(at(k.b)); }
  std::optional<double> operator()(const C::Horizontal& k) const {
    const auto [a, b] = line(k.line);
    return std::abs(b.y - a.y);
  }
  std::optional<double> operator()(const C::Vertical& k) const {
    const auto [a, b] = line(k.line);
    return std::abs(b.x - a.x);
  }
  std::optional<double> operator()(const C::Length& k) const {
    const auto [a, b] = line(k.line);
    return std::abs(a.distance(b) - k.value);
  }
  std::optional<double> operator()(const C::Parallel& k) const { return std::abs(unit(k.a).cross(unit(k.b))); }
  std::optional<double> operator()(const C::Perpendicular& k) const { return std::abs(unit(k.a).dot(unit(k.b))); }
  std::optional<double> operator()(const C::Equal& k) const {
    if (is_line(k.a)) {
      const auto [a0, a1] = line(k.a);
      const auto [b0, b1] = line(k.b);
      return std::abs(a0.distance(a1) - b0.distance(b1));
    }
    return std::abs(round(k.a).second - round(k.b).second);
  }
  std::optional<double> operator()(const C::Tangent& k) const {
    if (is_line(k.a) || is_line(k.b)) {
      const auto l = is_line(k.a) ? k.a : k.b, r = is_line(k.a) ? k.b : k.a;
      const auto [c, radius] = round(r);
      return std::abs(to_line(c, l) - radius);
    }
    const auto [c1, r1] = round(k.a);
    const auto [c2, r2] = round(k.b);
    const double d = c1.distance(c2);
    return std::min(std::abs(d - (r1 + r2)), std::abs(d - std::abs(r1 - r2)));
  }
  std::optional<double> operator()(const C::InternalTangent& k) const {
    const auto [c1, r1] = round(k.a);
    const auto [c2, r2] = round(k.b);
    return std::abs(c1.distance(c2) - std::abs(r1 - r2));
  }
  std::optional<double> operator()(const C::OnCircle& k) const {
    const auto [c, r] = round(k.curve);
    return std::abs(at(k.point).distance(c) - r);
  }
  std::optional<double> operator()(const C::OnLine& k) const { return to_line(at(k.point), k.line); }
  std::optional<double> operator()(const C::Midpoint& k) const {
    const auto [a, b] = line(k.line);
    return at(k.point).distance((a + b) * 0.5);
  }
  std::optional<double> operator()(const C::Translated& k) const {
    const auto [a, b] = line(k.line);
    return (at(k.b) - at(k.a)).distance(b - a);
  }
  std::optional<double> operator()(const C::Rotated& k) const {
    const V c = at(k.center), d = at(k.a) - c;
    const V turned{d.x * std::cos(k.angle) - d.y * std::sin(k.angle), d.x * std::sin(k.angle) + d.y * std::cos(k.angle)};
    return at(k.b).distance(c + turned);
  }
  std::optional<double> operator()(const C::Symmetric& k) const {
    const auto [a, b] = line(k.line);
    const V u = unit(k.line), d = at(k.a) - a;
    return at(k.b).distance(a + u * (2.0 * d.dot(u)) - d);
  }
  template <class K>
  std::optional<double> operator()(const K&) const {
    return std::nullopt;
  }
};

// How far the relation is from holding (mm, or a sine for directions); nothing for kinds not read here.
inline std::optional<double> relation_gap(const model::Sketch& s, const model::Constraint& c) {
  return std::visit(RelationGap{s}, c.kind);
}

// Every relation of the sketch is read here and holds within the tolerance (relative to `scale`).
inline void expect_relations_hold(const model::Sketch& s, double tolerance, const std::string& what = "") {
  for (const auto& [id, c] : s.constraints) {
    const auto gap = relation_gap(s, c);
    ASSERT_TRUE(gap.has_value()) << what << ": relation " << id << " (" << c.name() << ") is not read by the check";
    EXPECT_LE(*gap, tolerance) << what << ": relation " << id << " (" << c.name() << ")";
  }
}

// How many of the listed relations there are of each kind, by display name.
inline std::map<std::string, int> relation_kinds(const model::Sketch& s, std::span<const std::uint64_t> ids) {
  std::map<std::string, int> out;
  for (const auto id : ids) ++out[std::string(s.constraints[id].name())];
  return out;
}

inline std::map<std::string, int> relation_kinds(const model::Sketch& s) { return relation_kinds(s, s.constraints.ids); }

inline void expect_near(model::Vec2 got, model::Vec2 want, double tolerance, const std::string& what) {
  EXPECT_LT(got.distance(want), tolerance) << what << ": " << got.debug() << " for " << want.debug();
}

// A builder's answer without its ids, to keep refusal tables of different builders in one list.
template <class T>
std::expected<void, std::string> outcome(const std::expected<T, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// One refused call of a builder: its name, the call on a sketch, and the sentence it must answer.
struct Refusal {
  const char* name;
  std::function<std::expected<void, std::string>(model::Sketch&)> call;
  std::string why;
};

// Each call, on a copy of the sketch, answers its sentence and leaves the copy `==` to the sketch.
inline void expect_refusals(const model::Sketch& s, std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    model::Sketch t = s;
    const auto r = c.call(t);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.why) << c.name;
    EXPECT_EQ(t, s) << c.name;
  }
}

}  // namespace ombric_sketch::testing
