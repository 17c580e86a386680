// The top of a wall resting on the wall's end edge over part of its turn (TopPartRest): what bounds what its pipe
// keeps.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"
#include "corner_quarters.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// How near along the path, as a share of the turn, a ball may lie to the section's own and still be named as what a
// stretch ends on.
constexpr double OUTLINE_APART = 0.02;
// The share of a section by either contact taken as at the contact: the clear balls beyond go in to second order.
constexpr double OUTLINE_CONTACT = 1e-3;

// How far p lies outside the round of radius r about the line through o along unit d.
double off_line(Vec3 p, Vec3 o, Vec3 d, double r) {
  const Vec3 q = p - o;
  return (q - d * q.dot(d)).length() - r;
}

PartTopEnd end_at(const TopPartRest& top, double w, double t, double tol) {
  PartTopEnd out;
  out.t = t;
  if (t < OUTLINE_CONTACT || t > 1.0 - OUTLINE_CONTACT) {
    out.contact = true;
    return out;
  }
  const OverEdge& b = top.ball;
  const double r = b.r, span = b.turn();
  const Vec3 p = top.envelope(w, t);
  // Along either fillet its own round holds the whole section.
  out.top_round = w > 0.0 && std::abs(round_gap(b, false, p)) <= tol;
  out.side_round = w < 1.0 && std::abs(off_line(p, b.centre(span), top.dir, r)) <= tol;
  // The balls over the turn, but for those beside the section's own.
  const auto off = [&](double s) { return std::abs(p.distance(b.centre(span * s)) - r); };
  const double own = std::clamp(w, 0.0, 1.0);
  std::pair<double, double> best{0.0, INFINITY};
  for (const auto& [lo, hi] : {std::pair{0.0, own - OUTLINE_APART}, std::pair{own + OUTLINE_APART, 1.0}})
    if (hi > lo)
      if (const auto got = least_at(off, lo, hi); got.second < best.second) best = got;
  if (best.second <= tol) out.ball = best.first;
  return out;
}

}  // namespace

std::vector<PartTopSection> part_top_outline(const TopPartRest& top, std::span<const double> at, double tol, int cells) {
  const Quarters k = quarters(top);
  std::vector<PartTopSection> out;
  out.reserve(at.size());
  for (const double w : at) {
    PartTopSection& section = out.emplace_back(PartTopSection{.w = w, .stretches = {}});
    for (const auto& [t0, t1] : quarter_kept(k, [&](double t) { return top.envelope(w, t); }, cells))
      section.stretches.emplace_back(end_at(top, w, t0, tol), end_at(top, w, t1, tol));
  }
  return out;
}

std::optional<TopRest> whole_top_frame(const TopPartRest& top) {
  const OverEdge& b = top.ball;
  Vec3 out = top.foot - b.vertex;
  out = out - b.plane * out.dot(b.plane);
  out = out - top.dir * out.dot(top.dir);
  if (!(out.length() > 0.0)) return std::nullopt;
  return TopRest{.ball = b, .foot = top.foot, .dir = top.dir, .e1 = b.plane, .e2 = out.unit(), .sweep = 0.0};
}

std::array<std::pair<Vec3, Vec3>, 2> part_top_planes(const TopPartRest& top, double back, double down) {
  const auto all = whole_top_frame(top);
  const Vec3 out = all ? all->e2 : Vec3{};
  return {std::pair{top.foot - out * back, -out}, std::pair{top.foot - top.dir * down, -top.dir}};
}

Result<TopPieceParts> part_top_parts(const TopPartRest& top, double back, double down) {
  // The parts are those of the top resting all over its turn about the same corner: they are made from the end edge,
  // the wall and the side round alone, the same for both.
  const auto all = whole_top_frame(top);
  if (!all) return std::unexpected(Error::failed("the end edge's foot lies on the pivot edge"));
  return top_piece_parts(*all, back, down);
}

Result<void> check_part_top_piece(const TopPartRest& top, const topo::Solid& piece,
                                  std::span<const std::pair<Vec3, Vec3>> within) {
  const auto refused = [](std::string_view why) {
    return std::unexpected(Error::failed(fmt::format("the partly resting top's piece: {}", why)));
  };
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return refused(topo::validate::joined(problems));
  // First, for it is cheap, no ball over the turn may come nearer the piece than a radius: a layer thin over the piece
  // slips between the points, which keep clear of the balls' reach.
  const query::SolidIndex index =
      query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &piece));
  const OverEdge& b = top.ball;
  const auto room = [&](double a) {
    const Vec3 c = b.centre(a);
    const double d = index.closest_point(c).distance;
    return index.classify(c) == topo::facepoly::Loc::Out ? d : -d;
  };
  if (const double least = least_over(room, 0.0, b.turn()); least < b.r - tol::LINEAR)
    return refused(fmt::format("a ball over the turn eats {} into it", base::display(b.r - least)));
  const TopRest::FillCheck fill = quarter_check_fill(quarters(top), piece, within, 8, PIECE_HALTON);
  if (!fill.agrees())
    return refused(fmt::format("it does not agree with the fill at {} of {} points ({} of them filled)", fill.wrong,
                               fill.filled + fill.clear, fill.filled));
  return {};
}

Result<topo::Solid> part_top_piece(const TopPartRest& top, double back, double down) {
  BASE_ASSIGN_OR_RETURN(const auto parts, part_top_parts(top, back, down));
  BASE_ASSIGN_OR_RETURN(auto less, top_piece_less_round(parts));
  // The prisms are the piece where no ball over the turn eats into them. (The resting pipe's band, top_part_band,
  // starts where the ball comes onto the end edge, and the balls before that eat into them too.)
  BASE_TRY(check_part_top_piece(top, less, part_top_planes(top, back, down)));
  return less;
}

}  // namespace cadkernel::ops::blend
