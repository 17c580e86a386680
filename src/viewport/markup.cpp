// The markup bar, the painting and outlines of strokes, and stored marks back on the screen.
#include "tarnel_fe/viewport/markup.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace tarnel_fe::viewport::markup {

namespace {

using renderer::premultiplied;
using renderer::TypeStyle;

constexpr TypeStyle kSendLabel{13, 16, 500, theme::Face::Sans};
constexpr TypeStyle kKeyCap{10, 12, 600, theme::Face::Numeric};
constexpr std::string_view kSend = "Send to Agent";
constexpr std::string_view kSendKey = "\u2318L";

bool inside(const layout::Rect& r, Point p) { return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1; }

const state::document::Document* front(const state::AppState& app) { return app.front_doc(); }

// The texts are views of literals, so nothing is owned here. An empty key means the tip names no
// shortcut.
struct ToolButton {
  std::string_view icon;
  std::string_view tip;
  std::string_view key;
};
// The order must follow the values of MarkTool, because bar casts the index in this table straight
// to the tool.
constexpr ToolButton kTools[3] = {
    {"n-pen", "Draw on the view for the agent", "\u21e7\u2318M"},
    {"n-cloud", "Circle what you mean", ""},
    {"n-arrow", "Point at it", ""},
};

}  // namespace

// The bar needs a front document and a Send action that is not hidden. After that a live agent
// session, a chosen tool or a remaining stroke is enough, so marks can still be cleared once the
// agent has ended.
bool bar_shown(const state::AppState& app) {
  const state::action::Action send{state::action::Terminal{state::terminal::Send{}}};
  if (app.hides_action(send)) return false;
  const auto* doc = front(app);
  if (doc == nullptr) return false;
  const bool running = std::ranges::any_of(app.terms.sessions, [](const auto& s) { return s.live && s.agent; });
  return running || doc->markup.tool.has_value() || !doc->markup.strokes.empty();
}

// Computes rectangles only and paints nothing; the painter is needed to measure the text. The
// clear button has a place only while there are strokes.
std::optional<BarLayout> bar_layout(renderer::Painter& painter, const layout::Rect& canvas, const state::AppState& app) {
  // This check must come first: bar_shown is true only with a front document, and the next line
  // dereferences it.
  if (!bar_shown(app)) return std::nullopt;
  const bool marks = !front(app)->markup.strokes.empty();
  // The label, the key cap of at least 16, a gap of 6 and a margin of 10 at each end. A label of
  // 90 and a key of 14 give 90 + 20 + 6 + 20 = 136.
  const float send_w = painter.text_size(kSend, kSendLabel)[0] +
                       std::max(painter.text_size(kSendKey, kKeyCap)[0] + 6.0f, 16.0f) + 6.0f + 20.0f;
  // 101 is the 2 at each end, three tools of 28, and the divider of 1 with 6 on both sides. The
  // clear button adds another 28, giving 129. A change to any of these sizes below must be made
  // here too.
  const float width = send_w + (marks ? 129.0f : 101.0f);
  const float cx = (canvas.x0 + canvas.x1) / 2.0f;
  BarLayout out;
  out.bar = {cx - width / 2.0f, canvas.y0 + 12.0f, cx + width / 2.0f, canvas.y0 + 40.0f};
  const float top = out.bar.y0 + 2.0f;
  float x = out.bar.x0 + 2.0f;
  for (auto& tool : out.tools) {
    tool = {x, top, x + 28.0f, top + 24.0f};
    x += 28.0f;
  }
  if (marks) {
    out.clear = layout::Rect{x, top, x + 28.0f, top + 24.0f};
    x += 28.0f;
  }
  const float mid = (out.bar.y0 + out.bar.y1) / 2.0f;
  out.divider = {x + 6.0f, mid - 7.0f, x + 7.0f, mid + 7.0f};
  x = out.divider.x1 + 6.0f;
  out.send = {x, top, x + send_w, top + 24.0f};
  return out;
}

