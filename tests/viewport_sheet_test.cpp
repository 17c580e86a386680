// The drawing sheet through a painter that records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/model/motor_mount.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/sheet.hpp"

namespace tarnel_fe::viewport::sheet_testing {
namespace {

using renderer::V2;
namespace sh = viewport::sheet;

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Text is 0.6 of its size wide per character and its line high; the baseline 0.8 of the size down.
class SheetRecorder final : public renderer::Painter {
 public:
  struct Text {
    float x, y;
    std::string text;
    float size;
    bool up = false;
  };
  struct Line {
    std::vector<V2> points;
    float width;
  };
  struct Ring {
    float x, y, r, width;
  };
  struct Box {
    layout::Rect rect;
    float width;  // 0 for a fill
    renderer::Rgba8 colour;
  };
  std::vector<Text> texts;
  std::vector<Line> lines;
  std::vector<std::vector<V2>> polygons;
  std::vector<Ring> rings;
  std::vector<Box> boxes;

  float pixels_per_point() const override { return 1; }
  void mesh(const renderer::Mesh&) override {}
  V2 text_size(std::string_view t, const renderer::TypeStyle& s) override {
    return {0.6f * s.size * float(code_points(t)), s.line};
  }
  void text(float x, float y, std::string_view t, const renderer::TypeStyle& s, renderer::Rgba8) override {
    texts.push_back({x, y, std::string(t), s.size});
  }
  void text_up(float x, float y, std::string_view t, const renderer::TypeStyle& s, renderer::Rgba8) override {
    texts.push_back({x, y, std::string(t), s.size, true});
  }
  renderer::FontMetrics metrics(const renderer::TypeStyle& s) override { return {0.8f * s.size, 0.2f * s.size}; }
  void fill_rect(const layout::Rect& r, float, renderer::Rgba8 c) override { boxes.push_back({r, 0, c}); }
  void stroke_rect(const layout::Rect& r, float, float w, renderer::Rgba8 c) override { boxes.push_back({r, w, c}); }
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float, float, float, renderer::Rgba8) override {}
  void ring(float x, float y, float r, float w, renderer::Rgba8) override { rings.push_back({x, y, r, w}); }
  void polyline(std::span<const V2> p, bool, float w, renderer::Rgba8) override {
    lines.push_back({{p.begin(), p.end()}, w});
  }
  void convex(std::span<const V2> p, renderer::Rgba8) override { polygons.emplace_back(p.begin(), p.end()); }
  void icon(std::string_view, const layout::Rect&, renderer::Rgba8, renderer::Rgba8) override {}

  const Text* find(std::string_view t) const {
    for (const auto& x : texts)
      if (x.text == t) return &x;
    return nullptr;
  }
  std::size_t count(std::string_view t) const {
    return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [&](const Text& x) { return x.text == t; }));
  }
  // A two-point line between these screen points (either way round), within tolerance.
  const Line* segment(V2 a, V2 b, float tol = 1e-3f) const {
    const auto near = [tol](V2 p, V2 q) { return std::abs(p[0] - q[0]) <= tol && std::abs(p[1] - q[1]) <= tol; };
    for (const auto& l : lines)
      if (l.points.size() == 2 && ((near(l.points[0], a) && near(l.points[1], b)) || (near(l.points[0], b) && near(l.points[1], a))))
        return &l;
    return nullptr;
  }
};

// A4 at one pixel per mm filling a 297 × 210 canvas: paper (x, y) lands on screen (x, 210 − y).
sh::PaperMap a4_map() { return {{0, 0, 297, 210}, {148.5f, 105}, 1}; }
V2 on_a4(float x, float y) { return {x, 210 - y}; }

model::Sheet empty_a4() {
  model::Sheet s;
  s.paper = {297, 210};
  return s;
}

state::document::Document doc_of(model::Model m) { return state::document::Document::new_("Sheet", std::move(m)); }

