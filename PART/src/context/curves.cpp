// The kept curve text (written, read back) and the test that two kept curves are the same.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/numtext.hpp"
#include "base/decimal.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/context.hpp"

namespace ombric_part::context {

namespace {

using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::Vec2;
using Spline2d = ombric_sketch::spline::BSplineN<Vec2>;

// Kept curves are the same when every number agrees this closely (mm or radians).
constexpr double SAME_CURVE_TOLERANCE = 1e-6;
// Words before a spline's knots: the kind, the degree and the two counts.
constexpr std::size_t SPLINE_HEAD_WORDS = 4;

// The space goes before the number, so a text made of a kind word and calls to this has single
// separators and no trailing space.
void add_number(std::string& out, double v) {
  out += ' ';
  base::append_display(out, v);
}

// A decimal with optional sign and exponent (inf and nan spelled out are read, then refused); finite only.
std::optional<double> finite_number(std::string_view word) {
  // from_chars takes no leading plus, so one is dropped here. "+-1" and "++1" keep theirs and are
  // therefore refused below.
  if (word.size() > 1 && word.front() == '+' && word[1] != '-' && word[1] != '+') word.remove_prefix(1);
  double v = 0.0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, v, std::chars_format::general);
  // The whole word must be consumed: "1.5x" stops at the x and is refused. An empty word needs its
  // own test because there ptr equals end although nothing was read.
  if (ptr != end || word.empty()) return std::nullopt;
  // from_chars leaves v untouched on this error, so strtod supplies the value: "1e400" becomes
  // infinity and is refused, "1e-400" becomes 0 and is accepted. The copy gives strtod the
  // terminating null that a view lacks.
  if (ec == std::errc::result_out_of_range) {
    // Past the range: infinite, refused below; below it: the nearest value, zero or a subnormal.
    v = std::strtod(std::string(word).c_str(), nullptr);
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The numbers of words[from, from + count), or nothing at the first bad one.
std::optional<std::vector<double>> finite_numbers(std::span<const std::string_view> words, std::size_t from,
                                                  std::size_t count) {
  std::vector<double> out;
  out.reserve(count);
  // There is no bounds check here: the caller must already know that from + count does not exceed
  // words.size().
  for (std::size_t i = from; i < from + count; ++i) {
    const auto v = finite_number(words[i]);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// head + k + per_point·n, or nothing when it does not fit.
std::optional<std::size_t> spline_word_count(std::size_t k, std::size_t n, std::size_t per_point) {
  // The counts are 64-bit numbers read from text, so the arithmetic is checked. Unchecked, k =
  // 2^64 - 4 would wrap the head plus the knots to 0 and could pass for a small word count.
  std::size_t points = 0, total = 0;
  if (__builtin_mul_overflow(n, per_point, &points) || __builtin_add_overflow(SPLINE_HEAD_WORDS, k, &total) ||
      __builtin_add_overflow(total, points, &total))
    return std::nullopt;
  return total;
}

// Needs at least SPLINE_HEAD_WORDS words, which parse_curve checks before calling. The head holds
// degree, point count and knot count; then come the knots, the x y pairs and, optionally, one
// weight per point.
std::optional<Curve2> parse_spline(std::span<const std::string_view> words) {
  const auto degree = base::parse_whole<std::uint64_t>(words[1]);
  const auto n = base::parse_whole<std::uint64_t>(words[2]);
  const auto k = base::parse_whole<std::uint64_t>(words[3]);
  if (!degree || !n || !k) return std::nullopt;
  // The counts come from the text: they must account for the words exactly before anything is allocated.
  const auto plain = spline_word_count(*k, *n, 2);
  const auto weighted = spline_word_count(*k, *n, 3);
  // Weights have no marker of their own; the word count reveals them. With 2 points and 4 knots,
  // 12 words mean a plain spline and 14 a weighted one. With no points both counts would be equal,
  // hence the n > 0 test.
  const bool with_weights = *n > 0 && weighted && *weighted == words.size();
  if (!with_weights && !(plain && *plain == words.size())) return std::nullopt;

  auto knots = finite_numbers(words, SPLINE_HEAD_WORDS, *k);
  if (!knots) return std::nullopt;
  const std::size_t points_at = SPLINE_HEAD_WORDS + *k;
  // 2 * n cannot overflow here, because the count check above has tied n to the number of words
  // actually present.
  const auto coordinates = finite_numbers(words, points_at, 2 * *n);
  if (!coordinates) return std::nullopt;
  std::vector<Vec2> points;
  points.reserve(*n);
  for (std::size_t i = 0; i < *n; ++i) points.push_back({(*coordinates)[2 * i], (*coordinates)[2 * i + 1]});
  std::vector<double> weights;
  if (with_weights) {
    auto w = finite_numbers(words, points_at + 2 * *n, *n);
    if (!w) return std::nullopt;
    weights = std::move(*w);
  }
  // The weights stay empty for a plain spline. Whatever rational refuses is refused here too, and
  // its reason is dropped.
  auto spline = Spline2d::rational(*degree, std::move(*knots), std::move(points), std::move(weights));
  if (!spline) return std::nullopt;
  return Curve2::Spline{std::move(*spline)};
}

// The bound is inclusive, and a NaN on either side compares as different. Closeness does not carry
// over: 0 and 0.8e-6 agree, 0.8e-6 and 1.6e-6 agree, but 0 and 1.6e-6 do not.
bool kept_near(double a, double b) { return std::fabs(a - b) <= SAME_CURVE_TOLERANCE; }
bool kept_near(Vec2 a, Vec2 b) { return a.distance(b) <= SAME_CURVE_TOLERANCE; }

bool same_spline(const Spline2d& a, const Spline2d& b) {
  // Equal sizes are settled first, so the loops below can index b by the sizes of a.
  if (a.degree != b.degree || a.knots.size() != b.knots.size() || a.control_points.size() != b.control_points.size())
    return false;
  for (std::size_t i = 0; i < a.knots.size(); ++i)
    if (!kept_near(a.knots[i], b.knots[i])) return false;
  for (std::size_t i = 0; i < a.control_points.size(); ++i)
    if (!kept_near(a.control_points[i], b.control_points[i])) return false;
  const auto wa = bridge::weights(a), wb = bridge::weights(b);
  for (std::size_t i = 0; i < std::min(wa.size(), wb.size()); ++i)
    if (!kept_near(wa[i], wb[i])) return false;
  return true;
}

}  // namespace

// The word order is a contract with parse_curve: a line from (0, 0) to (10, 5) is its kind word
// followed by 0, 0, 10 and 5, the five words the parser demands.
std::string curve_text(const Curve2& curve) {
  std::string out;
  if (const auto* line = curve.as<Curve2::Line>()) {
    out = "line";
    for (const double v : {line->start.x, line->start.y, line->end.x, line->end.y}) add_number(out, v);
  } else if (const auto* arc = curve.as<Curve2::Arc>()) {
    out = "arc";
    for (const double v : {arc->centre.x, arc->centre.y, arc->radius, arc->start_angle, arc->sweep}) add_number(out, v);
  } else {
    const auto& s = std::get<Curve2::Spline>(curve.kind).spline;
    // The head gives the point count before the knot count, while the data after it puts knots
    // before points. parse_spline relies on both orders.
    out = "spline " + std::to_string(s.degree) + ' ' + std::to_string(s.control_points.size()) + ' ' +
          std::to_string(s.knots.size());
    for (const double v : s.knots) add_number(out, v);
    for (const Vec2 p : s.control_points) {
      add_number(out, p.x);
      add_number(out, p.y);
    }
    for (const double w : s.weights) add_number(out, w);
  }
  return out;
}

// Word counts must match exactly for lines and arcs, so a surplus word refuses the text instead of
// being ignored.
std::optional<Curve2> parse_curve(std::span<const std::string_view> words) {
  if (words.empty()) return std::nullopt;
  const std::string_view kind = words.front();
  if (kind == "line" && words.size() == 5) {
    const auto v = finite_numbers(words, 1, 4);
    if (!v) return std::nullopt;
    return Curve2::Line{{(*v)[0], (*v)[1]}, {(*v)[2], (*v)[3]}};
  }
  if (kind == "arc" && words.size() == 6) {
    const auto v = finite_numbers(words, 1, 5);
    if (!v) return std::nullopt;
    return Curve2::Arc{{(*v)[0], (*v)[1]}, (*v)[2], (*v)[3], (*v)[4]};
  }
  if (kind == "spline" && words.size() >= SPLINE_HEAD_WORDS) return parse_spline(words);
  return std::nullopt;
}

// Comparing the variant index first is what makes the pointers taken from b non-null below.
// Direction counts: a line with its ends swapped is a different curve, and so is an arc whose
// start angle differs by a full turn.
bool same_curve(const Curve2& a, const Curve2& b) {
  if (a.kind.index() != b.kind.index()) return false;
  if (const auto* la = a.as<Curve2::Line>()) {
    const auto& lb = *b.as<Curve2::Line>();
    return kept_near(la->start, lb.start) && kept_near(la->end, lb.end);
  }
  if (const auto* aa = a.as<Curve2::Arc>()) {
    const auto& ab = *b.as<Curve2::Arc>();
    return kept_near(aa->centre, ab.centre) && kept_near(aa->radius, ab.radius) &&
           kept_near(aa->start_angle, ab.start_angle) && kept_near(aa->sweep, ab.sweep);
  }
  return same_spline(a.as<Curve2::Spline>()->spline, b.as<Curve2::Spline>()->spline);
}

}  // namespace ombric_part::context
