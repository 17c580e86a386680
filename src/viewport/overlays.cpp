// The 3D frame's overlays, painted over the drawn scene in a fixed order, each only when its state holds.
#include "tarnel_fe/viewport/overlays.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "ombric_core/preview.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/named.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/theme/parts.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/dof_chips.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/plane_chips.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::overlay {
namespace {

using ombric_core::selection::item::Item;
namespace sel = ombric_core::selection;
using P3 = std::array<double, 3>;

constexpr float HANDLE_SHAFT = 40.0f;
// Offsets are in points with y running down, so positive ones place a chip to the right of and
// below its anchor.
constexpr float CHIP_OFFSET = 8.0f;
constexpr float INSERT_OFFSET = 14.0f;
constexpr float INSERT_HEIGHT = 20.0f;
constexpr float AXIS_POINTS = 26.0f;
constexpr int AXIS_PIECES = 6;
constexpr renderer::TypeStyle AXIS_LETTER{11, 14, 600, theme::Face::Sans};

// The borders count as inside on all four sides.
bool contains(const layout::Rect& r, V2 p) { return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1; }

// What the overlays share: the frame, its projector and the thread's length unit.
struct Paint {
  // Held by reference, so changes such as a repaint request reach the caller's frame. The
  // projector is built once from the camera and rectangle, which must therefore stay the same
  // throughout a paint.
  Frame& f;
  renderer::Painter& painter;
  const renderer::Palette& pal;
  renderer::Projector view;

  V2 at(const P3& p) const { return view.at(p); }
  V2 at(const cadkernel::math::Vec3& p) const { return view.at(P3{p.x, p.y, p.z}); }
  ombric_core::camera::Camera core_camera() const {
    const scene::Box& b = f.content;
    return gpu::core_camera(f.camera, f.rect.width(), f.rect.height(),
                            nav::Box3f{{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}});
  }
  // Whatever shows the model hides the point: the design's scene with the core camera, the assembly view, or
  // the viewport scene.
  bool hidden(const P3& p) const {
    const std::array<float, 3> q{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    if (f.assembly != nullptr) return asm_::hidden(*f.assembly, q);
    if (f.gpu_scene && f.core) return gpu::hidden(*f.core, core_camera(), q);
    if (f.view.scene) return pick::hidden(*f.view.scene, f.camera, f.rect, q);
    // With no scene to ask, nothing is hidden and the overlays are drawn whole.
    return false;
  }
  void chip(std::string_view text, V2 anchor) {
    renderer::named_chip(painter, {}, std::nullopt, text, false, pal, anchor[0] + CHIP_OFFSET, anchor[1] + CHIP_OFFSET);
  }
};

bool picked(const state::document::Document& doc, const Item& item) {
  return std::find(doc.selection.begin(), doc.selection.end(), item) != doc.selection.end();
}
// Picked or hovered, the shared test for the hot look of datum planes, reference features and
// origin axes.
bool lit(const state::document::Document& doc, const Item& item) {
  return picked(doc, item) || (doc.hovered && *doc.hovered == item);
}

double mm_per_unit() { return ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH); }

// Coarser units get more decimals so that small lengths stay visible: a step of 0.01 mm needs
// three decimals in centimetres and five in metres.
std::uint32_t unit_decimals() {
  using ombric_part::feature::LengthUnit;
  switch (ombric_core::sketch_mode::LENGTH) {
    case LengthUnit::Centimeter: return 3;
    case LengthUnit::Meter: return 5;
    case LengthUnit::Inch: return 4;
    default: return 2;
  }
}

// 1. The outlines of picks the edited feature lost, on the bodies before it.
void lost_picks(Paint& p) {
  const Frame& f = p.f;
  // Runs only while an existing feature is being edited, since the lines are looked up on the
  // state before that feature. Without the engine or the core scene there is nothing to look them
  // up in.
  if (!f.gpu_scene || f.engine == nullptr || !f.core || !f.doc.armed || !f.doc.armed->edit || !f.doc.armed->feature)
    return;
  for (const Item& item : f.doc.selection) {
    const auto* pick = std::get_if<Item::Pick>(&item.value);
    if (pick == nullptr) continue;
    for (const auto& line : gpu::before_lines(f.engine->part(), *f.core, *f.doc.armed->feature, pick->pick)) {
      std::vector<V2> pts;
      pts.reserve(line.size());
      for (const auto& q : line) pts.push_back(p.at(q));
      p.painter.polyline(pts, false, 3.0f, renderer::premultiplied(p.pal.hot));
    }
  }
}

// 2. The standard planes' chips where the scene painter did not paint them.
void plane_chips(Paint& p) {
  const Frame& f = p.f;
  // Chips are added here only for the design's scene or an assembly; on the remaining path the
  // scene painter has already done so.
  if (!f.view.scene || (!f.gpu_scene && f.assembly == nullptr)) return;
  renderer::plane_chips(p.painter, f.rect, p.view, f.view.scene->planes, renderer::Marks::of(f.doc), p.pal);
}

// The callbacks capture `p` by reference, so the projector must not outlive the Paint it was made
// from.
datum::Projector datum_projector(const Paint& p) {
  datum::Projector pr;
  pr.screen = [&p](const P3& q) { return p.at(q); };
  pr.point_length = [&p](const P3& q) {
    const V2 a = p.at(q);
    // One unit along the view's right direction stays at the same depth, so its screen length is
    // the local scale. If it spans 4 points, a point is 0.25 units long. A zero or non-finite span
    // gives 0, which users of `point_length` must expect.
    const V2 b = p.at(P3{q[0] + p.view.r[0], q[1] + p.view.r[1], q[2] + p.view.r[2]});
    const double d = std::hypot(double(b[0]) - a[0], double(b[1]) - a[1]);
    return d > 0.0 && std::isfinite(d) ? 1.0 / d : 0.0;
  };
  return pr;
}

datum::ModelBox model_box(const scene::Box& c) { return {c.min[0], c.min[1], c.min[2], c.max[0], c.max[1], c.max[2]}; }

// Wraps a datum feature's id as a selection item, so it can be compared with the picks and the
// hovered item.
Item datum_item(std::uint64_t feature) {
  return Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Datum{feature}}}};
}

