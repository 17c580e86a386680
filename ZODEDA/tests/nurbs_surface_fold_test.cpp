// Point inversion on seeded NURBS patches, gentle ones and ones whose sheet comes back near itself (a hairpin
// over several spans, a U within one span, cones over cubic space curves), and creased ones: points on them invert
// onto themselves, and points off them find a point at least as near as a dense scan polished by local
// refinement, the nearest point of a cone's nearest generator, or the nearest of the valley's two flanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"

namespace {

using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Vec3;
using Net = std::vector<std::vector<Vec3>>;
using Weights = std::vector<std::vector<double>>;

// Clamped knots for n control points of degree p with interior knots at random places.
std::vector<double> random_knots(std::mt19937_64& rng, std::size_t p, std::size_t n) {
  std::uniform_real_distribution<double> unit(0.1, 0.9);
  std::vector<double> inner;
  for (std::size_t i = 0; i + p + 1 < n; ++i) inner.push_back(unit(rng));
  std::sort(inner.begin(), inner.end());
  std::vector<double> knots(p + 1, 0.0);
  knots.insert(knots.end(), inner.begin(), inner.end());
  knots.resize(n + p + 1, 1.0);
  return knots;
}

struct Patch {
  std::string kind;
  NurbsSurface surface;
};

// One seeded patch of kind k: 0 a gentle height field, 1 a hairpin folding back over several spans along u
// with a small gap, 2 a U inside one cubic span, 3 a cone over a cubic space curve.
Patch random_patch(std::mt19937_64& rng, int k) {
  std::uniform_real_distribution<double> unit(-1, 1), w(0.7, 1.4), gap(0.03, 0.3);
  const std::size_t nv = 3 + rng() % 3, q = std::min<std::size_t>(nv - 1, 1 + rng() % 3);
  Net net;
  std::size_t p = 3;
  std::string kind;
  if (k == 0) {
    kind = "height field";
    const std::size_t nu = 4 + rng() % 4;
    p = 2 + rng() % 2;
    for (std::size_t i = 0; i < nu; ++i) {
      net.emplace_back();
      for (std::size_t j = 0; j < nv; ++j) net.back().push_back({double(i), double(j), 0.4 * unit(rng)});
    }
  } else if (k == 1 || k == 2) {
    const double g = gap(rng);
    // The centre line in x, z: out along x, round, and back above it at height g.
    const std::vector<std::pair<double, double>> line =
        k == 1 ? std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {2, 0}, {2.5, 0}, {2.5, g}, {2, g}, {1, g}, {0, g}}
               : std::vector<std::pair<double, double>>{{0, 0}, {3, 0}, {3, g}, {0.5, g}};
    kind = (k == 1 ? "hairpin, gap " : "U in one span, gap ") + std::to_string(g);
    for (const auto& [x, z] : line) {
      net.emplace_back();
      for (std::size_t j = 0; j < nv; ++j) {
        net.back().push_back({x + 0.05 * unit(rng), 0.8 * double(j) + 0.05 * unit(rng), z + 0.1 * g * unit(rng)});
      }
    }
  } else {
    kind = "cone";
    const Vec3 apex{unit(rng), unit(rng), 1.5 + unit(rng)};
    for (int i = 0; i < 4; ++i) {
      net.push_back({{1.3 * i + unit(rng), unit(rng), 0.5 * unit(rng)}, apex});
    }
  }
  const std::size_t nu = net.size();
  const std::size_t cols = net[0].size(), qq = k == 3 ? 1 : q;
  Weights weights(nu, std::vector<double>(cols, 1.0));
  if (k != 3) {
    for (auto& row : weights)
      for (double& x : row) x = w(rng);
  }
  const auto ku = k == 2 || k == 3 ? std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1} : random_knots(rng, p, nu);
  auto s = NurbsSurface::new_(p, qq, ku, random_knots(rng, qq, cols), net, weights);
  EXPECT_TRUE(s.has_value()) << kind;
  return {kind, *s};
}

