// The icon table: each drawing written as a line of items, read once into the rows' constant lists.
//
// Items are separated by ';'. An item starts with S (stroke) or F (fill), then any of: wN width, cN caps
// (default 3 for an open stroke, else 0), z closed, dA/B/… dash lengths, k knock-out, pN palette slot, oN
// opacity, n a fill that is not convex (its triangles are found by ear clipping), and its points: x,y pairs
// and the shapes C(cx,cy,r,n[,deg]) a regular n-gon from the angle, A(cx,cy,r,deg0,deg1,n) an arc of n
// spans, E(cx,cy,rx,ry,n[,deg]) an ellipse's n-gon, R(x,y,w,h) a rectangle and Q(x,y,w,h,r) a rounded one. Angles run clockwise on screen (y down).
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "tarnel_fe/icons.hpp"

namespace tarnel_fe::icons {
namespace {

struct IconSource {
  std::string_view name, label, drawing;
};

#include "drawings.inc"

// Deques keep references to earlier elements valid while more are appended. A list handed to an
// item or a row therefore stays at its address while the rest of the table is still being read.
struct IconStore {
  std::deque<std::vector<V2>> points;
  std::deque<std::vector<float>> dashes;
  std::deque<std::vector<std::uint16_t>> triangles;
  std::deque<std::vector<DrawItem>> drawings;
  std::vector<IconRow> rows;
};

float number(std::string_view text) {
  float v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be one number. Empty text, a leading space or a tail, as in "1.5x", ends
  // in the panic instead of a partial value.
  if (ec != std::errc() || end != text.data() + text.size()) base::panic("icon drawing: bad number");
  return v;
}

std::vector<float> numbers(std::string_view text, char sep) {
  std::vector<float> out;
  std::size_t at = 0;
  // The `<=` gives a trailing separator its own empty field, so "1,2," panics in `number` instead
  // of passing as two values. "3,4" gives {3, 4}, and empty text panics too.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(sep, at), text.size());
    out.push_back(number(text.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

// Leaves out the end angle, so the first point is not repeated. With r 2 around 0,0, n 4 and deg 0
// the points are (2,0), (0,2), (-2,0), (0,-2).
void add_polygon(std::vector<V2>& pts, float cx, float cy, float r, int n, float deg) {
  for (int i = 0; i < n; ++i) {
    const double a = (deg + 360.0 * i / n) * M_PI / 180.0;
    pts.push_back({cx + r * float(std::cos(a)), cy + r * float(std::sin(a))});
  }
}

// Includes both end angles, so n spans give n + 1 points. n must be above zero because it divides,
// and d1 below d0 runs the arc the other way.
void add_arc(std::vector<V2>& pts, float cx, float cy, float r, float d0, float d1, int n) {
  for (int i = 0; i <= n; ++i) {
    const double a = (d0 + (d1 - d0) * i / n) * M_PI / 180.0;
    pts.push_back({cx + r * float(std::cos(a)), cy + r * float(std::sin(a))});
  }
}

void add_shape(std::vector<V2>& pts, char kind, const std::vector<float>& v) {
  // Runs before any v[i] is read, so a short argument list panics instead of reading past the end.
  const auto need = [&](std::size_t lo, std::size_t hi) {
    if (v.size() < lo || v.size() > hi) base::panic("icon drawing: wrong shape arguments");
  };
  switch (kind) {
    case 'C':
      need(4, 5);
      add_polygon(pts, v[0], v[1], v[2], int(v[3]), v.size() > 4 ? v[4] : 0.0f);
      break;
    case 'E': {
      need(5, 6);
      const float deg = v.size() > 5 ? v[5] : 0.0f;
      for (int i = 0; i < int(v[4]); ++i) {
        // The angle is the ellipse's parameter: deg shifts where the points start along the curve
        // and does not tilt the axes.
        const double a = (deg + 360.0 * i / v[4]) * M_PI / 180.0;
        pts.push_back({v[0] + v[2] * float(std::cos(a)), v[1] + v[3] * float(std::sin(a))});
      }
      break;
    }
    case 'A':
      need(6, 6);
      add_arc(pts, v[0], v[1], v[2], v[3], v[4], int(v[5]));
      break;
    case 'R':
      need(4, 4);
      pts.insert(pts.end(), {V2{v[0], v[1]}, V2{v[0] + v[2], v[1]}, V2{v[0] + v[2], v[1] + v[3]}, V2{v[0], v[1] + v[3]}});
      break;
    case 'Q': {
      need(5, 5);
      const float x = v[0], y = v[1], w = v[2], h = v[3], r = v[4];
      // Only the corners are generated, five points each, and the straight sides come from joining
      // them. With Q(0,0,10,6,2) the first arc runs from (0,2) to (2,0) and the next starts at
      // (8,0).
      add_arc(pts, x + r, y + r, r, 180, 270, 4);
      add_arc(pts, x + w - r, y + r, r, 270, 360, 4);
      add_arc(pts, x + w - r, y + h - r, r, 0, 90, 4);
      add_arc(pts, x + r, y + h - r, r, 90, 180, 4);
      break;
    }
    default: base::panic("icon drawing: unknown shape");
  }
}

// Ear clipping of a simple polygon.
std::vector<std::uint16_t> ears(const std::vector<V2>& p) {
  std::vector<std::uint16_t> out;
  std::vector<std::uint16_t> idx;
  // Indices are 16 bits wide, so a polygon may have at most 65536 points.
  for (std::size_t i = 0; i < p.size(); ++i) idx.push_back(static_cast<std::uint16_t>(i));
  // Twice the signed area. Only its sign is used: it turns `cross` so that a convex corner is
  // positive whichever way the points run.
  double area = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const V2 a = p[i], b = p[(i + 1) % p.size()];
    area += double(a[0]) * b[1] - double(b[0]) * a[1];
  }
  const double sign = area >= 0 ? 1 : -1;
  const auto cross = [&](V2 a, V2 b, V2 c) {
    return sign * ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]));
  };
  std::size_t guard = 0;
  // Each round removes one corner or panics, so n corners take n - 3 rounds. A square gives
  // {3,0,1} and then the remaining {1,2,3}.
  while (idx.size() > 3 && guard++ < 10000) {
    bool cut = false;
    for (std::size_t i = 0; i < idx.size() && !cut; ++i) {
      const std::uint16_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      // A reflex or straight corner cannot be an ear.
      if (cross(p[a], p[b], p[c]) <= 0) continue;
      bool inside = false;
      for (const std::uint16_t q : idx) {
        if (q == a || q == b || q == c) continue;
        // A point lying on an edge counts as inside, which leaves this corner for a later round.
        if (cross(p[a], p[b], p[q]) >= 0 && cross(p[b], p[c], p[q]) >= 0 && cross(p[c], p[a], p[q]) >= 0) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.insert(out.end(), {a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
    }
    if (!cut) base::panic("icon drawing: a fill that is not a simple polygon");
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

// Tokens after the leading S or F may come in any order. Whatever depends on the whole item, such
// as default caps, fill width and triangles, is settled after the loop.
DrawItem read_item(IconStore& store, std::string_view text) {
  DrawItem item;
  std::vector<V2>& pts = store.points.emplace_back();
  bool caps_given = false, concave = false;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    // A shape token runs to its closing parenthesis, so a space between its arguments stays in the
    // token and makes `number` panic.
    if (text.find('(', at) == at + 1) end = text.find(')', at) + 1;
    else
      while (end < text.size() && text[end] != ' ') ++end;
    const std::string_view tok = text.substr(at, end - at);
    at = end;
    if (first) {
      if (tok == "S") item.kind = ItemKind::Stroke;
      else if (tok == "F") item.kind = ItemKind::Fill;
      else base::panic("icon drawing: an item starts with S or F");
      first = false;
      continue;
    }
    const char c = tok[0];
    if (tok.size() > 2 && tok[1] == '(') {
      // Cuts off the letter and both parentheses: "C(1,2,3,8)" passes on "1,2,3,8".
      add_shape(pts, c, numbers(tok.substr(2, tok.size() - 3), ','));
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      const std::vector<float> xy = numbers(tok, ',');
      if (xy.size() != 2) base::panic("icon drawing: a point is x,y");
      pts.push_back({xy[0], xy[1]});
    } else if (c == 'w') {
      item.width = number(tok.substr(1));
    } else if (c == 'c') {
      item.caps = static_cast<std::uint8_t>(number(tok.substr(1)));
      caps_given = true;
    } else if (tok == "z") {
      item.closed = true;
    } else if (c == 'd') {
      item.dashes = store.dashes.emplace_back(numbers(tok.substr(1), '/'));
    } else if (tok == "k") {
      item.paint.kind = PaintKind::KnockOut;
    } else if (c == 'p') {
      // k and p set the same field, so the later of the two wins.
      item.paint.kind = PaintKind::Palette;
      item.paint.slot = static_cast<std::uint8_t>(number(tok.substr(1)));
    } else if (c == 'o') {
      item.paint.opacity = number(tok.substr(1));
    } else if (tok == "n") {
      concave = true;
    } else {
      base::panic("icon drawing: unknown token");
    }
  }
  if (!caps_given) item.caps = item.kind == ItemKind::Stroke && !item.closed ? 3 : 0;
  if (item.kind == ItemKind::Fill) item.width = 0;
  // Assigned only once every point is in, because a push can move the vector's buffer and changes
  // its size.
  item.points = pts;
  if (concave) item.triangles = store.triangles.emplace_back(ears(pts));
  return item;
}

const IconStore& store() {
  // Built on the first call, and the language makes concurrent first calls wait for it. The result
  // is never changed afterwards.
  static const IconStore built = [] {
    IconStore s;
    for (const IconSource& src : ICON_SOURCES) {
      std::vector<DrawItem>& items = s.drawings.emplace_back();
      std::size_t at = 0;
      // Unlike in `numbers`, a trailing ';' adds no empty item.
      while (at < src.drawing.size()) {
        const std::size_t end = std::min(src.drawing.find(';', at), src.drawing.size());
        items.push_back(read_item(s, src.drawing.substr(at, end - at)));
        at = end + 1;
      }
      // The row is made after its last item is pushed, since `items` may reallocate while it
      // grows.
      s.rows.push_back(IconRow{src.name, src.label, items});
    }
    return s;
  }();
  return built;
}

}  // namespace

// The span refers to the static store, so callers can keep it while the program runs.
std::span<const IconRow> table() { return store().rows; }

}  // namespace tarnel_fe::icons
