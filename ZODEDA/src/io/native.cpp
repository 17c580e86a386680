// Writer and reader of the native solid text. The writer puts one record per line with single spaces;
// the reader takes any Unicode white space between tokens and never sizes a list from a count it read.
#include "cadkernel/io/native.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "base/utf8.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::io::native {
namespace {

using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;

// Turns a solid into a flat run of text tokens and back. Out appends tokens for write, and In
// walks the text for read; both follow the same field order, which is the only thing that tells
// one number from the next, so a change on one side needs the same change on the other. Vertices
// come before edges and edges before faces, because read checks each index against the list it has
// already filled. The first failure in read ends it and travels up as a Result. The number here
// follows the opening word, and read accepts no other.
constexpr std::uint32_t VERSION = 1;

// Kind words, shared by the writer and the reader.
constexpr std::string_view LINE = "line", CIRCLE = "circle", ELLIPSE = "ellipse", POLY = "poly",
                           NURBS_CURVE = "nurbscurve";
// The reader compares kind words exactly, case included, so renaming one makes texts already
// written unreadable.
constexpr std::string_view PLANE = "plane", CYLINDER = "cylinder", CONE = "cone", SPHERE = "sphere", TORUS = "torus",
                           NURBS_SURFACE = "nurbs";

Error bad(std::string_view message) { return Error::invalid_input(fmt::format("native format: {}", message)); }

// ---------------------------------------------------------------------------------------------------------
// Writing

class Out {
 public:
  std::string text;

  // Each token leaves a space behind it, which end_line later turns into the line feed. A token
  // must hold no white space itself, or the reader would see two.
  void tok(std::string_view t) {
    text += t;
    text += ' ';
  }
  void count(std::uint64_t n) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no test.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    tok({buf, static_cast<std::size_t>(r.ptr - buf)});
  }
  void flag(bool b) { tok(b ? "1" : "0"); }
  void real(double v) { tok(base::display(v)); }
  void vec(Vec3 p) {
    real(p.x);
    real(p.y);
    real(p.z);
  }
  // The sign goes straight into the text without a separator, so that sign and index form one
  // token: edge 12 taken forward gives "+12".
  void coedge(topo::Coedge c) {
    text += c.fwd ? '+' : '-';
    count(c.edge);
  }
  // Replaces the separator after the line's last token by a line feed.
  void end_line() {
    if (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
  }

  // Origin first, then the x, y and z axes: twelve numbers in the order In::frame takes them.
  void frame(const Frame& f) {
    vec(f.o);
    vec(f.x);
    vec(f.y);
    vec(f.z);
  }

  // The kind word comes first because the reader chooses by it what to read next; the frame and
  // then the sizes follow in the order of In::surface.
  void surface(const Surface& s) {
    std::visit(
        [this](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Surface::Plane>) {
            tok(PLANE);
            frame(k.f);
          } else if constexpr (std::is_same_v<K, Surface::Cylinder>) {
            tok(CYLINDER);
            frame(k.f);
            real(k.r);
          } else if constexpr (std::is_same_v<K, Surface::Cone>) {
            tok(CONE);
            frame(k.f);
            real(k.r);
            real(k.a);
          } else if constexpr (std::is_same_v<K, Surface::Sphere>) {
            tok(SPHERE);
            frame(k.f);
            real(k.r);
          } else if constexpr (std::is_same_v<K, Surface::Torus>) {
            tok(TORUS);
            frame(k.f);
            real(k.major);
            real(k.minor);
          } else {
            // Any alternative not named above lands here, so a new kind without a pointer s fails
            // to compile instead of being written wrongly.
            nurbs_surface(*k.s);
          }
        },
        s.kind);
  }

