// What the ball resting on a wall's end edge all over its turn (TopRest) leaves filled at the top's corner, made by
// booleans of simpler solids: the straight fillet along the top and the resting fillet down the side as prisms of
// their sections, less the balls that eat into them (the side round continued above the top, the balls over the turn).
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Frame;
using math::Vec2;
using math::Vec3;

namespace {

// Steps, in radii, of the search for the section of the top's prism that lies inside the side round.
constexpr double AHEAD_STEP = 1.0 / 16.0;
constexpr double AHEAD_MOST = 4.0;
// Balls over the turn a gap top's prism end is looked for inside.
constexpr int GAP_TAKEN = 400;
// Samples of the turn its centres' bend is found at, and their step (a share of the turn).
constexpr int BEND_SAMPLES = 1000;
constexpr double BEND_STEP = 1e-4;
// The band's outline: the share of a section by either contact where stretch ends are not looked at, the cells
// across a section its stretches are found from, the crease's samples, and how near along the turn a ball of the
// turn may lie to the section's own and still be named as what an end lies on.
constexpr double BAND_CONTACT = 1e-3;
constexpr int BAND_CELLS = 64;
constexpr std::size_t BAND_CREASE = 9;
constexpr double BAND_APART = 0.02;

Error piece_error(std::string_view why) { return Error::failed(fmt::format("the top's corner piece: {}", why)); }

// The prism of a fillet's section between two square planes (the section's corner at the frame's origin, x and y
// along the planes, the ball's centre at (r, r)), from the frame's plane along its z for `length`.
Result<topo::Solid> fillet_prism(const Frame& f, double r, double length) {
  std::vector<profile::Seg2> segs{profile::Seg2::line({0.0, 0.0}, {r, 0.0}),
                                  profile::Seg2::arc({r, r}, r, -0.5 * math::PI, -0.5 * math::PI),
                                  profile::Seg2::line({0.0, r}, {0.0, 0.0})};
  BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(f, std::move(segs), {}));
  return sweep::extrude(profile, length);
}

// What p, a point of the pipe's section at w, lies on of what may bound the body there.
std::string lies_on(const TopRest& top, double w, Vec3 p, double tol) {
  const double r = top.ball.r;
  if (w > 1.0 && std::abs(round_gap(top, p)) <= tol) return "the balls before the turn";
  if (std::abs(side_gap(top, p)) <= tol) return "the side round";
  const auto to = [&](double s) { return std::abs(p.distance(top.centre(s)) - r); };
  std::pair<double, double> best{0.0, INFINITY};
  for (const auto& [lo, hi] : {std::pair{1.0, w - BAND_APART}, std::pair{std::max(1.0, w + BAND_APART), 2.0}})
    if (hi > lo)
      if (const auto got = least_at(to, lo, hi); got.second < best.second) best = got;
  if (best.second <= tol) return "the ball of the turn at " + base::display(best.first);
  return "none of the balls followed";
}

}  // namespace

Result<TopBand> top_band(const TopRest& top, double tol, int sections) {
  const auto found = crease(top, BAND_CREASE);
  if (!found)
    return std::unexpected(Error::failed("the top's pipe over the turn does not leave the balls before it as one dip"));
  BASE_ASSIGN_OR_RETURN(auto seam, own_seam(top, tol));
  const TopCrease& cr = *found;
  // The crease's side by the end edge runs up to the reach, or to its end short of it; past the reach its other
  // side runs back to its end.
  const double edge_side_to = cr.past_reach ? cr.reach : cr.meets;
  const auto on_seam = [&](Vec3 p) {
    return std::any_of(seam.curves.begin(), seam.curves.end(),
                       [&](const auto& c) { return p.distance(c.point(c.closest_param(p))) <= tol; });
  };
  const auto on_crease = [&](Vec3 p) { return std::abs(round_gap(top, p)) <= tol; };
  for (int i = 1; i < sections; ++i) {
    const double w = 2.0 * i / sections;
    for (const auto& [t0, t1] : top.kept(w, BAND_CELLS)) {
      const bool from_edge = t0 < BAND_CONTACT, to_face = t1 > 1.0 - BAND_CONTACT;
      for (const bool start : {true, false}) {
        const double t = start ? t0 : t1;
        if (t < BAND_CONTACT || t > 1.0 - BAND_CONTACT) continue;
        const Vec3 p = top.envelope(w, t);
        std::string_view stretch = "a stretch inside the section";
        bool followed = false;
        if (start && to_face) {
          stretch = w <= 1.0 ? "the stretch by the first face" : "the stretch by the pivot edge";
          if (w <= seam.to)
            followed = on_seam(p);
          else if (cr.past_reach && w >= cr.meets && w <= cr.reach)
            followed = on_crease(p);
        } else if (!start && from_edge) {
          stretch = "the stretch from the end edge";
          // Past a crease's end short of its reach, on the seam where the later sections meet the first balls.
          followed = w > 1.0 && (w <= edge_side_to ? on_crease(p) : !cr.past_reach && on_seam(p));
        }
        if (!followed)
          return std::unexpected(Error::failed(
              fmt::format("the top's band is not outlined: at turn {} {} {} {} across on {}, which no piece follows",
                          base::display(w), stretch, start ? "starts" : "ends", base::display(t), lies_on(top, w, p, tol))));
      }
    }
  }
  return TopBand{cr, std::move(seam)};
}

namespace {

// The crease's samples down each side its cubic starts from, and the most it is fitted through; the points a side
// shared with the seam is checked at.
constexpr std::size_t CREASE_FIRST = 9;
constexpr std::size_t CREASE_LAST = 257;
constexpr int SEAM_CHECKS = 16;
// How near the pivot edge's contact, as a share of the section, the seam's place is taken as on it.
constexpr double SEAM_ON_CONTACT = 1e-9;
// How near the seam's place at the turn's start, in radii, the crease's end short of its reach may lie.
constexpr double CREASE_END_NEAR = 1e-2;
// How near where the side round touches the pivot edge, in radii, the seam's place coming onto that edge from the
// round is taken to be there.
constexpr double SEAM_TOUCH = 1e-4;
// How far over the turn, as a share of it, the pipe's part from the turn's start reaches at least; on from there in
// steps of START_STEP until the split's section from the end edge's contact to the crease is START_WIDE times what
// the builder tells apart (the crease leaves the contact as the cube of the turn, and a small ball's strip is narrow).
constexpr double START_SPLIT = 0.02;
constexpr double START_STEP = 0.0025;
constexpr double START_WIDE = 3.0;

geom::curve::Curve shared_curve(geom::nurbs::curve::NurbsCurve c) {
  return geom::curve::Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
}

// Two surfaces whose u runs along the turn, the first's last row of poles the second's first, as one: u up to `at`
// over the first and on to 1 over the second, a knot of full multiplicity between. None where their degrees, their
// knots across or their shared rows differ.
std::optional<geom::nurbs::surface::NurbsSurface> joined_in_u(const geom::nurbs::surface::NurbsSurface& a,
                                                               const geom::nurbs::surface::NurbsSurface& b, double at) {
  const std::size_t p = a.degree_u();
  if (b.degree_u() != p || a.degree_v() != b.degree_v() || a.knots_v() != b.knots_v() || a.ctrl().size() <= p ||
      b.ctrl().size() <= p || a.ctrl().back().size() != b.ctrl().front().size())
    return std::nullopt;
  const auto& last = a.ctrl().back();
  const auto& first = b.ctrl().front();
  for (std::size_t j = 0; j < last.size(); ++j)
    if (last[j].distance(first[j]) > tol::SECOND ||
        std::abs(a.weights().back()[j] - b.weights().front()[j]) > tol::SECOND * a.weights().back()[j])
      return std::nullopt;
  const auto mapped = [](const std::vector<double>& k, double lo, double hi) {
    std::vector<double> out;
    for (const double t : k) out.push_back(lo + (hi - lo) * (t - k.front()) / (k.back() - k.front()));
    return out;
  };
  const std::vector<double> ka = mapped(a.knots_u(), 0.0, at), kb = mapped(b.knots_u(), at, 1.0);
  std::vector<double> knots(ka.begin(), ka.end() - 1);
  knots.insert(knots.end(), kb.begin() + static_cast<std::ptrdiff_t>(p + 1), kb.end());
  geom::nurbs::surface::Net ctrl = a.ctrl();
  geom::nurbs::surface::WeightNet weights = a.weights();
  ctrl.insert(ctrl.end(), b.ctrl().begin() + 1, b.ctrl().end());
  weights.insert(weights.end(), b.weights().begin() + 1, b.weights().end());
  auto out = geom::nurbs::surface::NurbsSurface::new_(p, a.degree_v(), std::move(knots), a.knots_v(), std::move(ctrl),
                                                      std::move(weights));
  if (!out) return std::nullopt;
  return std::move(*out);
}

// The pipe over the turns [a0, a1] (as over_edge_part). Where the ball rests on the end edge from the turn's start
// and goes onto the face beyond inside them (gap_top), its path's bend jumps there: fitted either side and joined.
Result<geom::nurbs::surface::NurbsSurface> turn_part(const OverEdge& ball, double tol, double a0, double a1) {
  if (ball.rest && !ball.rest->second && ball.rest->turn > a0 && ball.rest->turn < a1) {
    const double s = ball.rest->turn;
    BASE_ASSIGN_OR_RETURN(const auto before, over_edge_part(ball, tol, a0, s));
    BASE_ASSIGN_OR_RETURN(const auto after, over_edge_part(ball, tol, s, a1));
    if (auto joined = joined_in_u(before, after, (s - a0) / (a1 - a0))) return std::move(*joined);
    return std::unexpected(Error::failed("the turn's envelope either side of where the ball goes onto the face beyond "
                                         "does not join"));
  }
  return over_edge_part(ball, tol, a0, a1);
}

// The crease as two cubics through its points (crease(TopRest)) joined where the seam starts (`kink`), where the
// crease passes from the straight fillet's round onto the pipe round the end edge and bends: sampled twice as densely
// until the points found between them lie within tol / 2 of theirs. The first also runs through `node`, a point of
// the crease where the pipe is split, wherever it lies before the kink (`split` then holds it): where the pipe is
// split does not hang on how densely the crease is sampled. With the points the first runs through.
struct CreaseFit {
  geom::nurbs::curve::NurbsCurve before, after;
  std::optional<CreasePoint> split;
  std::vector<CreasePoint> points;
};

// Cubics through the crease's points, joined wherever the points cross the turn `sw` where the ball goes onto the face
// beyond: the balls' path bends sharply there and so does the crease, which one cubic over it follows only slowly. The
// crease's point on that section, on the side the points cross it (rising turns run down the end edge's side), ends
// one cubic and starts the next.
std::expected<geom::nurbs::curve::NurbsCurve, std::string> crease_cubics(const TopRest& top,
                                                                         const std::vector<CreasePoint>& pts,
                                                                         std::optional<double> sw) {
  using geom::nurbs::curve::NurbsCurve;
  std::vector<NurbsCurve> pieces;
  std::vector<Vec3> run;
  const auto fit = [&]() -> std::optional<std::string> {
    auto c = NurbsCurve::interpolate(run, std::min<std::size_t>(3, run.size() - 1));
    if (!c) return c.error();
    pieces.push_back(std::move(*c));
    return std::nullopt;
  };
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i > 0 && sw && (pts[i - 1].turn - *sw) * (pts[i].turn - *sw) < 0.0)
      if (const auto sides = dip_sides(top, *sw)) {
        const Vec3 p = top.envelope(*sw, pts[i].turn > pts[i - 1].turn ? sides->first : sides->second);
        if (p.distance(run.back()) > tol::SECOND && p.distance(pts[i].at) > tol::SECOND) {
          run.push_back(p);
          if (auto e = fit()) return std::unexpected(*e);
          run = {p};
        }
      }
    run.push_back(pts[i].at);
  }
  if (auto e = fit()) return std::unexpected(*e);
  if (pieces.size() == 1) return std::move(pieces.front());
  return NurbsCurve::join(pieces);
}