// A picked or hovered datum plane's outline over the scene, each side in pieces left out where hidden.
void hot_outline(Paint& p, const datum::Datum& d) {
  constexpr int PIECES = 8;
  const renderer::Rgba8 hot = renderer::premultiplied(p.pal.hot);
  for (std::size_t k = 0; k < 4; ++k) {
    const P3& a = d.corners[k];
    const P3& b = d.corners[(k + 1) % 4];
    const auto along = [&](double t) { return P3{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t}; };
    for (int piece = 0; piece < PIECES; ++piece) {
      // One test at a piece's middle decides the whole piece: the first runs from 0 to 1/8 of the
      // side and is tested at 1/16. More pieces follow the model's silhouette more closely but
      // cost more tests.
      if (p.hidden(along((piece + 0.5) / PIECES))) continue;
      const V2 seg[2] = {p.at(along(double(piece) / PIECES)), p.at(along(double(piece + 1) / PIECES))};
      p.painter.polyline(seg, false, 1.5f, hot);
    }
  }
}

// 3. Datum planes: their fills and outlines lie under the model (drawn with the scene), the outline of a
// picked or hovered one in `hot` and the name chips over it; then the reference features.
void datum_planes(Paint& p) {
  const Frame& f = p.f;
  if (f.sketching || f.engine == nullptr) return;
  const datum::ModelBox box = model_box(f.content);
  // Rectangles already taken by chips and marks. It grows as painting goes on, so the order of the
  // loops below decides which names are placed first.
  std::vector<layout::Rect> placed;
  for (const datum::Datum& d : datum::of(f.engine->part(), box)) {
    std::array<V2, 4> quad{};
    for (std::size_t k = 0; k < 4; ++k) quad[k] = p.at(d.corners[k]);
    // `datum_quads` gives the same planes a hot edge, but under the model. This draws the visible
    // pieces again on top.
    if (f.gpu_scene && lit(f.doc, datum_item(d.feature))) hot_outline(p, d);
    placed.push_back(datum::name_chip_clear(p.painter, f.rect, quad, d.name, placed, p.pal));
  }
  const datum::Projector pr = datum_projector(p);
  const V2 origin = p.at(P3{0, 0, 0});
  for (const datum::Reference& r : datum::references(f.engine->part(), box)) {
    // A form's own marks are entered before its name is painted, so they are known when the name
    // is placed.
    for (const layout::Rect& m : datum::marks(r.form, pr)) placed.push_back(m);
    const datum::Role role = lit(f.doc, Item{Item::Feature{r.feature}}) ? datum::Role::Lit : datum::Role::Normal;
    datum::paint_form(p.painter, f.rect, r.form, r.name, role, pr, placed, origin, p.pal);
  }
  // What the design's preview makes: a reference form, or a plane.
  if (!f.engine->shown) return;
  using ChangePtr = std::shared_ptr<const ombric_core::preview::Change>;
  // The preview's result can be of another kind, or hold a null pointer. Either way there is no
  // shape to show.
  const auto* change = std::get_if<ChangePtr>(&f.engine->shown->result);
  if (change == nullptr || *change == nullptr) return;
  const ombric_core::preview::Change& made = **change;
  const std::string& name = f.engine->shown->feature.name;
  const datum::RefForm form =
      datum::form_of(made.kind_key, made.axis, std::nullopt, made.path ? &*made.path : nullptr, box);
  if (!std::holds_alternative<datum::RefForm::None>(form.value))
    datum::paint_form(p.painter, f.rect, form, name, datum::Role::Made, pr, placed, origin, p.pal);
  // A plane feature's plane, as `datum::of` counts them once built.
  if (made.plane && made.kind_key != "sketch" && made.kind_key != "coordinate_system" && !made.kind_key.empty())
    datum::paint_one(p.painter, f.rect, datum::patch(*made.plane, box), name, p.core_camera(), p.pal,
                     {f.rect.x0, f.rect.y0});
}

