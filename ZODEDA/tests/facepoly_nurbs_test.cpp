// Face location on bent NURBS faces next to their corners and sides, where the side of the nearest boundary
// point decides and the sheet may bend or its corner degenerate within the offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::Net;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::nurbs::surface::WeightNet;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using namespace cadkernel::topo::facepoly;

// The tube round a leaning edge near its end section, from a seeded draw of the fillet survey: an arc across
// (u, degree 2) swept along the edge (v, degree 3). At the corner (1, 1) the sides u = 1 and v = 1 leave tangent
// to each other, and the sheet next to it folds down off the corner's tangent plane.
NurbsSurface leaning_tube() {
  std::vector<double> kv{
    0.0, 0.0, 0.0, 0.0, 0.13612615977451575, 0.20610715240079566, 0.2767686539141552, 0.3474301554275148,
    0.4174111480537947, 0.486037676578502, 0.5526488300168672, 0.6166031065479185, 0.6772845915276977,
    0.7341088890839761, 0.7865287501679653, 0.834039342861816, 0.8761831141859545, 0.9125541965844003,
    0.9428023166512004, 0.9666361684548072, 0.9838262189734429, 1.0, 1.0, 1.0, 1.0
  };
  // Per control point x, y, z and the weight; row by row in u.
  constexpr double net[3][21][4] = {
      {
          {57.79464089196695, 16.42504184117912, 0.08387936672099947, 1.0},
          {57.79464089196695, 16.384671074736172, 0.13882973361557105, 1.0000000000000002},
          {57.79464089196693, 16.327162247750948, 0.22454684076294956, 1.0},
          {57.79464089196696, 16.257698872466968, 0.34414271412336045, 1.0000000000000002},
          {57.79464089196694, 16.208809635770283, 0.4376169297601818, 1.0},
          {57.79464089196696, 16.16417846227821, 0.5330884361348155, 1.0},
          {57.79464089196694, 16.12425846896686, 0.6294279462996605, 1.0},
          {57.79464089196695, 16.089322019218297, 0.7254537351907708, 0.9999999999999999},
          {57.79464089196694, 16.059460040603927, 0.8199615716563868, 1.0000000000000002},
          {57.79464089196695, 16.034589872583933, 0.9117546966858322, 1.0},
          {57.79464089196696, 16.014471060477455, 0.9996720452313393, 0.9999999999999999},
          {57.79464089196696, 15.998728114860215, 1.0826132377653421, 1.0000000000000002},
          {57.79464089196696, 15.986878839341799, 1.159559243982043, 0.9999999999999997},
          {57.79464089196693, 15.978366571272968, 1.2295880923367664, 1.0000000000000004},
          {57.79464089196695, 15.972594551711444, 1.2918854882699096, 1.0},
          {57.79464089196693, 15.968960645764268, 1.3457506650362938, 1.0000000000000002},
          {57.79464089196697, 15.966890748543646, 1.3905981776367837, 0.9999999999999994},
          {57.79464089196693, 15.965869407333265, 1.4259566292335146, 1.0000000000000004},
          {57.79464089196698, 15.96542101712228, 1.4543402093516988, 0.9999999999999996},
          {57.79464089196693, 15.965335619561182, 1.470898283421888, 1.0000000000000002},
          {57.79464089196695, 15.965335619630528, 1.4789251392078615, 1.0},
      },
      {
          {57.79464089196694, 18.074495490812087, 1.2956609291078587, 0.7606375148327661},
          {57.79464089196695, 18.05634317649655, 1.2947556832498726, 0.7630194334151954},
          {57.79464089196696, 18.030496705238544, 1.2966399943282927, 0.7662206985831316},
          {57.79464089196694, 17.999135500194225, 1.304336201646299, 0.7698778449084812},
          {57.79464089196695, 17.97702060626198, 1.3125723451756992, 0.772366919138555},
          {57.79464089196696, 17.95675490829254, 1.3229082872324607, 0.7745759373851834},
          {57.79464089196695, 17.938555248782862, 1.3349698899546976, 0.7765054783731266},
          {57.79464089196695, 17.922564671683357, 1.34834612316294, 0.778161230617031},
          {57.79464089196695, 17.90884684741792, 1.3626067451425987, 0.7795538266794861},
          {57.79464089196695, 17.897385415753696, 1.3773195202269046, 0.7806986180445272},
          {57.79464089196692, 17.888088490497456, 1.3920665428505221, 0.7816151955776977},
          {57.79464089196696, 17.88079767532676, 1.4064582483526045, 0.782326719866592},
          {57.79464089196693, 17.875300745535636, 1.4201442739560406, 0.7828590712444283},
          {57.79464089196696, 17.87134691888397, 1.4328206275120425, 0.7832398536878536},
          {57.79464089196694, 17.86866356647447, 1.4442330450659964, 0.7834972905021571},
          {57.79464089196695, 17.866973256984938, 1.4541768072960184, 0.7836590558607383},
          {57.79464089196695, 17.86601012997985, 1.4624936267782445, 0.7837510950497756},
          {57.79464089196694, 17.865534826667904, 1.4690664736317502, 0.7837964821867759},
          {57.79464089196694, 17.865326135667274, 1.474348297698108, 0.7838164048243711},
          {57.794640891966964, 17.865286402895368, 1.4774308307544382, 0.7838201964353327},
          {57.79464089196695, 17.865286395619144, 1.4789251392078615, 0.7838201976137759},
      },
      {
          {59.81594535843993, 18.333688753543562, 1.4860788998964205, 1.0},
          {59.79856464679287, 18.330920867604522, 1.4851713201116659, 1.0000000000000002},
          {59.77508804165678, 18.326899018793597, 1.4839522774991258, 1.0},
          {59.74812502498028, 18.321924764258142, 1.4826144559347458, 1.0000000000000002},
          {59.72971094304998, 18.3183701869127, 1.4817426128124636, 1.0},
          {59.71331895102432, 18.315079992876765, 1.4810132139221204, 1.0},
          {59.698962526187806, 18.312100511205397, 1.4804220632795253, 1.0},
          {59.68661475426828, 18.30946461342699, 1.479959134249474, 0.9999999999999999},
          {59.676209166714365, 18.30719058466259, 1.479609995135018, 1.0000000000000002},
          {59.667641328177794, 18.305281931347885, 1.479357448575058, 1.0},
          {59.660772487085545, 18.303728120564315, 1.4791831861037357, 0.9999999999999999},
          {59.655434817346105, 18.30250616882323, 1.479069291156301, 1.0000000000000002},
          {59.651438126168614, 18.30158292299641, 1.4789994528940342, 0.9999999999999997},
          {59.648577723482774, 18.300917829503682, 1.4789598045042813, 1.0000000000000004},
          {59.646643117076785, 18.300465967462795, 1.4789393556251313, 1.0},
          {59.64542715884317, 18.300181130643473, 1.478930042221075, 1.0000000000000002},
          {59.6447352137054, 18.300018764435322, 1.4789264608612396, 0.9999999999999994},
          {59.644393969109814, 18.299938619371236, 1.4789253836974752, 1.0000000000000004},
          {59.64424417515507, 18.299903425322192, 1.4789251392059408, 0.9999999999999996},
          {59.64421566643857, 18.29989672608057, 1.4789251392122933, 1.0000000000000002},
          {59.64421565758775, 18.299896724026663, 1.4789251392078615, 1.0},
      },
  };
  Net ctrl(3, std::vector<Vec3>(21));
  WeightNet weights(3, std::vector<double>(21));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 21; ++j) {
      ctrl[i][j] = {net[i][j][0], net[i][j][1], net[i][j][2]};
      weights[i][j] = net[i][j][3];
    }
  auto s = NurbsSurface::new_(2, 3, {0, 0, 0, 1, 1, 1}, std::move(kv), std::move(ctrl), std::move(weights));
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

