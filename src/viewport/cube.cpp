// The view cube: projection, faces, hit test, snapping, axes, painting, and the buttons and menu around it.
#include "tarnel_fe/viewport/cube.hpp"

#include <algorithm>
#include <cmath>

#include "base/order.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::cube {
namespace {

using nav::Vec3f;
using renderer::Rgba8;
using renderer::TypeStyle;

// The eye's distance from the cube's centre, in cube units.
constexpr float CUBE_EYE = 5.2f;
// cos 10°: snapping, and an axis pointing (almost) at the viewer.
constexpr float WITHIN_10 = 0.9848077f;
// The cell bands of a face.
constexpr float BAND_LO = 0.22f;
// The limits themselves belong to the middle band. The hit test and the painted cells both use
// these two values, so a highlighted cell matches the area that answers the pointer.
constexpr float BAND_HI = 0.78f;
// A held press becomes a drag only once the pointer is more than this far from where it was
// pressed. Anything shorter still counts as a click on release.
constexpr float DRAG_SLOP = 3.0f;

constexpr TypeStyle LETTER_STYLE{10, 12, 600, theme::Face::Sans};
constexpr TypeStyle CHIP_STYLE{10, 12, 500, theme::Face::Sans};
constexpr TypeStyle MENU_STYLE{13, 16, 400, theme::Face::Sans};

// Positive when b lies clockwise from a on a screen whose y grows downward. The hit test uses it
// as a determinant and the hull as a turn test.
float cross2(V2 a, V2 b) { return a[0] * b[1] - a[1] * b[0]; }
V2 sub(V2 a, V2 b) { return {a[0] - b[0], a[1] - b[1]}; }
V2 add(V2 a, V2 b) { return {a[0] + b[0], a[1] + b[1]}; }
V2 scaled(V2 a, float k) { return {a[0] * k, a[1] * k}; }
float len2(V2 a) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }
Vec3f of_piece(Piece p) { return {float(p.x), float(p.y), float(p.z)}; }

bool inside(const layout::Rect& r, V2 p) { return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1; }

// Turns a fraction along a face axis into -1, 0 or 1. For example 0.1 gives -1, 0.5 gives 0 and
// 0.9 gives 1.
std::int8_t band(float s) { return s < BAND_LO ? std::int8_t{-1} : s > BAND_HI ? std::int8_t{1} : std::int8_t{0}; }

std::int8_t component(float v) {
  return static_cast<std::int8_t>(std::clamp(std::round(v), -128.0f, 127.0f));
}

// The point of a face at fractions (s, t) along its right and down axes from its top-left corner.
Vec3f on_face(const FaceRow& f, float s, float t) { return f.n * 0.5f - f.r * 0.5f - f.d * 0.5f + f.r * s + f.d * t; }

// Undoes premultiplication with rounding and forces alpha to 255. With alpha 128 a channel of 64
// becomes (64 * 255 + 64) / 128 = 128. Zero alpha returns opaque black, which avoids the division
// by zero, and the cap at 255 covers a channel larger than its alpha.
Rgba8 unpremultiplied_opaque(Rgba8 c) {
  if (c.a == 0) return {0, 0, 0, 255};
  const auto un = [a = c.a](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255u, (static_cast<unsigned>(v) * 255u + a / 2u) / a));
  };
  return {un(c.r), un(c.g), un(c.b), 255};
}

// t = 1 gives a, t = 0 gives b.
Rgba8 mix(float t, Rgba8 a, Rgba8 b) {
  // Each channel, alpha included, is interpolated and rounded on its own: t = 0.25 between 200 and
  // 100 gives 125.
  const auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(float(y) + (float(x) - float(y)) * t), 0L, 255L));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// An opaque colour given an alpha, premultiplied.
Rgba8 with_alpha(Rgba8 opaque, std::uint8_t a) {
  const auto m = [a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
  return {m(opaque.r), m(opaque.g), m(opaque.b), a};
}

// A click: the primary button released over the rectangle after a press that began in it.
bool clicked_in(const CubeInput& in, const CubeState& state, const layout::Rect& r) {
  // The press position must still be stored on the release frame, so show clears it only at its
  // very end.
  return in.released && in.pointer && inside(r, *in.pointer) && state.press_at && inside(r, *state.press_at);
}

// A click is reported only together with hover.
struct IconResponse {
  bool hovered = false;
  bool clicked = false;
};

// Hover, and with it the click, is suppressed while the cube is being dragged, so a drag that
// passes over or ends on a button doesn't trigger it. The hover backdrop is filled first so that
// the icon lies on top.
IconResponse icon_button(renderer::Painter& painter, const CubeInput& in, const CubeState& state,
                         const layout::Rect& r, std::string_view icon, const renderer::Palette& palette, float size) {
  IconResponse out;
  out.hovered = in.hovered && in.pointer && inside(r, *in.pointer) && !state.dragging;
  out.clicked = out.hovered && clicked_in(in, state, r);
  if (out.hovered) painter.fill_rect(r, 6.0f, palette.cube.hover);
  const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  const Rgba8 ink = out.hovered ? renderer::premultiplied(palette.ink) : palette.cube.face_label;
  painter.icon(icon, {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2}, ink, Rgba8{});
  return out;
}

}  // namespace