Result<CreaseFit> crease_curve(const TopRest& top, double tol, Vec3 kink, std::optional<CreasePoint> node) {
  std::string why = "the crease is not found";
  std::optional<double> sw;
  if (top.ball.rest && !top.ball.rest->second && top.ball.rest->turn > 0.0 && top.ball.rest->turn < top.ball.turn())
    sw = 1.0 + top.ball.rest->turn / top.ball.turn();
  auto at = crease(top, CREASE_FIRST);
  for (std::size_t n = CREASE_FIRST; n <= CREASE_LAST && at; n = 2 * n - 1) {
    auto between = crease(top, 2 * n - 1);
    if (!between || between->points.size() != 2 * at->points.size() - 1) break;
    const std::vector<CreasePoint>& all = at->points;
    // The kink lies on the stretch from the sample nearest it to the neighbour it lies towards: samples up to that
    // stretch run before it (`cut` of them), the rest after it; the between point on that stretch is either's.
    std::size_t near = 0;
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i].at.distance(kink) < all[near].at.distance(kink)) near = i;
    std::size_t cut = near;
    if (near + 1 < all.size() && (kink - all[near].at).dot(all[near + 1].at - all[near].at) > 0.0) cut = near + 1;
    if (cut == 0) cut = 1;
    std::vector<CreasePoint> kept;
    kept.reserve(cut + 2);
    // By the end edge's contact the crease leaves the turn's start slowly: points there closer than the builder
    // tells apart are dropped, and so are those that near the kink or the node. The node goes in before the first
    // sample past it on the crease's rise from the turn's start, where that lies before the cut.
    bool placed = false;
    for (std::size_t i = 0; i < cut; ++i) {
      const CreasePoint& q = all[i];
      if (node && !placed && !kept.empty() && q.turn > all[i - 1].turn && q.turn > node->turn &&
          node->at.distance(kink) > tol::SECOND) {
        while (kept.size() > 1 && kept.back().at.distance(node->at) <= tol::SECOND) kept.pop_back();
        if (kept.back().at.distance(node->at) > tol::SECOND) kept.push_back(*node), placed = true;
      }
      if ((kept.empty() || q.at.distance(kept.back().at) > tol::SECOND) && q.at.distance(kink) > tol::SECOND)
        kept.push_back(q);
    }
    // The kink takes the turn of the sample nearest it.
    const CreasePoint at_kink{all[near].turn, all[near].across, kink};
    std::vector<CreasePoint> xyz = kept, rest{at_kink};
    xyz.push_back(at_kink);
    for (std::size_t i = cut; i < all.size(); ++i)
      if (all[i].at.distance(rest.back().at) > tol::SECOND) rest.push_back(all[i]);
    if (rest.size() > 1 && all.back().at.distance(rest.back().at) <= tol::SECOND) rest.back() = all.back();
    if (xyz.size() < 2 || rest.size() < 2) return std::unexpected(Error::failed("the crease does not pass the seam's start"));
    auto first = crease_cubics(top, xyz, sw);
    if (!first) return std::unexpected(Error::failed("the crease: " + first.error()));
    auto second = crease_cubics(top, rest, sw);
    if (!second) return std::unexpected(Error::failed("the crease: " + second.error()));
    const auto off = [](const geom::nurbs::curve::NurbsCurve& c, Vec3 p) { return p.distance(c.point(c.closest_param(p))); };
    double worst = 0.0;
    for (std::size_t k = 1; k < between->points.size(); k += 2) {
      const Vec3 p = between->points[k].at;
      const std::size_t stretch = (k - 1) / 2;
      worst = std::max(worst, stretch + 1 < cut ? off(*first, p)
                              : stretch >= cut  ? off(*second, p)
                                                : std::min(off(*first, p), off(*second, p)));
    }
    if (worst <= 0.5 * tol)
      return CreaseFit{std::move(*first), std::move(*second), placed ? node : std::nullopt, std::move(kept)};
    why = fmt::format("the crease is not fitted: {} points leave it {} off", at->points.size(), base::display(worst));
    at = std::move(between);
  }
  return std::unexpected(Error::failed(why));
}

// A band face on s whose loop runs counter-clockwise in (u, v), turned so that its outward normal points at the
// ball's centre (`centre` of the point) at (u, v) = at, a place inside it: the pipe over the turn folds by the pivot
// edge, where its normal turns over.
template <class Centre>
void band_face(topo::builder::Builder& b, const std::shared_ptr<const geom::nurbs::surface::NurbsSurface>& s,
               std::vector<topo::builder::Piece> loop, std::pair<double, double> at, const Centre& centre,
               std::uint64_t tag) {
  const bool reversed = turned_to(*s, at.first, at.second, loop, [&](Vec3 p) { return centre(p) - p; });
  const std::vector<std::vector<topo::builder::Piece>> loops{std::move(loop)};
  b.face_from_curves(geom::surface::Surface::Nurbs{s}, reversed, loops, tag);
}

}  // namespace