// The named number of the armed command, if set.
std::optional<double> armed_value(const state::document::Document& doc, std::string_view name) {
  if (!doc.armed) return std::nullopt;
  for (const auto& [n, v] : doc.armed->values)
    if (n == name) return v;
  return std::nullopt;
}

// 4. Edge values on the design's scene: each picked edge's length, or the Chamfer's or Fillet's size at the
// last picked edge.
void edge_values(Paint& p) {
  const Frame& f = p.f;
  if (!f.gpu_scene || f.engine == nullptr || !f.core) return;
  gpu::Design d;
  d.scene = f.core;
  d.part = &f.engine->part();
  const std::string_view command = f.doc.armed ? std::string_view(f.doc.armed->command) : std::string_view();
  const bool chamfer = command == "Chamfer", fillet = command == "Fillet";
  // There are two modes: with nothing armed each picked edge gets its length, and with Chamfer or
  // Fillet armed only the last one gets a chip. Any other armed command shows no edge values.
  if (f.doc.armed && !chamfer && !fillet) return;
  std::optional<gpu::EdgePlate> last;
  for (const Item& item : f.doc.selection) {
    const auto* pick = std::get_if<Item::Pick>(&item.value);
    if (pick == nullptr) continue;
    const auto plate = d.edge_plate(pick->pick);
    // Picks without an edge plate are passed over, so a face picked last does not take the chip
    // away from the edge before it.
    if (!plate) continue;
    if (!f.doc.armed) p.chip(edge_length(plate->length), p.at(plate->middle));
    last = plate;
  }
  if (!f.doc.armed || !last) return;
  const std::string_view name = chamfer ? "Distance" : "Radius";
  // Until the command has its own value, 1 mm for a chamfer and 2 mm for a fillet are shown,
  // converted to the current unit: 0.1 and 0.2 in centimetres.
  const double value = armed_value(f.doc, name).value_or((chamfer ? 1.0 : 2.0) / mm_per_unit());
  const std::string text = props::expr::with_unit(props::expr::Kind::Length, value);
  p.chip(fillet ? "R" + text : text, p.at(last->middle));
}

// 5. The witness line of the measurement.
void measurement(Paint& p) {
  const auto m = state::analysis::measured(p.f.app);
  // The result is checked on two levels, first the outer value and then the measurement within.
  // The line needs two marks, and further marks are not used.
  if (!m || !m->has_value() || (*m)->marks.size() < 2) return;
  renderer::witness(p.painter, p.pal, p.at((*m)->marks[0]), p.at((*m)->marks[1]));
}

// 6. The centre of mass while Inspect shows Mass & CG.
void centre_of_mass(Paint& p) {
  // Checked before the mass is asked for, so nothing is requested while that view is off.
  if (!state::analysis::inspect_on(p.f.app, "Mass & CG")) return;
  const auto m = state::analysis::mass(p.f.app);
  if (!m) return;
  // Without a mass the point is labelled as the centre of volume instead of CG.
  renderer::cg_disc(p.painter, m->mass ? "CG" : "Centre of volume", p.pal, p.at(m->centre));
}

// The freedom plates of an assembly-like model's parts.
void freedom_plates(Paint& p) {
  if (p.f.view.scene) renderer::dof_chips(p.painter, p.f.rect, p.f.camera, *p.f.view.scene, p.f.doc, p.pal);
}

// The freedoms Mate's proposed mate leaves the part it moves, as arrows on that part.
void mate_freedoms(Paint& p) {
  const auto* m = state::asm_mate::mating(p.f.app);
  // Arrows need a staged mate and a named moving part. `p.f.assembly` is dereferenced below
  // without a check, so this may be called only where an assembly view exists, as in
  // `assembly_marks`.
  if (m == nullptr || !m->view.staged || !m->view.moving || m->view.moving->empty()) return;
  const auto colour = theme::freedom_arrow(p.pal.theme != nullptr ? *p.pal.theme : theme::LIGHT);
  for (const auto& axis : m->view.axes)
    asm_::freedom_arrow(p.painter, *p.f.assembly, *m->view.moving, asm_::Freedom{axis.at, axis.dir, axis.turn}, colour);
}