  void curve(const Curve& c) {
    std::visit(
        [this](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Curve::Line>) {
            tok(LINE);
            vec(k.o);
            vec(k.d);
          } else if constexpr (std::is_same_v<K, Curve::Circle>) {
            tok(CIRCLE);
            frame(k.f);
            real(k.r);
          } else if constexpr (std::is_same_v<K, Curve::Ellipse>) {
            tok(ELLIPSE);
            frame(k.f);
            real(k.a);
            real(k.b);
          } else if constexpr (std::is_same_v<K, Curve::Poly>) {
            poly(*k.c);
          } else {
            nurbs_curve(*k.c);
          }
        },
        c.kind);
  }

 private:
  // The closed flag and the point count precede the points, and the word after them tells the
  // reader whether two surfaces follow. Those surfaces are written in full, kind word included.
  void poly(const PolyCurve& p) {
    tok(POLY);
    flag(p.closed);
    count(p.pts.size());
    for (const Vec3& q : p.pts) vec(q);
    if (p.on) {
      tok("on");
      surface(p.on->first);
      surface(p.on->second);
    } else {
      tok("none");
    }
  }

  // Both counts stand before the data, so the reader can test them against its limits before it
  // takes a single knot.
  void nurbs_curve(const NurbsCurve& c) {
    tok(NURBS_CURVE);
    count(c.degree);
    count(c.ctrl.size());
    count(c.knots.size());
    for (double k : c.knots) real(k);
    for (const Vec3& p : c.ctrl) vec(p);
    // No count is written for the weights: the reader takes one per control point, so the two
    // lists must be equally long.
    for (double w : c.weights) real(w);
  }

  // Order: degrees, net size, knot counts, u knots, v knots, points, weights. A net of 2 rows by 3
  // columns gives 6 points, hence 18 numbers, and then 6 weights, both row by row.
  void nurbs_surface(const NurbsSurface& s) {
    tok(NURBS_SURFACE);
    count(s.degree_u());
    count(s.degree_v());
    const auto& ctrl = s.ctrl();
    count(ctrl.size());
    // The first row speaks for all of them, so the net must be rectangular. An empty net gives 0
    // here without touching a row that does not exist.
    count(ctrl.empty() ? 0 : ctrl[0].size());
    count(s.knots_u().size());
    count(s.knots_v().size());
    for (double k : s.knots_u()) real(k);
    for (double k : s.knots_v()) real(k);
    for (const auto& row : ctrl)
      for (const Vec3& p : row) vec(p);
    for (const auto& row : s.weights())
      for (double w : row) real(w);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Reading

// Bytes of the Unicode white-space character starting at p (UTF-8), or 0.
std::size_t space_len(const char* p, const char* end) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers; the
  // cast prevents that.
  const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  const std::ptrdiff_t left = end - p;
  // Reads the first byte unconditionally, so the caller must make sure that p is before end.
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0x80) return 0;
  // U+0085, U+00A0
  if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  // The remaining characters take three bytes. Without this test, b(1) and b(2) could read past
  // the end of a text cut short.
  if (left < 3) return 0;
  // U+1680
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (c == 0xE2 && b(1) == 0x80) {
    // U+2000 to U+200A, U+2028, U+2029, U+202F
    const unsigned char d = b(2);
    // U+2003 is E2 80 83, so d is 0x83 and the result is 3. U+200B ends in 0x8B, just outside the
    // range, and stays part of a token.
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    return 0;
  }
  // U+205F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  // U+3000
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

