// The 3D sketch's layer over the 3D view (camera, pointer, projection cut at the eye, strokes by style,
// point labels, the typed length) and its summary for the inspector.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ombric_core/camera.hpp"
#include "ombric_core/sketch3_mode.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::sketch::sketch3 {

namespace {

using ombric_sketch::editor::InputEvent;
using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::editor::Style3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
namespace vr = viewport::renderer;
using P2 = std::array<float, 2>;

// Multiplies a row-major matrix by the point with a fourth coordinate of 1. Index 3 of the result
// is w, which the callers test before they divide by it.
std::array<double, 4> clip_of(const Clip& m, const Vec3& p) {
  std::array<double, 4> out{};
  for (std::size_t r = 0; r < 4; ++r) out[r] = m[r * 4] * p.x + m[r * 4 + 1] * p.y + m[r * 4 + 2] * p.z + m[r * 4 + 3];
  return out;
}

// Divides by w and maps -1..1 onto the rectangle, with y turned over because screen y grows
// downwards. The caller must make sure w is above zero. In a rectangle 800 by 600 at the origin,
// (1, 1, 0, 2) lands at x = 1.5 / 2 * 800 = 600 and y = 0.5 / 2 * 600 = 150.
P2 screen_of(const std::array<double, 4>& c, const layout::Rect& rect) {
  const double x = rect.x0 + (1.0 + c[0] / c[3]) / 2.0 * rect.width();
  const double y = rect.y0 + (1.0 - c[1] / c[3]) / 2.0 * rect.height();
  return {static_cast<float>(x), static_cast<float>(y)};
}

std::array<double, 4> lerp(const std::array<double, 4>& a, const std::array<double, 4>& b, double t) {
  std::array<double, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
  // Rounding could leave w a little under the limit at a cut, and screen_of() divides by it next.
  out[3] = std::max(out[3], kMinW);
  return out;
}

// The clip matrix of a camera: projection × view, the camera's column-major matrices turned row-major.
Clip clip_matrix(const ombric_core::camera::Camera& camera) {
  const auto view = camera.view();
  const auto proj = camera.proj();
  Clip out{};
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      double sum = 0;
      // With column-major input, proj[k * 4 + r] is row r, column k and view[c * 4 + k] is row k,
      // column c, so the sum is the usual product and only the store is row-major.
      for (std::size_t k = 0; k < 4; ++k) sum += proj[k * 4 + r] * view[c * 4 + k];
      out[r * 4 + c] = sum;
    }
  }
  return out;
}