// 7. The assembly's marks: plane chips, the parts' badges unless a placement is under way, the measurement,
// the parts' freedom plates and the freedoms of the mate being made.
void assembly_marks(Paint& p) {
  Frame& f = p.f;
  plane_chips(p);
  const auto* engine = state::asm_::asm_of(f.app, f.doc.id);
  const auto* insert = state::asm_insert::active(f.app);
  // Placing covers both Insert carrying a new part and a part being dragged; the badges stay away
  // until either ends.
  const bool placing = (insert != nullptr && insert->placing) || (engine != nullptr && engine->dragging);
  if (engine != nullptr && !placing) {
    const auto filter = state::asm_::badged(f.app);
    // A null filter means that no subset of parts was asked for.
    asm_::chips(p.painter, *f.assembly, engine->facts.parts, filter ? &*filter : nullptr, p.pal);
  }
  if (const auto m = state::asm_mate::asm_measured(f.app); m && m->has_value() && (*m)->points.size() >= 2)
    renderer::witness(p.painter, p.pal, p.at((*m)->points[0]), p.at((*m)->points[1]));
  freedom_plates(p);
  mate_freedoms(p);
}

// 8. The origin axes: on the scene painter's path their lines too, in six pieces each left out where hidden.
void origin_marks(Paint& p) {
  const Frame& f = p.f;
  if (f.sketching) return;
  // Nothing is returned when the origin falls outside the view, so then neither axes nor
  // highlights are drawn.
  const auto axes = origin_axes(f.camera, f.rect);
  if (!axes) return;
  const bool lines = !(f.gpu_scene || f.assembly != nullptr);
  // Turns 26 points into model units at the target plane: a view 200 units high over 520 points
  // gives 10 units. `origin_axes` uses the same formula, so the hidden tests here match the ends
  // it projected.
  const double length = AXIS_POINTS * f.camera.height / f.rect.height();
  const std::array<renderer::Colour, 3> colours{p.pal.axis_x, p.pal.axis_y, p.pal.axis_z};
  const bool origin_hidden = p.hidden(P3{0, 0, 0});
  for (std::size_t k = 0; k < 3; ++k) {
    const AxisShown& a = (*axes)[k];
    const renderer::Rgba8 c = renderer::premultiplied(colours[k]);
    // An axis pointing at or away from the viewer has no usable screen direction, so a disc stands
    // in for its line and letter.
    if (a.end_on) {
      if (!origin_hidden) p.painter.disc(a.origin[0], a.origin[1], 4.0f, c);
      continue;
    }
    if (lines) {
      for (int piece = 0; piece < AXIS_PIECES; ++piece) {
        P3 middle{};
        // The middle of each piece, in model space, stands for the whole piece; the first is
        // tested at 1/12 of the axis length.
        middle[k] = length * (piece + 0.5) / AXIS_PIECES;
        if (p.hidden(middle)) continue;
        const float t0 = float(piece) / AXIS_PIECES, t1 = float(piece + 1) / AXIS_PIECES;
        const V2 seg[2] = {{a.origin[0] + (a.end[0] - a.origin[0]) * t0, a.origin[1] + (a.end[1] - a.origin[1]) * t0},
                           {a.origin[0] + (a.end[0] - a.origin[0]) * t1, a.origin[1] + (a.end[1] - a.origin[1]) * t1}};
        p.painter.polyline(seg, false, 1.5f, c);
      }
    }
    P3 end{};
    end[k] = length;
    // Only the letter depends on the axis end. Line pieces already drawn remain when the end is
    // behind the model.
    if (p.hidden(end)) continue;
    const std::string_view letter = k == 0 ? "X" : k == 1 ? "Y" : "Z";
    const V2 size = p.painter.text_size(letter, AXIS_LETTER);
    // The letter's centre lies 8 points past the end along the axis, and half the text size is
    // taken off to find where the text starts.
    const V2 centre{a.end[0] + 8.0f * a.dir[0], a.end[1] + 8.0f * a.dir[1]};
    p.painter.text(centre[0] - size[0] / 2, centre[1] - size[1] / 2, letter, AXIS_LETTER, c);
  }
  // Drawn after the axes so that the dot covers the point where they meet.
  if (!origin_hidden) p.painter.disc((*axes)[0].origin[0], (*axes)[0].origin[1], 2.0f, renderer::premultiplied(p.pal.ink_muted));
  for (std::size_t k = 0; k < 3; ++k) {
    // The loop index is cast straight to the axis value, so the enum's first three values must
    // stay in the X, Y, Z order of `origin_axes`. The highlight has no hidden test and shows
    // through the model.
    const Item axis{Item::Axis{ombric_core::form::WorldAxis{static_cast<ombric_core::form::WorldAxis::Value>(k)}}};
    if (!lit(f.doc, axis)) continue;
    const V2 seg[2] = {(*axes)[k].origin, (*axes)[k].end};
    p.painter.polyline(seg, false, 2.0f, renderer::premultiplied(p.pal.hot));
  }
}