// The part [u0, u1] × [v0, v1] of a NURBS sheet as a face bounded by its four parameter lines, counter-clockwise
// in (u, v).
Solid parameter_rectangle(const NurbsSurface& ns, double u0, double u1, double v0, double v1) {
  const auto curve = [](NurbsCurve c) { return Curve(Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(c))}); };
  const NurbsSurface across = ns.transposed();
  Solid s;
  s.vertices = {ns.eval(u0, v0), ns.eval(u1, v0), ns.eval(u1, v1), ns.eval(u0, v1)};
  s.edges = {Edge{curve(across.iso_u(v0)), u0, u1, 0, 1}, Edge{curve(ns.iso_u(u1)), v0, v1, 1, 2},
             Edge{curve(across.iso_u(v1)), u0, u1, 3, 2}, Edge{curve(ns.iso_u(u0)), v0, v1, 0, 3}};
  s.faces.push_back(Face{Surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(ns)}),
                         {{{0, true}, {1, true}, {2, false}, {3, false}}}, Vec2{}, 0, false});
  return s;
}

// Where the line o + t·d (|d| = 1) comes within 1e-8 of the sheet, by a search over the parameters alone: from
// the local least distances of a grid, nearest first, on finer grids about each. None when no search gets there.
struct NearLine {
  double u = 0, v = 0, distance = INFINITY, t = 0;
};

