// The view cube: layout, the hit test against a ray cast through the unit cube, snapping, axis marks, the
// shadow, labels, and the pointer on the cube, its buttons, chip and menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace cube_test {

namespace vp = tarnel_fe::viewport;
namespace cube = tarnel_fe::viewport::cube;
namespace nav = tarnel_fe::viewport::nav;
using tarnel_fe::layout::Rect;
using vp::renderer::Rgba8;
using vp::renderer::V2;

const Rect CUBE_CANVAS{0, 0, 900, 700};

// Records what the cube paints; text 7 points a character, 12 high.
class CubePainter final : public vp::renderer::Painter {
 public:
  struct Shape {
    std::vector<V2> points;
    Rgba8 colour;
  };
  std::vector<Shape> convexes;
  std::vector<Shape> discs;
  std::vector<std::string> texts;
  // Mapped label texts with where their centre landed.
  std::vector<std::pair<std::string, V2>> labels;
  std::vector<std::string> icons;
  std::size_t lines = 0;

  float pixels_per_point() const override { return 1; }
  void mesh(const vp::renderer::Mesh&) override {}
  V2 text_size(std::string_view t, const vp::renderer::TypeStyle&) override { return {7.0f * float(t.size()), 12}; }
  void text(float, float, std::string_view t, const vp::renderer::TypeStyle&, Rgba8) override {
    texts.emplace_back(t);
  }
  void text_up(float, float, std::string_view, const vp::renderer::TypeStyle&, Rgba8) override {}
  vp::renderer::FontMetrics metrics(const vp::renderer::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const Rect&, float, Rgba8) override {}
  void stroke_rect(const Rect&, float, float, Rgba8) override {}
  void elevation(const Rect&, int, float) override {}
  void disc(float x, float y, float, Rgba8 c) override { discs.push_back({{{x, y}}, c}); }
  void ring(float, float, float, float, Rgba8) override {}
  void polyline(std::span<const V2>, bool, float, Rgba8) override { ++lines; }
  void convex(std::span<const V2> p, Rgba8 c) override { convexes.push_back({{p.begin(), p.end()}, c}); }
  void icon(std::string_view name, const Rect&, Rgba8, Rgba8) override { icons.emplace_back(name); }
  void text_mapped(std::string_view t, const vp::renderer::TypeStyle&, Rgba8,
                   const std::function<V2(V2)>& map) override {
    labels.emplace_back(std::string(t), map({0, 0}));
  }
  std::size_t fills_of(Rgba8 c) const {
    return static_cast<std::size_t>(
        std::count_if(convexes.begin(), convexes.end(), [&](const Shape& s) { return s.colour == c; }));
  }
};

nav::Camera looking_from(float az, float el, bool ortho = true) {
  nav::Camera c;
  c.azimuth = az;
  c.elevation = el;
  c.orthographic = ortho;
  return c;
}

// A point of a face at fractions (s, t) along its right and down axes, on screen.
V2 face_point(const cube::CubeView& v, std::size_t row, float s, float t) {
  const cube::FaceRow& f = cube::face_table()[row];
  return v.project(f.n * 0.5f - f.r * 0.5f - f.d * 0.5f + f.r * s + f.d * t);
}

TEST(ViewCube, BoxAndScaleFollowTheCanvasWidth) {
  struct WidthRow {
    float width;
    float box, scale, margin;
  };
  for (const WidthRow& row : {WidthRow{600, 120, 52, 12}, WidthRow{599.9f, 88, 40, 8}, WidthRow{1440, 120, 52, 12},
                              WidthRow{300, 88, 40, 8}}) {
    const Rect canvas{100, 50, 100 + row.width, 650};
    const cube::CubeView v = cube::CubeView::of(canvas, 0, 0);
    EXPECT_FLOAT_EQ(v.box.size(), row.box) << row.width;
    EXPECT_FLOAT_EQ(v.scale, row.scale) << row.width;
    EXPECT_FLOAT_EQ(v.box.right, canvas.x1 - row.margin) << row.width;
    EXPECT_FLOAT_EQ(v.box.top, canvas.y0 + row.margin) << row.width;
    EXPECT_FLOAT_EQ(v.cy, v.box.top + 0.483f * row.box) << row.width;
  }
}