// The nearest distance a dense scan finds, each of its nearest local minima polished by refinement.
double scanned_distance(const NurbsSurface& s, Vec3 p) {
  constexpr int n = 48;
  std::vector<double> d((n + 1) * (n + 1));
  const auto at = [&](int i, int j) -> double& { return d[static_cast<std::size_t>(i * (n + 1) + j)]; };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) at(i, j) = s.eval(double(i) / n, double(j) / n).distance(p);
  std::vector<std::pair<double, std::pair<int, int>>> minima;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      bool least = true;
      for (int a = std::max(0, i - 1); a <= std::min(n, i + 1) && least; ++a)
        for (int b = std::max(0, j - 1); b <= std::min(n, j + 1) && least; ++b) least = at(a, b) >= at(i, j);
      if (least) minima.push_back({at(i, j), {i, j}});
    }
  }
  std::sort(minima.begin(), minima.end());
  double best = minima.front().first;
  for (std::size_t k = 0; k < std::min<std::size_t>(minima.size(), 6); ++k) {
    const auto [i, j] = minima[k].second;
    const auto [u, v] = s.closest_point_from(p, double(i) / n, double(j) / n);
    best = std::min(best, s.eval(u, v).distance(p));
  }
  return best;
}

TEST(NurbsSurfaceFolds, PointsOnSeededPatchesInvertOntoThemselves) {
  std::mt19937_64 rng(191);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 200; ++round) {
    const auto [kind, s] = random_patch(rng, round % 4);
    for (int k = 0; k < 60; ++k) {
      // Every fourth point on a side of the domain.
      double u = unit(rng), v = unit(rng);
      if (k % 4 == 1) u = k % 8 == 1 ? 0.0 : 1.0;
      if (k % 4 == 3) v = k % 8 == 3 ? 0.0 : 1.0;
      const Vec3 p = s.eval(u, v);
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_LT(s.eval(fu, fv).distance(p), 1e-9) << "round " << round << " (" << kind << ") u " << u << " v " << v;
    }
  }
}

// Calls check(round, k, kind, surface, point) for the seeded points off seeded patches, in their order, while it
// returns true.
template <class Check>
void points_off_seeded_patches(std::uint64_t seed, int rounds, Check&& check) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1), side(-1, 1), size(0.005, 0.3);
  for (int round = 0; round < rounds; ++round) {
    const auto [kind, s] = random_patch(rng, round % 4);
    for (int k = 0; k < 10; ++k) {
      const Vec3 dir{side(rng), side(rng), side(rng)};
      const double u = unit(rng), v = unit(rng);
      if (!check(round, k, kind, s, s.eval(u, v) + dir.unit() * size(rng))) return;
    }
  }
}

TEST(NurbsSurfaceFolds, PointsOffSeededPatchesFindTheNearestPoint) {
  points_off_seeded_patches(192, 100, [](int round, int k, const std::string& kind, const NurbsSurface& s, Vec3 p) {
    const auto [fu, fv] = s.closest_point(p);
    EXPECT_LE(s.eval(fu, fv).distance(p), scanned_distance(s, p) + 1e-9)
        << "round " << round << " (" << kind << ") point " << k << " " << p.debug();
    return true;
  });
}

// Seeded points off height fields whose nearest point lies on a kink of the sheet (a knot of a degree-1
// direction, or knots almost together), where the refinement zigzags across it or its halved steps stall against
// it, or just past a kink from the answer along a side of the domain.
TEST(NurbsSurfaceFolds, PointsOverAKinkFindTheNearestPoint) {
  struct Row {
    std::uint64_t seed;
    int round, k;
  };
  for (const Row row : {Row{3, 4864, 9}, Row{197, 2060, 8}, Row{198, 2268, 0}, Row{3, 3524, 3}}) {
    points_off_seeded_patches(row.seed, row.round + 1, [&](int round, int k, const std::string& kind, const NurbsSurface& s, Vec3 p) {
      if (round < row.round || k != row.k) return true;
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_LE(s.eval(fu, fv).distance(p), scanned_distance(s, p) + 1e-9) << "seed " << row.seed << " (" << kind << ")";
      return false;
    });
  }
}

// A cone over a cubic Bezier curve: the sheet of segments from the curve's points (u) to the apex (v = 1).
struct Cone {
  Vec3 base[4];
  Vec3 apex;
};