namespace {

// As top_band_faces says; with `trimmed`, short of the reach, the pipe over the turn fitted only across from the end
// edge's contact to halfway between the seam's end on the turn's end section and the pivot edge's contact.
TopBandFaces band_faces(const TopRest& top, double tol, std::uint64_t tag, bool at_sample, bool trimmed) {
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  using Stage = TopBandFaces::Stage;
  TopBandFaces out;
  const auto stop = stage_stop(out);
  const auto band = top_band(top, tol);
  if (!band) return stop(Stage::no_band, band.error().message());
  const TopCrease& cr = band->crease;
  const TopSeam& seam = band->seam;
  const double r = top.ball.r;
  const Vec3 start_edge = top.envelope(1.0, 1.0);
  // The outline these faces are made for. Where the crease runs on past its reach: it ends on the pivot edge where
  // the edge's contact, run back along it from the fold's tip, comes back to the turn's start, found there by
  // halving (the crease's own end is found where it runs into the fold, to its slack). Where it ends short of it:
  // on the seam's place at the turn's start, where the pivot edge's contact holds a sliver of the pipe between it and
  // the seam, and the seam runs on over the turn as where the pipe's later sections meet its first balls, up to the
  // turn's end section, which bounds the body from the end edge's contact to it.
  double meets = cr.meets;
  // Short of the reach: the seam's first piece over the turn, the one that comes onto the pivot edge's contact and
  // where, and where the seam meets the turn's end section (t across it).
  std::size_t onto = 0;
  double onto_turn = 1.0, end_across = 0.0;
  bool touches = false;
  // The turn at each seam piece's end: that of the seam's place nearest it.
  std::vector<double> ends;
  for (const auto& c : seam.curves) {
    const Vec3 e = c.point(c.knots.back());
    double nearest = INFINITY, turn = 0.0;
    for (const TopSeam::Point& q : seam.points)
      if (const double d = q.at.distance(e); d < nearest) nearest = d, turn = q.turn;
    ends.push_back(turn);
  }
  // The seam's pieces round the end edge, up to the turn's start: more than one where, just short of it, the seam
  // passes from one later ball to another.
  std::size_t round_n = 0;
  while (round_n < ends.size() && ends[round_n] <= 1.0) ++round_n;
  const auto seam_at = [&](double w) -> std::optional<TopSeam::Point> {
    for (const TopSeam::Point& q : seam.points)
      if (q.turn == w) return q;
    return std::nullopt;
  };
  if (cr.past_reach && std::find(seam.sides.begin(), seam.sides.end(), true) != seam.sides.end())
    return stop(Stage::other_outline, "the seam passes to the side round");
  if (seam.points.empty() || seam.from != 0.0 || round_n == 0 || ends[round_n - 1] != 1.0 ||
      std::find(seam.sides.begin(), seam.sides.begin() + static_cast<std::ptrdiff_t>(round_n), true) !=
          seam.sides.begin() + static_cast<std::ptrdiff_t>(round_n))
    return stop(Stage::other_outline, "the seam round the end edge does not end at the turn's start on the pivot edge");
  const geom::nurbs::curve::NurbsCurve& along = seam.curves[round_n - 1];
  if (cr.past_reach) {
    for (const TopSeam::Point& q : seam.points)
      if (q.turn > 1.0 && q.across < 1.0 - BAND_CONTACT)
        return stop(Stage::other_outline, fmt::format("over the turn the seam leaves the pivot edge's contact at turn {}",
                                                      base::display(q.turn)));
    if (const auto end = top.kept(2.0, BAND_CELLS);
        end.size() != 1 || end.front().first > BAND_CONTACT || end.front().second < 1.0 - BAND_CONTACT)
      return stop(Stage::other_outline, "the turn's end section does not bound the body whole");
    if (along.point(along.knots.back()).distance(start_edge) > tol)
      return stop(Stage::other_outline, "the seam round the end edge does not end at the turn's start on the pivot edge");
    const Vec3 tip = top.envelope(seam.to, 1.0);
    const auto past = [&](double w) { return (top.envelope(w, 1.0) - start_edge).dot(tip - start_edge) > 0.0; };
    if (!(tip.distance(start_edge) > tol) || !past(seam.to) || past(cr.reach))
      return stop(Stage::other_outline, "the pivot edge's contact does not come back to the turn's start before the reach");
    double lo = seam.to, hi = cr.reach;
    for (int i = 0; i < KEPT_HALVINGS; ++i) {
      const double m = 0.5 * (lo + hi);
      (past(m) ? lo : hi) = m;
    }
    meets = 0.5 * (lo + hi);
  } else {
    // The crease's end is found to its slack: a little short of or past the seam's place, along the seam.
    const auto first = seam_at(1.0);
    if (!first || first->at.distance(cr.points.back().at) > CREASE_END_NEAR * r)
      return stop(Stage::other_outline, "the seam round the end edge does not end at the crease's end at the turn's start");
    // Over the turn the seam's first piece meets the first balls up to the turn's end section.
    if (seam.curves.size() <= round_n || seam.sides[round_n])
      return stop(Stage::other_outline, "the seam over the turn does not start on its first balls");
    // It ends on the turn's end section, where that section's kept stretch from the end edge's contact ends.
    const Vec3 end_at = seam.curves[round_n].point(seam.curves[round_n].knots.back());
    const auto [t_end, off] = least_at([&](double t) { return top.envelope(2.0, t).distance(end_at); }, 0.0, 1.0);
    const auto end = top.kept(2.0, BAND_CELLS);
    if (off > tol || end.empty() || end.front().first > BAND_CONTACT || !(t_end < 1.0 - BAND_CONTACT) ||
        std::abs(end.front().second - t_end) > BAND_CONTACT)
      return stop(Stage::other_outline, "the turn's end section does not bound the body from the end edge to the seam");
    end_across = t_end;
    // The sliver closes where the seam comes onto the pivot edge's contact, and stays on it from there.
    for (onto = round_n; onto < seam.curves.size(); ++onto)
      if (const auto q = seam_at(ends[onto]); q && q->across >= 1.0 - SEAM_ON_CONTACT) break;
    if (onto == seam.curves.size())
      return stop(Stage::other_outline, "the seam over the turn does not come onto the pivot edge's contact");
    onto_turn = ends[onto];
    // From the side round the seam comes onto the pivot edge where that round touches the second face, tangent to
    // the edge there, and is found there only to the square root of its precision: the sliver ends there.
    const Vec3 touch = top.envelope(2.0, 1.0);
    const auto along_edge = [&](double w) { return (top.envelope(w, 1.0) - touch).dot(top.ball.along); };
    if (seam.sides[onto] && top.envelope(onto_turn, 1.0).distance(touch) <= SEAM_TOUCH * r) {
      double lo = 1.0, hi = std::min(2.0, onto_turn + (onto_turn - 1.0));
      if (!((along_edge(lo) < 0.0) != (along_edge(hi) < 0.0)))
        return stop(Stage::other_outline, "the seam does not come onto the pivot edge where the side round touches it");
      for (int i = 0; i < KEPT_HALVINGS; ++i) {
        const double m = 0.5 * (lo + hi);
        ((along_edge(m) < 0.0) == (along_edge(lo) < 0.0) ? lo : hi) = m;
      }
      onto_turn = 0.5 * (lo + hi);
      touches = true;
    }
    for (const TopSeam::Point& q : seam.points)
      if (q.turn > onto_turn && q.across < 1.0 - BAND_CONTACT)
        return stop(Stage::other_outline, fmt::format("over the turn the seam leaves the pivot edge's contact at turn {}",
                                                      base::display(q.turn)));
  }

  // Where the seam starts on the straight fillet's end section the crease passes on to it: fitted in two parts there,
  // the first bounding the pipe, the second following the seam.
  const Vec3 seam_start = seam.points.front().at;
  if (const double gap = std::abs(round_gap(top, seam_start)); gap > tol)
    return stop(Stage::off_seam, fmt::format("the seam starts {} off the crease", base::display(gap)));
  // Every section leaves the end edge's contact along the edge at the turn's start, and the contact runs down the
  // edge from there only as the square of the turn: points of the edge near the start lie nearer than the
  // tolerance to the first section, and a face of the whole pipe trimmed by the crease there loses its window. The
  // pipe is made in two faces split at the crease's point a set share of the turn on, well short of the reach (not
  // at a sample of the crease, which hangs on its fit): up to it the strip between the contact and the crease, lofted
  // on its own so that both are its sides; past it the whole pipe trimmed by the crease.
  std::optional<CreasePoint> node;
  for (int i = 0; !at_sample; ++i) {
    const double w = 1.0 + START_SPLIT + START_STEP * i;
    if (!(w < 0.5 * (1.0 + cr.reach))) break;
    const auto sides = dip_sides(top, w);
    if (!sides) break;
    if (const Vec3 p = top.envelope(w, sides->first); p.distance(top.envelope(w, 0.0)) >= START_WIDE * tol::SECOND) {
      node = CreasePoint{w, sides->first, p};
      break;
    }
  }
  auto found = crease_curve(top, tol, seam_start, node);
  if (!found) return stop(Stage::no_crease, found.error().message());
  auto* curve = &found->before;
  const geom::nurbs::curve::NurbsCurve& onward = found->after;
  const double T = top.ball.turn();
  std::optional<CreasePoint> split = found->split;
  if (at_sample)
    for (const CreasePoint& q : found->points) {
      if (q.turn >= cr.reach) break;
      if (q.turn >= 1.0 + START_SPLIT) {
        split = q;
        break;
      }
    }
  const double f = split ? split->turn - 1.0 : 0.0;
  auto fitted = trimmed && !cr.past_reach
                    ? over_edge_strip(
                          top.ball, 0.5 * tol, f * T, T, [&](double) { return std::pair{0.0, 0.5 * (1.0 + end_across)}; },
                          [](const NurbsSurface&, double) { return 0.0; })
                    : turn_part(top.ball, 0.5 * tol, f * T, T);
  if (!fitted) return stop(Stage::no_pipe, fitted.error().message());
  const auto pipe = std::make_shared<const NurbsSurface>(std::move(*fitted));
  // The part from the start lofted between the end edge's contact and the crease, which closes to the contact there.
  std::shared_ptr<const NurbsSurface> start;
  if (split) {
    const double to = f * T;
    auto first = over_edge_strip(
        top.ball, 0.5 * tol, 0.0, to,
        [&](double a) {
          if (a == to) return std::pair{0.0, split->across};
          const auto sides = a > 0.0 ? dip_sides(top, 1.0 + a / T) : std::nullopt;
          return std::pair{0.0, sides ? sides->first : 0.0};
        },
        [&](const NurbsSurface& strip, double u) { return std::abs(round_gap(top, strip.eval(u, 1.0))); });
    if (!first) return stop(Stage::no_pipe, first.error().message());
    start = std::make_shared<const NurbsSurface>(std::move(*first));
  }
  // Short of the reach, the sliver by the pivot edge's contact: the whole pipe up to where the seam comes onto it.
  std::shared_ptr<const NurbsSurface> sliver;
  if (!cr.past_reach) {
    auto part = turn_part(top.ball, 0.5 * tol, 0.0, (onto_turn - 1.0) * T);
    if (!part) return stop(Stage::no_pipe, part.error().message());
    sliver = std::make_shared<const NurbsSurface>(std::move(*part));
  }

  // Both parts of the crease end exactly where the seam starts.
  const double c0 = curve->knots.front(), s0 = curve->knots.back(), o0 = onward.knots.front();
  // Short of the reach the crease's end, found to its slack, may run on past the seam's place or stop short of it.
  const Vec3 seam_end = along.point(along.knots.back());
  const double s1 = onward.closest_param(cr.past_reach ? start_edge : seam_end);
  if (cr.past_reach && onward.point(s1).distance(start_edge) > tol)
    return stop(Stage::off_seam, fmt::format("the crease passes {} from the turn's start on the pivot edge",
                                             base::display(onward.point(s1).distance(start_edge))));
  for (int i = 0; i <= SEAM_CHECKS; ++i) {
    const Vec3 p = onward.point(o0 + (s1 - o0) * i / SEAM_CHECKS);
    double off = INFINITY;
    for (std::size_t k = 0; k < round_n; ++k)
      off = std::min(off, p.distance(seam.curves[k].point(seam.curves[k].closest_param(p))));
    if (off > tol) return stop(Stage::off_seam, fmt::format("the crease leaves the seam by {}", base::display(off)));
  }

  const double sa = split ? curve->closest_param(split->at) : c0;
  if (split && curve->point(sa).distance(split->at) > tol::SECOND)
    return stop(Stage::invalid, "the crease's point the pipe is split at is not on its part before the seam");
  const geom::curve::Curve crease_c = shared_curve(std::move(*curve));
  const auto seam_piece = [&](std::size_t k) {
    geom::nurbs::curve::NurbsCurve c = seam.curves[k];
    if (touches && k == onto) c.ctrl.back() = top.envelope(onto_turn, 1.0);
    const double a = c.knots.front(), z = c.knots.back();
    return Piece{shared_curve(std::move(c)), a, z};
  };
  const auto iso_v = [](const NurbsSurface& s, double v) { return Piece{shared_curve(s.transposed().iso_u(v)), 0.0, 1.0}; };
  const auto iso_u = [](const NurbsSurface& s, double u) { return Piece{shared_curve(s.iso_u(u)), 0.0, 1.0}; };
  // The arc of the ball about c from a to b, both on it, the short way.
  const auto arc = [&](Vec3 c, Vec3 a, Vec3 b) {
    const Vec3 x = (a - c).unit(), y = ((b - c) - x * (b - c).dot(x)).unit();
    return Piece{geom::curve::Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, 0.0,
                 std::atan2(y.dot(b - c), x.dot(b - c))};
  };
  // Short of the reach, the turn's start section from the seam to the pivot edge's contact, shared by the pipe round
  // the end edge and the sliver; none where the seam ends on that contact.
  std::optional<Piece> first_across;
  if (!cr.past_reach && seam_end.distance(start_edge) > tol) {
    first_across = arc(top.centre(1.0), seam_end, start_edge);
    const auto q = seam_at(1.0);
    const Vec3 mid = top.envelope(1.0, 0.5 * (q->across + 1.0));
    const Piece& a = *first_across;
    const Vec3 on = a.curve.eval(0.5 * (a.t0 + a.t1));
    if (mid.distance(top.centre(1.0) + (on - top.centre(1.0)).unit() * r) > tol)
      return stop(Stage::invalid, "the turn's start section from the seam to the pivot edge's contact is not one arc");
  }
  topo::builder::Builder b;
  {
    // u over the turn, v from the end edge's contact to the pivot edge's: along the end edge, the turn's end, back
    // along the pivot edge to the crease's end (short of the reach: back along the seam from the turn's end section
    // to the turn's start), down the seam and the crease back to the start.
    std::vector<Piece> loop{iso_v(*pipe, 0.0)};
    // Where the ball goes onto the face beyond over the pipe (turn_part joins it there), its contact leaves the end
    // edge for that face's plane: two rims, the first along the end edge.
    if (const auto& rest = top.ball.rest; rest && !rest->second && (!trimmed || cr.past_reach) && rest->turn > f * T &&
                                          rest->turn < T) {
      const double u = (rest->turn - f * T) / (T - f * T);
      Piece down = loop.front(), over = loop.front();
      down.t1 = u;
      over.t0 = u;
      loop = {down, over};
    }
    std::pair<double, double> at{1.0, 0.5};
    if (cr.past_reach) {
      Piece high = iso_v(*pipe, 1.0);
      high.t0 = 1.0;
      high.t1 = (meets - 1.0 - f) / (1.0 - f);
      loop.insert(loop.end(), {iso_u(*pipe, 1.0), high});
    } else {
      const Vec3 c = top.centre(2.0);
      loop.insert(loop.end(),
                  {arc(c, top.envelope(2.0, 0.0), top.envelope(2.0, end_across)), backwards(seam_piece(round_n))});
      at = pipe->closest_point(top.envelope(2.0, 0.5 * end_across));
    }
    for (std::size_t k = round_n; k-- > 0;) loop.push_back(backwards(seam_piece(k)));
    // Judged at the middle of the turn's end section's kept stretch.
    const Vec3 end = top.centre(2.0);
    if (!split) {
      loop.push_back(Piece{crease_c, s0, c0});
      band_face(b, pipe, std::move(loop), at, [&](Vec3) { return end; }, tag);
    } else {
      // The split's section from the end edge's contact to the crease, shared by the two parts.
      const Vec3 c = top.centre(split->turn);
      const Piece across = arc(c, top.envelope(split->turn, 0.0), split->at);
      loop.insert(loop.end(), {Piece{crease_c, s0, sa}, backwards(across)});
      band_face(b, pipe, std::move(loop), at, [&](Vec3) { return end; }, tag);
      // Judged at the middle of the split's section; the crease there is the strip's side.
      band_face(b, start, {iso_v(*start, 0.0), across, backwards(iso_v(*start, 1.0))}, {1.0, 0.5},
                [&](Vec3) { return c; }, tag);
    }
  }
  if (sliver) {
    // From the turn's start section along the seam to where it comes onto the pivot edge's contact, and back along
    // that contact. Judged halfway between the seam and the contact at the seam's place nearest the sliver's middle.
    std::vector<Piece> loop;
    if (first_across) loop.push_back(backwards(*first_across));
    for (std::size_t k = round_n; k <= onto; ++k) loop.push_back(seam_piece(k));
    loop.push_back(backwards(iso_v(*sliver, 1.0)));
    const double middle = 0.5 * (1.0 + onto_turn);
    const TopSeam::Point* near = nullptr;
    for (const TopSeam::Point& q : seam.points)
      if (q.turn > 1.0 && q.turn < onto_turn && (!near || std::abs(q.turn - middle) < std::abs(near->turn - middle)))
        near = &q;
    if (!near) return stop(Stage::invalid, "the sliver by the pivot edge's contact holds no place of the seam");
    const Vec3 c = top.centre(near->turn);
    band_face(b, sliver, std::move(loop), sliver->closest_point(top.envelope(near->turn, 0.5 * (near->across + 1.0))),
              [&](Vec3) { return c; }, tag);
  }
  {
    // Round the end edge: the section from the end edge's contact to the first face's turned about the end edge,
    // u over the turn, v across. From the seam's start along it to the turn's start (and across it to the pivot
    // edge's contact), back along the contact on the first face and up the straight fillet's end section.
    const Vec3 c = top.round_centre(0.0), x = -top.e1, y = -top.dir, axis = top.e1.cross(top.e2);
    auto arc0 = geom::nurbs::curve::NurbsCurve::from_circle_arc(math::Frame{c, x, y, x.cross(y)}, r, 0.0, 0.5 * math::PI);
    if (!arc0) return stop(Stage::invalid, "the section round the end edge: " + arc0.error());
    auto turned = NurbsSurface::revolve(*arc0, top.foot, axis, top.sweep);
    if (!turned) return stop(Stage::invalid, "the pipe round the end edge: " + turned.error());
    const auto round = std::make_shared<const NurbsSurface>(std::move(*turned));
    const double from = std::atan2(y.dot(seam_start - c), x.dot(seam_start - c));
    const Piece section{geom::curve::Curve::Circle{math::Frame{c, x, y, x.cross(y)}, r}, 0.5 * math::PI, from};
    const Piece contact{geom::curve::Curve::Circle{math::Frame{top.foot, top.e1, top.e2, top.e1.cross(top.e2)}, r},
                        top.sweep, 0.0};
    std::vector<Piece> loop;
    for (std::size_t k = 0; k < round_n; ++k) loop.push_back(seam_piece(k));
    if (first_across) loop.push_back(*first_across);
    loop.insert(loop.end(), {contact, section});
    band_face(b, round, std::move(loop), {0.5, 0.5}, [&](Vec3 p) {
      Vec3 d = p - top.foot;
      d = d - top.dir * d.dot(top.dir);
      return top.foot + top.dir * r + d.unit() * r;
    }, tag);
  }
  auto made = std::move(b).checked();
  if (!made) return stop(Stage::invalid, made.error().message());
  if (const auto problems = topo::validate::check(*made, true); !problems.empty())
    return stop(Stage::invalid, topo::validate::joined(problems));
  out.sheet = std::move(*made);
  out.stage = Stage::valid;
  return out;
}

}  // namespace