// Only a is lowered, and only its ASCII letters, so b must be given in lower case.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Decimal real: optional sign, digits with an optional fraction (at least one digit), optional exponent;
// or the words inf, infinity and nan in any case. Too large values become infinite, too small ones zero.
std::optional<double> parse_real(std::string_view s) {
  std::size_t i = 0;
  const bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  const std::string_view body = s.substr(i);
  constexpr double INF = std::numeric_limits<double>::infinity();
  if (equal_ignoring_case(body, "inf") || equal_ignoring_case(body, "infinity")) return neg ? -INF : INF;
  // The sign of a nan is dropped: "-nan" gives the same value as "nan".
  if (equal_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Decimal exponent of the leading non-zero digit, for values outside the double range.
  long long lead = 0;
  // Leading zeros of the whole part do not count. "123.4" ends with lead 2, from the two digits
  // after the 1; "0.005" ends with -3, since each fraction digit up to and including the 5 lowers
  // it by one.
  bool seen_nonzero = false;
  std::size_t digits = 0;
  std::size_t j = 0;
  for (; j < body.size() && digit(body[j]); ++j, ++digits) {
    if (seen_nonzero) {
      ++lead;
    } else if (body[j] != '0') {
      seen_nonzero = true;
    }
  }
  if (j < body.size() && body[j] == '.') {
    ++j;
    for (; j < body.size() && digit(body[j]); ++j, ++digits) {
      if (!seen_nonzero) {
        --lead;
        if (body[j] != '0') seen_nonzero = true;
      }
    }
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and a
  // lone sign do not.
  if (digits == 0) return std::nullopt;
  if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
    ++j;
    bool exp_neg = false;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) exp_neg = body[j++] == '-';
    const std::size_t first = j;
    long long e = 0;
    // The cap keeps e * 10 from overflowing however many exponent digits follow; "1e99999999999"
    // stays at 1'000'000'000.
    for (; j < body.size() && digit(body[j]); ++j) e = std::min<long long>(e * 10 + (body[j] - '0'), 1'000'000'000);
    // An exponent letter must have digits after it, so "1e" and "1e+" are refused.
    if (j == first) return std::nullopt;
    lead += exp_neg ? -e : e;
  }
  if (j != body.size()) return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  const char* from = neg ? s.data() : s.data() + i;
  double v = 0.0;
  const auto r = std::from_chars(from, s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same code and leaves v alone, so lead
    // decides. "1e400" has lead 400 and becomes infinite, "1e-400" has lead -400 and becomes zero;
    // a minus sign is kept in both cases, even on the zero.
    const double mag = lead > 0 ? INF : 0.0;
    return neg ? -mag : mag;
  }
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Unsigned decimal up to max: optional plus sign, then digits only.
std::optional<std::uint64_t> parse_count(std::string_view s, std::uint64_t max) {
  // At most one plus sign is dropped; a second one fails the digit test below.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests v * 10 + d against max without forming it. With max 255 and v 25, digit 5 gives (255 -
    // 5) / 10 = 25 and passes, while digit 6 gives 24 and is refused. Needs max to be at least 9,
    // or max - d would wrap.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// A token as it goes into a message: its text, made valid UTF-8.
std::string quoted(std::string_view token) { return base::utf8_lossy(token); }

// Token cursor over the text.
class In {
 public:
  // Keeps pointers only, and the tokens handed out are views into the same text, so the text must
  // outlive both.
  explicit In(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The next token; none at the end of the text.
  std::optional<std::string_view> next() {
    while (p_ < end_) {
      const std::size_t n = space_len(p_, end_);
      if (n == 0) break;
      p_ += n;
    }
    if (p_ == end_) return std::nullopt;
    // Moves a byte at a time, also through characters of several bytes. That cannot split one,
    // since each white-space pattern starts with an ASCII or lead byte, never with a continuation
    // byte.
    const char* start = p_;
    while (p_ < end_ && space_len(p_, end_) == 0) ++p_;
    return std::string_view(start, static_cast<std::size_t>(p_ - start));
  }

  // For places where a token is required: the end of the text becomes an error. Where the text may
  // properly stop, next is called directly.
  Result<std::string_view> word() {
    if (auto t = next()) return *t;
    return std::unexpected(bad("unexpected end of file"));
  }

  Result<void> expect(std::string_view keyword) {
    BASE_ASSIGN_OR_RETURN(const std::string_view t, word());
    if (t != keyword) return std::unexpected(bad(fmt::format("expected `{}`, found `{}`", keyword, quoted(t))));
    return {};
  }

  // A real (double, any value), a flag value (std::uint8_t) or a count (std::uint32_t, std::uint64_t).
  template <class T>
  Result<T> num() {
    BASE_ASSIGN_OR_RETURN(const std::string_view t, word());
    if constexpr (std::is_same_v<T, double>) {
      if (auto v = parse_real(t)) return *v;
    } else {
      // The limit passed is that of T itself, so the cast back loses nothing and a value too large
      // is reported as a bad number.
      if (auto v = parse_count(t, std::numeric_limits<T>::max())) return static_cast<T>(*v);
    }
    return std::unexpected(bad(fmt::format("bad number `{}`", quoted(t))));
  }

  // num lets inf, nan and overflowed values through; this refuses them, so coordinates, sizes,
  // knots and weights read through it are finite.
  Result<double> f() {
    BASE_ASSIGN_OR_RETURN(const double v, num<double>());
    if (!std::isfinite(v)) return std::unexpected(bad("non-finite number"));
    return v;
  }

  // Takes any count up to 255 and is true for 1 alone: 0 and 7 both read as false, while 256 is a
  // bad number.
  Result<bool> flag() {
    BASE_ASSIGN_OR_RETURN(const std::uint8_t v, num<std::uint8_t>());
    return v == 1;
  }

  Result<std::size_t> count() { return num<std::uint64_t>(); }

  Result<Vec3> v() {
    BASE_ASSIGN_OR_RETURN(const double x, f());
    BASE_ASSIGN_OR_RETURN(const double y, f());
    BASE_ASSIGN_OR_RETURN(const double z, f());
    return Vec3{x, y, z};
  }

  Result<Frame> frame() {
    Frame fr;
    BASE_ASSIGN_OR_RETURN(fr.o, v());
    BASE_ASSIGN_OR_RETURN(fr.x, v());
    BASE_ASSIGN_OR_RETURN(fr.y, v());
    BASE_ASSIGN_OR_RETURN(fr.z, v());
    return fr;
  }

  // Consumes the kind word and dispatches on it, so poly and nurbs_curve start at the token after
  // it.
  Result<Curve> curve() {
    BASE_ASSIGN_OR_RETURN(const std::string_view kind, word());
    if (kind == LINE) {
      BASE_ASSIGN_OR_RETURN(const Vec3 o, v());
      BASE_ASSIGN_OR_RETURN(const Vec3 d, v());
      return Curve(Curve::Line{o, d});
    }
    if (kind == CIRCLE) {
      BASE_ASSIGN_OR_RETURN(const Frame fr, frame());
      BASE_ASSIGN_OR_RETURN(const double r, f());
      return Curve(Curve::Circle{fr, r});
    }
    if (kind == ELLIPSE) {
      BASE_ASSIGN_OR_RETURN(const Frame fr, frame());
      BASE_ASSIGN_OR_RETURN(const double a, f());
      BASE_ASSIGN_OR_RETURN(const double b, f());
      return Curve(Curve::Ellipse{fr, a, b});
    }
    if (kind == POLY) return poly();
    if (kind == NURBS_CURVE) return nurbs_curve();
    return std::unexpected(bad(fmt::format("unknown curve `{}`", quoted(kind))));
  }

  Result<Surface> surface() {
    BASE_ASSIGN_OR_RETURN(const std::string_view kind, word());
    // Must come before the frame is read, because a NURBS surface has none.
    if (kind == NURBS_SURFACE) return nurbs_surface();
    // Checked before any number is read, so a misspelt kind is reported by name and not as a bad
    // number further on.
    const bool known = kind == PLANE || kind == CYLINDER || kind == CONE || kind == SPHERE || kind == TORUS;
    if (!known) return std::unexpected(bad(fmt::format("unknown surface `{}`", quoted(kind))));
    BASE_ASSIGN_OR_RETURN(const Frame fr, frame());
    if (kind == PLANE) return Surface(Surface::Plane{fr});
    // The four kinds left after the plane share a first size: a radius, or the major radius of a
    // torus.
    BASE_ASSIGN_OR_RETURN(const double a, f());
    if (kind == CYLINDER) return Surface(Surface::Cylinder{fr, a});
    if (kind == SPHERE) return Surface(Surface::Sphere{fr, a});
    BASE_ASSIGN_OR_RETURN(const double b, f());
    if (kind == CONE) return Surface(Surface::Cone{fr, a, b});
    // Only the torus can be left here, as known has ruled out other words.
    return Surface(Surface::Torus{fr, a, b});
  }

  Result<topo::Coedge> coedge(std::size_t edge_count) {
    BASE_ASSIGN_OR_RETURN(const std::string_view t, word());
    const bool fwd = !t.empty() && t[0] == '+';
    if (fwd || (!t.empty() && t[0] == '-')) {
      const auto index = parse_count(t.substr(1), std::numeric_limits<std::uint64_t>::max());
      // The index must name an edge already read. With 4 edges "-3" gives edge 3 taken backward;
      // with 3 edges the same token is an error, as is a sign without digits.
      if (index && *index < edge_count) return topo::Coedge{static_cast<std::size_t>(*index), fwd};
    }
    return std::unexpected(bad(fmt::format("bad coedge `{}`", quoted(t))));
  }

 private:
  Result<Curve> poly() {
    BASE_ASSIGN_OR_RETURN(const bool closed, flag());
    BASE_ASSIGN_OR_RETURN(const std::size_t n, count());
    std::vector<Vec3> pts;
    // A count larger than the points present fails at the first missing number, with the list no
    // longer than what was read.
    for (std::size_t i = 0; i < n; ++i) {
      BASE_ASSIGN_OR_RETURN(const Vec3 p, v());
      pts.push_back(p);
    }
    BASE_ASSIGN_OR_RETURN(const std::string_view which, word());
    std::optional<std::pair<Surface, Surface>> on;
    if (which == "on") {
      // A surface contains no curve in this format, so the nesting ends here.
      BASE_ASSIGN_OR_RETURN(Surface a, surface());
      BASE_ASSIGN_OR_RETURN(Surface b, surface());
      on.emplace(std::move(a), std::move(b));
    } else if (which != "none") {
      return std::unexpected(bad(fmt::format("expected none/on, found `{}`", quoted(which))));
    }
    // Tested only after the whole record is read, so faults in its text are reported first;
    // PolyCurve::new_ is not reached with fewer than two points.
    if (n < 2) return std::unexpected(bad("polyline needs two points"));
    auto c = std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), closed, std::move(on)));
    return Curve(Curve::Poly{std::move(c)});
  }

  Result<Curve> nurbs_curve() {
    BASE_ASSIGN_OR_RETURN(const std::size_t degree, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t n, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t k, count());
    // Stands before the lists are read, so an oversized curve is refused without storing any of
    // its data.
    if (n > MAX_NURBS_POINTS || k > MAX_NURBS_KNOTS) return std::unexpected(bad("NURBS curve too large"));
    BASE_ASSIGN_OR_RETURN(std::vector<double> knots, reals(k));
    std::vector<Vec3> ctrl;
    for (std::size_t i = 0; i < n; ++i) {
      BASE_ASSIGN_OR_RETURN(const Vec3 p, v());
      ctrl.push_back(p);
    }
    // The weights have no count of their own; n, the number of control points, serves for both.
    BASE_ASSIGN_OR_RETURN(std::vector<double> weights, reals(n));
    auto c = NurbsCurve::new_(degree, std::move(knots), std::move(ctrl), std::move(weights));
    // The constructor's own message is passed on behind the common prefix, so a curve it refuses
    // looks like any other format error.
    if (!c) return std::unexpected(bad(c.error()));
    return Curve(Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*c))});
  }

  Result<Surface> nurbs_surface() {
    BASE_ASSIGN_OR_RETURN(const std::size_t degree_u, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t degree_v, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t nu, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t nv, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t ku, count());
    BASE_ASSIGN_OR_RETURN(const std::size_t kv, count());
    // The division shows whether nu * nv would wrap before the product is formed, and the nv test
    // avoids dividing by zero. The order of the tests below matters: the product is taken only
    // once it is known to fit, and MAX_NURBS_KNOTS - ku only once ku is known not to exceed it.
    const bool product_wraps = nv != 0 && nu > std::numeric_limits<std::size_t>::max() / nv;
    // ku + kv is compared without forming the sum, which could wrap.
    if (product_wraps || nu * nv > MAX_NURBS_POINTS || ku > MAX_NURBS_KNOTS || kv > MAX_NURBS_KNOTS - ku)
      return std::unexpected(bad("NURBS surface too large"));
    BASE_ASSIGN_OR_RETURN(std::vector<double> knots_u, reals(ku));
    BASE_ASSIGN_OR_RETURN(std::vector<double> knots_v, reals(kv));
    geom::nurbs::surface::Net ctrl;
    // The outer index runs over the nu rows and the inner one over the nv columns, as
    // nurbs_surface in Out writes them; swapping the loops would transpose the net.
    for (std::size_t i = 0; i < nu; ++i) {
      ctrl.emplace_back();
      for (std::size_t j = 0; j < nv; ++j) {
        BASE_ASSIGN_OR_RETURN(const Vec3 p, v());
        ctrl.back().push_back(p);
      }
    }
    geom::nurbs::surface::WeightNet weights;
    // The weights follow as a complete second net of the same size, not beside their points.
    for (std::size_t i = 0; i < nu; ++i) {
      BASE_ASSIGN_OR_RETURN(std::vector<double> row, reals(nv));
      weights.push_back(std::move(row));
    }
    auto s = NurbsSurface::new_(degree_u, degree_v, std::move(knots_u), std::move(knots_v), std::move(ctrl),
                                std::move(weights));
    if (!s) return std::unexpected(bad(s.error()));
    return Surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))});
  }

  // n finite reals, the list growing as they arrive.
  Result<std::vector<double>> reals(std::size_t n) {
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) {
      BASE_ASSIGN_OR_RETURN(const double x, f());
      out.push_back(x);
    }
    return out;
  }

  // Only moves forward and never passes end_, because space_len returns no more bytes than are
  // left. A token once taken cannot be read again.
  const char* p_;
  const char* end_;
};

}  // namespace