TEST(ViewCube, ClickedPiecesAndTheirNames) {
  const cube::CubeView front = cube::CubeView::of(CUBE_CANVAS, 0, 0);
  EXPECT_EQ(cube::faces_back_to_front(front), std::vector<std::size_t>{0});
  struct PieceRow {
    float s, t;
    cube::Piece piece;
    const char* name;
    float az, el;
  };
  const PieceRow rows[] = {
      {0.5f, 0.5f, {0, -1, 0}, "Front", 0, 0},
      {0.9f, 0.1f, {1, -1, 1}, "Front-Top-Right", 45, 35.26439f},
      {0.5f, 0.1f, {0, -1, 1}, "Front-Top", 0, 45},
      {0.1f, 0.9f, {-1, -1, -1}, "Front-Bottom-Left", -45, -35.26439f},
      // The band edges: 0.22 itself is in the middle.
      {0.2205f, 0.5f, {0, -1, 0}, "Front", 0, 0},
      {0.2195f, 0.5f, {-1, -1, 0}, "Front-Left", -45, 0},
      {0.7795f, 0.5f, {0, -1, 0}, "Front", 0, 0},
      {0.7805f, 0.5f, {1, -1, 0}, "Front-Right", 45, 0},
  };
  for (const PieceRow& row : rows) {
    const auto p = cube::hit(front, face_point(front, 0, row.s, row.t));
    ASSERT_TRUE(p) << row.name;
    EXPECT_EQ(*p, row.piece) << row.name;
    EXPECT_EQ(cube::piece_name(*p), row.name);
    const nav::AzEl a = cube::look_from(*p);
    EXPECT_NEAR(a.azimuth, row.az, 1e-3) << row.name;
    EXPECT_NEAR(a.elevation, row.el, 1e-3) << row.name;
  }
  EXPECT_EQ(cube::piece_name({1, 0, 1}), "Top-Right");
  EXPECT_EQ(cube::piece_name({0, 1, 0}), "Back");
  // Outside every face.
  EXPECT_FALSE(cube::hit(front, {front.cx + 45, front.cy}));
  // Top's centre looks straight down, whatever the azimuth.
  for (const float az : {-170.0f, -38.0f, 0.0f, 61.0f, 135.0f}) {
    const cube::CubeView v = cube::CubeView::of(CUBE_CANVAS, az, 50);
    const auto p = cube::hit(v, face_point(v, 4, 0.5f, 0.5f));
    ASSERT_TRUE(p) << az;
    EXPECT_EQ(*p, (cube::Piece{0, 0, 1})) << az;
    EXPECT_EQ(cube::look_from(*p), (nav::AzEl{0, 90})) << az;
  }
}

// The face and cell a ray from the cube's own eye meets first, in double precision.
std::optional<cube::Piece> ray_piece(const cube::CubeView& v, double sx, double sy) {
  // Screen to a point on the plane through the centre facing the eye: x = cx + scale·p·R·k with k = 1 there.
  const double px = (sx - v.cx) / v.scale, py = -(sy - v.cy) / v.scale;
  const double eye[3] = {5.2 * v.d.x, 5.2 * v.d.y, 5.2 * v.d.z};
  const double on[3] = {px * v.r.x + py * v.u.x, px * v.r.y + py * v.u.y, px * v.r.z + py * v.u.z};
  const double dir[3] = {on[0] - eye[0], on[1] - eye[1], on[2] - eye[2]};
  double best = 1e300;
  std::optional<cube::Piece> out;
  const auto& rows = cube::face_table();
  for (const auto& f : rows) {
    const double n[3] = {f.n.x, f.n.y, f.n.z};
    const double dn = dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2];
    if (dn >= 0) continue;
    const double t = (0.5 - (eye[0] * n[0] + eye[1] * n[1] + eye[2] * n[2])) / dn;
    const double q[3] = {eye[0] + t * dir[0], eye[1] + t * dir[1], eye[2] + t * dir[2]};
    if (std::abs(q[0]) > 0.5 + 1e-9 || std::abs(q[1]) > 0.5 + 1e-9 || std::abs(q[2]) > 0.5 + 1e-9 || t >= best) continue;
    best = t;
    const double s = (q[0] * f.r.x + q[1] * f.r.y + q[2] * f.r.z) + 0.5;
    const double w = (q[0] * f.d.x + q[1] * f.d.y + q[2] * f.d.z) + 0.5;
    const auto cut = [](double x) { return x < 0.22 ? -1 : x > 0.78 ? 1 : 0; };
    const int a = cut(s), b = cut(w);
    out = cube::Piece{static_cast<std::int8_t>(f.n.x + a * f.r.x + b * f.d.x),
                      static_cast<std::int8_t>(f.n.y + a * f.r.y + b * f.d.y),
                      static_cast<std::int8_t>(f.n.z + a * f.r.z + b * f.d.z)};
  }
  return out;
}

