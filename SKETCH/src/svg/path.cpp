// SVG path data, point lists, circles, ellipses and elliptical arcs into shapes.
//
// Notation: points are read in user units and checked for length there, then mapped by the element's
// transform T into sketch millimetres; u and v are a conic's transformed half-axis vectors.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"
#include "svg/reader.hpp"

namespace ombric_sketch::svg {

namespace {

using model::Vec2;

// Segments (user units) this short or shorter are left out; radii this small make an arc straight.
constexpr double SHORT_SEGMENT = 1e-6;
// Relative difference of two half-axes below which a conic is a circle.
constexpr double ROUND_CONIC = 1e-9;

// ASCII only and independent of the locale; characters other than a to z come back unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Writes nothing for a segment that is too short, but path() moves its current point regardless,
// so the next segment starts from the end point that was read.
void line_to(Vec2 a, Vec2 b, const Transform& t, std::vector<dxf::Shape>& out) {
  if (a.distance(b) <= SHORT_SEGMENT) return;
  out.emplace_back(dxf::Shape::Line{t(a), t(b)});
}

// The angle from u to v, in (−π, π].
double angle_between(Vec2 u, Vec2 v) { return std::atan2(u.cross(v), u.dot(v)); }

// An arc from the current point p to q with the SVG flags: endpoint to centre conversion.
void arc_to(Vec2 p, double rx, double ry, double rotation, bool large, bool sweep, Vec2 q, const Transform& t,
            std::vector<dxf::Shape>& out) {
  // The sign of a radius carries no meaning here, so -5 draws the same arc as 5. The absolute
  // value must come before the smallness test, or each negative radius would count as tiny.
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx <= SHORT_SEGMENT || ry <= SHORT_SEGMENT) {
    line_to(p, q, t, out);
    return;
  }
  // Coincident ends leave the centre undefined: p1 would be zero and so would den below. Past this
  // line den is positive.
  if (p.distance(q) <= SHORT_SEGMENT) return;
  const double phi = rotation * RADIANS_PER_DEGREE;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const Vec2 h = (p - q) / 2.0;
  // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin, the
  // start is p1 and the end is -p1, which the angles below rely on.
  const Vec2 p1{cs * h.x + sn * h.y, -sn * h.x + cs * h.y};
  const double lambda = (p1.x * p1.x) / (rx * rx) + (p1.y * p1.y) / (ry * ry);
  // Above 1 the ellipse is too small to reach both ends, so both radii grow by the same factor
  // until it just does. For a chord of 10 and radii of 3, lambda is 25/9 and the radii become 5.
  if (lambda > 1.0) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * p1.y * p1.y - ry * ry * p1.x * p1.x;
  const double den = rx * rx * p1.y * p1.y + ry * ry * p1.x * p1.x;
  // Two ellipses fit the ends, and the flags pick one through the sign. After the radii have
  // grown, num is zero but for rounding and may fall just below it, so it is clamped before the
  // root. For (10, 0) to (0, 10) with radii 10, large 0 and sweep 1, p1 is (5, -5), coef is 1 and
  // the centre comes out at (0, 0).
  const double coef = (large != sweep ? 1.0 : -1.0) * std::sqrt(std::max(0.0, num / den));
  const Vec2 c1{coef * rx * p1.y / ry, -coef * ry * p1.x / rx};
  const Vec2 mid = (p + q) / 2.0;
  const Vec2 center{cs * c1.x - sn * c1.y + mid.x, sn * c1.x + cs * c1.y + mid.y};
  // Dividing by the radii moves the points onto a unit circle, so these are the parameter angles
  // that conic() expects, not angles measured on the drawn ellipse.
  const double start = angle_between({1.0, 0.0}, {(p1.x - c1.x) / rx, (p1.y - c1.y) / ry});
  double delta = angle_between({(p1.x - c1.x) / rx, (p1.y - c1.y) / ry}, {(-p1.x - c1.x) / rx, (-p1.y - c1.y) / ry});
  // angle_between gives the shorter turn, and the sweep flag fixes its direction: a delta of 90°
  // without sweep becomes -270°.
  if (!sweep && delta > 0.0) delta -= TWO_PI;
  if (sweep && delta < 0.0) delta += TWO_PI;
  if (auto s = conic(true, t(center), t.linear(Vec2{cs, sn} * rx), t.linear(Vec2{-sn, cs} * ry), start, start + delta))
    out.push_back(std::move(*s));
}

}  // namespace

