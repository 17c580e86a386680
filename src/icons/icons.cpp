// Resolving icon names and painting drawings: tint, knock-out and palette paint, dashes, round caps, convex
// fills and feathered meshes for the others.
#include "tarnel_fe/icons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>


namespace tarnel_fe::icons {
namespace {

using viewport::renderer::Mesh;
using viewport::renderer::Painter;

// Finds a drawing by icon name and paints it, with an optional badge on top. icons::glyph turns a
// symbol or word into a table name, Icon::paint fits the 24-unit drawing into a rectangle and sets
// up a Pen, and Pen::glyph paints the items in order as strokes, convex fills or feathered meshes.
// The optional backing colour paints knocked-out items and the shape beneath a badge; without it
// both are left out. Buffers in the painting code are kept per thread and must be cleared before
// each use.
constexpr std::pair<std::string_view, std::string_view> GLYPH_ALIASES[] = {
    {"±", "n-tolerance"},
    {"◈", "m-assembly"},
    {"⁘", "i30-linear-pattern"},
    {"○", "s-under"},
    {"↻", "i19-revolve"},
    {"◌", "s-stale"},
    {"⇆", "m-compare"},
    {"◎", "m-review"},
    {"≡", "n-note"},
    {"◠", "i23-fillet"},
    {"⊙", "i26-hole"},
    {"◧", "m-inspect"},
    {"⊟", "n-section-view"},
    {"◨", "t-sidebar-right"},
    {"⌀", "n-hole-callout"},
    {"◫", "i25-shell"},
    {"⌕", "t-search"},
    {"⚙", "n-fastener"},
    {"⎙", "m-print"},
    {"⚠", "m-repair"},
    {"⑂", "t-branch"},
    {"⚭", "i39-mate"},
    {"▢", "i17-extrude"},
    {"✎", "m-sketch"},
    {"▣", "m-part"},
    {"✒", "m-markup"},
    {"▤", "m-drawing"},
    {"✓", "s-ok"},
    {"▲", "s-warning"},
    {"✕", "s-rejected"},
    {"✥", "i35-move"},
    {"⤓", "i38-insert"},
    {"⤢", "m-explode"},
    {"⬣", "s-error"},
};
// Consulted only when no symbol matched. The match is exact, so "cut" does not find "Cut", and the
// target is not looked up as an alias again.
constexpr std::pair<std::string_view, std::string_view> WORD_ALIASES[] = {
    {"Agent", "s-agent"},
    {"Measure", "i42-measure"},
    {"Assembly", "m-assembly"},
    {"Mirror", "i32-mirror"},
    {"Axis", "i37-axis"},
    {"Move", "i35-move"},
    {"Bill of materials", "n-bom"},
    {"Note", "n-note"},
    {"Branch", "t-branch"},
    {"Origin", "n-origin"},
    {"Chamfer", "i24-chamfer"},
    {"Outputs", "n-outputs"},
    {"Check fit", "n-check-fit"},
    {"Parameters", "n-parameter"},
    {"Circular pattern", "i31-circular-pattern"},
    {"Part", "m-part"},
    {"Combine", "i33-combine"},
    {"Pattern", "i30-linear-pattern"},
    {"Compare", "m-compare"},
    {"Plane", "i36-plane"},
    {"Cut", "i18-cut"},
    {"Print", "m-print"},
    {"Draft", "i28-draft"},
    {"Repair", "m-repair"},
    {"Drawing", "m-drawing"},
    {"Review", "m-review"},
    {"Explode", "m-explode"},
    {"Revolve", "i19-revolve"},
    {"Explode view", "n-explode"},
    {"Revolve cut", "i20-revolve-cut"},
    {"Extrude", "i17-extrude"},
    {"Rib", "i29-rib"},
    {"Fastener", "n-fastener"},
    {"Search", "t-search"},
    {"Fillet", "i23-fillet"},
    {"Section", "i41-section"},
    {"Fix", "i40-fix"},
    {"Section view", "n-section-view"},
    {"Hole", "i26-hole"},
    {"Shell", "i25-shell"},
    {"Hole callout", "n-hole-callout"},
    {"Sketch", "m-sketch"},
    {"Insert", "i38-insert"},
    {"Split", "i34-split"},
    {"Inspect", "m-inspect"},
    {"Sweep", "i21-sweep"},
    {"Loft", "i22-loft"},
    {"Thread", "i27-thread"},
    {"Make Drawing", "o1-drawing"},
    {"Tolerance", "n-tolerance"},
    {"Markup", "m-markup"},
    {"Mate", "i39-mate"},
};

// Lengths, periods and scales at or below this count as zero, which keeps the divisions below
// finite.
constexpr float ICON_EPS = 1.1920929e-7f;

// Points of a regular polygon for the badges' backing discs.
template <std::size_t N>
std::array<V2, N> backing_disc(V2 centre, float radius) {
  std::array<V2, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // The first point lies at the right, and with y down the others follow clockwise on screen.
    const double a = 2 * M_PI * double(i) / double(N);
    out[i] = {centre[0] + radius * float(std::cos(a)), centre[1] + radius * float(std::sin(a))};
  }
  return out;
}

// Maps drawing units to screen points: with an origin of 10 and a unit of 0.5, x 12 lands on 16.
V2 placed(const Pen& pen, V2 p) { return {pen.origin[0] + p[0] * pen.unit, pen.origin[1] + p[1] * pen.unit}; }

// The polyline cut into dashes by an even pattern of (dash, gap) lengths in points, each dash painted.
void paint_dashes(Painter& painter, std::span<const V2> pts, std::span<const float> pattern, float width, Rgba8 c) {
  float period = 0.0f;
  for (const float v : pattern) period += std::max(v, 0.0f);
  // Without a positive period the walk below would never advance, so the line is painted solid. An
  // empty pattern also ends here, before pattern[0] is read.
  if (!(period > ICON_EPS)) {
    painter.polyline(pts, false, width, c);
    return;
  }
  thread_local std::vector<V2> dash;
  dash.clear();
  std::size_t entry = 0;
  float left = std::max(pattern[0], 0.0f);
  const auto flush = [&] {
    // A dash of fewer than two points has no direction and is dropped.
    if (dash.size() >= 2) painter.polyline(dash, false, width, c);
    dash.clear();
  };
  // The position in the pattern carries over from one segment to the next, so dashes bend round
  // corners. With pattern 4, 2 and segments of 3 and 5, the first dash covers 3 and then 1 past
  // the corner, a gap of 2 follows, and the next dash is cut to 2 by the end.
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const V2 a = pts[k], b = pts[k + 1];
    const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
    float at = 0.0f;
    // A segment of zero length never enters the loop, so len can be divided by.
    while (at < len) {
      const float step = std::min(left, len - at);
      const bool on = entry % 2 == 0;
      const V2 p0{a[0] + (b[0] - a[0]) * at / len, a[1] + (b[1] - a[1]) * at / len};
      const V2 p1{a[0] + (b[0] - a[0]) * (at + step) / len, a[1] + (b[1] - a[1]) * (at + step) / len};
      if (on) {
        // The start point is added only when a dash begins; after a corner the dash goes on from
        // the point already stored.
        if (dash.empty()) dash.push_back(p0);
        dash.push_back(p1);
      }
      at += step;
      left -= step;
      if (left <= ICON_EPS) {
        if (on) flush();
        entry = (entry + 1) % pattern.size();
        // An entry of zero is used up in one turn without moving along the line.
        left = std::max(pattern[entry], 0.0f);
      }
    }
  }
  // Paints the dash that the end of the line cut short.
  flush();
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> glyph_aliases() { return GLYPH_ALIASES; }
std::span<const std::pair<std::string_view, std::string_view>> word_aliases() { return WORD_ALIASES; }

std::optional<IconRow> glyph(std::string_view name) {
  const auto alias = [&](std::span<const std::pair<std::string_view, std::string_view>> aliases) {
    for (const auto& [from, to] : aliases)
      if (from == name) {
        // Changes the outer name, so the table search below looks for the alias target.
        name = to;
        return true;
      }
    return false;
  };
  if (!alias(GLYPH_ALIASES)) alias(WORD_ALIASES);
  const std::span<const IconRow> rows = table();
  // The binary search needs the table sorted by name in byte order; a row out of place might not
  // be found.
  const auto it = std::lower_bound(rows.begin(), rows.end(), name,
                                   [](const IconRow& row, std::string_view n) { return row.name < n; });
  if (it == rows.end() || it->name != name) return std::nullopt;
  return *it;
}

void Pen::glyph(std::span<const DrawItem> drawing) const {
  thread_local std::vector<V2> pts;
  thread_local std::vector<float> pattern;
  thread_local Mesh mesh;
  // The width of one physical pixel in points: 0.5 at two pixels per point.
  const float feather = 1.0f / std::max(painter.pixels_per_point(), ICON_EPS);
  for (const DrawItem& item : drawing) {
    Rgba8 c;
    switch (item.paint.kind) {
      case PaintKind::Tint: c = theme::scaled(tint, item.paint.opacity); break;
      case PaintKind::Palette: c = theme::scaled(palette.slot(item.paint.slot), item.paint.opacity); break;
      case PaintKind::KnockOut:
        // A knock-out is painted in the colour behind the icon, so with no such colour known it is
        // skipped.
        if (!backing) continue;
        c = *backing;
        break;
    }
    pts.clear();
    for (const V2& p : item.points) pts.push_back(placed(*this, p));
    if (pts.empty()) continue;
    if (item.kind == ItemKind::Stroke) {
      // Stroke widths and dash lengths scale with the icon, as its points do.
      const float w = item.width * unit;
      if (!(w > 0.0f)) continue;
      if (item.dashes.empty()) {
        painter.polyline(pts, item.closed, w, c);
      } else {
        pattern.clear();
        for (const float d : item.dashes) pattern.push_back(d * unit);
        if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
        // Repeating the first point lets the dashes run along the closing edge too. It is taken
        // off again so that the end cap sits on the true last point.
        if (item.closed) pts.push_back(pts.front());
        paint_dashes(painter, pts, pattern, w, c);
        if (item.closed) pts.pop_back();
      }
      // Bit 1 asks for a round cap at the start and bit 2 for one at the end; each is a disc as
      // wide as the stroke.
      if ((item.caps & 1) != 0) painter.disc(pts.front()[0], pts.front()[1], w / 2, c);
      if ((item.caps & 2) != 0) painter.disc(pts.back()[0], pts.back()[1], w / 2, c);
    } else if (!item.triangles.empty()) {
      // append_feathered only adds to the mesh, so the previous item has to be cleared first.
      mesh.clear();
      append_feathered(pts, item.triangles, c, feather, mesh);
      painter.mesh(mesh);
    } else {
      // An outline that brings no triangles is filled as convex.
      painter.convex(pts, c);
    }
  }
}

// Returns false only when the icon's own name is not found; an unknown badge is left out and still
// gives true.
bool Icon::paint(Painter& painter, const layout::Rect& rect, Rgba8 tint, std::optional<Rgba8> backing,
                 const theme::Palette& palette) const {
  const std::optional<IconRow> row = icons::glyph(name);
  if (!row) return false;
  // The largest square that fits, centred in the rectangle; a rectangle of negative size gives
  // zero.
  const float side = std::max(0.0f, std::min(rect.width(), rect.height()));
  const float ppp = std::max(painter.pixels_per_point(), ICON_EPS);
  // The corner snaps to a whole physical pixel, so equal icons look equally sharp wherever they
  // stand: at two pixels per point, 10.3 becomes 20.6, rounds to 21 and ends as 10.5.
  const float x0 = std::round((rect.x0 + (rect.width() - side) / 2) * ppp) / ppp;
  const float y0 = std::round((rect.y0 + (rect.height() - side) / 2) * ppp) / ppp;
  // Dimming reaches only the items painted in the tint; palette colours keep their strength.
  const Rgba8 ink = mark == Mark::Dimmed ? theme::scaled(tint, 0.4f) : tint;
  // Drawings are laid out on 24 units, so a side of 18 gives a unit of 0.75.
  const Pen pen{painter, palette, backing, {x0, y0}, side / 24.0f, ink};
  pen.glyph(row->drawing);
  // The badge: the mark's own, else the badge word's.
  std::string word_badge;
  std::string_view badge_name;
  if (mark == Mark::Error) badge_name = "b-error";
  else if (mark == Mark::Warning) badge_name = "b-warning";
  else if (mark == Mark::Slash) badge_name = "b-slash";
  else if (badge) {
    word_badge = "b-";
    word_badge += *badge;
    // This is a view into word_badge, which is declared outside the branch so that its characters
    // outlive the lookup.
    badge_name = word_badge;
  }
  if (badge_name.empty()) return true;
  const std::optional<IconRow> b = icons::glyph(badge_name);
  if (!b) return true;
  // Painted after the icon and before the badge, so the icon's lines do not run into the badge.
  if (backing) {
    std::array<V2, 30> disc30{};
    std::array<V2, 28> disc28{};
    std::array<V2, 4> band{};
    std::span<const V2> shape;
    if (badge_name == "b-error" || badge_name == "b-warning") {
      disc30 = backing_disc<30>({18.5f, 18.5f}, 7.0f);
      shape = disc30;
    } else if (badge_name == "b-slash") {
      // A strip about 4 units wide along the diagonal from top left to bottom right, reaching
      // slightly past the 24-unit box.
      band = {V2{1.2f, -1.6f}, V2{25.6f, 22.8f}, V2{22.8f, 25.6f}, V2{-1.6f, 1.2f}};
      shape = band;
    } else {
      disc28 = backing_disc<28>({19.5f, 19.5f}, 5.75f);
      shape = disc28;
    }
    // Sized for the 30-point disc, the largest of the three shapes, so each of them fits.
    std::array<V2, 30> on_screen{};
    for (std::size_t i = 0; i < shape.size(); ++i) on_screen[i] = placed(pen, shape[i]);
    painter.convex(std::span<const V2>(on_screen.data(), shape.size()), *backing);
  }
  pen.glyph(b->drawing);
  return true;
}

// Builds a solid core drawn slightly inside the outline and a ring round it that fades to clear,
// which smooths the edge. Fewer than three points add nothing.
void append_feathered(std::span<const V2> points, std::span<const std::uint16_t> triangles, Rgba8 colour,
                      float feather, Mesh& out) {
  const std::size_t n = points.size();
  if (n < 3) return;
  out.begin_piece();
  // The mesh may already hold other pieces, so the indices added here start from its current
  // vertex count.
  const std::uint32_t base = static_cast<std::uint32_t>(out.vertices.size());
  // The sum is twice the signed area; only its sign is used, so outlines may run either way round.
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const V2 a = points[i], b = points[(i + 1) % n];
    area += double(a[0]) * b[1] - double(b[0]) * a[1];
  }
  // Outward normal of edge a → b: with y down, a positive shoelace sum runs clockwise on screen.
  const float sign = area >= 0 ? 1.0f : -1.0f;
  const auto normal = [&](V2 a, V2 b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float l = std::hypot(dx, dy);
    // Coinciding points yield a zero normal, so the corner follows its other edge alone.
    if (!(l > ICON_EPS)) return V2{0, 0};
    return V2{sign * dy / l, -sign * dx / l};
  };
  const Rgba8 clear{0, 0, 0, 0};
  const std::uint32_t inner = base, outer = base + static_cast<std::uint32_t>(n);
  std::array<V2, 2> miter{};
  // Inner vertices first, then outer ones, in point order.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      const V2 prev = points[(i + n - 1) % n], p = points[i], next = points[(i + 1) % n];
      const V2 n_in = normal(prev, p), n_out = normal(p, next);
      V2 m{n_in[0] + n_out[0], n_in[1] + n_out[1]};
      const float ml = std::hypot(m[0], m[1]);
      if (ml > ICON_EPS) m = {m[0] / ml, m[1] / ml};
      // Dividing by this cosine moves both edges by the full distance. At a right angle with
      // normals (1, 0) and (0, 1), the unit sum is (0.71, 0.71), the cosine 0.71 and the offset
      // (1, 1). The floor of 0.25 limits the offset to four times the distance, so sharp corners
      // do not grow spikes.
      const float along = std::max(m[0] * n_out[0] + m[1] * n_out[1], 0.25f);
      miter[0] = {m[0] / along, m[1] / along};
      // The fade straddles the outline: a feather of 0.5 puts the vertices 0.25 inside and 0.25
      // outside.
      const float h = (pass == 0 ? -0.5f : 0.5f) * feather;
      out.vertices.push_back({p[0] + h * miter[0][0], p[1] + h * miter[0][1], 0, 0, pass == 0 ? colour : clear});
    }
  }
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    // A triangle naming a point outside the outline is skipped, as it would reach into the ring's
    // vertices or past the end.
    if (triangles[t] >= n || triangles[t + 1] >= n || triangles[t + 2] >= n) continue;
    out.indices.insert(out.indices.end(), {inner + triangles[t], inner + triangles[t + 1], inner + triangles[t + 2]});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = (i + 1) % static_cast<std::uint32_t>(n);
    // Two triangles bridge each edge from the core to the clear rim, and j wraps round to close
    // the ring. With four points and a base of 0, the last edge joins vertices 3 and 0 to 7 and 4.
    out.indices.insert(out.indices.end(), {inner + i, inner + j, outer + i, inner + j, outer + j, outer + i});
  }
}

Mesh feathered_mesh(std::span<const V2> points, std::span<const std::uint16_t> triangles, Rgba8 colour, float feather) {
  Mesh out;
  append_feathered(points, triangles, colour, feather, out);
  return out;
}

}  // namespace tarnel_fe::icons