// 9. The insert sentence by the pointer while Insert places a part.
void insert_sentence(Paint& p) {
  Frame& f = p.f;
  const auto* insert = state::asm_insert::active(f.app);
  const auto& pointer = f.region.input.pointer;
  // The pointer must be over this view; elsewhere no sentence follows it.
  if (insert == nullptr || !insert->placing || !pointer || !contains(f.rect, *pointer)) return;
  const auto sentence = state::asm_insert::insert_sentence(f.app);
  if (!sentence || sentence->empty()) return;
  std::optional<layout::Rect> card;
  if (f.region.context != nullptr) card = props::card_rect(*f.region.context);
  // The width is measured first because `insert_chip` needs it to decide on which side of the
  // pointer the chip fits.
  const float width = renderer::named_chip_size(p.painter, std::nullopt, *sentence)[0];
  const layout::Rect at = insert_chip(*pointer, width, f.rect, card);
  renderer::named_chip(p.painter, {}, std::nullopt, *sentence, false, p.pal, at.x0, at.y0);
}

// 11. Without the design's scene: each picked edge of the viewport scene with its length.
void edge_facts(Paint& p) {
  const Frame& f = p.f;
  // Counterpart of `edge_values`, which needs the design's scene; the opposite test on `gpu_scene`
  // keeps an edge from being labelled by both.
  if (f.gpu_scene || !f.view.scene) return;
  const scene::Scene& s = *f.view.scene;
  for (const Item& item : f.doc.selection) {
    // A fresh set for each item turns that one pick into part and edge numbers, so a pick covering
    // several edges labels each of them.
    renderer::Lit l;
    l.add(f.doc, item);
    for (const auto& [part, id] : l.edges) {
      // Part numbers are checked against the scene at hand, and a part may have no geometry in it.
      if (part >= s.geos.size() || !s.geos[part]) continue;
      const auto e = s.geos[part]->edge_facts(id);
      if (!e) continue;
      p.chip(edge_length(e->length), p.view.at(e->position));
    }
  }
}

// The normal and centre a standard plane offers a sketch: Top, Front or Right by its item.
std::optional<std::pair<P3, scene::RefPlane>> standard_plane(const Item& item) {
  const auto* plane = std::get_if<Item::Plane>(&item.value);
  const auto* st = plane != nullptr ? std::get_if<sel::item::PlaneItem::Standard>(&plane->plane.value) : nullptr;
  if (st == nullptr) return std::nullopt;
  const auto standard = scene::plane_of_item(static_cast<std::uint8_t>(st->plane.value));
  if (!standard) return std::nullopt;
  switch (*standard) {
    case scene::RefPlane::Top: return std::pair{P3{0, 0, 1}, *standard};
    // Front faces -Y, towards the viewer at azimuth 0, whose view direction is +Y.
    case scene::RefPlane::Front: return std::pair{P3{0, -1, 0}, *standard};
    case scene::RefPlane::Right: return std::pair{P3{1, 0, 0}, *standard};
  }
  return std::nullopt;
}

// 12. With Sketch armed, the flat face or standard plane under the pointer: an arrow along its normal from
// its centre and the cue naming it by the pointer.
void sketch_offer(Paint& p) {
  const Frame& f = p.f;
  const auto& pointer = f.region.input.pointer;
  // The pointer must be over the view as well as an item hovered, because the cue is placed at the
  // pointer itself.
  if (f.sketching || !f.doc.armed || f.doc.armed->command != "Sketch" || !f.doc.hovered || !pointer ||
      !f.region.input.hovered || !contains(f.rect, *pointer))
    return;
  const Item& item = *f.doc.hovered;
  std::optional<std::pair<P3, P3>> normal_at;
  std::string label;
  if (const auto plane = standard_plane(item)) {
    // The centre of the plane's rectangle as shown, else the origin.
    P3 centre{0, 0, 0};
    const scene::RefPlane kind = plane->second;
    if (f.view.scene) {
      for (const scene::PlaneRect& r : f.view.scene->planes) {
        if (r.kind != kind) continue;
        // Reset for each match before the four corners add a quarter each, so the sum is one
        // rectangle's centre. For corners at x = 0, 10, 10 and 0 that is 5.
        centre = {0, 0, 0};
        for (const scene::F3& c : r.corners())
          for (std::size_t k = 0; k < 3; ++k) centre[k] += c[k] / 4.0;
      }
    }
    normal_at = std::pair{plane->first, centre};
    label = std::string(scene::name_of(plane->second));
  } else if (const auto* pick = std::get_if<Item::Pick>(&item.value);
             pick != nullptr && f.engine != nullptr && f.core && sketch::flat_face(f.app, item)) {
    const auto n = pick->pick.face_normal(f.engine->part(), *f.core);
    const auto a = pick->pick.anchor(f.engine->part(), *f.core);
    // The arrow needs both a direction and a starting point, so a face lacking either gets no
    // arrow and no cue.
    if (!n || !a) return;
    normal_at = std::pair{P3{n->x, n->y, n->z}, P3{a->x, a->y, a->z}};
    label = state::design::pick_label(f.app, item).value_or("Face");
  } else if (pick != nullptr && !f.core && f.flat_face) {
    // The viewport scene's face, where no design scene answers.
    const auto& [n, c] = *f.flat_face;
    normal_at = std::pair{P3{n.x, n.y, n.z}, P3{c.x, c.y, c.z}};
    label = state::design::pick_label(f.app, item).value_or("Face");
  }
  if (!normal_at) return;
  const auto f3 = [](const P3& v) {
    return scene::F3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  };
  // An arrow may not be possible for this view. The cue by the pointer is drawn either way, so the
  // target is still named.
  if (const auto arrow = renderer::arrow_at(f.rect, f.camera, f3(normal_at->second), f3(normal_at->first)))
    renderer::manipulator(p.painter, false, p.pal.handle_accent, p.pal.mark_halo, arrow->first, arrow->second, 12.0f);
  renderer::offer_cue(p.painter, label, p.pal, (*pointer)[0], (*pointer)[1]);
}