std::optional<NearLine> crossing_by_search(const NurbsSurface& s, Vec3 o, Vec3 d) {
  const auto at = [&](double u, double v) {
    const Vec3 r = s.eval(u, v) - o;
    const double t = r.dot(d);
    return NearLine{u, v, (r - d * t).length(), t};
  };
  constexpr int n = 128, m = 6;
  std::vector<NearLine> grid, starts;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) grid.push_back(at(double(i) / n, double(j) / n));
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      bool least = true;
      for (int a = std::max(0, i - 1); a <= std::min(n, i + 1); ++a)
        for (int b = std::max(0, j - 1); b <= std::min(n, j + 1); ++b)
          least = least && grid[a * (n + 1) + b].distance >= grid[i * (n + 1) + j].distance;
      if (least) starts.push_back(grid[i * (n + 1) + j]);
    }
  std::sort(starts.begin(), starts.end(), [](const NearLine& a, const NearLine& b) { return a.distance < b.distance; });
  for (NearLine here : starts) {
    // The window grows after a best point on its rim (along a narrow valley) and shrinks about one inside it.
    for (double h = 2.0 / n; h > 1e-14 && here.distance > 1e-8;) {
      const double cu = here.u, cv = here.v;
      bool rim = false;
      for (int a = -m; a <= m; ++a)
        for (int b = -m; b <= m; ++b) {
          const double u = cu + h * a / m, v = cv + h * b / m;
          if (u < 0 || u > 1 || v < 0 || v > 1) continue;
          const NearLine next = at(u, v);
          if (next.distance < here.distance) here = next, rim = std::max(std::abs(a), std::abs(b)) == m;
        }
      h = rim ? std::min(2 * h, 2.0 / n) : h / 4;
    }
    if (here.distance <= 1e-8) return here;
  }
  return std::nullopt;
}

// The ray of the draw out of a point 1.2 µm off the tube crosses it once, 1.8 µm from the corner (1, 1), at
// parameters (0.987, 0.51) well inside the face. Its nearest boundary point is the corner, met square on the side
// v = 1; the sheet there runs off the corner's tangent plane more than across it, and the side of the corner
// called the crossing out: the ray went uncounted and a point outside the body was counted inside.
TEST(FacePolyNurbs, ACrossingBesideACornerWithTangentSidesIsInside) {
  const Solid s = parameter_rectangle(leaning_tube(), 0, 1, 0, 1);
  const Face& face = s.faces[0];
  // The draw's polygon tolerance, a thousandth of the body's size.
  const FacePoly fp = FacePoly::of_loops(s, face, face.loops, 0.005927929732212918);
  const Vec3 o{59.644502119952875, 18.299260370152361, 1.4766271146713497};
  const Vec3 d = Vec3{-0.3124, 0.8517, 0.4207}.unit();
  const auto want = crossing_by_search(*face.surface.as<Surface::Nurbs>()->s, o, d);
  ASSERT_TRUE(want);
  EXPECT_NEAR(want->u, 0.987, 0.002);
  EXPECT_NEAR(want->v, 0.51, 0.005);
  const auto ts = cadkernel::geom::intersect::curve_surface(Curve(Curve::Line{o, d}), face.surface, 1e-6, 0.12);
  ASSERT_TRUE(ts);
  ASSERT_EQ(ts->size(), 1u);
  EXPECT_NEAR((*ts)[0], want->t, 1e-7);
  const Vec3 x = o + d * (*ts)[0];
  EXPECT_NEAR(s.vertices[2].distance(x), 1.8e-3, 1e-4);
  EXPECT_EQ(locate_in_face(s, face, fp, x, 1e-6), Loc::In);
}

// A seeded bicubic sheet over [0, 1]², its heights up to 0.4 either way (bending up to about a radian across);
// with tangent, the neighbour along v of the corner (1, 1) is moved onto the line from the corner to its
// neighbour along u, so that the sides u = 1 and v = 1 leave that corner tangent to each other.
NurbsSurface bent_sheet(std::mt19937_64& rng, bool tangent) {
  std::uniform_real_distribution<double> z(-0.4, 0.4), along(0.2, 0.6);
  Net ctrl(4, std::vector<Vec3>(4));
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) ctrl[i][j] = {double(i) / 3, double(j) / 3, z(rng)};
  if (tangent) ctrl[3][2] = ctrl[3][3] + (ctrl[2][3] - ctrl[3][3]) * along(rng);
  auto s = NurbsSurface::new_(3, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, std::move(ctrl),
                              WeightNet(4, std::vector<double>(4, 1.0)));
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

// Whether the sheet stands over the xy plane one to one, as read on a grid off its corners: the z of Su × Sv
// (the Jacobian of its shadow) stays positive, so the sheet does not fold back over itself.
bool over_the_plane(const NurbsSurface& s) {
  constexpr int n = 32;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      if ((i == 0 || i == n) && (j == 0 || j == n)) continue;
      const auto d = s.derivs(double(i) / n, double(j) / n);
      if (!(d.du.cross(d.dv).z > 0)) return false;
    }
  return true;
}