// Paints the bar and handles its click in one pass, and returns the tip of the part under the
// pointer. When the bar is not shown, the input is left untouched.
std::optional<cube::Tip> bar(Region& region, const layout::Rect& canvas, state::AppState& app) {
  renderer::Painter& painter = region.painter;
  const renderer::Palette& pal = region.palette;
  const auto laid = bar_layout(painter, canvas, app);
  if (!laid) return std::nullopt;
  const state::document::Document& doc = *front(app);
  painter.elevation(laid->bar, 2, 14.0f);
  painter.fill_rect(laid->bar, 14.0f, premultiplied(pal.chip_fill));
  std::optional<Point> pointer;
  // A pointer position counts only while the region is hovered; without one, no button lights up
  // or takes a click.
  if (region.input.pointer && region.input.hovered) pointer = Point{(*region.input.pointer)[0], (*region.input.pointer)[1]};
  const bool click = region.input.clicked;
  std::optional<cube::Tip> tip;
  const auto icon_in = [&](const layout::Rect& r, std::string_view icon, bool lit) {
    const float cx = (r.x0 + r.x1) / 2.0f, cy = (r.y0 + r.y1) / 2.0f;
    painter.icon(icon, {cx - 7.5f, cy - 7.5f, cx + 7.5f, cy + 7.5f}, premultiplied(lit ? pal.ink : pal.ink_muted), {});
  };
  using state::terminal::TermAction;
  // Each button's click goes through here, so each one both queues its action and asks for a
  // repaint.
  const auto queue = [&](TermAction a) {
    app.queue_action(state::action::Action{state::action::Terminal{std::move(a)}});
    region.repaint = true;
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const layout::Rect& r = laid->tools[i];
    const auto tool = static_cast<state::markup::MarkTool>(i);
    const bool hovered = pointer && inside(r, *pointer);
    const bool current = doc.markup.tool == tool;
    if (current || hovered) painter.fill_rect(r, 12.0f, premultiplied(pal.hover_wash));
    icon_in(r, kTools[i].icon, current || hovered);
    if (!hovered) continue;
    tip = cube::Tip{std::string(kTools[i].tip), "", std::string(kTools[i].key), r};
    if (click) {
      // A click on the current tool queues Markup instead of choosing the same tool again.
      if (current) {
        queue(state::terminal::Markup{});
      } else {
        queue(state::terminal::MarkTool{tool});
      }
    }
  }
  if (laid->clear) {
    const bool hovered = pointer && inside(*laid->clear, *pointer);
    if (hovered) painter.fill_rect(*laid->clear, 12.0f, premultiplied(pal.hover_wash));
    icon_in(*laid->clear, "t-close", hovered);
    if (hovered) {
      tip = cube::Tip{"Clear the marks", "", "esc", *laid->clear};
      if (click) queue(state::terminal::ClearMarks{});
    }
  }
  painter.fill_rect(laid->divider, 0.0f, premultiplied(pal.quiet_edge));
  // The send button, in the accent style with its key cap.
  const layout::Rect& s = laid->send;
  const bool on_send = pointer && inside(s, *pointer);
  painter.fill_rect(s, 6.0f, premultiplied(pal.accent_fill));
  if (on_send) painter.fill_rect(s, 6.0f, premultiplied(pal.hover_wash));
  const float mid = (s.y0 + s.y1) / 2.0f;
  painter.text(s.x0 + 10.0f, mid - kSendLabel.line / 2.0f, kSend, kSendLabel, premultiplied(pal.on_accent));
  // The same formula as in bar_layout. If the two drift apart, the cap no longer fits the width
  // reserved for it.
  const float cap_w = std::max(painter.text_size(kSendKey, kKeyCap)[0] + 6.0f, 16.0f);
  const layout::Rect cap{s.x1 - 10.0f - cap_w, mid - 8.0f, s.x1 - 10.0f, mid + 8.0f};
  painter.stroke_rect(cap, 4.0f, 1.0f, premultiplied(pal.on_accent));
  painter.text(cap.x0 + 3.0f, mid - kKeyCap.line / 2.0f, kSendKey, kKeyCap, premultiplied(pal.on_accent));
  if (on_send) {
    tip = cube::Tip{std::string(kSend), "This view with your marks, and what is picked, typed into the agent's prompt",
                    std::string(kSendKey), s};
    if (click) queue(state::terminal::Send{});
  }
  // The bar takes the click: it is no click on the model under it.
  if (pointer && inside(laid->bar, *pointer)) region.input.clicked = false;
  return tip;
}

