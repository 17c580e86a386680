// Random valid 3D sketches built through the document's own operations.
#include "sketch3d/random_sketch3.hpp"

#include <array>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "sketch3d/storage/words.hpp"

namespace support {

namespace {

using ombric_sketch::sketch3d::linked::LinkedGeometry3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Plane3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;
using Edge = LinkedGeometry3::Edge;

// Builds one sketch from a seeded random stream, using the sketch's add operations and set_linked.
// Geometry comes first, then links, then constraints, because later stages draw operands from the
// pool of ids that earlier stages filled. Requests are often invalid on purpose. The sketch's
// operations decide what is accepted, and refused ones leave no id in the pool. Marking a random
// share of the entities as construction comes last, once they all exist.
struct Gen3 {
  std::mt19937_64 rng;
  Sketch3 s;
  std::vector<std::uint64_t> pool{0};  // every id made, and the origin
  // Grows by 1 to 3 per link, so keys never repeat but do have gaps.
  std::uint64_t next_key = 1;

  bool coin() { return rng() % 2 == 0; }
  std::uint64_t pick() { return pool[rng() % pool.size()]; }

  // Positive numbers whose shortest text is long, tiny, huge or easy to get wrong.
  double awkward() {
    // 5e-324 is the smallest positive double and the e308 entry the largest finite one;
    // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992.
    static constexpr std::array<double, 10> HARD = {
        0.1, 1e-7, 2.0 / 3.0, 1e22, 5e-324, 1.7976931348623157e308, 2.5e-300, 9007199254740993.0, 0.3, 123456.789};
    return rng() % 3 == 0 ? std::uniform_real_distribution<double>(1e-3, 1e3)(rng) : HARD[rng() % HARD.size()];
  }
  double coord() {
    const std::uint64_t pick = rng() % 6;
    if (pick == 0) return -0.0;
    if (pick == 1) return coin() ? awkward() : -awkward();
    return std::uniform_real_distribution<double>(-100, 100)(rng);
  }
  Vec3 vec() { return {coord(), coord(), coord()}; }
  // Redraws until the length exceeds 0.1, so a near-zero vector is never returned. The result is
  // not normalised.
  Vec3 direction() {
    for (;;)
      if (const Vec3 v{std::uniform_real_distribution<double>(-2, 2)(rng),
                       std::uniform_real_distribution<double>(-2, 2)(rng),
                       std::uniform_real_distribution<double>(-2, 2)(rng)};
          v.length() > 0.1)
        return v;
  }
  std::string name() {
    static constexpr std::array<const char*, 5> NAMES = {"", "Top", "Ébauche ⌀ 12", "平面", "a b\tc"};
    return NAMES[rng() % NAMES.size()];
  }
  // Clamped knots with strictly increasing interior values.
  std::vector<double> knots(std::size_t degree, std::size_t count) {
    const double scale = coin() ? 1.0 : awkward();
    std::vector<double> k(degree + 1, 0.0);
    // Needs count >= degree + 1, or the unsigned subtraction wraps. Degree 2 with count 4 and
    // scale 1 has one interior knot: 0 0 0 0.5 1 1 1, which is count + degree + 1 values.
    const std::size_t interior = count - degree - 1;
    for (std::size_t i = 1; i <= interior; ++i)
      k.push_back(scale * static_cast<double>(i) / static_cast<double>(interior + 1));
    k.insert(k.end(), degree + 1, scale);
    return k;
  }
  std::vector<double> weights(std::size_t count) {
    std::vector<double> w;
    if (coin()) return w;
    for (std::size_t i = 0; i < count; ++i) w.push_back(coin() ? awkward() : 1.0);
    return w;
  }

  void keep(const std::expected<std::uint64_t, std::string>& id) {
    if (id) pool.push_back(*id);
  }

  void geometry() {
    const std::size_t points = 3 + rng() % 8;
    for (std::size_t i = 0; i < points; ++i) pool.push_back(s.add_point(vec()));
    // A copy, because keep adds curve ids to the pool while the loops below run, and curves must
    // be given point ids.
    const std::vector<std::uint64_t> ends(pool);  // the origin and the points
    const auto end = [&] { return ends[rng() % ends.size()]; };
    for (std::size_t i = 0, n = 2 + rng() % 6; i < n; ++i) keep(s.add_entity(Entity3::Line{end(), end()}));
    for (std::size_t i = 0, n = rng() % 4; i < n; ++i)
      keep(s.add_entity(Entity3::Arc{end(), end(), end(), direction()}));
    for (std::size_t i = 0, n = rng() % 4; i < n; ++i) {
      const std::size_t degree = 1 + rng() % 3, count = degree + 1 + rng() % 3;
      std::vector<std::uint64_t> control;
      for (std::size_t j = 0; j < count; ++j) control.push_back(end());
      keep(s.add_entity(Entity3::Spline{knots(degree, count), control, weights(count), degree}));
    }
    for (std::size_t i = 0, n = rng() % 3; i < n; ++i) keep(s.add_plane(vec(), direction() * awkward(), name()));
  }

