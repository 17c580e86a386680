// A small least-squares problem for the solver core's tests: points, values and distances.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ombric_sketch/solver/numeric.hpp"

namespace ombric_sketch::testing {

inline double sq(double v) { return v * v; }

enum class Kind {
  value,       // x[v0] - target
  difference,  // x[v1] - x[v0] - target
  distance,    // |(x[v2], x[v3]) - (x[v0], x[v1])| - target
  square,      // x[v0] * x[v1] - target (a repeated unknown gives x^2)
  constant,    // target, whatever the unknowns
  wobbly,      // rows x[v0] and, while x[v0] > 0, 2 x[v0]
  turning,     // x[v0] * x[v1] - target; its gradient lists v1 first while x[v0] < 0 and is numeric while
               // |x[v0]| < 1
};

// Up to four unknowns held inline, so that blocks copy without allocating.
struct Vars {
  std::array<std::size_t, 4> at{};
  std::size_t count = 0;
  Vars() = default;
  Vars(std::initializer_list<std::size_t> list) {
    for (const auto u : list) at.at(count++) = u;
  }
  std::size_t operator[](std::size_t i) const { return at[i]; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const std::size_t* begin() const { return at.data(); }
  const std::size_t* end() const { return at.data() + count; }
  bool operator==(const Vars& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }
};

struct TestBlock {
  Kind kind = Kind::value;
  Vars vars;
  double target = 0.0;
  bool analytic = true;
  bool operator==(const TestBlock&) const = default;
};

class TestProblem : public solver::numeric::Problem<TestBlock> {
 public:
  std::vector<double> x;
  std::vector<TestBlock> list;
  std::vector<std::vector<std::size_t>> owned;
  // Item check; every item is fine when unset.
  std::function<bool(std::size_t item, const std::vector<double>& x)> ok;

  std::size_t unknown_count() const override { return x.size(); }
  std::vector<std::size_t> block_vars(const TestBlock& b) const override { return {b.vars.begin(), b.vars.end()}; }
  double get(std::size_t u) const override { return x.at(u); }
  void set(std::size_t u, double v) override { x.at(u) = v; }
  std::vector<std::vector<std::size_t>> items() const override { return owned; }
  std::vector<TestBlock> blocks() const override { return list; }
  bool item_ok(std::size_t item) const override { return !ok || ok(item, x); }

  bool gradient(const TestBlock& b, solver::numeric::GradientRows& out) const override {
    if (!b.analytic) return false;
    const auto& v = b.vars;
    switch (b.kind) {
      case Kind::value:
        out.add(v[0], 1.0);
        out.end_row();
        break;
      case Kind::difference:
        out.add(v[0], -1.0);
        out.add(v[1], 1.0);
        out.end_row();
        break;
      case Kind::distance: {
        const double dx = x[v[2]] - x[v[0]], dy = x[v[3]] - x[v[1]];
        const double len = std::sqrt(dx * dx + dy * dy);
        out.add(v[0], -dx / len);
        out.add(v[1], -dy / len);
        out.add(v[2], dx / len);
        out.add(v[3], dy / len);
        out.end_row();
        break;
      }
      case Kind::square:
        out.add(v[0], x[v[1]]);
        out.add(v[1], x[v[0]]);
        out.end_row();
        break;
      case Kind::constant:
        for (const auto u : v) out.add(u, 0.0);
        out.end_row();
        break;
      case Kind::wobbly:
        return false;
      case Kind::turning:
        if (std::fabs(x[v[0]]) < 1.0) return false;
        if (x[v[0]] < 0.0) out.add(v[1], x[v[0]]);
        out.add(v[0], x[v[1]]);
        if (x[v[0]] > 0.0) out.add(v[1], x[v[0]]);
        out.end_row();
        break;
    }
    return true;
  }

  void residual(const TestBlock& b, std::vector<double>& out) const override {
    const auto& v = b.vars;
    switch (b.kind) {
      case Kind::value:
        out.push_back(x[v[0]] - b.target);
        break;
      case Kind::difference:
        out.push_back(x[v[1]] - x[v[0]] - b.target);
        break;
      case Kind::distance:
        out.push_back(std::sqrt(sq(x[v[2]] - x[v[0]]) + sq(x[v[3]] - x[v[1]])) - b.target);
        break;
      case Kind::square:
      case Kind::turning:
        out.push_back(x[v[0]] * x[v[1]] - b.target);
        break;
      case Kind::constant:
        out.push_back(b.target);
        break;
      case Kind::wobbly:
        out.push_back(x[v[0]]);
        if (x[v[0]] > 0.0) out.push_back(2.0 * x[v[0]]);
        break;
    }
  }
};

inline TestBlock value(std::size_t u, double target, bool analytic = true) {
  return {Kind::value, {u}, target, analytic};
}
inline TestBlock distance(std::size_t p, std::size_t q, double target, bool analytic = true) {
  return {Kind::distance, {2 * p, 2 * p + 1, 2 * q, 2 * q + 1}, target, analytic};
}

// A grid of points joined by distance rows to their right and lower neighbours (and, braced, across
// each cell), its first point fixed, slightly out of shape; every point is an item.
inline TestProblem grid(std::size_t columns, std::size_t rows, double spacing, double skew, bool braced = true) {
  TestProblem p;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const double wobble = skew * std::sin(static_cast<double>(3 * r + 7 * c));
      p.x.push_back(static_cast<double>(c) * spacing + wobble);
      p.x.push_back(static_cast<double>(r) * spacing - wobble);
      const std::size_t id = r * columns + c;
      p.owned.push_back({2 * id, 2 * id + 1});
      if (c + 1 < columns) p.list.push_back(distance(id, id + 1, spacing));
      if (r + 1 < rows) p.list.push_back(distance(id, id + columns, spacing));
      if (braced && c + 1 < columns && r + 1 < rows) {
        p.list.push_back(distance(id, id + columns + 1, spacing * std::sqrt(2.0)));
      }
    }
  }
  p.list.push_back(value(0, p.x[0]));
  p.list.push_back(value(1, p.x[1]));
  return p;
}

}  // namespace ombric_sketch::testing