SheetRecorder painted(const model::Sheet& sheet, const sh::PaperMap& map = a4_map()) {
  SheetRecorder rec;
  const auto doc = doc_of(model::Model{});
  sh::paint(rec, map, sheet, doc, renderer::palette_of(false));
  return rec;
}

TEST(SheetView, EmptySheetStillShowsPaperFrameZonesMarksAndTitleLabels) {
  const auto rec = painted(empty_a4());
  const auto& palette = renderer::palette_of(false);
  // The paper, filled, and the frame 10 mm in.
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes[0].rect, (layout::Rect{0, 0, 297, 210}));
  EXPECT_EQ(rec.boxes[0].width, 0);
  EXPECT_EQ(rec.boxes[0].colour, renderer::premultiplied(palette.paper));
  EXPECT_EQ(rec.boxes[1].rect, (layout::Rect{10, 10, 287, 200}));
  // Zones 46.1667 mm wide and 47.5 mm tall: digits centred in each column at y 5 and 205, letters at x 5 and 292.
  const float zw = (297.0f - 20) / 6, zh = (210.0f - 20) / 4;
  EXPECT_NEAR(zw, 46.1667f, 1e-4f);
  EXPECT_FLOAT_EQ(zh, 47.5f);
  for (int i = 0; i < 6; ++i) {
    const std::string d(1, char('1' + i));
    ASSERT_EQ(rec.count(d), 2u) << d;
    for (const auto& t : rec.texts) {
      if (t.text != d) continue;
      EXPECT_NEAR(t.x + 0.6f * t.size / 2, 10 + (i + 0.5f) * zw, 1e-3f);
      const float cy = t.y + t.size / 2;
      EXPECT_TRUE(std::abs(cy - on_a4(0, 5)[1]) < 1e-3f || std::abs(cy - on_a4(0, 205)[1]) < 1e-3f) << cy;
    }
    if (i > 0) {
      const float x = 10 + i * zw;
      EXPECT_NE(rec.segment(on_a4(x, 0), on_a4(x, 10)), nullptr) << i;
      EXPECT_NE(rec.segment(on_a4(x, 200), on_a4(x, 210)), nullptr) << i;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const std::string l(1, char('A' + i));
    ASSERT_EQ(rec.count(l), 2u) << l;
    for (const auto& t : rec.texts) {
      if (t.text != l) continue;
      EXPECT_NEAR(t.y + t.size / 2, on_a4(0, 200 - (i + 0.5f) * zh)[1], 1e-3f);
    }
  }
  // "A" is the top row.
  EXPECT_LT(rec.find("A")->y, rec.find("D")->y);
  // Centring marks, thick (at one pixel per mm the 1-pixel floor).
  EXPECT_NE(rec.segment(on_a4(148.5f, 0), on_a4(148.5f, 15)), nullptr);
  EXPECT_NE(rec.segment(on_a4(148.5f, 210), on_a4(148.5f, 195)), nullptr);
  EXPECT_NE(rec.segment(on_a4(0, 105), on_a4(15, 105)), nullptr);
  EXPECT_NE(rec.segment(on_a4(297, 105), on_a4(282, 105)), nullptr);
  // Every label of the title block, and no value.
  for (const char* label : {"Material", "Finish", "Tolerance", "Mass", "Qty", "Units", "Scale", "Projection", "Sheet",
                            "Title", "No.", "Rev", "Drawn", "Date"})
    EXPECT_EQ(rec.count(label), 1u) << label;
  EXPECT_EQ(rec.texts.size(), 20u + 14u);
  // The block's thick outline (200, 10)–(287, 69).
  EXPECT_EQ(rec.boxes.back().rect, (layout::Rect{200, 141, 287, 200}));
}