// 13. The Revolve angle chip.
void angle_chip(Paint& p) {
  if (!p.f.angle) return;
  const AngleChip& a = *p.f.angle;
  renderer::named_chip(p.painter, {}, std::nullopt, a.text, a.hot, p.pal, a.rect.x0, a.rect.y0);
}

// Shared by the section and value handles. While dragged, the chip gives way to a card with the
// step line, at the same position, and a ruler is added if it has entries.
void handle(Paint& p, const Handle& h) {
  renderer::manipulator(p.painter, h.hot, p.pal.handle_accent, p.pal.mark_halo, h.arrow.base, h.arrow.dir, HANDLE_SHAFT);
  if (h.dragging) {
    renderer::scrub_card(p.painter, h.name + " " + h.value, props::expr::step_line(props::expr::Kind::Length), p.pal,
                         h.arrow.chip.x0, h.arrow.chip.y0);
    if (!h.ruler.empty()) renderer::ruler(p.painter, p.f.rect, p.f.camera, h.ruler, h.ruler_dir, p.pal, h.ruled);
  } else {
    renderer::named_chip(p.painter, {}, h.name, h.value, false, p.pal, h.arrow.chip.x0, h.arrow.chip.y0);
  }
}

// 14. With Pattern armed and previewing, the seeds' box gives the count and spacing on an arrow from its
// centre along the pattern's direction (a circular pattern's axis).
void pattern_seeds(Paint& p) {
  const Frame& f = p.f;
  // The figures are read from the previewed feature rather than the command's inputs, so nothing
  // is drawn until a preview exists.
  if (!f.doc.armed || f.doc.armed->command != "Pattern" || f.engine == nullptr || !f.engine->shown) return;
  const auto& kind = f.engine->shown->feature.kind;
  const auto* pattern = kind.as<ombric_part::feature::FeatureKind::Pattern>();
  if (pattern == nullptr) return;
  const auto box = engine::command::seeds_box(f.engine->part(), kind);
  // An empty box has no meaningful centre to start the arrow from.
  if (!box || box->is_empty()) return;
  std::string text;
  cadkernel::math::Vec3 direction;
  if (const auto* linear = std::get_if<ombric_part::feature::Pattern::Linear>(&pattern->pattern.kind)) {
    text = "\u00d7" + std::to_string(linear->count) + " \u00b7 " +
           props::expr::with_unit(props::expr::Kind::Length, linear->spacing);
    direction = linear->direction;
  } else if (const auto* circular = std::get_if<ombric_part::feature::Pattern::Circular>(&pattern->pattern.kind)) {
    text = "\u00d7" + std::to_string(circular->count) + " \u00b7 " +
           props::expr::with_unit(props::expr::Kind::Angle, circular->angle);
    direction = circular->axis;
  } else {
    // Kinds of pattern other than linear and circular have no single direction to show.
    return;
  }
  const scene::F3 centre{static_cast<float>((box->min.x + box->max.x) / 2), static_cast<float>((box->min.y + box->max.y) / 2),
                         static_cast<float>((box->min.z + box->max.z) / 2)};
  const auto arrow = renderer::arrow_at(f.rect, f.camera, centre,
                                        scene::F3{static_cast<float>(direction.x), static_cast<float>(direction.y),
                                                  static_cast<float>(direction.z)});
  if (!arrow) return;
  // The manipulator returns the place for its label, so the chip follows the arrow wherever that
  // ends up.
  const V2 chip = renderer::manipulator(p.painter, false, p.pal.handle_accent, p.pal.mark_halo, arrow->first,
                                        arrow->second, HANDLE_SHAFT);
  renderer::named_chip(p.painter, {}, std::nullopt, text, false, p.pal, chip[0], chip[1]);
}

