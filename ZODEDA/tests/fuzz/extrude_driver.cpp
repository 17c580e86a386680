// Profiles built from text and extruded: a refusal or a valid closed body, never a crash or a hang.
#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "drivers.hpp"
#include "tokens.hpp"

namespace fuzz {

using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::profile::Spline2;

namespace {

constexpr double ORDINARY_REACH = 1e6;

// Segments of one loop, up to the next "loop" word or the end.
std::vector<Seg2> read_loop(Tokens& in, std::string& next) {
  std::vector<Seg2> segs;
  for (next = in.word(); !next.empty() && next != "loop"; next = in.word()) {
    if (next == "L") {
      const Vec2 a{in.real(), in.real()}, b{in.real(), in.real()};
      segs.push_back(Seg2::line(a, b));
    } else if (next == "A") {
      const Vec2 c{in.real(), in.real()};
      const double r = in.real(), start = in.real(), sweep = in.real();
      segs.push_back(Seg2::arc(c, r, start, sweep));
    } else if (next == "S") {
      const std::size_t degree = in.count();
      std::vector<double> knots(in.list());
      for (double& k : knots) k = in.real();
      std::vector<Vec2> pts(in.list());
      for (Vec2& p : pts) p = {in.real(), in.real()};
      std::vector<double> weights(in.list());
      for (double& w : weights) w = in.real();
      auto s = Spline2::new_(degree, std::move(knots), pts, std::move(weights));
      if (s) segs.push_back(Seg2::spline(std::move(*s)));
    }
    if (segs.size() >= MAX_LIST) break;
  }
  return segs;
}

}  // namespace

std::string extrude_text(std::span<const std::uint8_t> data) {
  Tokens in(data);
  Frame frame;
  double distance = 1.0;
  std::string word = in.word();
  for (; word == "frame" || word == "distance"; word = in.word()) {
    if (word == "frame") {
      const Vec3 o{in.real(), in.real(), in.real()}, z{in.real(), in.real(), in.real()}, x{in.real(), in.real(), in.real()};
      frame = Frame::new_(o, z, x);
    } else {
      distance = in.real();
    }
  }
  std::vector<std::vector<Seg2>> loops;
  while (word == "loop") loops.push_back(read_loop(in, word));
  if (loops.empty()) return {};
  std::vector<Seg2> outer = std::move(loops.front());
  loops.erase(loops.begin());
  const auto profile = Profile::new_(frame, std::move(outer), std::move(loops));
  if (!profile) return {};
  const auto body = cadkernel::ops::sweep::extrude(*profile, distance);
  if (!body) return {};
  for (const Vec3& v : body->vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "vertex not finite";
  // About a corner of the body, so that its distance from the origin costs no digits.
  const Vec3 corner = body->vertices.empty() ? Vec3{} : body->vertices.front();
  const double volume = cadkernel::integrate::solid_integrals_about(*body, corner).volume;
  if (!std::isfinite(volume)) return "volume " + std::to_string(volume);
  // With numbers past ORDINARY_REACH the absolute tolerances fall below the rounding of coordinates;
  // bodies made of ordinary numbers must be valid.
  if (!(in.largest() <= ORDINARY_REACH)) return {};
  if (!(volume > 0.0)) return "volume " + std::to_string(volume);
  const auto problems = cadkernel::topo::validate::check(*body, false);
  if (!problems.empty()) return "extruded body invalid: " + problems.front();
  return {};
}

}  // namespace fuzz