// The first line is the stroke itself. An arrow adds a second line of three points: barb, tip,
// barb.
std::vector<std::vector<Point>> strokes(std::span<const Point> points, bool arrow) {
  std::vector<std::vector<Point>> out;
  if (points.empty()) return out;
  out.emplace_back(points.begin(), points.end());
  const std::size_t n = points.size();
  // A head needs a direction. One point, or two equal points at the end, would give a length of
  // zero to divide by, so the line stays without a head.
  if (!arrow || n < 2 || points[n - 1] == points[n - 2]) return out;
  const Point t = points[n - 1];
  // The direction runs from the tip back along the shaft, and the barbs are this direction turned
  // by 0.45 radians each way. With the tip at (100, 0) and the point before it at (80, 0), they
  // end near (89.2, -5.2) and (89.2, 5.2).
  const double dx = double(points[n - 2][0]) - t[0], dy = double(points[n - 2][1]) - t[1];
  const double len = std::hypot(dx, dy);
  const double ux = dx / len, uy = dy / len;
  const auto barb = [&](double a) {
    const double c = std::cos(a), s = std::sin(a);
    return Point{static_cast<float>(t[0] + 12.0 * (c * ux - s * uy)), static_cast<float>(t[1] + 12.0 * (s * ux + c * uy))};
  };
  out.push_back({barb(0.45), t, barb(-0.45)});
  return out;
}

// All halos go down before any ink, so the halo of an arrow's head cannot cover the ink of its
// shaft. The halo shows 2 units on each side of the ink.
void paint(renderer::Painter& painter, std::span<const Point> points, bool arrow, const renderer::Palette& palette) {
  const auto lines = strokes(points, arrow);
  for (const auto& line : lines) painter.polyline(line, false, 6.5f, premultiplied(palette.mark_halo));
  for (const auto& line : lines) painter.polyline(line, false, 2.5f, premultiplied(palette.mark_ink));
}

// An arrow keeps only its first and last points, a cloud becomes an ellipse, and any other tool
// keeps its points as they are. Empty input leaves first, since front and back need a point.
std::vector<Point> outline(state::markup::MarkTool tool, std::span<const Point> points) {
  using state::markup::MarkTool;
  if (points.empty()) return {};
  if (tool == MarkTool::Arrow) return {points.front(), points.back()};
  if (tool != MarkTool::Cloud) return {points.begin(), points.end()};
  const Point a = points.front(), b = points.back();
  const double cx = (double(a[0]) + b[0]) / 2.0, cy = (double(a[1]) + b[1]) / 2.0;
  // The absolute values make the direction of the drag irrelevant. A drag from (10, 20) to (50,
  // 40) gives the centre (30, 30) and radii 20 and 10.
  const double rx = std::abs(double(b[0]) - a[0]) / 2.0, ry = std::abs(double(b[1]) - a[1]) / 2.0;
  std::vector<Point> out;
  out.reserve(49);
  // 48 steps make 49 points; the last returns to the angle of the first, which closes the ellipse
  // without a closed polyline.
  for (int i = 0; i <= 48; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 48.0;
    out.push_back({static_cast<float>(cx + rx * std::cos(angle)), static_cast<float>(cy + ry * std::sin(angle))});
  }
  return out;
}

// The result is all or nothing: one point whose clip w is not above zero empties the whole mark.
// The test is written as a negation so that a NaN fails it as well.
std::vector<Point> on_screen(const ombric_core::camera::Camera& camera, const layout::Rect& rect,
                             std::span<const std::array<double, 3>> points) {
  // Projection times view, stored by columns, so the view is applied to a point first. Built once
  // and used for all the points.
  const ombric_core::camera::Mat4 pv = [&] {
    const auto p = camera.proj(), v = camera.view();
    ombric_core::camera::Mat4 m{};
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) m[c * 4 + r] += p[k * 4 + r] * v[c * 4 + k];
    return m;
  }();
  const double w = double(rect.x1) - rect.x0, h = double(rect.y1) - rect.y0;
  std::vector<Point> out;
  out.reserve(points.size());
  for (const auto& q : points) {
    double clip[4]{};
    for (int r = 0; r < 4; ++r) clip[r] = pv[r] * q[0] + pv[4 + r] * q[1] + pv[8 + r] * q[2] + pv[12 + r];
    // A mark reaching behind the eye would be drawn mirrored through the view: it is not drawn at all.
    if (!(clip[3] > 0.0)) return {};
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    // The vertical axis flips, as screen y grows downwards. In an 800 by 600 rectangle at the
    // origin, (0.5, 0.5) lands on (600, 150).
    out.push_back({static_cast<float>(rect.x0 + w * (nx + 1.0) / 2.0), static_cast<float>(rect.y0 + h * (1.0 - ny) / 2.0)});
  }
  return out;
}

}  // namespace tarnel_fe::viewport::markup