NurbsSurface cone_surface(const Cone& c) {
  Net net;
  for (const Vec3 b : c.base) net.push_back({b, c.apex});
  auto s = NurbsSurface::new_(3, 1, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1}, net, Weights(4, std::vector<double>(2, 1.0)));
  EXPECT_TRUE(s.has_value());
  return *s;
}

Cone cone_of(const NurbsSurface& s) {
  Cone c{};
  for (std::size_t i = 0; i < 4; ++i) c.base[i] = s.ctrl()[i][0];
  c.apex = s.ctrl()[0][1];
  return c;
}

// The distance from p to a cone by its generators: the segment nearest p of every point of the base curve, the
// curve by de Casteljau, scanned densely along u and each local least of the scan narrowed by golden sections.
double cone_distance(const Cone& c, Vec3 p) {
  const auto generator = [&](double u) {
    std::array<Vec3, 4> b{c.base[0], c.base[1], c.base[2], c.base[3]};
    for (int r = 3; r > 0; --r)
      for (int i = 0; i < r; ++i) b[i] = b[i] * (1 - u) + b[i + 1] * u;
    const Vec3 along = c.apex - b[0];
    const double t = std::clamp((p - b[0]).dot(along) / along.dot(along), 0.0, 1.0);
    return (b[0] + along * t).distance(p);
  };
  constexpr int n = 1000;
  std::vector<double> d(n + 1);
  for (int i = 0; i <= n; ++i) d[i] = generator(double(i) / n);
  double best = INFINITY;
  for (int i = 0; i <= n; ++i) {
    if ((i > 0 && d[i - 1] < d[i]) || (i < n && d[i + 1] < d[i])) continue;
    double lo = std::max(0, i - 1) / double(n), hi = std::min(n, i + 1) / double(n);
    const double g = (std::sqrt(5.0) - 1) / 2;
    while (hi - lo > 1e-13) {
      const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
      if (generator(a) < generator(b)) {
        hi = b;
      } else {
        lo = a;
      }
    }
    best = std::min({best, d[i], generator(0.5 * (lo + hi))});
  }
  return best;
}