std::optional<dxf::Shape> conic(bool partial, Vec2 center, Vec2 u, Vec2 v, double start, double end) {
  const double lu = u.length(), lv = v.length();
  const double m = ROUND_CONIC * std::max(lu, lv);
  // Both tests scale with the longer half-axis, so the result does not depend on the drawing's
  // size. A circle has to be caught here because its axes have no preferred direction for theta
  // below.
  if (std::fabs(lu - lv) <= m && std::fabs(u.dot(v)) <= m * lu) {
    // Collapsed circles are left out like other degenerate pieces.
    if (!(lu > tolerance::ZERO_LENGTH)) return std::nullopt;
    if (!partial) return dxf::Shape::Circle{center, lu};
    const Vec2 a = center + u * std::cos(start) + v * std::sin(start);
    const Vec2 b = center + u * std::cos(end) + v * std::sin(end);
    // The end points are handed over so that the arc runs counter-clockwise from the first to the
    // second. A mirroring transform makes u × v negative, which turns a positive sweep clockwise,
    // so the ends are swapped.
    if (u.cross(v) * (end - start) > 0.0) return dxf::Shape::Arc{center, a, b};
    return dxf::Shape::Arc{center, b, a};
  }
  // u and v need not be perpendicular after a skew or an uneven scale. Turning the parameter by
  // theta gives perpendicular half-axes with u1 the longer. For u = (1, 0) and v = (0, 2), theta
  // is 90°, u1 is (0, 2) and minor is 1.
  const double theta = 0.5 * std::atan2(2.0 * u.dot(v), u.dot(u) - v.dot(v));
  const double cs = std::cos(theta), sn = std::sin(theta);
  const Vec2 u1 = u * cs + v * sn, v1 = v * cs - u * sn;
  const double minor = v1.length();
  // Written as negated comparisons so that a NaN length is also refused.
  if (!(u1.length() > tolerance::ZERO_LENGTH) || !(minor > tolerance::ZERO_LENGTH)) return std::nullopt;
  double s = start - theta, e = end - theta;
  // Only the minor length is kept, not the direction of v1, so a mirrored pair is expressed by
  // negating the parameters. Taking the smaller as the start then keeps the range ascending.
  if (!(u1.x * v1.y > u1.y * v1.x)) {
    s = theta - start;
    e = theta - end;
  }
  return dxf::Shape::Ellipse{partial, std::min(s, e), std::max(s, e), center, center + u1, minor};
}

// Repeating each end knot n times makes the curve start and end on its outer control points: four
// points give degree 3 and knots 0, 0, 0, 0, 1, 1, 1, 1. The span must not be empty, since the
// degree is the count less one.
dxf::Shape bezier(std::span<const Vec2> points) {
  const std::size_t n = points.size();
  spline::BSplineN<Vec2> curve;
  curve.degree = n - 1;
  curve.knots.assign(n, 0.0);
  curve.knots.insert(curve.knots.end(), n, 1.0);
  curve.control_points.assign(points.begin(), points.end());
  return dxf::Shape::Spline{std::move(curve)};
}

void element(std::span<const Vec2> points, bool closed, const Transform& t, std::vector<dxf::Shape>& out) {
  // The test is written as i + 1 < size because size - 1 would wrap round on an empty list.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) line_to(points[i], points[i + 1], t, out);
  if (closed && points.size() > 1) line_to(points.back(), points.front(), t, out);
}

std::vector<Vec2> point_list(std::string_view text) {
  const std::vector<double> v = numbers(text);
  std::vector<Vec2> out;
  out.reserve(v.size() / 2);
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) out.push_back({v[i], v[i + 1]});
  return out;
}