TopBandFaces top_band_faces(const TopRest& top, double tol, std::uint64_t tag, bool at_sample) {
  auto out = band_faces(top, tol, tag, at_sample, false);
  if (out.stage != TopBandFaces::Stage::invalid) return out;
  if (auto again = band_faces(top, tol, tag, at_sample, true); again.stage == TopBandFaces::Stage::valid) return again;
  return out;
}

Result<std::vector<TopBandRim>> top_band_rims(const TopRest& top, const topo::Solid& sheet, double tol) {
  constexpr int RIM_POINTS = 16;
  const OverEdge& b = top.ball;
  // The second face is the pivot edge's face other than the first, whose normal is along the end edge.
  const Vec3 second = std::abs(b.from.dot(top.dir)) < std::abs(b.to.dot(top.dir)) ? b.from : b.to;
  constexpr std::string_view SURFACES[]{"the first face's plane", "the wall's plane", "the second face's plane",
                                        "the balls before the turn", "the side round", "the face beyond's plane"};
  // A top whose ball goes onto the face beyond (gap_top) has rims on that face's plane too.
  const std::size_t surfaces = b.rest && !b.rest->second ? std::size(SURFACES) : std::size(SURFACES) - 1;
  const auto gap = [&](std::size_t which, Vec3 p) {
    switch (which) {
      case 0: return (p - top.foot).dot(top.dir);
      case 1: return (p - top.foot).dot(top.e1);
      case 2: return (p - b.vertex).dot(second);
      case 3: return round_gap(top, p);
      case 4: return side_gap(top, p);
      default: return (p - top.foot).dot(top.e2);
    }
  };
  std::vector<TopBandRim> out;
  const auto uses = sheet.edge_faces();
  for (std::size_t i = 0; i < uses.size(); ++i) {
    if (uses[i].size() != 1) continue;
    const topo::Edge& e = sheet.edge(i);
    std::optional<std::string_view> on;
    double nearest = INFINITY;
    for (std::size_t j = 0; j < surfaces; ++j) {
      double worst = 0.0;
      for (int k = 0; k <= RIM_POINTS; ++k)
        worst = std::max(worst, std::abs(gap(j, e.curve.eval(e.t0 + (e.t1 - e.t0) * k / RIM_POINTS))));
      if (worst <= tol) {
        on = SURFACES[j];
        break;
      }
      nearest = std::min(nearest, worst);
    }
    if (!on)
      return std::unexpected(Error::failed(
          fmt::format("the band's rim from {} to {} lies on none of the parts' faces, {} off the nearest",
                      sheet.vertex(e.v0).debug(), sheet.vertex(e.v1).debug(), base::display(nearest))));
    out.push_back({i, *on});
  }
  return out;
}