// 15. The section handle, then the value arrow.
void handles(Paint& p) {
  if (p.f.section) handle(p, *p.f.section);
  // Drawn second, so the value arrow lies over the section handle where they overlap.
  if (p.f.value) handle(p, *p.f.value);
}

// 16. The orbit pivot, fading out after the orbit.
void orbit_pivot(Paint& p) {
  Frame& f = p.f;
  OrbitMemory& orbit = f.view.orbit;
  if (!orbit.pivot) return;
  const auto fade = pivot_opacity(f.view.gesture == Gesture::Orbit, orbit.fade_from, f.region.now);
  // The end of the fade clears the remembered pivot, so painting changes the view's state here and
  // later frames leave at the first test.
  if (!fade) {
    orbit.pivot.reset();
    return;
  }
  // Each fading frame asks for the next one; otherwise the pivot would stop half faded until
  // something else caused a repaint.
  if (*fade < 1.0f) f.region.repaint = true;
  const auto& c = *orbit.pivot;
  renderer::pivot(p.painter, p.pal, p.at(P3{c.x, c.y, c.z}), *fade);
}

// 17. The selection box being dragged: solid left to right, dashed right to left.
void selection_box(Paint& p) {
  Frame& f = p.f;
  const auto& pointer = f.region.input.pointer;
  if (f.view.gesture != Gesture::Box || !pointer) return;
  // The press is stored relative to the view's corner while the pointer is in canvas coordinates,
  // so the corner is added before the two are combined.
  const V2 from{f.rect.x0 + f.view.press[0], f.rect.y0 + f.view.press[1]};
  const V2 to = *pointer;
  const layout::Rect box{std::min(from[0], to[0]), std::min(from[1], to[1]), std::max(from[0], to[0]),
                         std::max(from[1], to[1])};
  p.painter.fill_rect(box, 0.0f, renderer::premultiplied(p.pal.lit_tint));
  const renderer::Rgba8 hot = renderer::premultiplied(p.pal.hot);
  // The direction has to be read from the two points, since the sorted `box` no longer tells which
  // side the drag began on. A drag with no sideways movement counts as left to right.
  if (from[0] <= to[0]) {
    p.painter.stroke_rect(box, 0.0f, 1.0f, hot);
  } else {
    // The first corner is repeated to close the dashed outline.
    const V2 ring[5] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}, {box.x0, box.y0}};
    renderer::dashed(p.painter, ring, 4.0f, 2.0f, 1.0f, hot);
  }
}

}  // namespace

// Prepares the datum planes that are drawn with the scene. It uses the same model box and the same
// lit test as `datum_planes`, so fills, outlines and chips agree on size and state.
std::vector<renderer::DatumQuad> datum_quads(const ombric_part::part::Part& part, const scene::Box& content,
                                             const state::document::Document& doc, const renderer::Palette& palette) {
  std::vector<renderer::DatumQuad> out;
  const renderer::Colour fill = datum_fill(palette);
  for (const datum::Datum& d : datum::of(part, model_box(content))) {
    const bool hot = lit(doc, datum_item(d.feature));
    out.push_back({d.corners, fill, hot ? palette.hot : palette.plane_edge, hot ? 1.5f : 1.0f});
  }
  return out;
}

std::string edge_length(double length) {
  std::uint32_t decimals = unit_decimals();
  const double size = std::abs(length);
  // A length that is not zero but would print as "0" gets enough decimals for two significant
  // digits. For 0.00043 the logarithm's floor is -4, so 1 + 4 = 5 decimals are used. The upper
  // limit is 12.
  if (size > 0.0 && std::isfinite(size) && props::expr::trimmed(decimals, size) == "0") {
    const double wanted = 1.0 - std::floor(std::log10(size));
    decimals = static_cast<std::uint32_t>(std::clamp(wanted, double(decimals), 12.0));
  }
  return props::expr::trimmed(decimals, length) + " " + std::string(props::expr::length_suffix());
}

// Relative brightness from 0 for black to 1 for white. The channels are made linear with the sRGB
// curve before weighting, and alpha is ignored.
double luminance(renderer::Colour c) {
  const auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.3 * linear(c.r) + 0.59 * linear(c.g) + 0.11 * linear(c.b);
}