// Cuts the data into one letter with its arguments at a time. Shapes already appended stay in out
// when a later command is unknown.
std::expected<void, std::string> path(std::string_view data, const Transform& t, std::vector<dxf::Shape>& out) {
  std::size_t at = 0;
  while (at < data.size() && space(data[at])) ++at;
  Vec2 current, subpath;
  // The last command's letter (upper case) and its reflectable control point.
  char previous = 0;
  Vec2 control;
  const auto unknown = [](char c) { return std::unexpected("SVG: unknown path command " + std::string(1, upper(c))); };
  // Only the first character needs this check, because the scan below stops at a letter or at the
  // end of the data.
  if (at < data.size() && !base::is_ascii_letter(data[at])) {
    // Named whole, even when it takes several bytes.
    const auto c = base::utf8_decode(data, at);
    return std::unexpected("SVG: unknown path command " +
                           (c ? std::string(data.substr(at, c->length)) : base::utf8_lossy(data.substr(at, 1))));
  }
  while (at < data.size()) {
    const char command = data[at];
    // An e or E does not end the arguments, since it may belong to an exponent: "M1e2 3" is one
    // command.
    std::size_t end = at + 1;
    while (end < data.size() && !(base::is_ascii_letter(data[end]) && data[end] != 'e' && data[end] != 'E')) ++end;
    const std::string_view args = data.substr(at + 1, end - at - 1);
    at = end;
    const char kind = upper(command);
    const bool relative = command != kind;
    // Captures current by reference, so in a relative command each group counts from the end of
    // the group before it.
    const auto point = [&](double x, double y) { return relative ? current + Vec2{x, y} : Vec2{x, y}; };
    if (kind == 'Z') {
      line_to(current, subpath, t, out);
      current = subpath;
      previous = kind;
      continue;
    }
    // Arcs are read apart from the other commands because their flags are single characters that
    // may touch what follows: in "5 5 0 0110 10" the flags are 0 and 1 and the end is (10, 10).
    if (kind == 'A') {
      std::size_t k = 0;
      for (;;) {
        const auto rx = next_number(args, k), ry = next_number(args, k), turn = next_number(args, k);
        if (!rx || !ry || !turn) break;
        std::size_t f = k;
        const auto flag = [&]() -> std::optional<bool> {
          while (f < args.size() && (space(args[f]) || args[f] == ',')) ++f;
          if (f < args.size() && (args[f] == '0' || args[f] == '1')) return args[f++] == '1';
          return std::nullopt;
        };
        const auto large = flag();
        const auto sweep = large ? flag() : std::nullopt;
        if (!sweep) break;
        k = f;
        const auto x = next_number(args, k), y = next_number(args, k);
        // An incomplete group ends the command, while the arcs before it are kept.
        if (!x || !y) break;
        const Vec2 q = point(*x, *y);
        arc_to(current, *rx, *ry, *turn, *large, *sweep, q, t, out);
        current = q;
      }
      previous = kind;
      continue;
    }
    std::size_t group = 0;
    switch (kind) {
      case 'M': case 'L': case 'T': group = 2; break;
      case 'H': case 'V': group = 1; break;
      case 'C': group = 6; break;
      case 'S': case 'Q': group = 4; break;
      default: return unknown(command);
    }
    const std::vector<double> v = numbers(args);
    // Numbers left over after the last full group are dropped: "L1 2 3" draws one line, to (1, 2).
    for (std::size_t g = 0; g + group <= v.size(); g += group) {
      const double* n = v.data() + g;
      switch (kind) {
        case 'M':
          // Only the first pair moves the pen and sets where Z returns to; later pairs draw lines.
          if (g == 0) {
            current = subpath = point(n[0], n[1]);
            break;
          }
          [[fallthrough]];
        case 'L': {
          const Vec2 q = point(n[0], n[1]);
          line_to(current, q, t, out);
          current = q;
          break;
        }
        case 'H': {
          const Vec2 q{relative ? current.x + n[0] : n[0], current.y};
          line_to(current, q, t, out);
          current = q;
          break;
        }
        case 'V': {
          const Vec2 q{current.x, relative ? current.y + n[0] : n[0]};
          line_to(current, q, t, out);
          current = q;
          break;
        }
        case 'C':
        case 'S': {
          Vec2 c1;
          std::size_t k = 0;
          if (kind == 'C') {
            c1 = point(n[0], n[1]);
            k = 2;
          } else {
            // Mirrors the last control point about the current one: (8, 3) about (10, 0) gives
            // (12, -3). The control variable is shared with Q and T, so it counts only right after
            // a cubic.
            c1 = (previous == 'C' || previous == 'S') ? current * 2.0 - control : current;
          }
          const Vec2 c2 = point(n[k], n[k + 1]), q = point(n[k + 2], n[k + 3]);
          const Vec2 p[4] = {t(current), t(c1), t(c2), t(q)};
          out.push_back(bezier(p));
          control = c2;
          current = q;
          break;
        }
        case 'Q':
        case 'T': {
          Vec2 c1, q;
          if (kind == 'Q') {
            c1 = point(n[0], n[1]);
            q = point(n[2], n[3]);
          } else {
            c1 = (previous == 'Q' || previous == 'T') ? current * 2.0 - control : current;
            q = point(n[0], n[1]);
          }
          const Vec2 p[3] = {t(current), t(c1), t(q)};
          out.push_back(bezier(p));
          control = c1;
          current = q;
          break;
        }
        default: break;
      }
      // Set within the loop so that the second group of one S or T reflects the group before it.
      previous = kind;
    }
    // Repeated for a command without a full group, so that even an empty L breaks a chain of
    // reflected curves.
    previous = kind;
  }
  return {};
}

}  // namespace ombric_sketch::svg