// Points off cones whose nearest sample of the seed grid leads to a farther minimum of the distance: near the
// apex, where samples crowd but each grid step still turns the sheet as far, across a curl of the base curve, and
// with the nearest point on a side of the domain, in the answer's own grid cell or the next.
TEST(NurbsSurfaceFolds, PointsOffConesFindTheNearestGenerator) {
  struct Row {
    Cone cone;
    Vec3 p;
  };
  const Row rows[] = {
      {{{{0.19450471610011211, -0.57693202814045819, -0.231235749193763}, {1.7064462988945781, 0.4682563481526294, 0.47735009093083147}, {2.5346585090359506, 0.19868883539536886, -0.19761763077354766}, {4.3106038847483745, -0.84904645784559263, 0.21089485224374038}}, {-0.35920502581875335, -0.55065718959664833, 0.63872432226835218}}, {0.20744715236144162, -0.6123624654547849, 0.34727466841151933}},
      {{{{0.11680138336196078, 0.51792467439025192, 0.17671875191906328}, {1.3532352977248114, -0.17169112343246717, 0.44691219012056471}, {2.7708668292363745, -0.19214405880058971, -0.0076164144921235244}, {3.0104899417970872, 0.20175881521872219, -0.45145945172491353}}, {-0.57474233663864638, 0.55647250635359669, 1.6909920101979159}}, {0.73326037668383803, 0.3726804464326805, 0.80577971229432732}},
      {{{{0.48859235103759291, -0.72954603498981774, 0.47873763963273541}, {0.86408835776535309, 0.43002060005814724, 0.28359786071471837}, {2.5087607962777101, 0.67538885612282629, -0.39633418514948721}, {3.6255117233380192, 0.62898337229671908, -0.46594284536955205}}, {-0.85533685797386649, -0.14683672095854394, 1.4158537968618043}}, {-0.56621772582288121, -0.13639577729462524, 1.3186253450239596}},
      {{{{-0.28037814025604213, 0.18976868326137364, -0.13299636267805881}, {1.3157448668145224, 0.32901788263063336, 0.24862924018613386}, {3.2313478173072578, -0.16045108744473524, 0.018094760269981025}, {3.4909575311498346, 0.11140962122408493, -0.10660168283119398}}, {0.90687856991804305, -0.39782481073722786, 2.3083971298092001}}, {1.0951981722586728, -0.25418354215862721, 2.1200912912629981}},
      {{{{-0.022969097893453361, -0.47400683460863102, 0.13418092815379823}, {1.8579131038066528, -0.50967427689792721, 0.31494607670154418}, {2.3176668616482083, 0.48089603390360347, 0.28475661198667068}, {4.1246751788398512, 0.90825869716267338, 0.068166414107039608}}, {-0.36050250122686212, -0.098144440472593297, 1.3296930137016101}}, {1.4617395440452852, 0.15179077273206654, 0.87298244626319499}},
      {{{{-0.28407696043025299, -0.8277754602726376, 0.15682098459179816}, {1.5499294503180103, -0.68093801072529891, 0.22131628842990503}, {2.7445162280060571, 0.89243280702928995, -0.3273377080575588}, {3.6466743339583108, 0.59818276209153565, -0.31494928061989752}}, {0.77970962704036184, -0.24406174687487037, 0.66036001815186351}}, {2.2329596021860958, 0.12882322951649194, 0.037407748501244245}},
      {{{{-0.19710277616000471, 0.94773574375428105, 0.22711706851174451}, {1.4247573054088551, -0.74394997966431653, -0.076261658792265208}, {1.8217946305517403, -0.48818814917155728, -0.26715404735835679}, {3.2702593460102269, 0.75003176969480267, -0.078338407802434673}}, {-0.24511026781439116, -0.018552046642760112, 1.5164194471830295}}, {0.0046745438897439207, 0.061681557143962673, 1.3159310772994184}},
      {{{{0.59820791880111224, 0.15108982863929143, 0.21985610301947978}, {1.0089637078671534, -0.59071889856470672, -0.23555149698494054}, {3.179524039278582, 0.90587748330961904, -0.134727824035001}, {4.1663312119320066, -0.79448530983161736, -0.29335062183768001}}, {0.38986554547621721, 0.57863653585061514, 0.80831594811738383}}, {0.7114523376514913, 0.32621590514394183, 0.75289182275362876}},
      {{{{0.57787486420609491, -0.42582278719501632, -0.48783973701793942}, {1.4283552835214661, -0.48756221429047331, 0.29471944830684493}, {3.5884989681065798, 0.27454288290161477, 0.14632381561429553}, {3.9426285902212923, -0.33142952135220261, 0.043331886112981777}}, {-0.83129569454455821, 0.23288838866814654, 1.0201920834781131}}, {1.1802821337082905, -0.1154409225089135, 0.58001053616064557}},
      {{{{0.21555005503401392, -0.63602355589774762, -0.20879065089865212}, {2.1328316409773671, -0.039939805037704668, 0.45026680907879624}, {2.2988404233961584, -0.25376622414923578, 0.11762415307889418}, {4.2721284669930606, -0.37682462734178757, 0.057696995655112771}}, {0.97402841090562897, -0.55472948749582773, 0.97059985764966306}}, {1.0079967395388905, -0.42226837337094963, 1.0546907795179492}},
      {{{{-0.94398113478564838, 0.73071804792215311, 0.044807213972939297}, {1.7661524526446362, -0.64848248493455241, 0.22788185982976517}, {2.5518288558363458, 0.83639721261446232, 0.39252433088594685}, {3.5466198144922281, 0.63682646464865011, 0.2091809692942429}}, {-0.66111685394603015, 0.08205921911282088, 2.0776816716453128}}, {0.42183578729972027, -0.0064541438159155529, 1.6165858948919356}},
      {{{{-0.94285677364618192, -0.81258340753869129, -0.17290149333274379}, {0.38086277030361604, 0.82663807926391164, 0.15941714537617513}, {2.7150078993184712, -0.16682635430186155, 0.38771219851250061}, {4.1104653093687293, 0.64643253812972823, 0.33458859207970193}}, {-0.20284741977161014, -0.79640205057273261, 0.73166593570660554}}, {3.4127392020082281, 0.51748794447444968, 0.29735335385466038}},
  };
  for (const Row& row : rows) {
    const NurbsSurface s = cone_surface(row.cone);
    const auto [u, v] = s.closest_point(row.p);
    EXPECT_NEAR(s.eval(u, v).distance(row.p), cone_distance(row.cone, row.p), 1e-9) << "point " << row.p.debug();
  }
}