  void links() {
    for (std::size_t i = 0, n = rng() % 6; i < n; ++i) {
      const std::uint64_t key = next_key;
      next_key += 1 + rng() % 3;
      // For the arc case: half the time its first two positions are only 1e-7 apart in x.
      const Vec3 a = vec(), b = coin() ? vec() : a + Vec3{1e-7, 0, 0};
      std::optional<LinkedGeometry3> g;
      switch (rng() % 6) {
        case 0:
          // May reuse the position of the last sketch point, so that a linked vertex lies exactly
          // on it.
          g = LinkedGeometry3::Vertex{coin() ? a : s.points.empty() ? a : s.points.values.back()};
          break;
        case 1:
          g = Edge(Edge::Line{a, vec()});
          break;
        case 2:
          g = Edge(Edge::Arc{a, b, vec(), direction()});
          break;
        case 3: {
          const std::size_t degree = 1 + rng() % 3, count = degree + 1 + rng() % 3;
          std::vector<Vec3> control{a};
          while (control.size() < count) control.push_back(vec());
          g = Edge(Edge::Spline{knots(degree, count), control, weights(count), degree});
          break;
        }
        case 4:
          g = LinkedGeometry3::Face{Plane3{name(), vec(), direction() * awkward()}};
          break;
        default:
          g = LinkedGeometry3::Face{std::nullopt};
          break;
      }
      const auto made = s.set_linked(key, *g);
      if (!made) continue;
      // An edge brings points of its own, which constraints should be able to pick too. Point 0 is
      // skipped because the pool starts with it.
      if (std::holds_alternative<LinkedGeometry3::Edge>(g->kind)) {
        for (const std::uint64_t p : s.entities[*made].points())
          if (p != 0) pool.push_back(p);
      }
      pool.push_back(*made);
      if (rng() % 3 == 0) s.lost.insert(key);
    }
  }

  void constraints() {
    // Operands are picked without regard to their type, so many attempts fail; the high count
    // leaves enough accepted ones. Accepted constraint ids join the pool and can be picked as
    // operands too.
    for (int i = 0; i < 400; ++i) {
      const std::size_t kind = rng() % std::variant_size_v<Constraint3::Kind>;
      auto c = make(kind, std::make_index_sequence<std::variant_size_v<Constraint3::Kind>>{});
      keep(s.add_constraint(std::move(c)));
    }
  }

  // One overload per field type found in the constraints. A field of another type stops made from
  // compiling until it gets its own overload.
  void fill(std::uint64_t& v) { v = pick(); }
  void fill(double& v) {
    switch (rng() % 3) {
      case 0:
        v = std::uniform_real_distribution<double>(0.01, 3.1)(rng);
        break;
      case 1:
        v = awkward();
        break;
      default:
        v = coord();
        break;
    }
  }
  void fill(Vec3& v) { v = vec(); }
  void fill(Axis3& v) { v = static_cast<Axis3>(rng() % 3); }

  template <std::size_t... I>
  Constraint3 make(std::size_t kind, std::index_sequence<I...>) {
    // Turns the runtime index into a type: with kind 2, only the I = 2 term of the fold assigns
    // out. A kind outside the variant would leave out empty.
    std::optional<Constraint3> out;
    ((kind == I ? (void)(out = made<std::variant_alternative_t<I, Constraint3::Kind>>()) : (void)0), ...);
    return *out;
  }
  template <class K>
  Constraint3 made() {
    K k{};
    std::apply([&](auto&... f) { (fill(f), ...); }, ombric_sketch::sketch3d::storage::fields3(k));
    return Constraint3{k};
  }
};

}  // namespace

Sketch3 random_sketch3(std::uint64_t seed) {
  Gen3 g{std::mt19937_64(seed), {}};
  // Must precede the first add, so that in about a quarter of the sketches ids start somewhere
  // from 1 to 1000.
  if (g.rng() % 4 == 0) g.s.next_id = 1 + g.rng() % 1000;
  g.geometry();
  g.links();
  g.constraints();
  for (const auto& [id, e] : g.s.entities)
    if (g.rng() % 3 == 0) g.s.construction.insert(id);
  // A member of a local is not moved implicitly; without std::move the sketch would be copied.
  return std::move(g.s);
}

}  // namespace support
