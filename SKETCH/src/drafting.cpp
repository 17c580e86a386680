// Drafting graphics of linear, radial, arc-length, angle and ordinate dimensions.
#include "ombric_sketch/drafting.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "ombric_expr/format.hpp"
#include "ombric_expr/quantity.hpp"
#include "turn.hpp"

namespace ombric_sketch::drafting {

namespace {

using model::Vec2;

// Characters (Unicode scalar values) of well-formed UTF-8.
std::size_t drafting_chars(std::string_view text) {
  // Each character has exactly one byte that isn't a 10xxxxxx continuation byte, so "⌀" takes
  // three bytes and counts as one.
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// +1 for +0 and above, −1 for −0 and below.
double drafting_sign(double v) { return std::signbit(v) ? -1.0 : 1.0; }

// A zero, infinite or NaN length gives the fallback, so coincident points never cause a division
// by zero.
Vec2 drafting_unit(Vec2 v, Vec2 fallback) {
  const double n = v.length();
  return n > 0.0 && std::isfinite(n) ? v / n : fallback;
}

Vec2 drafting_polar(double angle) { return {std::cos(angle), std::sin(angle)}; }

// For a = (0, 0) and b = (30, 40) the value is 30 horizontal, 40 vertical and 50 aligned; only the
// direction d differs.
void drafting_linear(Builder& b, const Measure& m) {
  const Style& st = b.style();
  const Vec2 A = m.a, B = m.b, P = m.label_at;
  Vec2 d{1.0, 0.0};
  if (m.direction == VERTICAL) d = {0.0, 1.0};
  if (m.direction == ALIGNED) d = drafting_unit(B - A, {1.0, 0.0});
  b.graphic.value = std::abs((B - A).dot(d));
  const Vec2 normal{-d.y, d.x};
  // Projects X onto the line through the label along d: with d = (1, 0) and P = (5, 10), the point
  // (0, 0) lands on (0, 10).
  const auto foot = [&](Vec2 X) { return X + normal * ((P.y - X.y) * d.x - (P.x - X.x) * d.y); };
  const Vec2 FA = foot(A), FB = foot(B);
  for (const auto& [X, F] : {std::pair{A, FA}, std::pair{B, FB}}) {
    const double g = (F - X).length();
    // Points this close to the dimension line get no extension line, as the gap would use it up.
    if (g > st.extension_gap) {
      const Vec2 u = (F - X) / g;
      b.line(X + u * st.extension_gap, F + u * st.extension_overshoot);
    }
  }
  // Runs from FA to FB, so it is opposite to d when b lies behind a; coincident feet fall back to
  // d to keep a unit vector.
  const Vec2 e = FA == FB ? d : drafting_unit(FB - FA, d);
  const double R = (FB - FA).length();
  const Label& label = b.label(label_text(*b.graphic.value, "", false, m.driven, st), P.x, P.y, 0.0);
  // Half the room the label takes along the line. The text stays level, so a vertical dimension is
  // broken by its height, not its width.
  const double h = st.text_gap + (label.width * std::abs(e.x) + label.height * std::abs(e.y)) / 2.0;
  // Below three arrow lengths the arrows move outside the feet and point inwards, and x lengthens
  // the line behind them.
  const bool inside = R >= 3.0 * st.arrow_length;
  const double x = inside ? 0.0 : 2.0 * st.arrow_length;
  const double t = (P - FA).dot(e);
  // The line stretches to a label beyond the feet: with R = 100, x = 0, t = 130 and h = 10 it runs
  // from 0 to 140, broken at 120. The empty piece from 140 to 140 is dropped by Builder::line.
  const double s0 = std::min(t - h, -x), s1 = std::max(t + h, R + x);
  const auto along = [&](double s) { return FA + e * s; };
  if (h > 0.0) {
    b.line(along(s0), along(t - h));
    b.line(along(t + h), along(s1));
  } else {
    b.line(along(s0), along(s1));
  }
  b.arrow(FA, inside ? e : e * -1.0);
  b.arrow(FB, inside ? e * -1.0 : e);
}

void drafting_radial(Builder& b, const Measure& m) {
  const Style& st = b.style();
  const bool diameter = m.kind == MeasureKind::Diameter;
  const double r = m.radius;
  const Vec2 C = m.centre;
  Vec2 P = m.label_at;
  b.graphic.value = diameter ? 2.0 * r : r;
  const std::string text =
      label_text(*b.graphic.value, diameter ? std::string_view(st.diameter_symbol) : "R", false, m.driven, st);
  const Vec2 u = drafting_unit(P - C, {1.0, 0.0});
  const Vec2 E = C + u * r;
  // The same width formula as in Builder::label, needed here before the label is placed.
  const double estimate = st.char_width * static_cast<double>(drafting_chars(text)) * st.text_height;
  const bool cramped = diameter && 2.0 * r < estimate + 3.0 * (st.arrow_length + st.text_gap);
  const bool outside = (P - C).length() > r;
  if (outside || cramped) {
    // A diameter too small for its text has the label moved out along the same ray, then drawn
    // with a leader like any outside label.
    if (!outside) P = C + u * (estimate + r + st.shoulder);
    b.arrow(E, u);
    const double sigma = P.x >= E.x ? 1.0 : -1.0;
    // The leader bends here, so that its last stretch to P is level, on the side where the label
    // lies.
    const Vec2 S{P.x - sigma * st.shoulder, P.y};
    b.line(E, S);
    b.line(S, P);
    const Label& placed = b.label(text, P.x, P.y, 0.0);
    // The label returned above is a copy, so the shift must be made on the graphic's own label.
    b.graphic.label->at.x += sigma * (st.text_gap + placed.width / 2.0);
    return;
  }
  if (diameter) {
    const Vec2 opposite = C - u * r;
    b.line(opposite, E);
    b.arrow(E, u * -1.0);
    b.arrow(opposite, u);
  } else {
    b.line(C, E);
    b.arrow(E, u * -1.0);
  }
  b.label(text, P.x, P.y, 0.0);
}

void drafting_arc_length(Builder& b, const Measure& m) {
  const Style& st = b.style();
  const double r = m.radius, s = m.start, w = m.sweep;
  const Vec2 C = m.centre, P = m.label_at;
  b.graphic.value = r * w;
  // The floor keeps the dimension arc from collapsing to a point when the label sits on the
  // centre.
  const double rho = std::max((P - C).length(), st.arrow_length);
  b.swept(C, rho, s, w);
  if (std::abs(rho - r) > st.extension_gap) {
    // Extension lines run outwards or inwards: with r = 10 and rho = 6 they start at 10 minus the
    // gap and end at 6 minus the overshoot.
    const double sigma = drafting_sign(rho - r);
    for (const double a : {s, s + w}) {
      const Vec2 dir = drafting_polar(a);
      b.line(C + dir * (r + sigma * st.extension_gap), C + dir * (rho + sigma * st.extension_overshoot));
    }
  }
  b.label(label_text(*b.graphic.value, st.arc_symbol, false, m.driven, st), P.x, P.y, 0.0);
}

void drafting_angle(Builder& b, const Measure& m) {
  const Style& st = b.style();
  const Vec2 V = m.centre, P = m.label_at;
  const double a0 = std::atan2(m.a.y - V.y, m.a.x - V.x);
  double w = wrap_turn(std::atan2(m.b.y - V.y, m.b.x - V.x) - a0);
  // A whole turn counts as no angle, so rays in the same direction measure 0 and not 360.
  if (w >= TWO_PI) w = 0.0;
  b.graphic.value = w * ombric_expr::quantity::DEGREES_PER_RADIAN;
  const double rho = std::max((P - V).length(), st.arrow_length);
  b.swept(V, rho, a0, w);
  for (const auto& [angle, A] : {std::pair{a0, m.a}, std::pair{a0 + w, m.b}}) {
    const Vec2 dir = drafting_polar(angle);
    // dir points at A, so this is A's distance from the vertex plus the gap. An arc at or within
    // that distance needs no extension line.
    const double q = (A - V).dot(dir) + st.extension_gap;
    if (rho > q) b.line(V + dir * q, V + dir * (rho + st.extension_overshoot));
  }
  b.label(label_text(*b.graphic.value, "", true, m.driven, st), P.x, P.y, 0.0);
}

void drafting_ordinate(Builder& b, const Measure& m) {
  const Style& st = b.style();
  const Vec2 O = m.a, Q = m.b, P = m.label_at;
  const bool y = (m.direction & 1U) != 0;
  b.graphic.value = y ? std::abs(Q.y - O.y) : std::abs(Q.x - O.x);
  // Keeps the measured coordinate of Q and takes the other from the label, so the leader is
  // straight whatever the label's offset.
  const Vec2 at = y ? Vec2{P.x, Q.y} : Vec2{Q.x, P.y};
  // drafting_sign never gives 0, so dir stays a unit vector even when the label is level with Q.
  const Vec2 dir = y ? Vec2{drafting_sign(P.x - Q.x), 0.0} : Vec2{0.0, drafting_sign(P.y - Q.y)};
  const double alpha = y ? 0.0 : ombric_sketch::TWO_PI / 4.0;
  if ((Q - at).length() > st.extension_gap) b.line(Q + dir * st.extension_gap, at);
  const Label& placed = b.label(label_text(*b.graphic.value, "", false, m.driven, st), at.x, at.y, alpha);
  const Vec2 text_dir = drafting_polar(alpha);
  // Moves the label's centre past the leader's end by the gap and half its extent along dir; the
  // text runs along the leader, so that extent is its width.
  const double push =
      st.text_gap + (placed.width * std::abs(dir.dot(text_dir)) + placed.height * std::abs(dir.cross(text_dir))) / 2.0;
  b.graphic.label->at = b.graphic.label->at + dir * push;
}

}  // namespace

// Turns pixel sizes into millimetres: at 4 pixels per mm the text is 3 mm high. The zoom must be
// above zero; fields not set here keep their defaults.
Style Style::at_zoom(double pixels_per_mm, bool own_panels) {
  const double u = 1.0 / pixels_per_mm;
  Style s;
  s.diameter_symbol = own_panels ? "\u2300" : "\u00d8";
  s.arc_symbol = own_panels ? "\u2312" : "";
  s.text_height = 12.0 * u;
  s.arrow_length = 7.0 * u;
  s.arrow_width = 6.0 * u;
  s.extension_overshoot = 6.0 * u;
  s.text_gap = 8.0 * u;
  s.shoulder = 6.0 * u;
  return s;
}

std::string label_text(double value, std::string_view prefix, bool angle, bool driven, const Style& style) {
  // Negative decimals become 0, since the cast to an unsigned count would wrap them to a huge
  // number.
  const int places = std::max(angle ? style.angle_decimals : style.length_decimals, 0);
  std::string text;
  if (driven) text += '(';
  text += prefix;
  text += ombric_expr::format::decimal(value, static_cast<std::size_t>(places), true);
  if (angle) text += "\u00b0";
  if (driven) text += ')';
  return text;
}

// A graphic holds one label, so a second call replaces the first. The position is the text's
// centre, and the result is a copy.
Label Builder::label(std::string text, double x, double y, double angle) {
  Label l;
  // Must come before the text is moved out on the next line.
  l.width = style_.text_height * style_.char_width * static_cast<double>(drafting_chars(text));
  l.text = std::move(text);
  l.at = {x, y};
  l.angle = angle;
  l.size = style_.text_height;
  l.height = style_.text_height;
  graphic.label = l;
  return l;
}

void Builder::line(Vec2 from, Vec2 to) {
  // Callers rely on this to discard empty pieces, such as the chord of a zero sweep.
  if (from == to) return;
  graphic.lines.push_back({from, to});
}

// The body must be a unit vector from the tip towards the base; a longer one would scale the
// arrowhead.
void Builder::arrow(Vec2 tip, Vec2 body) {
  const Vec2 base = tip + body * style_.arrow_length;
  const Vec2 side = Vec2{-body.y, body.x} * (style_.arrow_width / 2.0);
  graphic.arrows.push_back({tip, base + side, base - side});
}

void Builder::swept(Vec2 c, double r, double s, double w) {
  if (!std::isfinite(r) || !std::isfinite(w) || !std::isfinite(s)) return;
  // Counted in double so that no sweep or step reaches an unbounded or undefined conversion.
  const double wanted = std::ceil(std::abs(w) / style_.arc_step);
  // std::clamp passes NaN through (0 / 0 gives one), and casting that to an integer is undefined,
  // so it is replaced first.
  const double bounded = std::isnan(wanted) ? double(MAX_ARC_SEGMENTS) : std::clamp(wanted, 1.0, double(MAX_ARC_SEGMENTS));
  const auto n = static_cast<std::size_t>(bounded);
  const auto at = [&](double theta) { return c + drafting_polar(theta) * r; };
  for (std::size_t i = 0; i < n; ++i) {
    line(at(s + w * static_cast<double>(i) / static_cast<double>(n)),
         at(s + w * static_cast<double>(i + 1) / static_cast<double>(n)));
  }
  const double half = style_.arrow_width / 2.0;
  const Vec2 P = at(s);
  // The base follows the tangent into the sweep, counter-clockwise here and clockwise at the other
  // end, so both tips point outwards for a positive sweep.
  const Vec2 bp = P + Vec2{-std::sin(s), std::cos(s)} * style_.arrow_length;
  graphic.arrows.push_back({P, bp + drafting_polar(s) * half, bp - drafting_polar(s) * half});
  const double e = s + w;
  const Vec2 Q = at(e);
  const Vec2 bq = Q + Vec2{std::sin(e), -std::cos(e)} * style_.arrow_length;
  graphic.arrows.push_back({Q, bq - drafting_polar(e) * half, bq + drafting_polar(e) * half});
}

Graphic layout(const Measure& measure, const Style& style) {
  Builder b(style);
  switch (measure.kind) {
    case MeasureKind::Linear:
      drafting_linear(b, measure);
      break;
    case MeasureKind::Radius:
    case MeasureKind::Diameter:
      drafting_radial(b, measure);
      break;
    case MeasureKind::ArcLength:
      drafting_arc_length(b, measure);
      break;
    case MeasureKind::Angle:
      drafting_angle(b, measure);
      break;
    case MeasureKind::Ordinate:
      drafting_ordinate(b, measure);
      break;
  }
  // A member isn't moved implicitly on return; without the move its vectors would be copied.
  return std::move(b.graphic);
}

}  // namespace ombric_sketch::drafting