// Points off seeded cones, most near the apex or a side, find the nearest point of the nearest generator.
TEST(NurbsSurfaceFolds, PointsOffSeededConesFindTheNearestGenerator) {
  std::mt19937_64 rng(195);
  std::uniform_real_distribution<double> unit(0, 1), side(-1, 1), size(0.005, 0.3);
  for (int round = 0; round < 150; ++round) {
    const NurbsSurface s = random_patch(rng, 3).surface;
    const Cone cone = cone_of(s);
    for (int k = 0; k < 10; ++k) {
      const Vec3 dir{side(rng), side(rng), side(rng)};
      const double u = unit(rng), v = k % 2 ? 1 - 0.3 * unit(rng) : unit(rng);
      const Vec3 p = s.eval(u, v) + dir.unit() * size(rng);
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_NEAR(s.eval(fu, fv).distance(p), cone_distance(cone, p), 1e-9) << "round " << round << " point " << p.debug();
    }
  }
}

// A valley of two flat flanks meeting in a crease along x at v = 1/2 (y from -1 to 1), the flanks rising at
// slopes a below the crease and b above it: bilinear, or rounded (quadratic across, its two middle knots
// 0.002 apart, the flanks flat beyond them) within about 0.002 of the crease.
NurbsSurface valley(double a, double b, bool rounded = false) {
  const std::vector<std::vector<double>> yz =
      rounded ? std::vector<std::vector<double>>{{-1, a}, {-0.5, a / 2}, {0, 0}, {0.5, b / 2}, {1, b}}
              : std::vector<std::vector<double>>{{-1, a}, {0, 0}, {1, b}};
  Net net(2);
  for (int x = 0; x < 2; ++x)
    for (const auto& q : yz) net[static_cast<std::size_t>(x)].push_back({double(x), q[0], q[1]});
  const auto kv = rounded ? std::vector<double>{0, 0, 0, 0.499, 0.501, 1, 1, 1} : std::vector<double>{0, 0, 0.5, 1, 1};
  auto s = NurbsSurface::new_(1, rounded ? 2 : 1, {0, 0, 1, 1}, kv, net, Weights(2, std::vector<double>(yz.size(), 1.0)));
  EXPECT_TRUE(s.has_value());
  return *s;
}

// The distance from p (0 < x < 1) to the valley: the nearer of the two flanks' planes where p's foot on that
// plane lies on the flank, else of the crease and the flank's far side.
double valley_distance(double a, double b, Vec3 p) {
  double best = std::hypot(p.y, p.z);  // the crease
  for (const auto& [slope, side] : {std::pair{a, -1.0}, std::pair{b, 1.0}}) {
    // The flank from (y, z) = (0, 0) to (side, slope): its unit direction and the plane's unit normal.
    const double length = std::hypot(1.0, slope), ty = side / length, tz = slope / length;
    const double along = p.y * ty + p.z * tz;
    best = std::min(best, along >= 0 && along <= length ? std::fabs(p.z * ty - p.y * tz)
                                                        : std::hypot(p.y - side, p.z - slope));
  }
  return best;
}

