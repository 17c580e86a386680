// Shells of boxes whose sides are drafted by unequal angles: against the prismatoid of the drafted sides moved in
// square to themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace shell_drafted {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::support::random_uniform;
using cadkernel::topo::Solid;

// The x × y × z box with its sides across x drafted by ax and those across y by ay about its foot (leaning in
// as they rise), shelled by t open at the top or the bottom. At height h the body's section is the rectangle
// (x − 2h·tan ax) × (y − 2h·tan ay); a side moved in by t square to itself moves in by t / cos a across, so the
// cavity's section is (x − 2t / cos ax − 2h·tan ax) × (y − 2t / cos ay − 2h·tan ay), from the floor at t to
// the top open at the top, from the foot to z − t open at the bottom. Sections quadratic in h: Simpson's rule
// integrates them exactly.
struct Drafted {
  double x, y, z, ax, ay, t;
  bool top;

  static double prismatoid(double a, double b, double ta, double tb, double h0, double h1) {
    const auto area = [&](double h) { return (a - 2 * h * ta) * (b - 2 * h * tb); };
    return (h1 - h0) / 6 * (area(h0) + 4 * area((h0 + h1) / 2) + area(h1));
  }
  double hollow() const {
    const double outer = prismatoid(x, y, std::tan(ax), std::tan(ay), 0, z);
    const double inner = prismatoid(x - 2 * t / std::cos(ax), y - 2 * t / std::cos(ay), std::tan(ax), std::tan(ay),
                                    top ? t : 0, top ? z : z - t);
    return outer - inner;
  }
};

void expect_drafted_shell(const Drafted& c, const std::string& name) {
  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {c.x, c.y, c.z});
  std::vector<std::size_t> across_x, across_y;
  std::size_t top = box.faces.size(), bottom = box.faces.size();
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    const auto* plane = box.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
    ASSERT_NE(plane, nullptr);
    const Vec3 n = box.faces[f].normal_at(plane->f.o);
    if (std::abs(n.x) > 0.5) across_x.push_back(f);
    if (std::abs(n.y) > 0.5) across_y.push_back(f);
    if (n.z > 0.5) top = f;
    if (n.z < -0.5) bottom = f;
  }
  const auto once = cadkernel::ops::edit::draft(box, across_x, {0, 0, 1}, {0, 0, 0}, c.ax);
  ASSERT_TRUE(once.has_value()) << name << ": " << once.error().display();
  const auto drafted = cadkernel::ops::edit::draft(*once, across_y, {0, 0, 1}, {0, 0, 0}, c.ay);
  ASSERT_TRUE(drafted.has_value()) << name << ": " << drafted.error().display();
  const std::vector<std::size_t> open{c.top ? top : bottom};
  const auto out = cadkernel::ops::offset::shell(*drafted, open, c.t);
  ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
  cadkernel::support::expect_volume(*out, c.hollow(), name);
  // The five closed faces, their five insides and the rim round the opening.
  EXPECT_EQ(out->faces.size(), 11u) << name;
  // Vertices, edges and faces meet to well within the linear tolerance.
  EXPECT_LT(cadkernel::topo::validate::measure_gap(*out), 1e-9) << name;
}

TEST(ShellDrafted, BoxDraftedByThreeAndEightDegreesOpenAtTheTop) {
  const double deg = PI / 180;
  expect_drafted_shell({40, 30, 20, 3 * deg, 8 * deg, 1, true}, "40 x 30 x 20 drafted 3 and 8 degrees, walls 1");
  expect_drafted_shell({40, 30, 20, 8 * deg, 3 * deg, 2, false}, "40 x 30 x 20 drafted 8 and 3 degrees, walls 2 open below");
}

TEST(ShellDrafted, RandomUnequalDraftsOpenAtTheTopOrBottom) {
  std::mt19937_64 rng(0xD4AF7);
  for (int k = 0; k < 12; ++k) {
    const double x = random_uniform(rng, 15, 60), y = random_uniform(rng, 15, 60), t = random_uniform(rng, 0.3, 3);
    const double ax = random_uniform(rng, 0.5, 10) * PI / 180, ay = random_uniform(rng, 0.5, 10) * PI / 180;
    // Low enough that the cavity stays at least 2 wide at the top.
    const auto highest = [&](double w, double a) { return (w - 2 * t / std::cos(a) - 2) / (2 * std::tan(a)); };
    const double z = std::min({random_uniform(rng, 5, 30), highest(x, ax), highest(y, ay)});
    const Drafted c{x, y, z, ax, ay, t, k % 3 != 0};
    expect_drafted_shell(c, fmt::format("{} x {} x {} drafted {} and {} walls {} open at the {}", x, y, z, ax, ay, t,
                                        c.top ? "top" : "bottom"));
  }
}

}  // namespace shell_drafted

}  // namespace