TEST(SheetView, LabelsSitOnTheirBaselinesAndValuesShrinkToFit) {
  model::Sheet s = empty_a4();
  const std::string long_title = "Motor mount plate for the second prototype batch";
  s.title_block = {{"Title", long_title}, {"Qty", "12"}, {"Nothing", "here"}};
  const sh::PaperMap map{{0, 0, 594, 420}, {148.5f, 105}, 2};
  const auto rec = painted(s, map);
  // Label baseline 3.1 mm below the row top, 1.3 mm in: "Material" row top is y = 69.
  const auto* material = rec.find("Material");
  ASSERT_NE(material, nullptr);
  const V2 at = map.screen({200 + 1.3f, 69 - 3.1f});
  EXPECT_NEAR(material->x, at[0], 1e-3f);
  EXPECT_NEAR(material->y + 0.8f * material->size, at[1], 1e-3f);
  EXPECT_NEAR(material->size, 2.5f / 0.7275f * 2, 1e-4f);
  // The title shrinks until it is 2.6 mm short of its 87 mm cell.
  const auto* title = rec.find(long_title);
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(0.6f * title->size * float(code_points(long_title)) / 2, 87 - 2.6f, 1e-3f);
  // "12" keeps its nominal 3.5 mm; its baseline max(descent + 0.25, 1.45) above the row bottom (y = 42).
  const auto* qty = rec.find("12");
  ASSERT_NE(qty, nullptr);
  EXPECT_NEAR(qty->size, 3.5f / 0.7275f * 2, 1e-4f);
  const float descent = 0.2f * 3.5f / 0.7275f;
  EXPECT_NEAR(qty->y + 0.8f * qty->size, map.screen({0, 42 + std::max(descent + 0.25f, 1.45f)})[1], 1e-3f);
  EXPECT_EQ(rec.find("here"), nullptr);
  // A tall title in the 13 mm row: cap plus descent fit the row less 4.3 mm.
  model::Sheet t = empty_a4();
  t.title_block = {{"Title", "AB"}};
  const auto tall = painted(t, map);
  const auto* ab = tall.find("AB");
  ASSERT_NE(ab, nullptr);
  const float cap = ab->size / 2 * 0.7275f;
  EXPECT_NEAR(cap + 0.2f * ab->size / 2, 13 - 4.3f, 1e-3f);
}

TEST(SheetView, ProjectionSymbolArrangement) {
  // The symbol's trapezoid starts 26 mm (third angle) or 18.4 mm (first) into the Projection cell at x = 230.
  struct ProjectionRow {
    const char* name;
    std::vector<std::pair<const char*, float>> views;  // name and paper y
    bool third;
  };
  const ProjectionRow rows[] = {
      {"no Top", {{"Front", 95}}, false},
      {"Top above Front", {{"Front", 95}, {"Top", 160}}, true},
      {"Top below Front", {{"Front", 95}, {"Top", 40}}, false},
      {"Top level with Front", {{"Front", 95}, {"Top", 95}}, false},
      {"no Front", {{"Top", 160}}, false},
  };
  for (const auto& row : rows) {
    model::Sheet s = empty_a4();
    for (const auto& [name, y] : row.views) {
      model::View2d v;
      v.name = name;
      v.at = {60, y};
      s.views.push_back(v);
    }
    EXPECT_EQ(sh::third_angle(s), row.third) << row.name;
    const auto rec = painted(s);
    ASSERT_EQ(rec.polygons.size(), 1u) << row.name;
    const auto& trap = rec.polygons[0];
    ASSERT_EQ(trap.size(), 4u);
    const float x0 = row.third ? 256.0f : 248.4f;
    EXPECT_NEAR(trap[0][0], x0, 1e-3f) << row.name;
    EXPECT_NEAR(trap[1][0], x0 + 4.8f, 1e-3f) << row.name;
    // 1 mm tall on the left, 5 mm on the right, on the line 5.9 mm below the row top (y = 42).
    EXPECT_NEAR(std::abs(trap[3][1] - trap[0][1]), 1, 1e-3f);
    EXPECT_NEAR(std::abs(trap[2][1] - trap[1][1]), 5, 1e-3f);
    EXPECT_NEAR((trap[0][1] + trap[3][1]) / 2, on_a4(0, 42 - 5.9f)[1], 1e-3f);
    // The circles' centre, 20.8 or 28.4 mm into the cell.
    ASSERT_EQ(rec.rings.size(), 2u);
    EXPECT_NEAR(rec.rings[0].x, row.third ? 250.8f : 258.4f, 1e-3f) << row.name;
    EXPECT_FLOAT_EQ(rec.rings[0].r, 1.2f);
    EXPECT_FLOAT_EQ(rec.rings[1].r, 2.4f);
  }
  // The starter drawing is third-angle.
  EXPECT_TRUE(sh::third_angle(*model::motor_mount::model().sheet));
}