// Writes indices and numbers as they stand, without checking them; the range checks are on the
// reading side.
std::string write(const topo::Solid& solid) {
  Out out;
  out.tok("cadkernel");
  out.count(VERSION);
  out.end_line();
  out.tok("vertices");
  out.count(solid.vertices.size());
  out.end_line();
  for (const Vec3& p : solid.vertices) {
    out.vec(p);
    out.end_line();
  }
  out.tok("edges");
  out.count(solid.edges.size());
  out.end_line();
  // One line per edge: the curve, its parameter range, then the start and end vertex as indices
  // into the list above.
  for (const topo::Edge& e : solid.edges) {
    out.curve(e.curve);
    out.real(e.t0);
    out.real(e.t1);
    out.count(e.v0);
    out.count(e.v1);
    out.end_line();
  }
  out.tok("faces");
  out.count(solid.faces.size());
  out.end_line();
  for (const topo::Face& f : solid.faces) {
    out.surface(f.surface);
    out.flag(f.reversed);
    out.real(f.uv_center.x);
    out.real(f.uv_center.y);
    out.count(f.tag);
    // The loop count comes first, and each loop then brings its own coedge count. A face with one
    // loop of three edges ends in "1 3 +0 +1 -2".
    out.count(f.loops.size());
    for (const auto& loop : f.loops) {
      out.count(loop.size());
      for (const topo::Coedge c : loop) out.coedge(c);
    }
    out.end_line();
  }
  // NaN compares false, so it writes no line either.
  if (solid.gap > 0.0) {
    out.tok("gap");
    out.real(solid.gap);
    out.end_line();
  }
  // text is a member of out, not a local variable itself, so without the move the whole string
  // would be copied.
  return std::move(out.text);
}