Result<TopPieceParts> top_piece_parts(const TopRest& top, double back, double down) {
  const OverEdge& b = top.ball;
  const double r = b.r;
  const Vec3 up = top.dir, n = top.e1, out = top.e2;
  if (!(back > 0.0) || !(down > 0.0))
    return std::unexpected(piece_error("it must reach back along the top and down the side"));
  // The side round: the resting fillet down the side, its centres on the upright line through the turn's end.
  const Vec3 end = top.centre(2.0);
  const auto in_side_round = [&](Vec3 p, double slack) {
    const Vec3 d = p - end;
    return (d - up * d.dot(up)).length() < r - slack;
  };
  // Where the ball goes onto the face beyond over the turn, the side round stands behind the wall's plane: the
  // balls over the turn take the prism's end instead.
  const bool gap = b.rest && !b.rest->second;
  // The wall's foot on the side face: where the pivot edge's line meets the wall (the ball's vertex, but for a gap
  // top's, on the face beyond's plane).
  const Vec3 wall_foot = gap ? b.vertex + b.along * ((top.foot - b.vertex).dot(n) / b.along.dot(n)) : b.vertex;
  // The plain ball over the wall, a radius off its plane past its end, touches nothing but the pivot edge all over the
  // turn: clear, as is its round a radius off the wall's plane and the side face past the turn.
  std::optional<OverEdge> plain;
  if (gap) plain = OverEdge::new_(wall_foot, n, b.from, b.to, r);
  if (gap && !plain) return std::unexpected(piece_error("the plain ball over the wall is not made"));
  const Vec3 plain_end = gap ? plain->centre(plain->turn()) : end;
  const auto taken = [&](Vec3 p, double slack) {
    if (in_side_round(p, slack)) return true;
    if (!gap) return false;
    const Vec3 d = p - plain_end;
    if ((d - up * d.dot(up)).length() < r - slack) return true;
    for (int i = 0; i <= GAP_TAKEN; ++i) {
      if (p.distance(top.centre(1.0 + static_cast<double>(i) / GAP_TAKEN)) < r - slack) return true;
      if (p.distance(plain->centre(plain->turn() * i / GAP_TAKEN)) < r - slack) return true;
    }
    return false;
  };
  // The prism along the top reaches on past the end edge to where its section lies inside the side round.
  std::optional<double> ahead;
  for (double v = 0.0; v <= AHEAD_MOST * r && !ahead; v += AHEAD_STEP * r) {
    bool inside = true;
    for (int i = 0; i <= 8 && inside; ++i) {
      const double a = -0.5 * math::PI - 0.5 * math::PI * i / 8.0;
      const Vec3 o = top.foot + out * v;
      for (const Vec3 p : {o + n * (r + r * std::cos(a)) + up * (r + r * std::sin(a)), o, o + n * r, o + up * r})
        inside = inside && taken(p, 1e-6 * r);
    }
    if (inside) ahead = v;
  }
  if (!ahead) return std::unexpected(piece_error("the fillet along the top runs on out of the side round"));

  TopPieceParts parts;
  {
    Frame f = Frame::new_(top.foot, n.cross(up), n);
    const bool forward = f.z.dot(out) > 0.0;
    f.o = top.foot + out * (forward ? -back : *ahead);
    BASE_ASSIGN_OR_RETURN(parts.top, fillet_prism(f, r, back + *ahead));
  }
  {
    // Down the side, in the plane square to the upright edge: from the wall's foot on the side face to the side
    // round's contact there, round it to the upright edge, and back along the wall.
    const Frame f = Frame::new_(top.foot - up * down, up, n);
    const auto at = [&](Vec3 p) { return to_section(f, p); };
    const Vec2 apex = at(wall_foot), contact = at(end - b.to * r), edge = at(top.foot), centre = at(end);
    // A gap top's round ends on the face beyond, which runs on to the end edge.
    const Vec2 beyond = gap ? at(end - out * r) : edge;
    const double a1 = std::atan2(contact.y - centre.y, contact.x - centre.x);
    const double a2 = std::atan2(beyond.y - centre.y, beyond.x - centre.x);
    const double sweep = math::wrap_angle(a2 - a1);
    const double other = sweep > 0.0 ? sweep - math::TWO_PI : sweep + math::TWO_PI;
    const auto mid = [&](double s) {
      const double m = a1 + 0.5 * s;
      return (centre + Vec2{std::cos(m), std::sin(m)} * r - apex).length();
    };
    double turned = mid(sweep) < mid(other) ? sweep : other;
    // Where the switch comes by the turn's end the round passes the end edge within the fit: it ends there, and the
    // sliver it leaves behind the wall's plane is no layer.
    bool layer_left = gap;
    if (gap && std::abs((edge - centre).length() - r) <= tol::LINEAR) {
      const double at_edge = math::unwrap_angle(std::atan2(edge.y - centre.y, edge.x - centre.x) - a1, 0.5 * turned);
      if (turned < 0.0 ? at_edge <= 0.0 && at_edge >= turned : at_edge >= 0.0 && at_edge <= turned) {
        turned = at_edge;
        layer_left = false;
      }
    }
    std::vector<profile::Seg2> segs{profile::Seg2::line(apex, contact), profile::Seg2::arc(centre, r, a1, turned)};
    if (layer_left) segs.push_back(profile::Seg2::line(beyond, edge));
    segs.push_back(profile::Seg2::line(edge, apex));
    BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(f, std::move(segs), {}));
    BASE_ASSIGN_OR_RETURN(parts.side, sweep::extrude(profile, down));
    if (layer_left) {
      // Over the top the ball past the switch leaves a layer on the face beyond, behind the wall's plane: the section
      // there (x along the wall's normal) up a radius, from where the round crosses that plane.
      double from = 0.0;
      if (contact.x > 0.0) {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 100; ++i) {
          const double m = 0.5 * (lo + hi);
          (centre.x + r * std::cos(a1 + turned * m) > 0.0 ? lo : hi) = m;
        }
        from = 0.5 * (lo + hi);
      }
      const double start = a1 + turned * from;
      const Vec2 cross = centre + Vec2{std::cos(start), std::sin(start)} * r;
      std::vector<profile::Seg2> layer{profile::Seg2::line(edge, contact.x > 0.0 ? cross : apex)};
      if (!(contact.x > 0.0)) layer.push_back(profile::Seg2::line(apex, contact));
      layer.push_back(profile::Seg2::arc(centre, r, start, turned * (1.0 - from)));
      layer.push_back(profile::Seg2::line(beyond, edge));
      const Frame level = Frame::new_(top.foot, up, n);
      BASE_ASSIGN_OR_RETURN(const auto over, profile::Profile::new_(level, std::move(layer), {}));
      BASE_ASSIGN_OR_RETURN(const auto above, sweep::extrude(over, r));
      BASE_ASSIGN_OR_RETURN(parts.side, boolean::union_(parts.side, above));
    }
  }
  BASE_ASSIGN_OR_RETURN(parts.round, primitives::make_cylinder(Frame::new_(end - up * r, up, n), r, 4.0 * r));
  if (gap) {
    BASE_ASSIGN_OR_RETURN(const auto round, primitives::make_cylinder(Frame::new_(plain_end - up * r, up, n), r, 4.0 * r));
    BASE_ASSIGN_OR_RETURN(parts.round, boolean::union_(parts.round, round));
  }
  return parts;
}

double turn_bend(const TopRest& top) {
  // The circle through three centres a small step apart.
  double least = INFINITY;
  for (int i = 1; i < BEND_SAMPLES; ++i) {
    const double s = 1.0 + static_cast<double>(i) / BEND_SAMPLES, h = BEND_STEP;
    const Vec3 a = top.centre(s - h), b = top.centre(s), c = top.centre(s + h);
    const double twice_area = (b - a).cross(c - a).length();
    if (twice_area > 0.0) least = std::min(least, a.distance(b) * b.distance(c) * c.distance(a) / (2.0 * twice_area));
  }
  return least;
}