// The hit test spans each face by three projected corners, and in perspective that parallelogram overhangs the
// true face at its far corners: a nearer face's overhang may take points by the borders of a farther one. So
// the cells compared are the middle one and those at the corner the parallelogram starts from.
TEST(ViewCube, HitAgreesWithARayThroughTheCubeAwayFromCellBorders) {
  std::mt19937 rng(171);
  std::uniform_real_distribution<float> az(-180, 180), el(-89, 89);
  int checked = 0;
  for (int k = 0; k < 200; ++k) {
    const cube::CubeView v = cube::CubeView::of(CUBE_CANVAS, az(rng), el(rng));
    for (const std::size_t row : cube::faces_back_to_front(v)) {
      // Faces seen nearly edge-on are thin slivers whose screen parallelogram is not the face.
      if (v.d.dot(cube::face_table()[row].n) < 0.35f) continue;
      for (const auto& [s, t] : {std::pair{0.5f, 0.5f}, std::pair{0.11f, 0.11f}, std::pair{0.5f, 0.11f},
                                 std::pair{0.11f, 0.5f}}) {
        {
          const V2 p = face_point(v, row, s, t);
          const auto want = ray_piece(v, p[0], p[1]);
          ASSERT_TRUE(want);
          EXPECT_EQ(cube::hit(v, p), want) << "face " << row << " at " << s << ", " << t;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 500);
}

// The largest cosine between the view from these angles and any of the 26 directions, in double precision.
double best_cosine(double az, double el) {
  const double a = az * M_PI / 180, e = el * M_PI / 180;
  const double d[3] = {std::sin(a) * std::cos(e), -std::cos(a) * std::cos(e), std::sin(e)};
  double best = -2;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        if (x == 0 && y == 0 && z == 0) continue;
        const double l = std::sqrt(double(x * x + y * y + z * z));
        best = std::max(best, (d[0] * x + d[1] * y + d[2] * z) / l);
      }
  return best;
}

TEST(ViewCube, DragsSnapWithinTenDegreesAndKeepUpsideDown) {
  // 9° from Right, either way round and above.
  for (const auto& [az, el] : {std::pair{99.0f, 0.0f}, std::pair{81.0f, 0.0f}, std::pair{90.0f, 9.0f}}) {
    const auto a = cube::snap(az, el);
    ASSERT_TRUE(a) << az << ", " << el;
    EXPECT_NEAR(a->azimuth, 90, 1e-4);
    EXPECT_NEAR(a->elevation, 0, 1e-4);
  }
  // A view 12° or more from every direction asks for nothing; found by search, checked in double precision.
  int far = 0;
  for (float az = -180; az < 180; az += 1.5f) {
    for (float el = -85; el <= 85; el += 1.5f) {
      const double c = best_cosine(az, el);
      if (c < std::cos(12 * M_PI / 180)) {
        EXPECT_FALSE(cube::snap(az, el)) << az << ", " << el;
        ++far;
      } else if (c > std::cos(9.9 * M_PI / 180)) {
        EXPECT_TRUE(cube::snap(az, el)) << az << ", " << el;
      }
    }
  }
  EXPECT_GT(far, 50);
  // Upside down near Right stays upside down.
  const auto up = cube::snap(-90, 175);
  ASSERT_TRUE(up);
  EXPECT_NEAR(up->azimuth, 270, 1e-4);
  EXPECT_NEAR(up->elevation, -180, 1e-4);
  // 5° from the Front-Top edge, upside down: elevation 45 becomes 135.
  const auto top_front = cube::snap(180, 140);
  ASSERT_TRUE(top_front);
  EXPECT_NEAR(top_front->azimuth, 180, 1e-3);
  EXPECT_NEAR(top_front->elevation, 135, 1e-3);
  // The nearest piece without a limit.
  const auto [piece, cosine] = cube::nearest_piece(0, 0);
  EXPECT_EQ(piece, (cube::Piece{0, -1, 0}));
  EXPECT_FLOAT_EQ(cosine, 1.0f);
}

TEST(ViewCube, AnAxisAtTheViewerIsAFilledDotAndAwayARingedOne) {
  const vp::renderer::Palette& pal = vp::renderer::palette_of(false);
  struct AxisRow {
    float az, el;
    std::uint8_t axis;
    bool toward;
  };
  for (const AxisRow& row : {AxisRow{90, 0, 0, true}, AxisRow{-90, 0, 0, false}, AxisRow{180, 0, 1, true},
                             AxisRow{0, 0, 1, false}, AxisRow{0, 89, 2, true}, AxisRow{0, -89, 2, false}}) {
    const cube::CubeView v = cube::CubeView::of(CUBE_CANVAS, row.az, row.el);
    const auto marks = cube::axis_marks(v);
    EXPECT_TRUE(marks[row.axis].hidden) << row.az << ", " << row.el;
    EXPECT_EQ(marks[row.axis].toward_viewer, row.toward) << row.az << ", " << row.el;
    CubePainter painter;
    cube::CubeState state;
    cube::CubeInput in;
    in.window = CUBE_CANVAS;
    cube::show(painter, in, CUBE_CANVAS, looking_from(row.az, row.el), state, pal);
    const Rgba8 colours[3] = {vp::renderer::premultiplied(pal.axis_x), vp::renderer::premultiplied(pal.axis_y),
                              vp::renderer::premultiplied(pal.axis_z)};
    const Rgba8 want = row.toward ? colours[row.axis] : pal.cube.body;
    const auto dot = std::find_if(painter.discs.begin(), painter.discs.end(), [&](const CubePainter::Shape& d) {
      return std::abs(d.points[0][0] - marks[row.axis].origin[0]) < 1e-3f &&
             std::abs(d.points[0][1] - marks[row.axis].origin[1]) < 1e-3f;
    });
    ASSERT_NE(dot, painter.discs.end()) << row.az;
    EXPECT_EQ(dot->colour, want) << row.az << ", " << row.el;
  }
  // At an oblique view no axis hides: the three letters sit off the cube.
  const auto oblique = cube::axis_marks(cube::CubeView::of(CUBE_CANVAS, -38, 22));
  for (const auto& m : oblique) EXPECT_FALSE(m.hidden) << m.letter;
}

TEST(ViewCube, ShadowBodyAndLabels) {
  vp::renderer::Palette pal = vp::renderer::palette_of(true);
  {
    CubePainter painter;
    cube::CubeState state;
    cube::CubeInput in;
    in.window = CUBE_CANVAS;
    cube::show(painter, in, CUBE_CANVAS, looking_from(-38, 22), state, pal);
    EXPECT_EQ(painter.fills_of(pal.cube.body), 1u);
    // Four rings of the shadow before the body, each an eighth of the layer's colour.
    EXPECT_EQ(painter.fills_of(Rgba8{0, 0, 0, 0x0e}), 4u);
    std::vector<std::string> names;
    for (const auto& l : painter.labels) names.push_back(l.first);
    EXPECT_EQ(names, (std::vector<std::string>{"Top", "Left", "Front"}));
  }
  // Straight on: one label, near the face's middle.
  {
    CubePainter painter;
    cube::CubeState state;
    cube::CubeInput in;
    in.window = CUBE_CANVAS;
    cube::show(painter, in, CUBE_CANVAS, looking_from(0, 0), state, pal);
    ASSERT_EQ(painter.labels.size(), 1u);
    const cube::CubeView v = cube::CubeView::of(CUBE_CANVAS, 0, 0);
    const V2 mid = face_point(v, 0, 0.5f, 0.5f);
    EXPECT_NEAR(painter.labels[0].second[0], mid[0], 0.01);
    EXPECT_NEAR(painter.labels[0].second[1], mid[1], 1.0);
  }
  // A face seen edge-on gets no label.
  {
    CubePainter painter;
    cube::CubeState state;
    cube::CubeInput in;
    cube::show(painter, in, CUBE_CANVAS, looking_from(85, 0), state, pal);
    for (const auto& l : painter.labels) EXPECT_NE(l.first, "Front");
  }
  // Without a blurred shadow layer neither shadow nor body; the faces still are.
  pal.cube_shadow = {vp::renderer::Palette::ShadowLayer{0, 2, 0, 0, Rgba8{0, 0, 0, 0x73}}};
  CubePainter painter;
  cube::CubeState state;
  cube::CubeInput in;
  cube::show(painter, in, CUBE_CANVAS, looking_from(-38, 22), state, pal);
  EXPECT_EQ(painter.fills_of(pal.cube.body), 0u);
  EXPECT_EQ(painter.labels.size(), 3u);
}

// Frames of the pointer on one cube.
struct CubeRig {
  CubePainter painter;
  cube::CubeState state;
  cube::CubeInput in;
  nav::Camera camera = looking_from(0, 0);
  Rect canvas = CUBE_CANVAS;
  bool esc = false;
  int claims = 0;

  CubeRig() {
    in.window = CUBE_CANVAS;
    in.esc_taken = [this] { return esc; };
    in.claim_esc = [this] { ++claims; };
  }
  cube::CubeView view() const { return cube::CubeView::of(canvas, camera.azimuth, camera.elevation); }
  cube::CubeOutput frame() {
    painter = CubePainter{};
    auto out = cube::show(painter, in, canvas, camera, state, vp::renderer::palette_of(false));
    in.pressed = in.released = false;
    in.dx = in.dy = 0;
    return out;
  }
  cube::CubeOutput move(V2 p) {
    if (in.pointer) in.dx = p[0] - (*in.pointer)[0], in.dy = p[1] - (*in.pointer)[1];
    in.pointer = p;
    return frame();
  }
  cube::CubeOutput press(V2 p) {
    in.pointer = p;
    in.down = in.pressed = true;
    return frame();
  }
  cube::CubeOutput release() {
    in.down = false;
    in.released = true;
    return frame();
  }
  cube::CubeOutput click(V2 p) {
    press(p);
    return release();
  }
  static V2 middle(const Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
};

TEST(ViewCubePointer, HoverNamesClickLooksDragOrbitsAndSnaps) {
  CubeRig rig;
  const V2 centre = face_point(rig.view(), 0, 0.5f, 0.5f);
  auto out = rig.move(centre);
  EXPECT_TRUE(out.hot);
  ASSERT_TRUE(out.tip);
  EXPECT_EQ(out.tip->title, "Front");
  const V2 corner = face_point(rig.view(), 0, 0.9f, 0.1f);
  EXPECT_EQ(rig.move(corner).tip->title, "Front-Top-Right");
  // The hovered cell is lit in the hover colour.
  EXPECT_EQ(rig.painter.fills_of(vp::renderer::palette_of(false).cube.hover), 1u);
  out = rig.click(corner);
  ASSERT_TRUE(out.request);
  const auto* look = std::get_if<nav::ViewRequest::Look>(&out.request->value);
  ASSERT_TRUE(look);
  EXPECT_NEAR(look->azimuth, 45, 1e-4);
  EXPECT_NEAR(look->elevation, 35.26439, 1e-4);
  EXPECT_FALSE(out.orbit);

  // A drag orbits by 0.6° a point, hovers nothing, and snaps where the camera ended.
  rig.press(centre);
  out = rig.move({centre[0] + 10, centre[1] - 5});
  ASSERT_TRUE(out.orbit);
  EXPECT_FLOAT_EQ(out.orbit->azimuth, -6);
  EXPECT_FLOAT_EQ(out.orbit->elevation, -3);
  out = rig.move({centre[0] + 11, centre[1] - 5});
  EXPECT_FALSE(out.tip);
  EXPECT_FALSE(rig.state.hovered);
  EXPECT_TRUE(out.hot);
  // Dragged out past the cube it still orbits.
  out = rig.move({centre[0] - 200, centre[1]});
  ASSERT_TRUE(out.orbit);
  // The snap target is lit while dragging.
  rig.camera = looking_from(97, 3);
  rig.move({centre[0] - 201, centre[1]});
  EXPECT_GT(rig.painter.fills_of(vp::renderer::palette_of(false).cube.snap), 0u);
  out = rig.release();
  ASSERT_TRUE(out.request);
  EXPECT_EQ(out.request, (nav::ViewRequest{nav::ViewRequest::Look{90, 0}}));
  EXPECT_FALSE(rig.state.dragging);
  // A release far from every direction asks for nothing.
  rig.camera = looking_from(22.5f, 0);
  rig.press(centre);
  rig.move({centre[0] + 20, centre[1]});
  EXPECT_FALSE(rig.release().request);
  // A click outside every face does nothing.
  EXPECT_FALSE(rig.click({rig.view().cx + 48, rig.view().cy + 48}).request);
}

TEST(ViewCubeButtons, HomeChipAndTheirTips) {
  CubeRig rig;
  const cube::CubeBox box = rig.view().box;
  auto out = rig.move(CubeRig::middle(cube::home_rect(box)));
  ASSERT_TRUE(out.tip);
  EXPECT_EQ(*out.tip, (cube::Tip{"Home", "", "⇧0"}));
  EXPECT_EQ(rig.click(CubeRig::middle(cube::home_rect(box))).request, (nav::ViewRequest{nav::ViewRequest::Home{}}));
  // The chip reads the projection and toggles it.
  for (const bool ortho : {true, false}) {
    rig.camera.orthographic = ortho;
    const auto chip = cube::chip_rect(rig.painter, box, ortho);
    ASSERT_TRUE(chip);
    out = rig.move(CubeRig::middle(*chip));
    EXPECT_TRUE(out.hot);
    EXPECT_EQ(out.tip->title, "Orthographic ⇄ Perspective");
    EXPECT_NE(std::find(rig.painter.texts.begin(), rig.painter.texts.end(), ortho ? "Ortho" : "Persp"),
              rig.painter.texts.end());
    EXPECT_EQ(rig.click(CubeRig::middle(*chip)).request, (nav::ViewRequest{nav::ViewRequest::Projection{}}));
  }
  // Under 600 points: no chip, both buttons.
  rig.canvas = {0, 0, 599, 500};
  EXPECT_FALSE(cube::chip_rect(rig.painter, rig.view().box, true));
  rig.move({-10, -10});
  EXPECT_EQ(std::count(rig.painter.texts.begin(), rig.painter.texts.end(), "Ortho"), 0);
  EXPECT_EQ(rig.painter.icons, (std::vector<std::string>{"t-home", "t-down"}));
}

TEST(ViewCubeMenu, OpensClosesAndChooses) {
  CubeRig rig;
  const cube::CubeBox box = rig.view().box;
  const V2 button = CubeRig::middle(cube::menu_button_rect(box));
  auto out = rig.move(button);
  EXPECT_TRUE(out.hot);
  EXPECT_EQ(out.tip->title, "View menu");
  rig.click(button);
  ASSERT_TRUE(rig.state.menu_open);
  ASSERT_TRUE(rig.state.menu_box);
  const Rect menu = *rig.state.menu_box;
  // Below the button, right edges aligned, 13 rows: 11 items and 2 separators.
  EXPECT_FLOAT_EQ(menu.y0, cube::menu_button_rect(box).y1 + 4);
  EXPECT_FLOAT_EQ(menu.x1, cube::menu_button_rect(box).x1);
  EXPECT_FLOAT_EQ(menu.height(), 11 * 22 + 2 * 9 + 10);
  EXPECT_GE(menu.width(), 208);
  // Open, the menu claims Escape each frame; an Escape the router took closes it.
  const int claims = rig.claims;
  rig.frame();
  EXPECT_GT(rig.claims, claims);
  rig.esc = true;
  rig.frame();
  EXPECT_FALSE(rig.state.menu_open);
  rig.esc = false;

  // A click on a row asks for its view and closes the menu.
  rig.click(button);
  const auto place = cube::menu_place(rig.painter, cube::menu_rows(true), box, CUBE_CANVAS.y1);
  EXPECT_EQ(place.box, menu);
  out = rig.click(CubeRig::middle(place.rows[8]));
  EXPECT_EQ(out.request, (nav::ViewRequest{nav::ViewRequest::Standard{nav::StandardView::Top}}));
  EXPECT_FALSE(rig.state.menu_open);
  // A click on a separator chooses nothing and leaves it open.
  rig.click(button);
  EXPECT_FALSE(rig.click(CubeRig::middle(place.rows[3])).request);
  EXPECT_TRUE(rig.state.menu_open);
  // A press outside closes it without a request.
  out = rig.click({100, 600});
  EXPECT_FALSE(out.request);
  EXPECT_FALSE(rig.state.menu_open);
  // The open menu's own button closes it once.
  rig.click(button);
  ASSERT_TRUE(rig.state.menu_open);
  rig.click(button);
  EXPECT_FALSE(rig.state.menu_open);

  // The Orthographic row is ticked only when orthographic.
  for (const bool ortho : {true, false}) {
    rig.camera.orthographic = ortho;
    rig.click(button);
    rig.frame();
    EXPECT_EQ(std::count(rig.painter.icons.begin(), rig.painter.icons.end(), "t-check"), ortho ? 1 : 0);
    rig.click(button);
  }

  // Near the window's bottom it opens upwards, its bottom 4 points above the button.
  const auto up = cube::menu_place(rig.painter, cube::menu_rows(true), box, 200);
  EXPECT_FLOAT_EQ(up.box.y1, cube::menu_button_rect(box).y0 - 4);
}

TEST(ViewCubeMenu, TheKeyboardsRowIsChosenLikeAClickedOne) {
  CubeRig rig;
  tarnel_fe::keys::Gui gui;
  rig.in.gui = &gui;
  const cube::CubeBox box = rig.view().box;
  rig.click(CubeRig::middle(cube::menu_button_rect(box)));
  ASSERT_TRUE(rig.state.menu_open);
  // Open, the menu holds the list keys; ↓ then ⏎ as routing hands them over.
  EXPECT_TRUE(gui.memory.get(tarnel_fe::keys::kListClaimed));
  namespace keys = tarnel_fe::keys;
  gui.memory.set(keys::kListKeys, std::array<std::uint8_t, 2>{0, static_cast<std::uint8_t>(keys::ListDir::Down)});
  ++gui.pass;
  rig.frame();
  EXPECT_EQ(rig.state.lit, std::optional<std::size_t>{0});
  gui.memory.set(keys::kListKeys, std::array<std::uint8_t, 2>{0, static_cast<std::uint8_t>(keys::ListDir::Down)});
  ++gui.pass;
  rig.frame();
  // The separator is passed over: Fit All, then Previous View, then Front.
  EXPECT_EQ(rig.state.lit, std::optional<std::size_t>{1});
  for (int i = 0; i < 2; ++i) {
    gui.memory.set(keys::kListKeys, std::array<std::uint8_t, 2>{0, static_cast<std::uint8_t>(keys::ListDir::Down)});
    ++gui.pass;
    rig.frame();
  }
  EXPECT_EQ(rig.state.lit, std::optional<std::size_t>{4});
  gui.memory.set(keys::kListKeys, std::array<std::uint8_t, 2>{1, static_cast<std::uint8_t>(keys::ListDir::None)});
  ++gui.pass;
  const auto out = rig.frame();
  EXPECT_EQ(out.request, (nav::ViewRequest{nav::ViewRequest::Standard{nav::StandardView::Front}}));
  EXPECT_FALSE(rig.state.menu_open);
}

}  // namespace cube_test