// The right and bottom edges are left out, so a pointer on the border of two adjoining rectangles
// belongs to one of them.
bool inside(const layout::Rect& r, float x, float y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// Paints one visible run. A filled stroke is painted as a convex area with a closed edge; another
// gets its halo first, so that the line lies on top of it. Colours with zero alpha are skipped.
void paint_run(vr::Painter& painter, const theme::Palette& colours, const Stroke& stroke, const std::vector<P2>& run) {
  const std::span<const P2> points = run;
  if (stroke.filled) {
    if (colours.slot(stroke.fill_slot).a != 0) painter.convex(points, colours.slot(stroke.fill_slot));
    const auto edge = colours.slot(stroke.slot);
    if (edge.a != 0) painter.polyline(points, true, stroke.width, edge);
    return;
  }
  if (stroke.halo > 0) {
    const auto halo = colours.slot(stroke.halo_slot);
    if (halo.a != 0) painter.polyline(points, false, stroke.halo, halo);
  }
  const auto colour = colours.slot(stroke.slot);
  // A transparent colour is turned into zero width, so the single test below covers both ways of
  // having no line to draw.
  const float width = colour.a == 0 ? 0.0f : stroke.width;
  if (width <= 0) return;
  if (stroke.dash > 0) {
    vr::dashed(painter, points, stroke.dash, stroke.gap, width, colour);
  } else {
    painter.polyline(points, false, width, colour);
  }
}

// The relations in the panel's order, by their argument of command 7.
constexpr std::uint8_t kPanelRelations[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 4, 5};

std::string counted(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Tells constraints that carry a measure from plain relations; panel() counts the former as
// dimensions.
bool dimension(const Constraint3& c) {
  return std::holds_alternative<Constraint3::Length>(c.kind) || std::holds_alternative<Constraint3::Angle>(c.kind) ||
         std::holds_alternative<Constraint3::Radius>(c.kind) || std::holds_alternative<Constraint3::Distance>(c.kind) ||
         std::holds_alternative<Constraint3::AxisDistance>(c.kind) ||
         std::holds_alternative<Constraint3::PlaneDistance>(c.kind);
}

}  // namespace

// Gives the number that stroke_of() and point_slot() are keyed on, so the three must change
// together. An axis style passes on the axis's own value, which those two read as 0 to 2.
std::uint8_t style_number(const Style3& style) {
  switch (style.kind) {
    case Style3::Kind::Axis: return static_cast<std::uint8_t>(style.axis);
    case Style3::Kind::Curve: return 3;
    case Style3::Kind::Construction: return 4;
    case Style3::Kind::Selected: return 5;
    case Style3::Kind::Hovered: return 6;
    case Style3::Kind::Linked: return 7;
    case Style3::Kind::Lost: return 8;
    case Style3::Kind::Preview: return 9;
    case Style3::Kind::DrawingPlane: return 11;
    case Style3::Kind::Plane: return 12;
  }
  // Reached only by a value outside the listed kinds, which is then drawn as an ordinary curve.
  return 3;
}

// Picks width, dash and palette slots for a style number. The slots are looked up in the palette
// at paint time, so the result holds no colours and does not depend on the theme.
Stroke stroke_of(std::uint8_t style) {
  switch (style) {
    case 0:
    case 1:
    // The axes take consecutive slots: style 0 gives 46, 1 gives 47 and 2 gives 48.
    case 2: return Stroke{.width = 1.5f, .slot = 46U + style};
    case 10: return Stroke{.width = 1.5f, .slot = 48};
    case 3: return Stroke{.width = 1.5f, .slot = 81};
    case 4: return Stroke{.width = 1.0f, .slot = 81, .dash = 6, .gap = 4};
    case 5:
    case 13: return Stroke{.width = 1.5f, .slot = 81, .halo = 6.0f, .halo_slot = 76};
    case 6: return Stroke{.width = 1.5f, .slot = 75};
    case 7: return Stroke{.width = 1.5f, .slot = 80};
    case 8: return Stroke{.width = 1.5f, .slot = 82};
    case 9: return Stroke{.width = 1.0f, .slot = 81};
    case 11: return Stroke{.width = 1.0f, .slot = 70, .filled = true, .fill_slot = 71};
    case 12: return Stroke{.width = 1.0f, .slot = 84, .dash = 6, .gap = 4};
    default: return Stroke{.width = 1.5f, .slot = 81};
  }
}

std::size_t point_slot(std::uint8_t style) {
  // Must use the same base slot as the axis case of stroke_of(), or an axis's point would differ
  // in colour from its line.
  if (style <= 2) return 46U + style;
  if (style <= 5 || style == 9) return 81;
  switch (style) {
    case 6: return 75;
    case 7: return 80;
    case 8: return 82;
    case 10: return 48;
    case 11: return 70;
    default: return 84;
  }
}

// The square in the top right corner that layer() keeps out of the sketch's pointer input. A view
// 1000 wide at the origin gives x 868 to 988 and y 12 to 132; one 500 wide gives x 404 to 492 and
// y 8 to 96.
layout::Rect cube_square(const layout::Rect& view) {
  const bool small = view.width() < 600;
  const float inset = small ? 8.0f : 12.0f, side = small ? 88.0f : 120.0f;
  return layout::Rect{view.x1 - inset - side, view.y0 + inset, view.x1 - inset, view.y0 + inset + side};
}

// Projects a polyline and splits it where it passes behind the eye, so one line can give several
// runs or none. Without the split, points with w near or below zero would be thrown across the
// screen.
std::vector<std::vector<P2>> runs(const Clip& clip, const layout::Rect& rect, std::span<const Vec3> points) {
  std::vector<std::vector<P2>> out;
  std::vector<P2> run;
  const auto end_run = [&] {
    // A run of one point has no segment to draw and is dropped. The clear that follows brings the
    // moved-from vector back to a known empty state.
    if (run.size() >= 2) out.push_back(std::move(run));
    run.clear();
  };
  std::optional<std::array<double, 4>> last;
  for (const Vec3& p : points) {
    const auto c = clip_of(clip, p);
    if (!last) {
      // A first point behind the limit adds nothing, but it is still kept as last so that the next
      // segment can be cut against it.
      if (c[3] >= kMinW) run.push_back(screen_of(c, rect));
      last = c;
      continue;
    }
    const auto& a = *last;
    const bool was = a[3] >= kMinW, is = c[3] >= kMinW;
    if (was && is) {
      run.push_back(screen_of(c, rect));
    } else if (was != is) {
      // The segment crosses w = kMinW: the visible side runs up to a cut just short of the eye, where w is a
      // thousandth of the visible end's (so the cut stays at a size the painter can draw).
      const double at = std::max(kMinW, 1e-3 * std::max(a[3], c[3]));
      // Exactly one end is on the visible side, so the two w values differ and the division is
      // sound. With w going from 10 to -10 and the thousandth in force, at is 0.01 and t = (0.01 -
      // 10) / (-20) = 0.4995.
      const double t = (at - a[3]) / (c[3] - a[3]);
      const auto cut = lerp(a, c, t);
      if (was) {
        run.push_back(screen_of(cut, rect));
        end_run();
      } else {
        // Coming back into view starts a new run at the cut; the run is empty here because leaving
        // view ended the previous one.
        run.push_back(screen_of(cut, rect));
        run.push_back(screen_of(c, rect));
      }
    }
    last = c;
  }
  // A line that is still visible at its last point has not been ended by a crossing, so its run is
  // added here.
  end_run();
  return out;
}

// Builds the inspector's summary anew from the active session, or none without one. The buttons it
// lists carry the command number and argument that run() takes.
std::optional<Panel> panel(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor3& editor = open->editor;
  Panel out;
  out.name = name(app);
  out.drawing = std::string(ombric_sketch::sketch3d::tools::tool_label(editor.tool)) + " \u00b7 drawing on " +
                plane_name(editor);
  const auto controls = editor.controls();
  // The same test as enabled(), but over a list of controls fetched once for the many commands
  // asked about below.
  const auto on = [&](const Command3& command) {
    return std::ranges::any_of(controls, [&](const auto& c) { return c.command == command && c.enabled; });
  };
  for (const std::uint8_t argument : kPanelRelations) {
    const auto command = command_of(kRelation, argument);
    // The dereference requires each number in kPanelRelations to be below kRelationCount; beyond
    // that command_of() gives none.
    if (on(*command)) out.relations.push_back({std::string(command->label()), kRelation, argument});
  }
  static constexpr std::pair<std::string_view, std::uint8_t> kActions[] = {
      {"Dimension", kDimension}, {"Bend radius", kBendRadius}, {"Fully Define", kFullyDefine}};
  for (const auto& [label, number] : kActions) {
    if (on(*command_of(number, 0))) out.actions.push_back({std::string(label), number, 0});
  }
  std::size_t lines = 0, arcs = 0, splines = 0;
  for (const Entity3& entity : editor.sketch.entities.values) {
    if (std::holds_alternative<Entity3::Line>(entity.kind)) ++lines;
    if (std::holds_alternative<Entity3::Arc>(entity.kind)) ++arcs;
    if (std::holds_alternative<Entity3::Spline>(entity.kind)) ++splines;
  }
  std::vector<std::string> parts;
  if (lines > 0) parts.push_back(counted(lines, "line"));
  if (arcs > 0) parts.push_back(counted(arcs, "arc"));
  if (splines > 0) parts.push_back(counted(splines, "spline"));
  // The separator goes before each part but the first: two lines and one arc read "2 lines · 1
  // arc", and kinds with a count of zero have no part.
  for (std::size_t k = 0; k < parts.size(); ++k) out.drawn += (k > 0 ? " \u00b7 " : "") + parts[k];
  if (parts.empty()) out.drawn = "nothing yet";
  for (const Constraint3& c : editor.sketch.constraints.values) out.dimensions += dimension(c) ? 1 : 0;
  if (editor.sketch.entities.empty()) {
    out.path.emplace_back("Nothing yet \u00b7 L Line, N Spline, A Arc");
  } else {
    for (auto& problem : editor.sketch.check_path_in(editor.unit)) out.path.push_back(std::move(problem.message));
    // Has to be set before the next line, which puts a good-news sentence into the same list and
    // would make it look like a problem.
    out.problems = !out.path.empty();
    if (out.path.empty()) out.path.emplace_back("One path, ready for Sweep");
  }
  const std::string plane = plane_name(editor);
  out.active_plane = plane == "YZ" ? 1 : plane == "ZX" ? 2 : 0;
  out.freedom = editor.report.degrees_of_freedom;
  return out;
}

// Runs once per frame while a 3D sketch is active: it gives the editor this frame's camera, then
// the pointer, and paints afterwards, so the picture already shows what the input changed.
void layer(viewport::Region& region, const layout::Rect& rect, state::AppState& app) {
  // Nothing to do on the frames of a design without an open 3D sketch.
  auto* open = session_mut(app);
  if (open == nullptr) return;
  const auto camera = canvas::camera(region, app, rect);
  const Clip clip = clip_matrix(camera);
  const auto& in = region.input;
  // The pointer counts only inside the view and outside the corner square, so a click in that
  // square does not also draw a point.
  const bool over = in.pointer && in.hovered && inside(rect, (*in.pointer)[0], (*in.pointer)[1]) &&
                    !inside(cube_square(rect), (*in.pointer)[0], (*in.pointer)[1]);
  Editor3& editor = open->editor;
  // Set before any pointer event, because the editor has to relate positions in the view to points
  // in space with the same matrix the painting uses.
  editor.view = ombric_sketch::sketch3d::view::View3{clip, rect.width(), rect.height()};
  editor.refresh();
  // 4.
  if (over) {
    // Positions are relative to the view's corner, matching the width and height given to the
    // editor: with x0 at 200, a pointer at 350 becomes 150.
    const ombric_sketch::model::Vec2 at{(*in.pointer)[0] - rect.x0, (*in.pointer)[1] - rect.y0};
    // The move goes ahead of the press so that the editor has the current position when the press
    // arrives.
    editor.input(InputEvent{InputEvent::Move{at}});
    if (in.pressed[0]) {
      editor.input(InputEvent{InputEvent::Press{
          .modifiers = {.shift = in.mods.shift, .command = in.mods.cmd, .alt = in.mods.alt}, .at = at}});
      if (editor.message) app.queue_action(state::action::Refuse{*editor.message});
    }
    if (in.clicked && in.click_count == 2) {
      // A double click ends a running chain if there is one; otherwise it asks for Done through
      // the action queue, so the session is not closed while this function still uses it.
      if (enabled(editor, Command3::Finish{})) {
        editor.command(Command3::Finish{});
      } else {
        app.queue_action(state::action::Done{});
      }
    }
  } else {
    editor.input(InputEvent{InputEvent::Leave{}});
  }
  // Sent wherever the pointer is, so a drag that began in the view ends even when the button comes
  // up outside it.
  if (in.released[0]) editor.input(InputEvent{InputEvent::Release{}});
  // 5-7.
  const theme::Palette& colours = region.palette.theme != nullptr ? *region.palette.theme : theme::LIGHT;
  const auto paint = editor.paint_layers();
  for (const auto& line : paint.polylines) {
    const Stroke stroke = stroke_of(style_number(line.style));
    // Each visible run is painted separately; joining them would draw a false line between the
    // places where the curve leaves and re-enters view.
    for (const auto& run : runs(clip, rect, line.points)) paint_run(region.painter, colours, stroke, run);
  }
  const theme::TypeStyle label_style{11, 14, 500, theme::Face::Sans};
  for (const auto& label : paint.labels) {
    const auto c = clip_of(clip, label.at);
    // Written as a negated comparison so that a w that is not a number is skipped along with zero
    // and negative ones.
    if (!(c[3] > 0)) continue;
    const P2 p = screen_of(c, rect);
    if (label.text) {
      const auto size = region.painter.text_size(*label.text, label_style);
      // The text starts 4 to the right of its point and its bottom edge sits 4 above it, so it
      // does not cover the point.
      region.painter.text(p[0] + 4, p[1] - 4 - size[1], *label.text, label_style, colours.slot(18));
    } else {
      region.painter.disc(p[0], p[1], 2.5f, colours.slot(point_slot(style_number(label.style))));
    }
  }
  // 8.
  if (const auto& entry = editor.dimension_entry) {
    const auto c = clip_of(clip, entry->at);
    if (c[3] > 0) {
      const P2 p = screen_of(c, rect);
      const theme::TypeStyle value_style{13, 16, 400, theme::Face::Numeric};
      const std::string text = entry->text + "\u258f";
      const auto size = region.painter.text_size(text, value_style);
      // The added 16 and 8 are the padding of both sides together, which is why the text starts 8
      // and 4 in from the corner. A text of 40 by 16 gets a box of 56 by 24, centred on the
      // entry's point.
      const float w = size[0] + 16, h = size[1] + 8;
      const layout::Rect box{p[0] - w / 2, p[1] - h / 2, p[0] + w / 2, p[1] + h / 2};
      region.painter.fill_rect(box, 6, colours.slot(40));
      region.painter.stroke_rect(box, 6, 1.0f, colours.slot(21));
      region.painter.text(box.x0 + 8, box.y0 + 4, text, value_style, colours.slot(17));
    }
  }
}

}  // namespace tarnel_fe::sketch::sketch3