// Each row holds a name, the outward normal n, and the right and down axes as seen from outside
// the cube. Other code relies on the names, on the index order and on r × d = -n, which gives a
// visible face its corners clockwise on screen. The static table lives for the whole program, so
// the returned reference stays valid.
const std::array<FaceRow, 6>& face_table() {
  static const std::array<FaceRow, 6> rows = {{
      {"Front", {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"Back", {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}},
      {"Right", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
      {"Left", {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {"Top", {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      {"Bottom", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  }};
  return rows;
}

// Pins the box to the canvas's top-right corner. A canvas from (0, 0) that is 1000 wide gives left
// 868, right 988, top 12 and bottom 132. Below a width of 600 the size drops to 88 and the margin
// to 8.
CubeBox box_of(const layout::Rect& canvas) {
  const bool small = canvas.width() < 600.0f;
  const float size = small ? 88.0f : 120.0f, margin = small ? 8.0f : 12.0f;
  CubeBox b;
  b.right = canvas.x1 - margin;
  b.top = canvas.y0 + margin;
  b.left = b.right - size;
  b.bottom = b.top + size;
  return b;
}

CubeView CubeView::of(const layout::Rect& canvas, float azimuth, float elevation) {
  CubeView v;
  v.box = box_of(canvas);
  // Scale is pixels per cube unit before perspective. Other functions repeat this test of the size
  // against 120 to recognise the small box.
  v.scale = v.box.size() < 120.0f ? 40.0f : 52.0f;
  v.cx = (v.box.left + v.box.right) / 2;
  // The centre sits slightly above the middle of the box: 57.96 below the top for a size of 120.
  v.cy = v.box.top + 0.483f * v.box.size();
  const float a = azimuth * nav::DEG, e = elevation * nav::DEG;
  const float sa = std::sin(a), ca = std::cos(a), se = std::sin(e), ce = std::cos(e);
  // Here r points right on screen, u up, and d from the cube's centre towards the eye. Azimuth 0
  // and elevation 0 give d = (0, -1, 0), which looks straight at Front, and elevation 90 gives d =
  // (0, 0, 1), which looks at Top. r has no z part at any elevation.
  v.r = {ca, sa, 0.0f};
  v.u = {-sa * se, ca * se, ce};
  v.d = {sa * ce, -ca * ce, se};
  return v;
}

V2 CubeView::project(Vec3f p) const {
  // Perspective factor: points nearer the eye grow. The centre of a face that looks straight at
  // the viewer has p·d = 0.5, so k = 5.2 / 4.7 = 1.106. The divisor stays positive for points of
  // the cube, whose corners are only 0.87 from the centre.
  const float k = CUBE_EYE / (CUBE_EYE - p.dot(d));
  return {cx + scale * p.dot(r) * k, cy - scale * p.dot(u) * k};
}

// Corners run top-left, top-right, bottom-right, bottom-left in the face's own axes. The label
// code depends on this order, taking corner 1 as the right direction and corner 3 as the down
// direction.
std::array<V2, 4> face_corners(const CubeView& view, const FaceRow& f) {
  return {view.project(on_face(f, 0, 0)), view.project(on_face(f, 1, 0)), view.project(on_face(f, 1, 1)),
          view.project(on_face(f, 0, 1))};
}

std::vector<std::size_t> faces_back_to_front(const CubeView& view) {
  const auto& rows = face_table();
  // A face is kept when the eye lies in front of its plane, that is when d·n * 5.2 exceeds 0.5, so
  // a face seen almost edge-on is left out. Opposite normals can't both pass, which leaves at most
  // three faces.
  std::vector<std::pair<float, std::size_t>> shown;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (view.d.dot(rows[i].n) * CUBE_EYE - 0.5f > 0.0f) shown.emplace_back(view.d.dot(rows[i].n * 0.5f), i);
  // Faces that look more directly at the viewer sort later and are painted over the others. Equal
  // depths keep the table's order.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto& a, const auto& b) { return base::total_less(a.first, b.first); });
  std::vector<std::size_t> out;
  for (const auto& s : shown) out.push_back(s.second);
  return out;
}

std::optional<Piece> hit(const CubeView& view, V2 q) {
  const auto& rows = face_table();
  const std::vector<std::size_t> order = faces_back_to_front(view);
  // Walks the paint order backwards, so the face painted last, on top, answers first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const FaceRow& f = rows[*it];
    const V2 p0 = view.project(on_face(f, 0, 0));
    const V2 e1 = sub(view.project(on_face(f, 1, 0)), p0);
    const V2 e2 = sub(view.project(on_face(f, 0, 1)), p0);
    // Solves q = p0 + s * e1 + t * e2 by Cramer's rule. The edges come from the top-left corner,
    // so the projected face is treated as a parallelogram. A determinant near zero means the face
    // has no usable area, and dividing by it would be meaningless.
    const float det = cross2(e1, e2);
    if (std::abs(det) < nav::EPS) continue;
    const V2 w = sub(q, p0);
    const float s = cross2(w, e2) / det, t = cross2(e1, w) / det;
    // Written as a negated test so that a NaN fraction is rejected as well.
    if (!(s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f)) continue;
    // The normal plus one band step along each face axis names the piece. On Front, s = 0.1 and t
    // = 0.5 give (0, -1, 0) - (1, 0, 0) = (-1, -1, 0), the edge shared with Left. Reached from
    // Left, the same edge gives the same piece.
    const Vec3f p = f.n + f.r * float(band(s)) + f.d * float(band(t));
    return Piece{component(p.x), component(p.y), component(p.z)};
  }
  return std::nullopt;
}

std::pair<Piece, float> nearest_piece(float azimuth, float elevation) {
  // Only the view direction is used here, so the canvas rectangle is a dummy.
  const CubeView v = CubeView::of({0, 0, 1, 1}, azimuth, elevation);
  std::optional<std::pair<Piece, float>> best;
  for (const Vec3f& c : nav::cube_directions()) {
    // Edge and corner directions are longer than face directions, so each is normalised before
    // comparison. Otherwise a corner would win by length alone. The lower bound on the length
    // prevents a division by zero.
    const float dot = v.d.dot(c * (1.0f / std::max(c.length(), nav::EPS)));
    // On a tie the later direction wins, because a candidate is replaced unless the new one is
    // strictly smaller.
    if (!best || !base::total_less(dot, best->second))
      best = std::pair{Piece{component(c.x), component(c.y), component(c.z)}, dot};
  }
  // With no directions to compare, Front is returned with a cosine of 1.
  return best.value_or(std::pair{Piece{0, -1, 0}, 1.0f});
}

// The order is fixed as y, z, x, so (1, -1, 1) reads "Front-Top-Right". The piece (0, 0, 0) gives
// an empty string.
std::string piece_name(Piece p) {
  std::string out;
  const auto word = [&](std::string_view w) {
    if (!out.empty()) out += '-';
    out += w;
  };
  if (p.y != 0) word(p.y < 0 ? "Front" : "Back");
  if (p.z != 0) word(p.z < 0 ? "Bottom" : "Top");
  if (p.x != 0) word(p.x < 0 ? "Left" : "Right");
  return out;
}

nav::AzEl look_from(Piece p) { return nav::az_el_of(of_piece(p)); }

std::optional<nav::AzEl> snap(float azimuth, float elevation) {
  const auto [piece, cosine] = nearest_piece(azimuth, elevation);
  // The nearest piece must lie within ten degrees of the view direction; otherwise there is
  // nothing to snap to. The negated comparison also turns away a NaN cosine.
  if (!(cosine > WITHIN_10)) return std::nullopt;
  nav::AzEl a = look_from(piece);
  // Beyond an elevation of 90 the view is upside down. Adding 180 to the azimuth and taking 180
  // minus the elevation keeps the same direction but stays on that side of the pole, so the snap
  // doesn't roll the view over. For example azimuth 180 and elevation 45 become 360 and 135. A
  // target at the pole itself is left as it is.
  if (std::abs(elevation) > 90.0f && std::abs(a.elevation) < 90.0f) {
    a.azimuth += 180.0f;
    a.elevation = nav::wrap(180.0f - a.elevation);
  }
  return a;
}

std::array<AxisMark, 3> axis_marks(const CubeView& view) {
  static constexpr std::string_view LETTERS[3] = {"X", "Y", "Z"};
  // For each axis, the two faces that share the cube edge it runs along. The painter uses them to
  // decide whether the line belongs behind or in front of the cube.
  static constexpr std::string_view FACES[3][2] = {{"Front", "Bottom"}, {"Left", "Bottom"}, {"Left", "Front"}};
  // The three axes start at the corner shared by Front, Left and Bottom and run along its edges.
  const Vec3f o{-0.5f, -0.5f, -0.5f};
  std::array<AxisMark, 3> out{};
  for (std::uint8_t k = 0; k < 3; ++k) {
    const Vec3f a{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
    AxisMark& m = out[k];
    m.faces[0] = FACES[k][0];
    m.faces[1] = FACES[k][1];
    m.letter = LETTERS[k];
    m.axis = k;
    m.origin = view.project(o);
    // The label starts about 12 pixels past the far end of the edge: at scale 52, t = 1 + 12 / 52
    // = 1.23. While it lies in the corner above and left of (cx - 30, cy - 27.96), the loop pulls
    // it in by 0.04 a step until t is 1.04 or less. In the 120 box that corner reaches 30 from the
    // left and 57.96 - 27.96 = 30 from the top, 2 past the home button.
    float t = 1.0f + 12.0f / view.scale;
    // Clear of the home button at the box's top-left.
    for (V2 p = view.project(o + a * t); t > 1.04f && p[0] < view.cx - 30.0f && p[1] < view.cy - 27.96f;
         p = view.project(o + a * t))
      t -= 0.04f;
    m.label = view.project(o + a * t);
    const float cosine = view.d.dot(a);
    // Tests the spot where the letter would be painted, 7 pixels beyond the label point, the same
    // offset paint_letters uses. An axis almost along the view direction is hidden in any case and
    // keeps the origin.
    V2 test = m.origin;
    if (std::abs(cosine) < WITHIN_10) {
      test = m.label;
      const V2 along = sub(m.label, m.origin);
      if (const float l = len2(along); l > 0.0f) test = add(m.label, scaled(along, 7.0f / l));
    }
    // A hidden mark is drawn as a badge at the origin instead of a line with a letter at its end.
    m.hidden = std::abs(cosine) >= WITHIN_10 || hit(view, test).has_value();
    m.toward_viewer = cosine > 0.0f;
  }
  return out;
}

// Monotone chain: sort by x then y, build one chain left to right, then the other right to left.
// The points run clockwise on a y-down screen. Fewer than three points come back merely sorted,
// and points that all coincide or lie on one line give fewer than three, so callers must check the
// size.
std::vector<V2> hull(std::vector<V2> pts) {
  std::sort(pts.begin(), pts.end(), [](const V2& a, const V2& b) {
    return base::total_less(a[0], b[0]) || (a[0] == b[0] && base::total_less(a[1], b[1]));
  });
  if (pts.size() < 3) return pts;
  std::vector<V2> h(2 * pts.size());
  std::size_t k = 0;
  const auto turn = [](V2 o, V2 a, V2 b) { return cross2(sub(a, o), sub(b, o)); };
  // A point that doesn't make a strictly positive turn is popped, which also drops duplicates and
  // points in the middle of a straight edge.
  for (const V2& p : pts) {
    while (k >= 2 && !(turn(h[k - 2], h[k - 1], p) > 0.0f)) --k;
    h[k++] = p;
  }
  // The bound keeps the second chain from popping the end of the first.
  for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && !(turn(h[k - 2], h[k - 1], pts[i]) > 0.0f)) --k;
    h[k++] = pts[i];
  }
  // The second chain ends on the starting point again, so the last entry is dropped.
  h.resize(k - 1);
  return h;
}

layout::Rect home_rect(const CubeBox& b) { return {b.left + 4, b.top + 4, b.left + 28, b.top + 28}; }
layout::Rect menu_button_rect(const CubeBox& b) { return {b.right - 28, b.bottom - 26, b.right - 4, b.bottom - 2}; }

// The small box has no room for the chip and gets none. The width follows the measured word plus 6
// on each side, so callers must pass the current projection to get the rectangle that is painted.
std::optional<layout::Rect> chip_rect(renderer::Painter& painter, const CubeBox& b, bool orthographic) {
  if (b.size() < 120.0f) return std::nullopt;
  const float w = painter.text_size(orthographic ? "Ortho" : "Persp", CHIP_STYLE)[0];
  return layout::Rect{b.left + 4, b.bottom - 22, b.left + 16 + w, b.bottom - 4};
}

MenuPlace menu_place(renderer::Painter& painter, const std::vector<MenuRow>& rows, const CubeBox& box,
                     float window_bottom) {
  // One check row is enough to indent the labels of all rows, which keeps them aligned. view_menu
  // repeats this rule when it paints.
  const bool checks = std::any_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.kind == MenuRow::Kind::Check; });
  const float check = checks ? 16.0f : 0.0f;
  // The height starts with 5 of padding above and below. Three items and one separator give 10 + 3
  // * 22 + 9 = 85. The row width never falls below 198.
  float rows_w = 198.0f, height = 10.0f;
  for (const MenuRow& r : rows) {
    height += r.kind == MenuRow::Kind::Separator ? 9.0f : 22.0f;
    if (r.kind == MenuRow::Kind::Separator) continue;
    float w = check + painter.text_size(r.label, MENU_STYLE)[0] + 16.0f;
    if (!r.key.empty()) w += painter.text_size(r.key, MENU_STYLE)[0] + 20.0f;
    rows_w = std::max(rows_w, w);
  }
  const float width = rows_w + 10.0f;
  const layout::Rect button = menu_button_rect(box);
  float top = button.y1 + 4.0f;
  // If the menu would run past the window's bottom it opens above the button instead. With the
  // button from 106 to 130 and a height of 85 it starts at 134 and ends at 219; in a window ending
  // at 200 it moves to 106 - 4 - 85 = 17.
  if (top + height > window_bottom) top = button.y0 - 4.0f - height;
  MenuPlace out;
  out.box = {button.x1 - width, top, button.x1, top + height};
  float y = top + 5.0f;
  for (const MenuRow& r : rows) {
    const float h = r.kind == MenuRow::Kind::Separator ? 9.0f : 22.0f;
    // Separators get a rectangle too, so an index into the menu rows is also valid here.
    out.rows.push_back({out.box.x0 + 5.0f, y, out.box.x1 - 5.0f, y + h});
    y += h;
  }
  return out;
}

bool covers(renderer::Painter& painter, const layout::Rect& canvas, const nav::Camera& camera, const CubeState& state,
            V2 p) {
  // A press that began on the cube keeps the pointer until release, even when it wanders outside
  // the widget.
  if (state.dragging || state.held) return true;
  const CubeView v = CubeView::of(canvas, camera.azimuth, camera.elevation);
  const layout::Rect widget{v.cx - v.scale, v.cy - v.scale, v.cx + v.scale, v.cy + v.scale};
  if (inside(widget, p) || inside(home_rect(v.box), p) || inside(menu_button_rect(v.box), p)) return true;
  if (const auto chip = chip_rect(painter, v.box, camera.orthographic); chip && inside(*chip, p)) return true;
  // The menu's rectangle is the one stored when view_menu last ran.
  return state.menu_open && state.menu_box && inside(*state.menu_box, p);
}

namespace {

void paint_axis_line(renderer::Painter& painter, const AxisMark& m, const std::array<Rgba8, 3>& colours) {
  const V2 seg[2] = {m.origin, m.label};
  painter.polyline(seg, false, 1.5f, colours[m.axis]);
}

// Matches by name, so the strings in axis_marks must be spelled as in face_table.
bool face_shown(const std::vector<std::size_t>& visible, std::string_view name) {
  const auto& rows = face_table();
  return std::any_of(visible.begin(), visible.end(), [&](std::size_t i) { return rows[i].name == name; });
}

void paint_shadow_and_body(renderer::Painter& painter, const CubeView& view, const std::vector<std::size_t>& visible,
                           const renderer::Palette& palette) {
  const auto layer = std::find_if(palette.cube_shadow.begin(), palette.cube_shadow.end(),
                                  [](const renderer::Palette::ShadowLayer& l) { return l.blur > 0.0f; });
  if (layer == palette.cube_shadow.end()) return;
  std::vector<V2> corners;
  for (const std::size_t i : visible)
    for (const V2& c : face_corners(view, face_table()[i])) corners.push_back(c);
  const std::vector<V2> h = hull(std::move(corners));
  if (h.size() < 3) return;
  // Each of the four stacked layers carries about an eighth of the shadow colour, rounded: 40
  // becomes 44 / 8 = 5. Where they overlap they add up, so the shadow is darkest near the cube and
  // fades outwards.
  const auto eighth = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, (v + 4) / 8)); };
  const Rgba8 c = layer->colour;
  const Rgba8 faint{eighth(c.r), eighth(c.g), eighth(c.b), eighth(c.a)};
  std::vector<V2> grown(h.size());
  // Goes from the widest layer, grown by the full blur, down to a quarter of it. Corners move away
  // from the cube's centre, and the layer's offset is added afterwards.
  for (int i = 4; i >= 1; --i) {
    for (std::size_t k = 0; k < h.size(); ++k) {
      const V2 out = sub(h[k], {view.cx, view.cy});
      const float l = len2(out);
      V2 p = h[k];
      if (l > 0.0f) p = add(p, scaled(out, layer->blur * float(i) / 4.0f / l));
      grown[k] = add(p, {layer->dx, layer->dy});
    }
    painter.convex(grown, faint);
  }
  // The body goes on last and covers the inner part of the shadow.
  painter.convex(h, palette.cube.body);
}

void paint_label(renderer::Painter& painter, const CubeView& view, const FaceRow& face, const std::array<V2, 4>& c,
                 const renderer::Palette& palette) {
  const V2 u = sub(c[1], c[0]), v = sub(c[3], c[0]);
  // Skips a face too small or too slanted to read: a projected area below 300, or a side shorter
  // than 0.45 of the scale, which is 23.4 pixels at scale 52.
  if (std::abs(cross2(u, v)) < 300.0f || std::min(len2(u), len2(v)) / view.scale < 0.45f) return;
  const TypeStyle style{view.box.size() < 120.0f ? 11.0f : 10.0f, 12.0f, 600, theme::Face::Sans};
  const float width = painter.text_size(face.name, style)[0];
  // A name wider than 46 of the face's 52 units is squeezed horizontally only. A width of 60 gives
  // f = 46 / 60 = 0.77.
  const float f = width > 0.0f ? std::min(1.0f, 46.0f / width) : 1.0f;
  painter.text_mapped(face.name, style, palette.cube.face_label, [&](V2 g) {
    // Places the text in a 52 by 52 grid on the face, with g = (0, 0) near its centre, then maps
    // it through the projected edges so the name slants with the face.
    const float lx = 26.0f + f * g[0], ly = 26.5f + g[1];
    return add(c[0], add(scaled(u, lx / 52.0f), scaled(v, ly / 52.0f)));
  });
}

void paint_letters(renderer::Painter& painter, const std::array<AxisMark, 3>& marks, const std::array<Rgba8, 3>& colours,
                   const renderer::Palette& palette) {
  for (const AxisMark& m : marks) {
    const V2 size = painter.text_size(m.letter, LETTER_STYLE);
    V2 at = m.origin;
    Rgba8 ink = colours[m.axis];
    if (m.hidden) {
      // An axis pointing at the viewer gets a filled disc with a light letter; one pointing away
      // gets a ring with a letter in the axis colour.
      if (m.toward_viewer) {
        painter.disc(at[0], at[1], 6.0f, colours[m.axis]);
        ink = palette.cube.light_on_colour;
      } else {
        painter.disc(at[0], at[1], 6.0f, palette.cube.body);
        painter.ring(at[0], at[1], 6.0f, 1.5f, colours[m.axis]);
      }
    } else {
      const V2 along = sub(m.label, m.origin);
      const float l = len2(along);
      at = l > 0.0f ? add(m.label, scaled(along, 7.0f / l)) : m.label;
    }
    painter.text(at[0] - size[0] / 2, at[1] - LETTER_STYLE.line / 2, m.letter, LETTER_STYLE, ink);
  }
}

// The view menu while open: painted, answered; the chosen request.
std::optional<nav::ViewRequest> view_menu(renderer::Painter& painter, const CubeInput& in, const CubeBox& box,
                                          const nav::Camera& camera, CubeState& state,
                                          const renderer::Palette& palette) {
  const std::vector<MenuRow> rows = menu_rows(camera.orthographic);
  const MenuPlace place = menu_place(painter, rows, box, in.window.y1);
  // Kept in the state so that covers can test the menu between paints.
  state.menu_box = place.box;
  painter.elevation(place.box, 3, 12.0f);
  painter.fill_rect(place.box, 12.0f, renderer::premultiplied(palette.popup_fill));
  // One flag per row, with separators off, so that the indices agree with the menu rows.
  std::vector<std::uint8_t> enabled;
  for (const MenuRow& r : rows) enabled.push_back(r.kind == MenuRow::Kind::Separator ? 0 : 1);
  std::optional<keys::Lit> lit;
  if (in.gui != nullptr) lit = keys::Lit::new_(*in.gui, "tn-cube-menu", enabled, state.lit);
  std::optional<std::size_t> lit_row;
  if (lit && lit->lit) lit_row = lit->index;
  std::optional<std::size_t> clicked;
  const bool checks = std::any_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.kind == MenuRow::Kind::Check; });
  const float check = checks ? 16.0f : 0.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& row = rows[i];
    const layout::Rect& r = place.rows[i];
    if (row.kind == MenuRow::Kind::Separator) {
      painter.fill_rect({place.box.x0 + 11, r.y0 + 4, place.box.x1 - 11, r.y0 + 5}, 0.0f,
                        renderer::premultiplied(palette.quiet_edge));
      continue;
    }
    const bool over = in.hovered && in.pointer && inside(r, *in.pointer);
    // Without keyboard handling the row under the pointer is the lit one. With it, the lit row
    // comes from the key state, and the row rectangles are handed over below.
    if (over && !lit) lit_row = i;
    if (over && clicked_in(in, state, r)) clicked = i;
    if (lit) lit->rows.push_back(keys::LitRow{i, keys::Rect{r.x0, r.y0, r.x1, r.y1}});
    const bool is_lit = lit_row == i;
    if (is_lit) painter.fill_rect(r, 4.0f, renderer::premultiplied(palette.accent_fill));
    const Rgba8 label_ink = renderer::premultiplied(is_lit ? palette.on_accent : palette.ink);
    const Rgba8 key_ink = renderer::premultiplied(is_lit ? palette.on_accent : palette.ink_muted);
    const float mid = (r.y0 + r.y1) / 2;
    if (row.kind == MenuRow::Kind::Check && row.ticked)
      painter.icon("t-check", {r.x0 + 6, mid - 8, r.x0 + 22, mid + 8}, label_ink, Rgba8{});
    painter.text(r.x0 + 8 + check, mid - MENU_STYLE.line / 2, row.label, MENU_STYLE, label_ink);
    if (!row.key.empty()) {
      const float kw = painter.text_size(row.key, MENU_STYLE)[0];
      painter.text(r.x1 - 8 - kw, mid - MENU_STYLE.line / 2, row.key, MENU_STYLE, key_ink);
    }
  }
  std::optional<std::size_t> chosen = clicked;
  // finish must come after the loop, once the rows have been added. A mouse click takes precedence
  // over a keyboard activation, and the index is checked against the rows before use.
  if (lit) {
    const keys::Lit::Finished done = lit->finish(*in.gui);
    state.lit = done.index;
    if (!chosen && done.activated && done.index && *done.index < rows.size() && rows[*done.index].kind != MenuRow::Kind::Separator)
      chosen = done.index;
  }
  // A choice closes the menu and clears its state before the request is returned, so Escape isn't
  // looked at in that frame.
  if (chosen) {
    state.menu_open = false;
    state.menu_box.reset();
    state.lit.reset();
    return rows[*chosen].request;
  }
  const bool esc = in.esc_taken && in.esc_taken();
  // A press on the menu button doesn't count as outside. If it closed the menu here, the release
  // would toggle it open again.
  const bool pressed_outside = in.pressed && in.pointer && !inside(place.box, *in.pointer) &&
                               !inside(menu_button_rect(box), *in.pointer);
  if (esc || pressed_outside) {
    state.menu_open = false;
    state.menu_box.reset();
    state.lit.reset();
  } else if (in.claim_esc) {
    in.claim_esc();
  }
  return std::nullopt;
}

}  // namespace