namespace {

using topo::builder::Piece;

// The band's rims are looked at on SEW_SAMPLES - 1 points inside each; a stretch of a face's loop at the middles of
// its pieces is eaten where one lies EATEN_DEPTH or more inside a clear ball, and kept where none lies further inside
// one than HELD_DEPTH (on the prisms' own balls they lie on one; by the band, within its fit).
constexpr int SEW_SAMPLES = 8;
constexpr double EATEN_DEPTH = 10.0 * tol::SECOND, HELD_DEPTH = tol::SECOND;

Piece piece_of(const topo::Solid& s, topo::Coedge c) {
  const topo::Edge& e = s.edge(c.edge);
  return c.fwd ? Piece{e.curve, e.t0, e.t1} : Piece{e.curve, e.t1, e.t0};
}

Vec3 start_of(const Piece& p) { return p.curve.eval(p.t0); }
Vec3 end_of(const Piece& p) { return p.curve.eval(p.t1); }

// The loop's pieces cut where one of `at` lies inside one of them.
std::vector<Piece> split_at(std::vector<Piece> loop, std::span<const Vec3> at, double tol) {
  std::vector<Piece> out;
  out.reserve(loop.size() + at.size());
  for (const Piece& p : loop) {
    const double lo = std::min(p.t0, p.t1), hi = std::max(p.t0, p.t1);
    std::vector<double> cuts;
    for (const Vec3 q : at) {
      const double t = p.curve.param_in(q, lo, hi);
      if (p.curve.eval(t).distance(q) <= tol && q.distance(start_of(p)) > tol::LINEAR &&
          q.distance(end_of(p)) > tol::LINEAR)
        cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    if (p.t0 > p.t1) std::reverse(cuts.begin(), cuts.end());
    double from = p.t0;
    for (const double t : cuts) {
      if (p.curve.eval(t).distance(p.curve.eval(from)) <= tol::LINEAR) continue;
      out.push_back(Piece{p.curve, from, t});
      from = t;
    }
    out.push_back(Piece{p.curve, from, p.t1});
  }
  return out;
}

// How deep the middles of the pieces lie inside clear balls at most.
double deepest_in(const TopRest& top, std::span<const Piece> pieces) {
  double least = INFINITY;
  for (const Piece& p : pieces) least = std::min(least, top.clearance(p.curve.eval(0.5 * (p.t0 + p.t1))));
  return top.ball.r - least;
}

// Beside a rim on a face it touches, the fill is looked for a share FILL_ASIDE of a radius off the rim along the
// face and a quarter of its square (in radii) inside: there the band's ball leaves it filled, where clear balls
// resting on the face beyond do not.
constexpr double FILL_ASIDE = 1e-2;

// Whether the fill stands on the left of the piece, as it runs, on the face (about its outward normal), at the
// piece's middle: none where it stands on both sides or neither.
std::optional<bool> fill_on_left(const TopRest& top, const topo::Face& face, const Piece& p) {
  const double r = top.ball.r, m = 0.5 * (p.t0 + p.t1), h = 1e-3 * (p.t1 - p.t0);
  const Vec3 at = p.curve.eval(m), along = (p.curve.eval(m + h) - p.curve.eval(m - h)).unit(), n = face.normal_at(at);
  const Vec3 side = n.cross(along).unit();
  const double aside = FILL_ASIDE * r, in = 0.25 * FILL_ASIDE * aside;
  const bool on_left = top.filled(at + side * aside - n * in), on_right = top.filled(at - side * aside - n * in);
  if (on_left == on_right) return std::nullopt;
  return on_left;
}

// The box about the band the piece is checked over is grown by a share of its size each way; TAKEN_POINTS of a
// Halton sequence over it, of which those a share TAKEN_CLEAR of a radius from a clear ball's reach are passed over.
constexpr double TAKEN_MARGIN = 0.1, TAKEN_CLEAR = 1e-3;
constexpr int TAKEN_POINTS = 4096;

// Over points of a Halton sequence in the box that lie inside `less`: how many the clear balls take, how many the
// piece leaves out, and at how many the two differ.
struct Taken {
  int by_balls = 0;
  int by_band = 0;
  int differ = 0;
};
Taken taken_in(const TopRest& top, const topo::Solid& less, const topo::Solid& piece, const math::BBox& box) {
  const auto index_of = [](const topo::Solid& s) {
    return query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &s));
  };
  const query::SolidIndex in_less = index_of(less), in_piece = index_of(piece);
  const Vec3 d = box.max - box.min;
  const double r = top.ball.r;
  Taken out;
  for (int i = 1; i <= TAKEN_POINTS; ++i) {
    const Vec3 p =
        box.min + Vec3{d.x * radical_inverse(i, 2), d.y * radical_inverse(i, 3), d.z * radical_inverse(i, 5)};
    const double c = top.clearance(p);
    if (std::abs(c - r) < TAKEN_CLEAR * r || in_less.classify(p) != topo::facepoly::Loc::In) continue;
    const topo::facepoly::Loc got = in_piece.classify(p);
    if (got == topo::facepoly::Loc::On) continue;
    const bool balls = c < r, band = got == topo::facepoly::Loc::Out;
    out.by_balls += balls;
    out.by_band += band;
    out.differ += balls != band;
  }
  return out;
}