// Dashes (paper mm along the line) of a pattern repeated from the line's start, cut to [0, length].
std::vector<std::pair<double, double>> dashes_of(double length, std::initializer_list<double> pattern) {
  std::vector<std::pair<double, double>> out;
  double s = 0;
  std::size_t k = 0;
  const std::vector<double> p(pattern);
  while (s < length) {
    if (k % 2 == 0) out.push_back({s, std::min(s + p[k % p.size()], length)});
    s += p[k % p.size()];
    ++k;
  }
  return out;
}

TEST(SheetView, HiddenEdgesAreDashedFromTheirStartAndOnlyInsideTheCanvas) {
  model::Sheet s = empty_a4();
  model::View2d v;
  v.name = "Side";
  v.at = {50, 100};
  v.scale = 2;
  v.hidden = {{0, 0, 50, 0}};  // paper (50, 100) to (150, 100)
  s.views.push_back(v);
  // Unclipped at 1 px/mm: the dashes of 3 / 1.5 from x = 50.
  {
    const auto rec = painted(s);
    std::vector<std::pair<double, double>> got;
    for (const auto& l : rec.lines)
      if (l.points.size() == 2 && std::abs(l.points[0][1] - 110) < 1e-4f && std::abs(l.points[1][1] - 110) < 1e-4f)
        got.push_back({l.points[0][0] - 50.0, l.points[1][0] - 50.0});
    const auto want = dashes_of(100, {3, 1.5});
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, want[i].first, 1e-3);
      EXPECT_NEAR(got[i].second, want[i].second, 1e-3);
    }
  }
  // Zoomed in on a random window of the line: the dashes shown are the unclipped dashes cut to the window.
  std::mt19937 rng(143);
  std::uniform_real_distribution<float> at(52, 148), zoom(5, 400);
  for (int trial = 0; trial < 40; ++trial) {
    const float cx = at(rng), k = zoom(rng);
    const sh::PaperMap map{{0, 0, 400, 300}, {cx, 100}, k};
    const auto rec = painted(s, map);
    const double lo = cx - 200.0 / k - 50, hi = cx + 200.0 / k - 50;  // paper mm along the line
    std::vector<std::pair<double, double>> want;
    for (const auto& [a, b] : dashes_of(100, {3, 1.5})) {
      const double x0 = std::max(a, lo - 2 * std::max(0.25 * k, 1.0) / k), x1 = std::min(b, hi + 2 * std::max(0.25 * k, 1.0) / k);
      if (x1 > x0) want.push_back({x0, x1});
    }
    std::vector<std::pair<double, double>> got;
    for (const auto& l : rec.lines) {
      if (l.points.size() != 2 || std::abs(l.points[0][1] - 150) > 1e-2f || std::abs(l.points[1][1] - 150) > 1e-2f) continue;
      const double a = (l.points[0][0] - 200.0) / k + cx - 50, b = (l.points[1][0] - 200.0) / k + cx - 50;
      got.push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(got.begin(), got.end());
    // The canvas is grown by the line width before cutting: compare inside the canvas proper.
    const auto inside = [&](std::vector<std::pair<double, double>> d) {
      std::vector<std::pair<double, double>> out;
      for (auto [a, b] : d) {
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (b - a > 1e-6) out.push_back({a, b});
      }
      return out;
    };
    const auto g = inside(got), w = inside(want);
    ASSERT_EQ(g.size(), w.size()) << "trial " << trial << " zoom " << k;
    for (std::size_t i = 0; i < g.size(); ++i) {
      EXPECT_NEAR(g[i].first, w[i].first, 1e-3) << trial;
      EXPECT_NEAR(g[i].second, w[i].second, 1e-3) << trial;
    }
  }
  // A line a kilometre long: close up the dashes are those the canvas shows; far out the line is drawn solid.
  model::Sheet long_line = empty_a4();
  v.hidden = {{-5e5f, 0, 5e5f, 0}};
  v.scale = 1;
  long_line.views = {v};
  const auto extra_lines = [&](float k) {
    const sh::PaperMap m{{0, 0, 1000, 800}, {100, 100}, k};
    return painted(long_line, m).lines.size() - painted(empty_a4(), m).lines.size();
  };
  EXPECT_LT(extra_lines(4), 60u);
  EXPECT_LT(extra_lines(1e6f), 3u);
  EXPECT_EQ(extra_lines(1e-4f), 1u);
  const sh::PaperMap away{{0, 0, 1000, 800}, {100, 150}, 1e4f};
  EXPECT_EQ(painted(s, away).lines.size(), painted(empty_a4(), away).lines.size());
}