Result<topo::Solid> read(std::string_view text) {
  In in(text);
  topo::Solid solid;
  BASE_TRY(in.expect("cadkernel"));
  BASE_ASSIGN_OR_RETURN(const std::uint32_t version, in.num<std::uint32_t>());
  if (version != VERSION) return std::unexpected(bad(fmt::format("unsupported version {}", version)));

  BASE_TRY(in.expect("vertices"));
  BASE_ASSIGN_OR_RETURN(const std::size_t n, in.count());
  for (std::size_t i = 0; i < n; ++i) {
    BASE_ASSIGN_OR_RETURN(const Vec3 p, in.v());
    solid.vertices.push_back(p);
  }

  BASE_TRY(in.expect("edges"));
  BASE_ASSIGN_OR_RETURN(const std::size_t e, in.count());
  for (std::size_t i = 0; i < e; ++i) {
    BASE_ASSIGN_OR_RETURN(Curve c, in.curve());
    BASE_ASSIGN_OR_RETURN(const double t0, in.f());
    BASE_ASSIGN_OR_RETURN(const double t1, in.f());
    BASE_ASSIGN_OR_RETURN(const std::size_t v0, in.count());
    BASE_ASSIGN_OR_RETURN(const std::size_t v1, in.count());
    // All vertices are in place by now, so their number is the exact bound; an empty vertex list
    // refuses every edge.
    if (v0 >= solid.vertices.size() || v1 >= solid.vertices.size())
      return std::unexpected(bad("edge references a missing vertex"));
    solid.edges.push_back(topo::Edge{std::move(c), t0, t1, v0, v1});
  }

  BASE_TRY(in.expect("faces"));
  BASE_ASSIGN_OR_RETURN(const std::size_t f, in.count());
  for (std::size_t i = 0; i < f; ++i) {
    BASE_ASSIGN_OR_RETURN(Surface s, in.surface());
    BASE_ASSIGN_OR_RETURN(const bool reversed, in.flag());
    BASE_ASSIGN_OR_RETURN(const double u, in.f());
    BASE_ASSIGN_OR_RETURN(const double v, in.f());
    BASE_ASSIGN_OR_RETURN(const std::uint64_t tag, in.num<std::uint64_t>());
    BASE_ASSIGN_OR_RETURN(const std::size_t loop_count, in.count());
    std::vector<std::vector<topo::Coedge>> loops;
    for (std::size_t l = 0; l < loop_count; ++l) {
      BASE_ASSIGN_OR_RETURN(const std::size_t m, in.count());
      std::vector<topo::Coedge> loop;
      for (std::size_t k = 0; k < m; ++k) {
        // The edge list is complete here, so its size bounds the index and a stored coedge always
        // names an existing edge.
        BASE_ASSIGN_OR_RETURN(const topo::Coedge c, in.coedge(solid.edges.size()));
        loop.push_back(c);
      }
      loops.push_back(std::move(loop));
    }
    // The text has the loops last, but the struct takes them second and the reversed flag at the
    // end, so the order here differs from the reading order on purpose.
    solid.faces.push_back(topo::Face{std::move(s), std::move(loops), math::Vec2{u, v}, tag, reversed});
  }

  // next instead of word, because the text may end after the faces; solid.gap then keeps its
  // initial value.
  if (const auto t = in.next()) {
    if (*t != "gap") return std::unexpected(bad(fmt::format("unexpected `{}` after the faces", quoted(*t))));
    // num instead of f, so an infinite gap, which passes the test in write, is not refused as
    // non-finite.
    BASE_ASSIGN_OR_RETURN(solid.gap, in.num<double>());
  }
  return solid;
}

}  // namespace cadkernel::io::native