CubeOutput show(renderer::Painter& painter, const CubeInput& in, const layout::Rect& canvas, const nav::Camera& camera,
                CubeState& state, const renderer::Palette& palette) {
  CubeOutput out;
  const CubeView view = CubeView::of(canvas, camera.azimuth, camera.elevation);
  const auto& rows = face_table();
  // Recorded before anything else, since both the drag test and the click tests measure from it.
  if (in.pressed && in.pointer) state.press_at = *in.pointer;

  // The widget and the pointer.
  const layout::Rect widget{view.cx - view.scale, view.cy - view.scale, view.cx + view.scale, view.cy + view.scale};
  const bool was_dragging = state.dragging;
  const bool over = in.hovered && in.pointer && inside(widget, *in.pointer);
  // Nothing is hovered in a frame that began during a drag, so the hover fill doesn't compete with
  // the snap target.
  state.hovered = !was_dragging && over ? hit(view, *in.pointer) : std::nullopt;
  // Only a press that starts on the widget can lead to a drag.
  if (in.pressed && over) state.held = true;
  if (state.held && in.down && !state.dragging && in.pointer && state.press_at &&
      len2(sub(*in.pointer, *state.press_at)) > DRAG_SLOP)
    state.dragging = true;
  // 0.6 degrees per pixel: moving 10 right and 10 down gives -6 in azimuth and +6 in elevation.
  // The frame that crosses the slop already orbits.
  if (state.dragging && in.down) out.orbit = nav::AzEl{-0.6f * in.dx, 0.6f * in.dy};
  // Tests the button state rather than the release event, so a missed release can't leave the cube
  // held. After a drag the view snaps only if a piece is near enough; without a drag, the piece
  // under the pointer is looked at.
  if (state.held && !in.down) {
    if (state.dragging) {
      if (const auto a = snap(camera.azimuth, camera.elevation))
        out.request = nav::ViewRequest{nav::ViewRequest::Look{a->azimuth, a->elevation}};
    } else if (in.released && over) {
      if (const auto p = hit(view, *in.pointer)) {
        const nav::AzEl a = look_from(*p);
        out.request = nav::ViewRequest{nav::ViewRequest::Look{a.azimuth, a.elevation}};
      }
    }
    state.held = false;
    state.dragging = false;
  }
  if (state.hovered) out.tip = Tip{piece_name(*state.hovered), "", "", widget};
  out.hot = over || state.dragging;

  // Painting.
  const std::vector<std::size_t> visible = faces_back_to_front(view);
  const std::array<AxisMark, 3> marks = axis_marks(view);
  const std::array<Rgba8, 3> axis_colours = {renderer::premultiplied(palette.axis_x),
                                             renderer::premultiplied(palette.axis_y),
                                             renderer::premultiplied(palette.axis_z)};
  // Axis lines are painted in two passes. Those whose two faces are both turned away go first, so
  // that the body covers them; the rest follow after the faces.
  for (const AxisMark& m : marks) {
    const bool behind = !face_shown(visible, m.faces[0]) && !face_shown(visible, m.faces[1]);
    if (!m.hidden && (behind || visible.empty())) paint_axis_line(painter, m, axis_colours);
  }
  paint_shadow_and_body(painter, view, visible, palette);
  // The snap target while dragging.
  const bool snapping = state.dragging;
  // Marks the nearest piece at any distance, whereas the snap on release also requires it to be
  // within ten degrees.
  const Piece snap_to = snapping ? nearest_piece(camera.azimuth, camera.elevation).first : Piece{};
  const bool standard = camera.on_standard_view();
  const Rgba8 base = palette.cube.face_base;
  // The shading is mixed on the plain colour, and the alpha is applied once afterwards, because
  // mixing premultiplied values with an opaque shade would distort the result.
  const Rgba8 base_opaque = unpremultiplied_opaque(base);
  static constexpr float CUTS[4] = {0.0f, BAND_LO, BAND_HI, 1.0f};
  for (const std::size_t i : visible) {
    const FaceRow& f = rows[i];
    const std::array<V2, 4> c = face_corners(view, f);
    // The light is a unit vector in view axes, coming from the upper left and the viewer's side,
    // so shading changes as the cube turns. A face straight on has l = 0.66 and t = 0.66 * 0.95 +
    // 0.2 = 0.83; a face turned from the light keeps 0.2.
    const float l = -0.45042813f * f.n.dot(view.r) + 0.60057086f * f.n.dot(view.u) + 0.66062796f * f.n.dot(view.d);
    const float t = std::clamp(std::max(l, 0.0f) * 0.95f + 0.2f, 0.0f, 1.0f);
    painter.convex(c, with_alpha(mix(t, base_opaque, palette.cube.face_shade), base.a));
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        // The same sum as in hit, so an edge or corner piece lights up on each visible face that
        // shares it. Hover wins over the snap target.
        const Vec3f pv = f.n + f.r * float(a - 1) + f.d * float(b - 1);
        const Piece p{component(pv.x), component(pv.y), component(pv.z)};
        std::optional<Rgba8> fill;
        if (state.hovered && *state.hovered == p) fill = palette.cube.hover;
        else if (snapping && snap_to == p) fill = palette.cube.snap;
        if (!fill) continue;
        const V2 cell[4] = {view.project(on_face(f, CUTS[a], CUTS[b])), view.project(on_face(f, CUTS[a + 1], CUTS[b])),
                            view.project(on_face(f, CUTS[a + 1], CUTS[b + 1])),
                            view.project(on_face(f, CUTS[a], CUTS[b + 1]))};
        painter.convex(cell, *fill);
      }
    }
    if (standard) {
      painter.polyline(c, true, 1.0f, palette.cube.outline);
    } else {
      // The first corner is repeated to close the dashed outline.
      const V2 loop[5] = {c[0], c[1], c[2], c[3], c[0]};
      renderer::dashed(painter, loop, 3.0f, 2.0f, 1.0f, palette.cube.outline);
    }
    paint_label(painter, view, f, c, palette);
  }
  for (const AxisMark& m : marks) {
    const bool behind = !face_shown(visible, m.faces[0]) && !face_shown(visible, m.faces[1]);
    if (!m.hidden && !behind && !visible.empty()) paint_axis_line(painter, m, axis_colours);
  }
  paint_letters(painter, marks, axis_colours, palette);

  // The buttons and the chip.
  const IconResponse home = icon_button(painter, in, state, home_rect(view.box), "t-home", palette, 14.0f);
  if (home.clicked) out.request = nav::ViewRequest{nav::ViewRequest::Home{}};
  if (home.hovered) out.tip = Tip{"Home", "", "\u21e70", home_rect(view.box)};
  const IconResponse menu = icon_button(painter, in, state, menu_button_rect(view.box), "t-down", palette, 12.0f);
  if (menu.clicked) {
    // Clearing the lit row makes the menu open without a remembered selection.
    state.menu_open = !state.menu_open;
    state.lit.reset();
  }
  if (menu.hovered)
    out.tip = Tip{"View menu", "Home, fit, previous view, standard views and projection", "", menu_button_rect(view.box)};
  if (const auto chip = chip_rect(painter, view.box, camera.orthographic)) {
    const bool hovered = in.hovered && in.pointer && inside(*chip, *in.pointer) && !state.dragging;
    painter.elevation(*chip, 1, 9.0f);
    painter.fill_rect(*chip, 9.0f, palette.cube.light_on_colour);
    const std::string_view text = camera.orthographic ? "Ortho" : "Persp";
    const V2 size = painter.text_size(text, CHIP_STYLE);
    painter.text((chip->x0 + chip->x1 - size[0]) / 2, (chip->y0 + chip->y1 - CHIP_STYLE.line) / 2, text, CHIP_STYLE,
                 renderer::premultiplied(hovered ? palette.ink : palette.ink_muted));
    if (hovered && clicked_in(in, state, *chip)) out.request = nav::ViewRequest{nav::ViewRequest::Projection{}};
    if (hovered) out.tip = Tip{"Orthographic \u21c4 Perspective", "", "\u21e79", *chip};
    out.hot = out.hot || hovered;
  }
  out.hot = out.hot || menu.hovered;
  // Runs after the toggle, so the menu appears in the same frame as the click.
  if (state.menu_open) {
    if (auto r = view_menu(painter, in, view.box, camera, state, palette)) out.request = std::move(r);
  } else {
    // Drops the rectangle when the button has closed the menu.
    state.menu_box.reset();
  }
  // Must stay last: the buttons, the chip and the menu read the press position on the release
  // frame.
  if (!in.down) state.press_at.reset();
  return out;
}

}  // namespace tarnel_fe::viewport::cube