TEST(SheetView, DimensionsWithOffsetsExtensionsArrowsAndTexts) {
  model::Sheet s = empty_a4();
  s.dims = {{"40", {50, 100}, {90, 100}, -10}, {"30", {50, 120}, {50, 150}, -10}, {"⌀22", {120, 60}, {140, 60}, 0}};
  const auto rec = painted(s);
  // Horizontal, offset −10: the line 10 mm below, extension lines from 1 mm below the points to 2 mm past it.
  EXPECT_NE(rec.segment(on_a4(50, 90), on_a4(90, 90)), nullptr);
  EXPECT_NE(rec.segment(on_a4(50, 99), on_a4(50, 88)), nullptr);
  EXPECT_NE(rec.segment(on_a4(90, 99), on_a4(90, 88)), nullptr);
  // Vertical, offset −10: the line 10 mm to the left, extensions from 1 mm left of the points to 2 mm past it.
  EXPECT_NE(rec.segment(on_a4(40, 120), on_a4(40, 150)), nullptr);
  EXPECT_NE(rec.segment(on_a4(49, 120), on_a4(38, 120)), nullptr);
  EXPECT_NE(rec.segment(on_a4(49, 150), on_a4(38, 150)), nullptr);
  // Offset 0: the line through the points, no extension lines.
  EXPECT_NE(rec.segment(on_a4(120, 60), on_a4(140, 60)), nullptr);
  // Arrowheads with their tips on the ends, pointing outward: base 3 mm back, 1 mm wide.
  const auto arrow_at = [&](V2 tip) -> const std::vector<V2>* {
    for (const auto& p : rec.polygons)
      if (p.size() == 3 && std::abs(p[0][0] - tip[0]) < 1e-3f && std::abs(p[0][1] - tip[1]) < 1e-3f) return &p;
    return nullptr;
  };
  const std::pair<V2, V2> tips[] = {{{50, 90}, {1, 0}}, {{90, 90}, {-1, 0}}, {{40, 120}, {0, 1}}, {{40, 150}, {0, -1}},
                                    {{120, 60}, {1, 0}}, {{140, 60}, {-1, 0}}};
  for (const auto& [tip, inward] : tips) {
    const auto* a = arrow_at(on_a4(tip[0], tip[1]));
    ASSERT_NE(a, nullptr) << tip[0] << "," << tip[1];
    const V2 base = on_a4(tip[0] + 3 * inward[0], tip[1] + 3 * inward[1]);
    EXPECT_NEAR(((*a)[1][0] + (*a)[2][0]) / 2, base[0], 1e-3f);
    EXPECT_NEAR(((*a)[1][1] + (*a)[2][1]) / 2, base[1], 1e-3f);
    EXPECT_NEAR(std::hypot((*a)[1][0] - (*a)[2][0], (*a)[1][1] - (*a)[2][1]), 1, 1e-3f);
  }
  // Horizontal texts centred 1 mm above the line's middle, their bottom on it.
  const auto* forty = rec.find("40");
  ASSERT_NE(forty, nullptr);
  EXPECT_FALSE(forty->up);
  EXPECT_NEAR(forty->x + 0.6f * forty->size, 70, 1e-3f);
  EXPECT_NEAR(forty->y + forty->size, on_a4(0, 91)[1], 1e-3f);
  EXPECT_NEAR(forty->size, 3.5f / 0.7275f, 1e-4f);
  // The vertical one reads upward beside the line, away from the points, centred on its middle.
  const auto* thirty = rec.find("30");
  ASSERT_NE(thirty, nullptr);
  EXPECT_TRUE(thirty->up);
  EXPECT_LE(thirty->x + thirty->size, 40 - 1 + 1e-3f);
  EXPECT_NEAR(thirty->y - 0.6f * thirty->size, on_a4(0, 135)[1], 1e-3f);
  // The diameter mark is stroked: the run "22" follows a 1.1u advance, and the mark's circle is 0.38u.
  const auto* d22 = rec.find("22");
  ASSERT_NE(d22, nullptr);
  const float u = 3.5f, width = 1.1f * u + 0.6f * d22->size * 2;
  EXPECT_NEAR(d22->x, 130 - width / 2 + 1.1f * u, 1e-3f);
  EXPECT_EQ(rec.find("⌀22"), nullptr);
  const auto mark = std::find_if(rec.rings.begin(), rec.rings.end(), [&](const auto& r) { return std::abs(r.r - 0.38f * u) < 1e-4f; });
  ASSERT_NE(mark, rec.rings.end());
  EXPECT_NEAR(mark->x, 130 - width / 2 + 0.55f * u, 1e-3f);
  EXPECT_NEAR(mark->width, 0.5f, 1e-6f);  // max(0.1u, 0.5) at one pixel per mm
}

