// Type 2 charstrings: the interpreter (hints counted and skipped, subroutines with their biases) and the
// pen that turns lines and cubics into closed quadratic contours within 1e-4 em.
#include <algorithm>
#include <cmath>

#include "base/convert.hpp"
#include "base/try.hpp"
#include "font/outline.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::font {

namespace cff {

namespace {

using model::Vec2;
using read::fail;
using read::Result;

// sqrt(3) / 36: the largest distance between a cubic and its midpoint quadratic per unit of the length of
// the cubic's third difference P0 - 3 P1 + 3 P2 - P3, over one piece.
constexpr double CUBIC_ERROR = 0.048112522432468816;
// The fitting error falls with the cube of the piece count, so 16 pieces shrink it 4096 times. A
// curve that would need more is still cut into 16 and may miss the tolerance.
constexpr double MAX_PIECES = 16.0;
// The glyph itself runs at depth 0, so ten nested calls are accepted and the eleventh fails.
constexpr unsigned MAX_CALL_DEPTH = 10;
// Checked when an operator arrives, not on each push.
constexpr std::size_t MAX_STACK = 48;

Vec2 mid(Vec2 a, Vec2 b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Charstrings store subroutine numbers less this bias, which depends on the INDEX size. With 500
// subroutines, operand -107 means subroutine 0.
std::size_t bias(const Index& subrs) {
  if (subrs.count < 1240) return 107;
  if (subrs.count < 33900) return 1131;
  return 32768;
}

}  // namespace

void Pen::move(double to_x, double to_y) {
  // The old contour must be closed before x and y change, since close() compares them with its
  // start point.
  close();
  x = to_x;
  y = to_y;
  current.push_back({x, y});
  ++points;
}

void Pen::line(double to_x, double to_y) {
  if (current.empty()) move(x, y);  // drawing before any moveto starts at the current point
  const Vec2 to{to_x, to_y};
  // A straight line is stored as a quadratic whose control point is its midpoint. This keeps each
  // contour alternating between on-curve and control points, 2k + 1 in all for k segments.
  current.push_back(mid({x, y}, to));
  current.push_back(to);
  x = to_x;
  y = to_y;
  points += 2;
}

// The arguments are deltas, each counted from the point before. The cubic is cut into equal
// parameter steps, and each piece is replaced by one quadratic.
void Pen::cubic(double dxa, double dya, double dxb, double dyb, double dxc, double dyc) {
  if (current.empty()) move(x, y);
  const Vec2 p0{x, y};
  const Vec2 p1 = p0 + Vec2{dxa, dya};
  const Vec2 p2 = p1 + Vec2{dxb, dyb};
  const Vec2 p3 = p2 + Vec2{dxc, dyc};
  const double third = (p0 - 3.0 * p1 + 3.0 * p2 - p3).length();
  // The error shrinks with n cubed, so n is the cube root of error over tolerance, rounded up: a
  // ratio of 20 has cube root 2.71 and gives 3 pieces.
  double n = std::ceil(std::cbrt(third * CUBIC_ERROR / tolerance));
  // Written as a negation so that NaN also ends up as one piece. A cubic that is already a
  // quadratic has third = 0 and lands here too.
  if (!(n >= 1.0)) n = 1.0;
  n = std::min(n, MAX_PIECES);
  auto at = [&](double t) {
    const double s = 1.0 - t;
    return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
  };
  auto tangent = [&](double t) {
    const double s = 1.0 - t;
    return 3.0 * s * s * (p1 - p0) + 6.0 * s * t * (p2 - p1) + 3.0 * t * t * (p3 - p2);
  };
  const int pieces = static_cast<int>(n);
  Vec2 b0 = p0;
  for (int i = 1; i <= pieces; ++i) {
    const double t0 = (i - 1) / n;
    const double t1 = i / n;
    // The last piece ends on p3 itself and not on a computed value, so rounding can't separate the
    // contour from the pen position.
    const Vec2 b1 = i == pieces ? p3 : at(t1);
    // q1 and q2 are the inner control points of this piece as a cubic of its own: the tangent at
    // each end times a third of the parameter step.
    const Vec2 q1 = b0 + tangent(t0) * ((t1 - t0) / 3.0);
    const Vec2 q2 = b1 - tangent(t1) * ((t1 - t0) / 3.0);
    // The average of the two control points found by extending each end of the cubic piece, (3 q1
    // - b0) / 2 and (3 q2 - b1) / 2.
    current.push_back((3.0 * (q1 + q2) - b0 - b1) / 4.0);
    current.push_back(b1);
    b0 = b1;
  }
  points += 2 * static_cast<std::size_t>(pieces);
  x = p3.x;
  y = p3.y;
}

void Pen::close() {
  // A lone point, as left by two movetos in a row, draws nothing and is dropped by the clear()
  // below.
  if (current.size() > 1) {
    const Vec2 start = current.front();
    // A contour that does not end exactly on its start gets a closing line, in the same midpoint
    // form as line().
    if (x != start.x || y != start.y) {
      current.push_back(mid({x, y}, start));
      current.push_back(start);
      x = start.x;
      y = start.y;
      points += 2;
    }
    // Scaling waits until the contour is finished, so x, y and the curve tolerance stay in font
    // units throughout.
    for (Vec2& p : current) p = p * scale;
    contours.push_back(std::move(current));
  }
  current.clear();
}

void Charstring::curve(double dxa, double dya, double dxb, double dyb, double dxc, double dyc) {
  pen.cubic(dxa, dya, dxb, dyb, dxc, dyc);
}

void Charstring::alternating(bool start_horizontal, bool alternate) {
  const double* s = stack.data();
  std::size_t i = 0;
  if (!alternate) {
    // hhcurveto / vvcurveto: an odd first operand is the first curve's off-axis start.
    double first = 0.0;
    // With 9 operands, s[0] is the off-axis start and the curves use s[1] to s[4] and s[5] to
    // s[8]. The loop step resets `first`, so only the first curve gets it.
    if (size % 4 == 1) first = s[i++];
    for (; i + 3 < size; i += 4, first = 0.0) {
      if (start_horizontal) {
        curve(s[i], first, s[i + 1], s[i + 2], s[i + 3], 0.0);
      } else {
        curve(first, s[i], s[i + 1], s[i + 2], 0.0, s[i + 3]);
      }
    }
    return;
  }
  bool horizontal = start_horizontal;
  for (; i + 3 < size; i += 4, horizontal = !horizontal) {
    // One operand left after the current four is the off-axis end of the final curve, which
    // otherwise ends parallel to an axis. With 9 operands, the curve at i = 0 leaves 5 and gets 0,
    // and the one at i = 4 leaves 1 and gets s[8].
    const double last = size - (i + 4) == 1 ? s[i + 4] : 0.0;
    if (horizontal) {
      curve(s[i], 0.0, s[i + 1], s[i + 2], last, s[i + 3]);
    } else {
      curve(0.0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
    }
  }
}

// Returns true once endchar has run, and false after a return or at the end of the range. Stack,
// stem count, width flag, operator count and pen are members, so a subroutine carries on with its
// caller's state; only the read position is local.
std::expected<bool, std::string> Charstring::execute(std::size_t start, std::size_t end, unsigned depth) {
  if (depth > MAX_CALL_DEPTH) return fail("CFF subroutine depth");
  const Bytes d(font->data);
  std::size_t at = start;
  auto push = [&](double v) {
    // Excess operands are dropped and size stops at max_operands, so pushing never writes outside
    // the stack.
    if (size < max_operands) stack[size] = v;
    size = std::min(size + 1, max_operands);
  };
  // Removes the width when this operator finds one operand more than it takes.
  auto width = [&](bool extra) {
    if (width_seen || !extra) return;
    std::copy(stack.begin() + 1, stack.begin() + static_cast<std::ptrdiff_t>(size), stack.begin());
    --size;
    width_seen = true;
  };
  while (at < end) {
    // Counts numbers as well as operators, over all nested calls. The depth limit alone would
    // still let subroutines that call each other repeatedly multiply the work.
    if (++operators > read::MAX_CHARSTRING_OPERATORS) return fail("glyph too complex");
    BASE_ASSIGN_OR_RETURN(const std::uint8_t b0, read::u8(d, at));
    if (b0 == 28) {
      BASE_ASSIGN_OR_RETURN(const std::int16_t v, read::i16(d, at + 1));
      push(v);
      at += 3;
      continue;
    }
    if (b0 == 255) {
      BASE_ASSIGN_OR_RETURN(const std::int32_t v, read::i32(d, at + 1));
      // A 16.16 fixed-point number: 0x00018000 is 98304, which gives 1.5.
      push(v / 65536.0);
      at += 5;
      continue;
    }
    if (b0 >= 32) {
      BASE_ASSIGN_OR_RETURN(const auto number, Font::cff_number(d, b0, at + 1));
      push(number.first);
      at += 1 + number.second;
      continue;
    }
    std::uint16_t op = b0;
    ++at;
    if (b0 == 12) {
      BASE_ASSIGN_OR_RETURN(const std::uint8_t x, read::u8(d, at));
      op = static_cast<std::uint16_t>(0x0C00 + x);
      ++at;
    }
    if (size > MAX_STACK) return fail("CFF stack overflow");
    // width() shifts the operands down in place, so s[0] is the first real operand even though the
    // pointer is taken before that.
    const double* s = stack.data();
    bool clear = true;
    switch (op) {
      case 1:
      case 3:
      case 18:
      case 23:  // stems
        // Stems come as pairs, so an odd count means that a width leads: 5 operands are a width
        // and two stems.
        width(size % 2 == 1);
        stems += size / 2;
        break;
      case 19:
      case 20:  // hintmask, cntrmask: implicit vstems, then the mask bytes
        width(size % 2 == 1);
        stems += size / 2;
        // The mask has one bit per stem, so 9 stems take 2 bytes. The implicit stems must be
        // counted first, or mask bytes would be run as operators.
        at += (stems + 7) / 8;
        break;
      case 21:  // rmoveto
        width(size >= 3);
        if (size < 2) return fail("CFF stack underflow");
        // The target is worked out before move() runs, so it counts from the last drawn point even
        // though closing may put the pen back at the contour's start.
        pen.move(pen.x + s[0], pen.y + s[1]);
        break;
      case 22:  // hmoveto
      case 4:   // vmoveto
        width(size >= 2);
        if (size < 1) return fail("CFF stack underflow");
        pen.move(pen.x + (op == 22 ? s[0] : 0.0), pen.y + (op == 4 ? s[0] : 0.0));
        break;
      case 5:  // rlineto
        for (std::size_t i = 0; i + 1 < size; i += 2) pen.line(pen.x + s[i], pen.y + s[i + 1]);
        break;
      case 6:
      case 7:  // hlineto, vlineto
        for (std::size_t i = 0; i < size; ++i) {
          // Directions alternate with the operand index, and the operator only decides which comes
          // first.
          if ((i % 2 == 0) == (op == 6)) {
            pen.line(pen.x + s[i], pen.y);
          } else {
            pen.line(pen.x, pen.y + s[i]);
          }
        }
        break;
      case 8:  // rrcurveto
        for (std::size_t i = 0; i + 5 < size; i += 6) curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
      case 24:  // rcurveline
        // The guard also keeps the unsigned size - 2 from wrapping.
        if (size >= 2) {
          for (std::size_t i = 0; i + 5 < size - 2; i += 6)
            curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
          pen.line(pen.x + s[size - 2], pen.y + s[size - 1]);
        }
        break;
      case 25:  // rlinecurve
        if (size >= 6) {
          for (std::size_t i = 0; i + 1 < size - 6; i += 2) pen.line(pen.x + s[i], pen.y + s[i + 1]);
          const double* c = s + size - 6;
          curve(c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        break;
      case 26:  // vvcurveto
        alternating(false, false);
        break;
      case 27:  // hhcurveto
        alternating(true, false);
        break;
      case 30:  // vhcurveto
        alternating(false, true);
        break;
      case 31:  // hvcurveto
        alternating(true, true);
        break;
      case 0x0C22:  // hflex
        if (size < 7) return fail("CFF stack underflow");
        curve(s[0], 0.0, s[1], s[2], s[3], 0.0);
        // The second curve undoes the first one's height change, so the flex ends at the y where
        // it began.
        curve(s[4], 0.0, s[5], -s[2], s[6], 0.0);
        break;
      case 0x0C23:  // flex
        if (size < 12) return fail("CFF stack underflow");
        curve(s[0], s[1], s[2], s[3], s[4], s[5]);
        curve(s[6], s[7], s[8], s[9], s[10], s[11]);
        break;
      case 0x0C24:  // hflex1
        if (size < 9) return fail("CFF stack underflow");
        curve(s[0], s[1], s[2], s[3], s[4], 0.0);
        // The last height is the negated sum of the other three, which brings y back to its
        // starting value.
        curve(s[5], 0.0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
        break;
      case 0x0C25: {  // flex1
        if (size < 11) return fail("CFF stack underflow");
        const double dx = s[0] + s[2] + s[4] + s[6] + s[8];
        const double dy = s[1] + s[3] + s[5] + s[7] + s[9];
        curve(s[0], s[1], s[2], s[3], s[4], s[5]);
        // The last operand runs along the axis with the greater travel, and the other coordinate
        // returns to its start. With dx = 100 and dy = 5, the end moves by s[10] in x and by -5 in
        // y.
        if (std::abs(dx) > std::abs(dy)) {
          curve(s[6], s[7], s[8], s[9], s[10], -dy);
        } else {
          curve(s[6], s[7], s[8], s[9], -dx, s[10]);
        }
        break;
      }
      case 10:
      case 29: {  // callsubr, callgsubr
        if (size < 1) return fail("CFF stack underflow");
        const Index& subrs = op == 10 ? *local_subrs : *global_subrs;
        // The sum stays signed so that a negative number is caught before the unsigned comparison.
        // With 100 subroutines the bias is 107, so -107 calls number 0 and -108 fails.
        const auto number = base::saturating_cast<std::int64_t>(stack[--size]) + static_cast<std::int64_t>(bias(subrs));
        if (number < 0) return fail("CFF subroutine");
        if (static_cast<std::uint64_t>(number) >= subrs.count) return fail("CFF index");
        const Index::Range r = subrs.object(d.data(), static_cast<std::size_t>(number));
        BASE_ASSIGN_OR_RETURN(const bool ended, execute(r.start, r.end, depth + 1));
        // An endchar inside a subroutine ends the whole glyph, so true is passed up through each
        // caller.
        if (ended) return true;
        // Operands may be pushed on one side of a call and used on the other, so calls and returns
        // leave the stack as it is.
        clear = false;
        break;
      }
      case 11:  // return
        return false;
      case 14:  // endchar
        width(size % 2 == 1);
        size = 0;
        return true;
      default:
        return fail("CFF charstring operator");
    }
    if (clear) size = 0;
    if (pen.points > read::MAX_OUTLINE_POINTS) return fail("glyph too complex");
  }
  return false;
}

}  // namespace cff

namespace outline {

read::Result<void> append_cff(const Font& font, std::uint16_t glyph, Outline& out) {
  const cff::Cff& table = *font.cff;
  const Bytes d(font.data);
  std::size_t fd = 0;
  if (table.cid) {
    BASE_ASSIGN_OR_RETURN(const std::uint8_t format, read::u8(d, table.fd_select));
    if (format == 0) {
      BASE_ASSIGN_OR_RETURN(fd, read::u8(d, table.fd_select + 1 + glyph));
    } else if (format == 3) {
      BASE_ASSIGN_OR_RETURN(const std::uint16_t ranges, read::u16(d, table.fd_select + 1));
      if (ranges == 0) return read::fail("CFF FDSelect");
      // Ranges are three bytes, a first glyph and a font DICT number, in ascending order. The
      // number kept is that of the last range starting at or before the glyph: with ranges from 0
      // and 50, glyph 49 takes the first. A glyph before the first range is an error.
      for (std::size_t i = 0; i < ranges; ++i) {
        const std::size_t r = table.fd_select + 3 + 3 * i;
        BASE_ASSIGN_OR_RETURN(const std::uint16_t first, read::u16(d, r));
        if (first > glyph) {
          if (i == 0) return read::fail("CFF FDSelect");
          break;
        }
        BASE_ASSIGN_OR_RETURN(fd, read::u8(d, r + 2));
      }
    } else {
      return read::fail("CFF FDSelect format");
    }
  }
  // Both fd and glyph must be checked here, since neither the vector access nor Index::object
  // checks its index.
  if (fd >= table.local_subrs.size()) return read::fail("CFF font DICT");
  if (glyph >= table.char_strings.count) return read::fail("CFF index");
  const cff::Index::Range range = table.char_strings.object(d.data(), glyph);

  cff::Charstring run;
  run.font = &font;
  run.global_subrs = &table.global_subrs;
  run.local_subrs = &table.local_subrs[fd];
  run.pen.scale = 1.0 / font.units_per_em;
  run.pen.tolerance = font.units_per_em * tolerance::GLYPH_FIT;
  BASE_TRY(run.execute(range.start, range.end, 0));
  // Charstrings do not close their last contour, and without this call it would never reach
  // `contours`. Closing can add two points, hence the second limit check.
  run.pen.close();
  if (run.pen.points > read::MAX_OUTLINE_POINTS) return read::fail("glyph too complex");
  // `out` is touched only after everything has succeeded, so a failing glyph leaves it unchanged.
  for (auto& c : run.pen.contours) out.push_back(std::move(c));
  return {};
}

}  // namespace outline

}  // namespace ombric_sketch::font