renderer::Colour datum_fill(const renderer::Palette& palette) {
  const renderer::Colour edge = palette.plane_edge;
  // On a dark canvas a faint fill is replaced by the edge colour at 18% of the edge's alpha. With
  // an edge alpha of 200 the limit is 36: a fill of 20 is replaced, one of 40 is kept.
  if (luminance(palette.canvas) < 0.5 && double(palette.plane_fill.a) < 0.18 * double(edge.a)) {
    renderer::Colour out = edge;
    out.a = static_cast<std::uint8_t>(std::lround(0.18 * edge.a));
    return out;
  }
  return palette.plane_fill;
}

layout::Rect insert_chip(V2 pointer, float width, const layout::Rect& canvas, const std::optional<layout::Rect>& card) {
  float right = canvas.x1, bottom = canvas.y1;
  if (card) {
    // A card starting more than 12 points in from the left leaves room beside it and limits the
    // right side. One that starts further left is taken to span the width and limits the bottom
    // instead.
    if (card->x0 > canvas.x0 + 12.0f) {
      right = card->x0;
    } else {
      bottom = card->y0;
    }
  }
  float x = pointer[0] + INSERT_OFFSET, y = pointer[1] + INSERT_OFFSET;
  // Moves the chip to the other side of the pointer when it does not fit. With the pointer at 900,
  // a width of 150 and a limit of 1000, 914 + 150 is too far, so it starts at 900 - 14 - 150 =
  // 736.
  if (x + width > right) x = pointer[0] - INSERT_OFFSET - width;
  if (y + INSERT_HEIGHT > bottom) y = pointer[1] - INSERT_OFFSET - INSERT_HEIGHT;
  // The left and top edges win last, so in a very small view the chip's start stays visible even
  // if its far end runs past the limit.
  x = std::max(x, canvas.x0);
  y = std::max(y, canvas.y0);
  return {x, y, x + width, y + INSERT_HEIGHT};
}

// Opacity falls evenly from 1 to 0 over PIVOT_FADE: halfway through it is 0.5. A negative
// `fade_from` means no fade has begun. No value means the fade is over, which tells the caller to
// drop the pivot.
std::optional<float> pivot_opacity(bool orbiting, double fade_from, double now) {
  if (orbiting || fade_from < 0.0) return 1.0f;
  const double left = 1.0 - (now - fade_from) / PIVOT_FADE;
  if (!(left > 0.0)) return std::nullopt;
  // A clock reading before the start of the fade would give more than 1, so it is capped.
  return static_cast<float>(std::min(left, 1.0));
}

// Projects the three axes for `origin_marks`. An empty view, or an origin that is outside it or
// cannot be projected, gives nothing, so callers need no further checks on the origin.
std::optional<std::array<AxisShown, 3>> origin_axes(const nav::Camera& camera, const layout::Rect& rect) {
  if (!(rect.height() > 0.0f)) return std::nullopt;
  const renderer::Projector view(camera, rect);
  const V2 o = view.at(P3{0, 0, 0});
  if (!std::isfinite(o[0]) || !std::isfinite(o[1]) || !contains(rect, o)) return std::nullopt;
  const double length = AXIS_POINTS * double(camera.height) / rect.height();
  std::array<AxisShown, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    AxisShown& a = out[k];
    a.origin = o;
    P3 end{};
    end[k] = length;
    a.end = view.at(end);
    // The unit direction's part in the screen plane.
    const double across = std::hypot(view.r[k], view.u[k]);
    const float dx = a.end[0] - o[0], dy = a.end[1] - o[1];
    const float len = std::hypot(dx, dy);
    // Written with negations so that NaN counts as end-on too. `dir` is divided by `len` only past
    // this test and stays zero for end-on axes.
    a.end_on = !(across >= END_ON) || !(len > 0.0f) || !std::isfinite(len);
    if (!a.end_on) a.dir = {dx / len, dy / len};
  }
  return out;
}

// Later steps cover earlier ones, so the order is also the stacking order, with the selection box
// on top. The first three-way choice depends on the model; the steps after it run for each kind
// and decide for themselves whether they apply.
void paint(Frame& f) {
  Paint p{f, f.region.painter, f.region.palette, renderer::Projector(f.camera, f.rect)};
  if (f.assembly != nullptr) {
    assembly_marks(p);
  } else if (f.doc.model.kind == model::ModelKind::Assembly) {
    freedom_plates(p);
  } else {
    lost_picks(p);
    plane_chips(p);
    datum_planes(p);
    edge_values(p);
    measurement(p);
    centre_of_mass(p);
  }
  origin_marks(p);
  insert_sentence(p);
  dimensions(f);
  edge_facts(p);
  sketch_offer(p);
  angle_chip(p);
  pattern_seeds(p);
  handles(p);
  orbit_pivot(p);
  selection_box(p);
}

}  // namespace tarnel_fe::viewport::overlay