TEST(SheetView, PaperTextAlignment) {
  struct AlignRow {
    std::uint16_t alignment;
    float dx, dy;  // text top-left minus the point, in text widths and heights
  };
  const AlignRow rows[] = {{0x0000, 0, -0.5f}, {0x0001, -0.5f, -0.5f}, {0x0002, -1, -0.5f},
                           {0x0200, 0, -1},    {0x0201, -0.5f, -1},    {0x0102, -1, -0.5f}};
  for (const auto& row : rows) {
    SheetRecorder rec;
    sh::paper_text(rec, a4_map(), {100, 100}, row.alignment, "ABCD", 3.5f, {});
    ASSERT_EQ(rec.texts.size(), 1u);
    const float size = 3.5f / 0.7275f, w = 0.6f * size * 4;
    EXPECT_NEAR(rec.texts[0].x, 100 + row.dx * w, 1e-3f) << row.alignment;
    EXPECT_NEAR(rec.texts[0].y, 110 + row.dy * size, 1e-3f) << row.alignment;
  }
  // Every stroked mark advances by its own width; text between marks is laid out in runs.
  SheetRecorder rec;
  const V2 size = sh::paper_text_size(rec, a4_map(), "⌴6↧4⌵", 3.5f);
  EXPECT_NEAR(size[0], 3.5f * (1 + 0.8f + 1) + 2 * 0.6f * 3.5f / 0.7275f, 1e-3f);
}