// The band sewn into the prisms less the side round as top_piece_sewn says; a rim on the surfaces of several faces
// goes with the one a rim beside it is in, else (and with `by_surface` alone) the one whose surface it lies nearer.
// A rim along edges is cut where any vertex of the prisms lies inside it, or with `own_ends` only where the ends of
// the edges it runs along do.
Result<topo::Solid> sewn_into(const TopRest& top, const topo::Solid& less, const topo::Solid& sheet, double tol,
                              bool by_surface, bool fallback, bool own_ends = false) {
  for (const topo::Face& face : less.faces)
    if (face.loops.size() != 1)
      return std::unexpected(piece_error("a face of the prisms less the side round has holes"));
  const auto uses = sheet.edge_faces();
  // The rims: the edges of one face.
  std::vector<std::size_t> rims;
  for (std::size_t i = 0; i < uses.size(); ++i)
    if (uses[i].size() == 1) rims.push_back(i);
  // The edge a rim runs along, the nearest where several meet at a corner.
  const auto along_edge_of_less = [&](std::span<const Vec3> at) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    double nearest = tol;
    for (std::size_t j = 0; j < less.edges.size(); ++j) {
      const topo::Edge& e = less.edges[j];
      double worst = 0.0;
      for (const Vec3 p : at) worst = std::max(worst, e.curve.eval(e.curve.param_in(p, e.t0, e.t1)).distance(p));
      if (worst <= nearest) best = j, nearest = worst;
    }
    return best;
  };
  std::vector<topo::facepoly::FacePoly> polys;
  polys.reserve(less.faces.size());
  for (const topo::Face& face : less.faces)
    polys.push_back(topo::facepoly::FacePoly::of_loops(less, face, face.loops, tol));
  // The rims inside each face (those along its edges only cut them). A rim on the surfaces of several faces goes
  // with the one a rim beside it is in.
  std::vector<std::vector<std::size_t>> inside(less.faces.size()), along(less.edges.size());
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> unsure;
  const auto off_surface = [&](std::size_t i, std::size_t f) {
    const topo::Edge& e = sheet.edge(i);
    double worst = 0.0;
    for (int k = 1; k < SEW_SAMPLES; ++k) {
      const Vec3 p = e.curve.eval(e.t0 + (e.t1 - e.t0) * k / SEW_SAMPLES);
      worst = std::max(worst, less.faces[f].surface.project(p).distance(p));
    }
    return worst;
  };
  // The edge each rim runs along, where it does.
  std::vector<std::optional<std::size_t>> runs(uses.size());
  std::vector<std::vector<Vec3>> inner(uses.size());
  for (const std::size_t i : rims) {
    const topo::Edge& e = sheet.edge(i);
    for (int k = 1; k < SEW_SAMPLES; ++k) inner[i].push_back(e.curve.eval(e.t0 + (e.t1 - e.t0) * k / SEW_SAMPLES));
    runs[i] = along_edge_of_less(inner[i]);
  }
  // Two rims from one vertex the same way along one edge: the one whose far end lies the further off it leaves it
  // tangentially within the tolerance (the crease from the end edge's contact at the turn's start, where that edge
  // bounds the layer over the top) and lies in a face.
  const auto end_off = [&](std::size_t i, std::size_t j) {
    const topo::Edge& d = less.edges[j];
    double worst = 0.0;
    for (const std::size_t v : {sheet.edge(i).v0, sheet.edge(i).v1}) {
      const Vec3 p = sheet.vertex(v);
      worst = std::max(worst, d.curve.eval(d.curve.param_in(p, d.t0, d.t1)).distance(p));
    }
    return worst;
  };
  for (const std::size_t a : rims)
    for (const std::size_t c : rims) {
      if (!(a < c) || !runs[a] || runs[a] != runs[c]) continue;
      const topo::Edge &ea = sheet.edge(a), &ec = sheet.edge(c);
      for (const std::size_t v : {ea.v0, ea.v1}) {
        if (v != ec.v0 && v != ec.v1) continue;
        const Vec3 from = sheet.vertex(v), to_a = sheet.vertex(v == ea.v0 ? ea.v1 : ea.v0),
                   to_c = sheet.vertex(v == ec.v0 ? ec.v1 : ec.v0);
        if (!((to_a - from).dot(to_c - from) > 0.0) || !runs[a]) continue;
        const std::size_t j = *runs[a];
        runs[end_off(a, j) > end_off(c, j) ? a : c].reset();
      }
    }
  for (const std::size_t i : rims) {
    const topo::Edge& e = sheet.edge(i);
    const std::vector<Vec3>& at = inner[i];
    if (const auto j = runs[i]) {
      along[*j].push_back(i);
      continue;
    }
    if (fallback) {
      // A rim along a run of edges, each of its points along one of them.
      std::vector<std::size_t> run;
      bool all = true;
      for (const Vec3 p : at) {
        const auto j = along_edge_of_less(std::span<const Vec3>(&p, 1));
        all = all && j.has_value();
        if (j && std::find(run.begin(), run.end(), *j) == run.end()) run.push_back(*j);
      }
      if (all && run.size() > 1) {
        for (const std::size_t j : run) along[j].push_back(i);
        continue;
      }
    }
    std::vector<std::size_t> on;
    for (std::size_t f = 0; f < less.faces.size(); ++f) {
      const topo::Face& face = less.faces[f];
      if (std::all_of(at.begin(), at.end(), [&](Vec3 p) {
            return face.surface.project(p).distance(p) <= tol::SECOND &&
                   topo::facepoly::locate_in_face(less, face, polys[f], p, tol::SECOND) != topo::facepoly::Loc::Out;
          }))
        on.push_back(f);
    }
    if (on.empty())
      return std::unexpected(
          piece_error(fmt::format("the band's rim from {} to {} lies in no face of the prisms less the side round",
                                  sheet.vertex(e.v0).debug(), sheet.vertex(e.v1).debug())));
    if (on.size() == 1)
      inside[on.front()].push_back(i);
    else
      unsure.emplace_back(i, std::move(on));
  }
  for (const auto& [i, on] : unsure) {
    const topo::Edge& e = sheet.edge(i);
    const auto beside = [&](std::size_t f) {
      return std::any_of(inside[f].begin(), inside[f].end(), [&](std::size_t j) {
        const topo::Edge& d = sheet.edge(j);
        return d.v0 == e.v0 || d.v0 == e.v1 || d.v1 == e.v0 || d.v1 == e.v1;
      });
    };
    // Else the one whose surface it lies nearer (a rim along a tangent between two surfaces lies on one exactly).
    std::size_t best = on.front();
    if (!by_surface && std::count_if(on.begin(), on.end(), beside) == 1)
      best = *std::find_if(on.begin(), on.end(), beside);
    else
      for (const std::size_t f : on)
        if (off_surface(i, f) < off_surface(i, best)) best = f;
    inside[best].push_back(i);
  }

  // Each edge is cut at the ends of the rims along it and of those inside its faces.
  std::vector<std::vector<Vec3>> cuts(less.edges.size());
  const auto ends_of = [&](std::span<const std::size_t> of, std::vector<Vec3>& out) {
    for (const std::size_t i : of)
      for (const std::size_t v : {sheet.edge(i).v0, sheet.edge(i).v1}) out.push_back(sheet.vertex(v));
  };
  for (std::size_t j = 0; j < less.edges.size(); ++j) ends_of(along[j], cuts[j]);
  for (std::size_t f = 0; f < less.faces.size(); ++f)
    for (const topo::Coedge c : less.faces[f].loops.front()) ends_of(inside[f], cuts[c.edge]);
  // A rim along the edges of several faces is cut where their own ends lie inside it, to meet each of them.
  std::vector<std::size_t> along_rims;
  std::vector<std::vector<Vec3>> rim_cuts(uses.size());
  for (const auto& of : along)
    for (const std::size_t i : of)
      if (std::find(along_rims.begin(), along_rims.end(), i) == along_rims.end()) along_rims.push_back(i);
  for (const std::size_t i : along_rims) {
    const topo::Edge& e = sheet.edge(i);
    // The vertices it may be cut at, by index.
    std::vector<std::size_t> at;
    if (own_ends) {
      for (std::size_t j = 0; j < less.edges.size(); ++j)
        if (std::find(along[j].begin(), along[j].end(), i) != along[j].end())
          at.insert(at.end(), {less.edges[j].v0, less.edges[j].v1});
      std::sort(at.begin(), at.end());
      at.erase(std::unique(at.begin(), at.end()), at.end());
    } else {
      at.resize(less.vertices.size());
      std::iota(at.begin(), at.end(), std::size_t{0});
    }
    for (const std::size_t k : at) {
      const Vec3 v = less.vertices[k];
      if (e.curve.eval(e.curve.param_in(v, e.t0, e.t1)).distance(v) <= tol::SECOND &&
          v.distance(sheet.vertex(e.v0)) > tol::SECOND && v.distance(sheet.vertex(e.v1)) > tol::SECOND)
        rim_cuts[i].push_back(v);
    }
  }
  topo::builder::Builder b;
  for (const topo::Face& face : sheet.faces) {
    std::vector<std::vector<Piece>> loops;
    for (const auto& loop : face.loops) {
      auto& out = loops.emplace_back();
      for (const topo::Coedge c : loop)
        for (Piece q : split_at({piece_of(sheet, c)}, rim_cuts[c.edge], tol::SECOND)) out.push_back(std::move(q));
    }
    b.face_from_curves(face.surface, face.reversed, loops, face.tag);
  }
  for (std::size_t f = 0; f < less.faces.size(); ++f) {
    const topo::Face& face = less.faces[f];
    std::vector<Piece> loop;
    // Whether the face runs along a rim the way the band's face does.
    bool clashes = false;
    for (const topo::Coedge c : face.loops.front())
      for (Piece q : split_at({piece_of(less, c)}, cuts[c.edge], tol::SECOND)) {
        // Where a rim runs along the edge, the rim itself.
        const Vec3 a = start_of(q), z = end_of(q), m = q.curve.eval(0.5 * (q.t0 + q.t1));
        for (const std::size_t i : along_rims) {
          const topo::Edge& e = sheet.edge(i);
          if (e.curve.eval(e.curve.param_in(m, e.t0, e.t1)).distance(m) > tol) continue;
          // Its ends and its cuts, where the rim is cut as split_at cuts it.
          const double lo = std::min(e.t0, e.t1), hi = std::max(e.t0, e.t1);
          const auto on_rim = [&](Vec3 p) -> std::optional<double> {
            if (p.distance(sheet.vertex(e.v0)) <= tol::SECOND) return e.t0;
            if (p.distance(sheet.vertex(e.v1)) <= tol::SECOND) return e.t1;
            for (const Vec3 v : rim_cuts[i])
              if (p.distance(v) <= tol::SECOND) return e.curve.param_in(v, lo, hi);
            return std::nullopt;
          };
          if (const auto ta = on_rim(a), tz = on_rim(z); ta && tz && *ta != *tz) {
            q = Piece{e.curve, *ta, *tz};
            clashes = clashes || ((*ta < *tz) == (e.t0 < e.t1)) == uses[i].front().fwd;
          }
        }
        loop.push_back(std::move(q));
      }
    std::vector<std::size_t> left = inside[f];
    if (left.empty()) {
      // Wholly eaten, or wholly kept. A face all of whose sides lie on or in clear balls, some deeper than the fit,
      // is eaten however small.
      const double in = deepest_in(top, loop);
      if (in > EATEN_DEPTH) continue;
      // Where that fails, a face no clear ball eats that runs along a rim the way the band's face does lies on the
      // band's far side: it is left out (the band closes the face across the rim from it).
      if (fallback && clashes && in <= HELD_DEPTH) continue;
      if (in > HELD_DEPTH && std::all_of(loop.begin(), loop.end(), [&](const Piece& q) {
            return deepest_in(top, std::span<const Piece>(&q, 1)) >= -HELD_DEPTH;
          }))
        continue;
      if (in > HELD_DEPTH)
        return std::unexpected(piece_error(fmt::format(
            "clear balls eat {} into the side of a face of the prisms less the side round that no rim of the band cuts",
            base::display(in))));
    }
    while (!left.empty()) {
      // A chain of rims from one place on the loop to another: from an end no other rim of the face shares.
      const auto shared = [&](std::size_t v, std::size_t but) {
        return std::any_of(left.begin(), left.end(),
                           [&](std::size_t j) { return j != but && (sheet.edge(j).v0 == v || sheet.edge(j).v1 == v); });
      };
      std::optional<std::size_t> first;
      std::size_t from = 0;
      for (const std::size_t j : left)
        for (const std::size_t v : {sheet.edge(j).v0, sheet.edge(j).v1})
          if (!first && !shared(v, j)) first = j, from = v;
      if (!first)
        return std::unexpected(
            piece_error("the band's rims close a loop inside a face of the prisms less the side round"));
      std::vector<Piece> chain;
      std::size_t at = from;
      // Whether the band's face runs along the chain's first rim the way the chain does.
      const bool band_along = uses[*first].front().fwd == (sheet.edge(*first).v0 == from);
      for (std::optional<std::size_t> j = first; j;) {
        const topo::Edge& e = sheet.edge(*j);
        const bool fwd = e.v0 == at;
        chain.push_back(fwd ? Piece{e.curve, e.t0, e.t1} : Piece{e.curve, e.t1, e.t0});
        at = fwd ? e.v1 : e.v0;
        left.erase(std::find(left.begin(), left.end(), *j));
        j.reset();
        for (const std::size_t k : left)
          if (sheet.edge(k).v0 == at || sheet.edge(k).v1 == at) j = k;
      }
      const auto place = [&](Vec3 p) -> std::optional<std::size_t> {
        std::optional<std::size_t> best;
        double nearest = tol::SECOND;
        for (std::size_t k = 0; k < loop.size(); ++k)
          if (const double d = start_of(loop[k]).distance(p); d <= nearest) best = k, nearest = d;
        return best;
      };
      const auto ia = place(sheet.vertex(from)), ib = place(sheet.vertex(at));
      if (!ia || !ib || *ia == *ib)
        return std::unexpected(
            piece_error(fmt::format("the band's rims from {} to {} do not cut a face of the prisms less the side round",
                                    sheet.vertex(from).debug(), sheet.vertex(at).debug())));
      // The loop's stretch from a to b and the one back, one of them eaten, the other kept.
      const std::size_t n = loop.size();
      std::vector<Piece> ab, ba;
      for (std::size_t k = *ia; k != *ib; k = (k + 1) % n) ab.push_back(loop[k]);
      for (std::size_t k = *ib; k != *ia; k = (k + 1) % n) ba.push_back(loop[k]);
      const double in_ab = deepest_in(top, ab), in_ba = deepest_in(top, ba);
      bool keep_ba = in_ab > EATEN_DEPTH && in_ba <= HELD_DEPTH;
      bool keep_ab = in_ba > EATEN_DEPTH && in_ab <= HELD_DEPTH;
      // Where neither stretch lies in a clear ball (a face on a plane the band touches along its rim, clear balls
      // resting on it beyond), the side of the rims the fill stands on.
      if (!keep_ab && !keep_ba && in_ab <= HELD_DEPTH && in_ba <= HELD_DEPTH)
        if (const auto on_left = fill_on_left(top, face, chain[chain.size() / 2])) (*on_left ? keep_ba : keep_ab) = true;
      // Else, where the rims cut off a sliver thinner than the fill is looked for beside them or a stretch clear balls
      // eat less than the fit's slack, the stretch the band's faces close the face against (run the other way along
      // the rims), unless it lies the deeper in clear balls.
      if (!keep_ab && !keep_ba && fallback) {
        const double in_kept = band_along ? in_ab : in_ba, in_left = band_along ? in_ba : in_ab;
        if (!(in_kept > HELD_DEPTH && in_left <= HELD_DEPTH)) (band_along ? keep_ab : keep_ba) = true;
      }
      std::vector<Piece> next;
      if (keep_ba) {
        next = std::move(chain);
        next.insert(next.end(), ba.begin(), ba.end());
      } else if (keep_ab) {
        next = std::move(ab);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) next.push_back(Piece{it->curve, it->t1, it->t0});
      } else {
        return std::unexpected(piece_error(fmt::format(
            "the band's rims from {} to {} cut a face of the prisms less the side round where clear balls eat {} and "
            "{} into its sides",
            sheet.vertex(from).debug(), sheet.vertex(at).debug(), base::display(in_ab), base::display(in_ba))));
      }
      loop = std::move(next);
    }
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    b.face_from_curves(face.surface, face.reversed, loops, face.tag);
  }
  auto made = std::move(b).checked();
  if (!made)
    return std::unexpected(piece_error("the band and the prisms less the side round: " + made.error().message()));
  if (const auto problems = topo::validate::check(*made, false); !problems.empty())
    return std::unexpected(
        piece_error("the band and the prisms less the side round: " + topo::validate::joined(problems)));
  return std::move(*made);
}

}  // namespace