// Just off the crease, over either flank, the valley's two minima are close together, and the nearest seed is
// the crease's own: the answer is the nearer flank's, in steep and shallow valleys and lopsided ones, sharp and
// rounded.
TEST(NurbsSurfaceFolds, PointsOverACreaseFindTheNearerFlank) {
  struct Row {
    double a, b;
    bool rounded;
  };
  for (const Row row : {Row{1, 1, false}, Row{0.3, 0.3, false}, Row{2.5, 2.5, false}, Row{0.4, 1.6, false},
                        Row{1.6, 0.4, false}, Row{1, 1, true}, Row{0.4, 1.6, true}, Row{2.5, 2.5, true}}) {
    const NurbsSurface s = valley(row.a, row.b, row.rounded);
    for (const double x : {0.3, 0.71})
      for (const double height : {0.1, 0.2})
        for (const double off : {-0.03, -0.01, -0.002, 0.002, 0.01, 0.03}) {
          const Vec3 p{x, off, height};
          const auto [u, v] = s.closest_point(p);
          EXPECT_NEAR(s.eval(u, v).distance(p), valley_distance(row.a, row.b, p), 1e-9)
              << "slopes " << row.a << ", " << row.b << (row.rounded ? " rounded" : "") << " point " << p.debug();
        }
  }
}

// A probe carried across the valley above its crease keeps to the nearer flank all the way, leaving the one it
// started on where the other passes nearer.
TEST(NurbsSurfaceFolds, AProbeCrossingACreaseMovesToTheNearerFlank) {
  using cadkernel::geom::surface::Probe;
  using cadkernel::geom::surface::Surface;
  for (const double slope : {1.0, 0.5}) {
    const Surface surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(valley(slope, slope))});
    for (const double direction : {1.0, -1.0}) {
      Probe probe(surface);
      for (int k = -40; k <= 40; ++k) {
        const Vec3 p{0.4 + 0.002 * k, direction * 0.004 * k, 0.15};
        EXPECT_NEAR(std::fabs(probe.at(p).first), valley_distance(slope, slope, p), 1e-9)
            << "slope " << slope << " point " << p.debug();
      }
    }
  }
}

// A probe carried from one sheet of a U to the other, across the gap, ends on the sheet it comes to: over the
// last quarter of the way the answers are a dense scan's.
TEST(NurbsSurfaceFolds, AProbeCrossingTheGapOfAUMovesToTheNearerSheet) {
  using cadkernel::geom::surface::Probe;
  using cadkernel::geom::surface::Surface;
  std::mt19937_64 rng(194);
  for (int round = 0; round < 6; ++round) {
    const auto [kind, s] = random_patch(rng, 2);
    const Surface surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(s)});
    // The lower leg runs out along u to the bend, the upper one back above it.
    const Vec3 lower = s.eval(0.15, 0.5), upper = s.eval(0.85, 0.5);
    Probe probe(surface);
    constexpr int steps = 24;
    for (int k = 0; k <= steps; ++k) {
      const Vec3 p = lower + (upper - lower) * (double(k) / steps);
      const double got = std::fabs(probe.at(p).first);
      if (k >= steps * 3 / 4) {
        EXPECT_LE(got, scanned_distance(s, p) + 1e-9) << kind << " step " << k << " " << p.debug();
      }
    }
  }
}

// The further seeds of a folding patch are the same on every thread: the answers agree to the bit with one
// thread's, every thread inverting the same points at once on patches whose grids none has built yet.
TEST(NurbsSurfaceFolds, FurtherSeedsGiveTheSameBitsOnEveryThread) {
  std::mt19937_64 rng(193);
  std::uniform_real_distribution<double> unit(0, 1), side(-1, 1);
  std::vector<NurbsSurface> patches;
  std::vector<std::vector<Vec3>> points;
  for (int k = 0; k < 8; ++k) {
    patches.push_back(random_patch(rng, 1 + k % 3).surface);
    points.emplace_back();
    for (int i = 0; i < 40; ++i) {
      const double u = unit(rng), v = unit(rng);
      const Vec3 dir{side(rng), side(rng), side(rng)};
      points.back().push_back(patches.back().eval(u, v) + dir * (i % 2 ? 0.1 : 0.0));
    }
  }
  const auto answers = [&](const std::vector<NurbsSurface>& on) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t k = 0; k < on.size(); ++k)
      for (const Vec3 p : points[k]) out.push_back(on[k].closest_point(p));
    return out;
  };
  const auto fresh = patches;  // copies of unbuilt grids stay unbuilt
  std::vector<std::vector<std::pair<double, double>>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&] { g = answers(fresh); });
  for (auto& t : threads) t.join();
  const auto one = answers(patches);
  for (const auto& g : got) EXPECT_EQ(g, one);
}

}  // namespace