TEST(SheetView, MotorMountCalloutForTheFourHolesOnly) {
  const model::Model mm = model::motor_mount::model();
  ASSERT_TRUE(mm.sheet);
  const model::Sheet& s = *mm.sheet;
  SheetRecorder rec;
  const sh::PaperMap map{{0, 0, 1188, 840}, {148.5f, 105}, 4};
  const auto calls = sh::callouts(rec, map, s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "4× ⌀3.4 THRU");
  // Inside the frame and clear of every view and dimension box.
  EXPECT_TRUE(sh::inside_frame(calls[0].box, 297, 210));
  for (const auto& v : s.views) {
    const auto b = sh::view_bounds(v);
    const auto& c = calls[0].box;
    EXPECT_FALSE(c.x0 < b.x1 && b.x0 < c.x1 && c.y0 < b.y1 && b.y0 < c.y1) << v.name;
  }
  // The leader starts on one of the holes and bends at 45°.
  const auto& f = s.views[0];
  bool on_hole = false;
  for (std::size_t i = 1; i < f.circles.size(); ++i) {
    const float cx = f.at[0] + f.scale * f.circles[i][0], cy = f.at[1] + f.scale * f.circles[i][1];
    on_hole |= std::abs(std::hypot(calls[0].start[0] - cx, calls[0].start[1] - cy) - f.scale * 1.7f) < 1e-3f;
  }
  EXPECT_TRUE(on_hole);
  EXPECT_NEAR(std::abs(calls[0].elbow[0] - calls[0].start[0]), std::abs(calls[0].elbow[1] - calls[0].start[1]), 1e-3f);
  EXPECT_NEAR(std::abs(calls[0].end[0] - calls[0].elbow[0]), 3, 1e-4f);
  // Painted: the runs around the stroked mark; nothing calls out the bore.
  const auto doc = doc_of(mm);
  sh::paint(rec, map, s, doc, renderer::palette_of(false));
  EXPECT_EQ(rec.count("4× "), 1u);
  EXPECT_EQ(rec.count("3.4 THRU"), 1u);
  for (const auto& t : rec.texts) EXPECT_EQ(t.text.find("22 THRU"), std::string::npos);
  // One circle alone, or only equal circles, get no callout.
  model::Sheet one = s;
  one.views[0].circles.resize(1);
  EXPECT_TRUE(sh::callouts(rec, map, one).empty());
  model::Sheet equal = s;
  equal.views[0].circles.erase(equal.views[0].circles.begin());
  EXPECT_TRUE(sh::callouts(rec, map, equal).empty());
}

TEST(SheetView, CalloutTextsAndTheFrameTest) {
  EXPECT_EQ(sh::callout_text(4, 3.4f), "4× ⌀3.4 THRU");
  EXPECT_EQ(sh::callout_text(2, 6.0f), "2× ⌀6 THRU");
  EXPECT_EQ(sh::callout_text(3, 2.555f), "3× ⌀2.56 THRU");
  // Touching the frame line is outside.
  struct FrameRow {
    sh::PaperBox box;
    bool inside;
  };
  const FrameRow rows[] = {{{10, 50, 40, 60}, false},    {{10.01f, 50, 40, 60}, true}, {{250, 50, 287, 60}, false},
                           {{250, 10, 280, 20}, false},  {{250, 190, 280, 200}, false}, {{250, 189, 280, 199.9f}, true}};
  for (const auto& row : rows) EXPECT_EQ(sh::inside_frame(row.box, 297, 210), row.inside) << row.box.x0 << "," << row.box.y0;
  // With no room anywhere, the first candidate: 8 mm up-right from the first small circle.
  model::Sheet s = empty_a4();
  model::View2d v;
  v.name = "Crowded";
  v.at = {280, 195};
  v.circles = {{0, 0, 5}, {0, 0, 1}, {1, 1, 1}};
  v.lines = {{-280, -195, 17, 15}};  // the view's box covers the whole paper
  s.views.push_back(v);
  SheetRecorder rec;
  const auto calls = sh::callouts(rec, a4_map(), s);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0].start[0], 280 + 0.70710677f, 1e-4f);
  EXPECT_NEAR(calls[0].elbow[0] - calls[0].start[0], 0.70710677f * 8, 1e-4f);
  EXPECT_GT(calls[0].end[0], calls[0].elbow[0]);
}