Result<topo::Solid> top_piece_sewn(const TopRest& top, const topo::Solid& less, const topo::Solid& sheet, double tol) {
  auto made = sewn_into(top, less, sheet, tol, false, false);
  if (made) return made;
  // Where that fails, the band's faces' own sense settles what the depths and the fill beside the rims leave open
  // (a sliver too thin to find the fill beside, a stretch eaten less than the fit's slack, a face along a run of
  // edges the band runs along); and a rim on several faces' surfaces goes to the nearest: the contact round the end
  // edge on the first face leaves the straight fillet's contact line tangentially, on that line's face, and a rim
  // beside it on the fillet's round would claim it for the round, where it cuts no loop.
  for (const bool by_surface : {false, true})
    if (auto again = sewn_into(top, less, sheet, tol, by_surface, true)) return again;
  // Where the side round crosses the straight fillet's contact line a hair off the side face (nearly tangent to it
  // there), the crossing lies within the slack of a rim along the side face's edge but on no edge that rim meets:
  // a rim is cut only where the edges it runs along end.
  if (auto again = sewn_into(top, less, sheet, tol, false, true, true)) return again;
  return made;
}

namespace {

// The last pieces made on this thread, by what they are made from: a blend refused where its walls are all built is
// made again with them joined, which asks for the same pieces.
constexpr std::size_t PIECES_KEPT = 4;
using PieceKey = std::array<double, 56>;
thread_local std::vector<std::pair<PieceKey, Result<topo::Solid>>> kept_pieces;

PieceKey piece_key(const TopRest& top, double back, double down, bool at_sample) {
  const OverEdge& b = top.ball;
  const OverEdge::Rest rest = b.rest.value_or(OverEdge::Rest{});
  PieceKey k{};
  std::size_t i = 0;
  for (const Vec3 v : {b.vertex, b.plane, b.from, b.to, b.along, rest.at, rest.dir, top.foot, top.dir, top.e1, top.e2})
    for (const double x : {v.x, v.y, v.z}) k[i++] = x;
  for (const double x : {b.r, rest.turn, rest.second ? 1.0 : 0.0, b.rest ? 1.0 : 0.0, top.sweep, back, down, b.round ? 1.0 : 0.0,
                         b.inside ? 1.0 : 0.0})
    k[i++] = x;
  // The side round the ball may lean on, whole.
  const geom::surface::Surface::Cylinder round = b.round.value_or(geom::surface::Surface::Cylinder{});
  for (const Vec3 v : {round.f.o, round.f.x, round.f.y, round.f.z})
    for (const double x : {v.x, v.y, v.z}) k[i++] = x;
  k[i++] = round.r;
  k[i++] = at_sample ? 1.0 : 0.0;
  return k;
}

Result<topo::Solid> top_piece_made(const TopRest& top, double back, double down, bool at_sample);

}  // namespace

Result<topo::Solid> top_piece(const TopRest& top, double back, double down, bool at_sample) {
  const PieceKey key = piece_key(top, back, down, at_sample);
  for (const auto& [k, piece] : kept_pieces)
    if (k == key) return piece;
  auto made = top_piece_made(top, back, down, at_sample);
  if (kept_pieces.size() == PIECES_KEPT) kept_pieces.erase(kept_pieces.begin());
  kept_pieces.emplace_back(key, made);
  return made;
}

namespace {

Result<topo::Solid> top_piece_split(const TopRest& top, double back, double down, bool at_sample) {
  BASE_ASSIGN_OR_RETURN(const auto parts, top_piece_parts(top, back, down));
  // The balls over the turn eat into both prisms. Where their centres bend within a radius no pipe swept about them
  // is their union; what bounds the fill is the band of their pipe between its crease and its seam.
  const auto faces = top_band_faces(top, tol::LINEAR, 0, at_sample);
  if (faces.stage == TopBandFaces::Stage::no_band) return std::unexpected(piece_error(faces.why));
  if (!faces.sheet)
    return std::unexpected(
        piece_error("the band over the turn is outlined by its crease and seam, its faces not made: " + faces.why));
  BASE_ASSIGN_OR_RETURN(const auto less, top_piece_less_round(parts));
  BASE_ASSIGN_OR_RETURN(auto piece, top_piece_sewn(top, less, *faces.sheet, tol::LINEAR));
  // Checked against the rolling ball's fill over the piece, and about the band the points it leaves out of the
  // prisms against those the clear balls take.
  const std::array<std::pair<Vec3, Vec3>, 2> within{std::pair{top.foot - top.e2 * back, -top.e2},
                                                    std::pair{top.foot - top.dir * down, -top.dir}};
  if (const auto fill = top.check_fill(piece, within); !fill.agrees())
    return std::unexpected(piece_error(
        fmt::format("the band and the prisms less the side round sewn do not agree with the fill at {} of {} points",
                    fill.wrong, fill.filled + fill.clear)));
  math::BBox box = math::BBox::empty();
  for (std::size_t f = 0; f < faces.sheet->faces.size(); ++f) box.grow(topo::facepoly::face_bbox(*faces.sheet, f));
  const Vec3 grow = (box.max - box.min) * TAKEN_MARGIN;
  box.min = box.min - grow;
  box.max = box.max + grow;
  if (const Taken taken = taken_in(top, less, piece, box); taken.differ > 0)
    return std::unexpected(
        piece_error(fmt::format("the band and the prisms less the side round sewn leave out {} points about the band, "
                                "the clear balls take {}, {} of them not the same",
                                taken.by_band, taken.by_balls, taken.differ)));
  return piece;
}

// The pipe split a set share of the turn on, else where the crease's fit samples it past that.
Result<topo::Solid> top_piece_made(const TopRest& top, double back, double down, bool at_sample) {
  if (at_sample) return top_piece_split(top, back, down, true);
  auto made = top_piece_split(top, back, down, false);
  if (made) return made;
  if (auto again = top_piece_split(top, back, down, true)) return again;
  return made;
}

}  // namespace

Result<topo::Solid> top_piece_less_round(const TopPieceParts& parts) {
  BASE_ASSIGN_OR_RETURN(const auto above, boolean::subtract(parts.top, parts.round));
  return boolean::union_(above, parts.side);
}

namespace {

// The share of a section by the pivot edge's contact where a sliver kept within the clear balls' slack may stand
// apart from the band (the leaning tube's balls go in there to second order).
constexpr double PART_SLIVER = 1e-2;
// Sections over the band the outline is looked at before it is fitted, and how far past the crease, as a share of
// the section, the ball holding it is found.
constexpr int PART_SECTIONS = 32;
constexpr double PART_PAST = 1e-3;

}  // namespace

Result<topo::Solid> top_part_band(const TopPartRest& top, double from, double tol, std::uint64_t tag) {
  using geom::nurbs::surface::NurbsSurface;
  using topo::builder::Piece;
  const OverEdge& ball = top.ball;
  const double T = ball.turn(), a0 = from;
  if (!(a0 >= ball.rest->turn) || !(T > a0))
    return std::unexpected(piece_error("the band starts outside the part of the turn where the ball rests"));
  // The crease at turn a: where the section's stretch kept from the end edge's contact ends, short of the pivot
  // edge's; none where the section is kept otherwise.
  const auto crease_at = [&](double a) -> std::optional<double> {
    const auto kept = top.kept(a / T, BAND_CELLS);
    if (kept.empty() || kept.front().first > 0.0 || !(kept.front().second > PART_SLIVER) ||
        !(kept.front().second < 1.0 - PART_SLIVER))
      return std::nullopt;
    for (std::size_t i = 1; i < kept.size(); ++i)
      if (kept[i].first < 1.0 - PART_SLIVER) return std::nullopt;
    return kept.front().second;
  };
  // The crease bends where the ball holding the section just past it passes from touching some faces and edges to
  // touching others: the band is made only where that ball keeps to one kind.
  const auto kind = [&](double a, double t) { return top.touches(top.nearest_clear(ball.envelope(a, std::min(t + PART_PAST, 1.0)))); };
  std::optional<int> held_by;
  for (int i = 0; i <= PART_SECTIONS; ++i) {
    const double a = a0 + (T - a0) * i / PART_SECTIONS;
    const auto t = crease_at(a);
    if (!t)
      return std::unexpected(piece_error(fmt::format(
          "the resting pipe's section at turn {} is not kept from the end edge's contact up to one crease",
          base::display(a))));
    const int is = kind(a, *t);
    if (held_by && is != *held_by)
      return std::unexpected(piece_error(fmt::format(
          "the resting pipe's crease passes from one kind of clear balls to another by turn {}", base::display(a))));
    held_by = is;
  }
  bool outlined = true;
  const auto across = [&](double a) {
    const auto t = crease_at(a);
    outlined = outlined && t.has_value();
    return std::pair{0.0, t.value_or(1.0 - PART_SLIVER)};
  };
  // The strip's far side follows the crease: u runs evenly over the turn.
  const auto off = [&](const NurbsSurface& strip, double u) {
    const double a = a0 + (T - a0) * u;
    const auto t = crease_at(a);
    outlined = outlined && t.has_value();
    return t ? strip.eval(u, 1.0).distance(ball.envelope(a, *t)) : 0.0;
  };
  auto strip = over_edge_strip(ball, tol, a0, T, across, off);
  if (!strip) return std::unexpected(piece_error("the resting pipe: " + strip.error().message()));
  if (!outlined) return std::unexpected(piece_error("the resting pipe's sections are not kept up to one crease"));
  const auto s = std::make_shared<const NurbsSurface>(std::move(*strip));
  const auto iso_v = [&](double v) { return Piece{shared_curve(s->transposed().iso_u(v)), 0.0, 1.0}; };
  const auto iso_u = [&](double u) { return Piece{shared_curve(s->iso_u(u)), 0.0, 1.0}; };
  // Along the end edge's contact, up the turn's end section to the crease, back along it and down the first section.
  // Its outward normal points at the ball's centre.
  topo::builder::Builder b;
  const double middle = 0.5 * (a0 + T);
  band_face(b, s, {iso_v(0.0), iso_u(1.0), backwards(iso_v(1.0)), backwards(iso_u(0.0))}, {0.5, 0.5},
            [&](Vec3) { return ball.centre(middle); }, tag);
  auto made = std::move(b).checked();
  if (!made) return std::unexpected(piece_error(made.error().message()));
  if (const auto problems = topo::validate::check(*made, true); !problems.empty())
    return std::unexpected(piece_error(topo::validate::joined(problems)));
  return made;
}

}  // namespace cadkernel::ops::blend