// Points of bent sheets next to the corners and sides of faces cut from them as parameter rectangles, located
// against the rectangle itself: the point the sheet has at (u, v) lies in the face just when (u, v) lies in the
// rectangle. The sheets are the leaning tube, whose corner (1, 1) has tangent sides, and seeded bicubic ones, half
// with such a corner (the faces of those two keep it). Points within 1e-5 of the boundary are left out (on it to
// the tolerance); many of the rest lie within two polygon tolerances of it, where the side of the nearest boundary
// point is read, and many of those where the sheet bends or the corner degenerates within the offset.
TEST(FacePolyNurbs, LocationNextToCornersAndSidesOfBentSheetsFollowsTheParameters) {
  std::mt19937_64 rng(161);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Sheet {
    NurbsSurface s;
    bool keeps_corner;
    double tol;
  };
  std::vector<Sheet> sheets{{leaning_tube(), true, 0.005927929732212918}};
  while (sheets.size() < 17) {
    const bool tangent = sheets.size() % 2 == 0;
    NurbsSurface s = bent_sheet(rng, tangent);
    if (over_the_plane(s)) sheets.push_back({std::move(s), tangent, 0.004});
  }
  int located = 0, near_side = 0;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    const Sheet& sheet = sheets[k];
    for (int cut = 0; cut < 3; ++cut) {
      // The rectangle, at least 0.3 wide each way; from the corner (1, 1) when it is kept.
      double u0 = 0.5 * unit(rng), v0 = 0.5 * unit(rng), u1 = 1, v1 = 1;
      if (!sheet.keeps_corner) u1 = u0 + 0.3 + (0.7 - u0) * unit(rng), v1 = v0 + 0.3 + (0.7 - v0) * unit(rng);
      const Solid s = parameter_rectangle(sheet.s, u0, u1, v0, v1);
      const Face& face = s.faces[0];
      const FacePoly fp = FacePoly::of_loops(s, face, face.loops, sheet.tol);
      const double width = std::min(u1 - u0, v1 - v0);
      for (int i = 0; i < 60; ++i) {
        // From a corner (the kept one half the time) or a point along a side, a step of 1e-4 to 0.3 widths.
        double au = 0, av = 0;
        const int side = static_cast<int>(4 * unit(rng));
        if (i % 2 == 0) {
          const bool kept = sheet.keeps_corner && i % 4 == 0;
          au = kept || side % 2 ? u1 : u0, av = kept || side / 2 ? v1 : v0;
        } else {
          const double f = unit(rng);
          au = side == 0 ? u0 : side == 1 ? u1 : u0 + f * (u1 - u0);
          av = side == 2 ? v0 : side == 3 ? v1 : v0 + f * (v1 - v0);
        }
        const double step = width * std::pow(10.0, -4 + 3.5 * unit(rng)), turn = 2 * std::numbers::pi * unit(rng);
        double u = au + step * std::cos(turn), v = av + step * std::sin(turn);
        // Or anywhere on the sheet; by a kept corner, where the sheet meets the plane square to the side v = 1
        // there (found by halving in u along a random v): the corner is then its nearest point on that side.
        if (i % 3 == 2) {
          u = unit(rng), v = unit(rng);
          if (sheet.keeps_corner) {
            const Vec3 corner = sheet.s.eval(1, 1), along = sheet.s.derivs(1, 1).du.unit();
            const auto g = [&](double w) { return (sheet.s.eval(w, v) - corner).dot(along); };
            double lo = 0, hi = 1 - 1e-9;
            if ((g(lo) < 0) == (g(hi) < 0)) continue;
            for (int h = 0; h < 60; ++h) ((g(0.5 * (lo + hi)) < 0) == (g(lo) < 0) ? lo : hi) = 0.5 * (lo + hi);
            u = 0.5 * (lo + hi);
          }
        }
        if (u < 0 || u > 1 || v < 0 || v > 1) continue;
        const Vec3 p = sheet.s.eval(u, v);
        const auto nb = nearest_boundary(s, face.loops, p, false);
        ASSERT_TRUE(nb);
        if (nb->distance < 1e-5) continue;
        const bool inside = u > u0 && u < u1 && v > v0 && v < v1;
        ++located;
        near_side += nb->distance < 2 * fp.tol;
        EXPECT_EQ(locate_in_face(s, face, fp, p, 1e-6), inside ? Loc::In : Loc::Out)
            << "sheet " << k << " cut " << cut << " at (" << u << ", " << v << "), " << nb->distance << " from the boundary";
      }
    }
  }
  EXPECT_GT(located, 2000);
  EXPECT_GT(near_side, 1000);
}

}  // namespace