TEST(SheetView, ViewBoundsAndSelectedOrHoveredViews) {
  const model::Model mm = model::motor_mount::model();
  const auto& front = mm.sheet->views[0];
  // 90 × 63 centred on (100, 95), grown by 4.
  const auto b = sh::view_bounds(front);
  EXPECT_NEAR(b.x0, 51, 1e-4f);
  EXPECT_NEAR(b.y0, 59.5f, 1e-4f);
  EXPECT_NEAR(b.x1, 149, 1e-4f);
  EXPECT_NEAR(b.y1, 130.5f, 1e-4f);
  // Circle extents count: a lone circle of radius 2 at (1, 1), scale 2, at (10, 20).
  model::View2d c;
  c.circles = {{1, 1, 2}};
  c.at = {10, 20};
  c.scale = 2;
  EXPECT_EQ(sh::view_bounds(c), (sh::PaperBox{4, 14, 20, 30}));

  const auto& palette = renderer::palette_of(false);
  struct LitRow {
    bool selected, hovered;
    std::size_t fills, outlines;
  };
  const LitRow rows[] = {{false, false, 0, 0}, {true, false, 1, 2}, {false, true, 0, 2}, {true, true, 1, 2}};
  for (const auto& row : rows) {
    auto doc = doc_of(mm);
    using ombric_core::selection::item::Item;
    if (row.selected) doc.selection.push_back(Item{Item::Feature{0}});
    if (row.hovered) doc.hovered = Item{Item::Feature{0}};
    SheetRecorder rec;
    const sh::PaperMap map = a4_map();
    sh::paint(rec, map, *mm.sheet, doc, palette);
    const layout::Rect want{51, 210 - 130.5f, 149, 210 - 59.5f};
    const auto near_rect = [&](const layout::Rect& r) {
      return std::abs(r.x0 - want.x0) < 1e-3f && std::abs(r.y0 - want.y0) < 1e-3f && std::abs(r.x1 - want.x1) < 1e-3f &&
             std::abs(r.y1 - want.y1) < 1e-3f;
    };
    std::size_t fills = 0, outlines = 0;
    for (const auto& box : rec.boxes)
      if (near_rect(box.rect)) {
        if (box.width == 0) {
          ++fills;
          EXPECT_EQ(box.colour, renderer::premultiplied(palette.view_fill));
        } else {
          ++outlines;
        }
      }
    EXPECT_EQ(fills, row.fills) << row.selected << row.hovered;
    EXPECT_EQ(outlines, row.outlines) << row.selected << row.hovered;
  }
}

TEST(SheetView, MotorMountSheetPaintsItsValuesAndLinesAtAnyZoom) {
  const model::Model mm = model::motor_mount::model();
  const auto doc = doc_of(mm);
  for (const float k : {0.5f, 3.7795277f, 40.0f}) {
    SheetRecorder rec;
    const sh::PaperMap map{{257, 72, 1440, 824}, {148.5f, 105}, k};
    sh::paint(rec, map, *mm.sheet, doc, renderer::palette_of(true));
    for (const char* value : {"Motor mount plate", "Aluminium 6061", "ISO 2768-m", "28.4 g", "1.5:1", "MM-001"})
      EXPECT_EQ(rec.count(value), 1u) << value << " at " << k;
    EXPECT_EQ(rec.count("60"), 1u);
    EXPECT_TRUE(rec.find("42") != nullptr && rec.find("42")->up);
    // Thick lines max(0.5 s, 1), thin max(0.25 s, 1).
    const auto* bottom = rec.segment(map.screen({55, 63.5f}), map.screen({145, 63.5f}), 1e-2f);
    ASSERT_NE(bottom, nullptr) << k;
    EXPECT_FLOAT_EQ(bottom->width, std::max(0.5f * k, 1.0f));
  }
}

TEST(SheetView, ZoomReadout) {
  EXPECT_EQ(sh::zoom_readout(3.7795277f * 200, 200), "100 %");
  EXPECT_EQ(sh::zoom_readout(752, 231), "86 %");
  EXPECT_EQ(sh::zoom_readout(752, 752 / (3.7795277f * 2.5f)), "250 %");
  EXPECT_EQ(sh::zoom_readout(752, 0), "— %");
}

}  // namespace
}  // namespace tarnel_fe::viewport::sheet_testing
