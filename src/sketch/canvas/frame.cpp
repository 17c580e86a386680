// The open 2D sketch's frame on the canvas: the hand-over of armed editor actions, the settings and camera
// kept in step, the entry card and the chips' hit boxes, the conflict card and where it stands, reference
// pictures as textured quads, the painting and the step of the sketch's history.
#include "tarnel_fe/sketch/frame.hpp"

#include "points.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "base/white_space.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "ombric_render/gpu.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/fit_side.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/menu.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::sketch::draw {

namespace {

namespace vr = viewport::renderer;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
using ombric_sketch::model::Vec2;

// The range of grid spacings passed on to the editor. It also stops the NaN that snap_step returns
// for an unusable pixel length.
constexpr double SPACING_MIN = 1e-6, SPACING_MAX = 1e6;
// Shared by the entry card and the chips' hit boxes, so that both have the same height around
// their label point.
constexpr float CHIP_HEIGHT = 20;
constexpr vr::TypeStyle KEY_TEXT = theme::NUM_10_12_600;

using points::finite;
float dot(V2 a, V2 b) { return a[0] * b[0] + a[1] * b[1]; }
V2 sub(V2 a, V2 b) { return {a[0] - b[0], a[1] - b[1]}; }
Rect shifted(const Rect& r, float dx, float dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }
Rect united(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// The shared area in square pixels: 3 wide and 4 high gives 12. Boxes that merely touch give 0,
// which card_place accepts as free.
float overlap(const Rect& a, const Rect& b) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0.0f;
}
using points::centre;

// The box of the points that are finite; not finite when there are none.
Rect box_of(std::span<const V2> points) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starts inside out, so the first finite point sets all four sides. With no such point the box
  // stays infinite, and callers detect that with finite.
  Rect box{inf, inf, -inf, -inf};
  for (const V2 p : points) {
    if (!finite(p)) continue;
    box = {std::min(box.x0, p[0]), std::min(box.y0, p[1]), std::max(box.x1, p[0]), std::max(box.y1, p[1])};
  }
  return box;
}
bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

const theme::Palette& theme_of(const vr::Palette& palette) {
  return palette.theme != nullptr ? *palette.theme : theme::LIGHT;
}

// The grid-snap preference last applied to each document's editor.
struct Applied {
  std::unordered_map<std::uint64_t, bool> snap;
};

// Pictures that did not decode, by their key.
struct Undecodable {
  // Remembered between frames, so that a picture that failed once is not decoded again on every
  // frame.
  std::set<std::uint32_t> keys;
};

// Hashes the design's id and then the asset name, each seeding the next, so pictures of the same
// name in two designs get different keys.
std::uint32_t picture_key(std::uint64_t design, std::string_view name) {
  return ImHashStr(name.data(), name.size(), ImHashData(&design, sizeof design, ImHashStr("tn-sketch-picture")));
}

// 2. An armed editor action (not a tool) is carried out, the drawing tool it interrupted armed again.
void hand_over(state::AppState& app) {
  const auto* doc = app.front_doc();
  auto* open = session_mut(app);
  if (doc == nullptr || !doc->armed || open == nullptr) return;
  // A copy, because the armed command is reset below before the verb is run.
  const std::string verb = doc->armed->command;
  const auto catalog = open->editor.catalog();
  const auto entry = std::ranges::find_if(*catalog, [&](const auto& spec) { return spec.label == verb; });
  // Drawing tools stay armed and are left to wanted_tool; verbs that are unknown to the catalog or
  // have no command are not touched either.
  if (entry == catalog->end() || !entry->command || std::holds_alternative<Command::Tool>(entry->command->kind)) return;
  std::optional<std::string> drawing;
  // The active tool's label is looked up before the verb runs, since running it may change the
  // tool.
  if (open->editor.tool != Tool::Select) {
    for (const auto& spec : *catalog) {
      const auto* tool = spec.command ? std::get_if<Command::Tool>(&spec.command->kind) : nullptr;
      if (tool != nullptr && tool->tool == open->editor.tool) {
        drawing = std::string(spec.label);
        break;
      }
    }
  }
  const bool construction = entry->id == "sketch.construction";
  app.front_doc()->armed.reset();
  // While a drawing tool is active, the construction verb sends ConstructionMode straight to the
  // editor instead of going through run_verb.
  if (construction && drawing) {
    open->editor.command(Command{Command::ConstructionMode{}});
  } else {
    run_verb(app, verb);
  }
  // Arming the tool by its label lets the rest of the frame read it as the current verb, and
  // wanted_tool then keeps it selected.
  if (drawing) state::command::arm(app, *drawing);
}

// 7.1 The snap step and the grid-snap preference given to the editor; spacings out of range leave it.
void apply_settings(ImGuiContext& gui, state::AppState& app, Editor& editor, double step) {
  // The caller must have made sure that there is a front document, for its id is read without a
  // test.
  const auto* doc = app.front_doc();
  auto& applied = chrome::memory::kept<Applied>(gui).snap;
  const bool wanted = app.settings.snap;
  const auto last = applied.find(doc->id.value);
  const bool changed = last == applied.end() || last->second != wanted;
  // With the preference and the step unchanged nothing is written, so a grid snap switched within
  // the editor lasts until one of them changes. A NaN step equals nothing and goes on to the range
  // test.
  if (!changed && !std::isnan(editor.grid.spacing) && editor.grid.snap_spacing == step) return;
  const auto valid = [](double v) { return std::isfinite(v) && v >= SPACING_MIN && v <= SPACING_MAX; };
  // Leaves before the preference is recorded, so it counts as not yet applied and is tried again
  // next frame.
  if (!valid(editor.grid.spacing) || !valid(step)) return;
  editor.grid.snap_spacing = step;
  editor.grid_snap = wanted;
  applied[doc->id.value] = wanted;
}

// The layout as the pointer handling reads it: the chips' and badges' boxes and the conflict card's buttons.
PointerHits pointer_hits(const Hits& hits) {
  PointerHits out;
  const auto copy = [](const Boxes& from, std::vector<Hit>& to) {
    to.reserve(from.size());
    for (const auto& [id, box] : from) to.push_back({id, box});
  };
  copy(hits.values, out.values);
  copy(hits.named, out.named);
  copy(hits.badges, out.badges);
  return out;
}

// Keeps the order of the buttons and passes on just the box and the kind, which is what the
// pointer needs to tell them apart.
PointerCard pointer_card(const ConflictCard& card) {
  PointerCard out{card.rect, {}};
  for (const ConflictButton& button : card.buttons) out.buttons.emplace_back(button.rect, button.kind);
  return out;
}

// What the pointer asked for, once the sketch is painted.
void outcome(viewport::Region& region, state::AppState& app, ombric_core::sketch_mode::SketchSession& open,
             const Went& went, const Previews& previews, std::string_view verb) {
  namespace ac = state::action;
  // Copied first, because verb may view the armed command's own text and the calls below can
  // change the app.
  const std::string said = verb.empty() ? std::string("Sketch") : std::string(verb);
  // Clears the old note before anything else, so that a message flashed further down in this same
  // call is kept.
  if (went.clear_note) app.flash_prompt.reset();
  if (went.chose) {
    // A choice marked true is reported as a note, any other as a refusal.
    if (went.chose->first) app.flash(went.chose->second);
    else app.queue_action(ac::Refuse{went.chose->second});
  }
  if (went.menu) {
    // The view opens the menu at its next frame's clicks, which ran before this layer.
    viewport::menu::request_with(region.memory, dimension_rows(app), (*went.menu)[0], (*went.menu)[1]);
    region.repaint = true;
  }
  if (went.done) app.queue_action(ac::Done{});
  if (went.place_text) app.queue_action(ac::PlaceText{{went.place_text->x, went.place_text->y}});
  if (went.accept && *went.accept < previews.ghosts.size()) {
    // Ghosts skip suggestions without a label: the action names the suggestion's own position.
    const auto offered = suggestions(open.editor);
    const auto& wanted = previews.ghosts[*went.accept].preview.constraint;
    const auto at = std::ranges::find_if(*offered, [&](const auto& p) { return p.constraint == wanted; });
    // A suggestion that is no longer offered is not found, and nothing is queued for it.
    if (at != offered->end()) app.queue_action(ac::AcceptSuggestion{static_cast<std::size_t>(at - offered->begin())});
  }
  if (went.curve_click) app.queue_action(ac::SketchCurveClick{{went.curve_click->x, went.curve_click->y}});
  if (went.enter_param) enter_param(app);
  if (went.receipt) app.flash(*went.receipt);
  if (went.project) {
    using ombric_part::feature::LinkSource;
    if (const auto* face = std::get_if<LinkSource::Face>(&went.project->kind)) {
      app.queue_action(ac::SketchProject{face->face});
    } else {
      // A link that is not a face is taken to be an edge; std::get throws if it is neither.
      app.queue_action(ac::SketchProject{std::get<LinkSource::Edge>(went.project->kind).edge});
    }
  }
  if (went.copy_other) app.queue_action(ac::SketchCopy{*went.copy_other});
  if (went.message) app.queue_action(ac::Refuse{*went.message});
  if (went.refusal) app.queue_action(ac::Refuse{said + " \u00b7 " + *went.refusal});
}

// The window's render device: textures in its view cache, quads on the window's draw list.
class GlTextures final : public Textures {
 public:
  // Keeps references to the GPU state and the draw list, so an instance must not outlive either;
  // the sketching overload below builds one per frame.
  GlTextures(viewport::GpuState& gpu, ImDrawList& list) : gpu_(gpu), list_(list) {}
  std::uint32_t max_side() const override { return gpu_.device.max_texture_side(); }
  std::optional<std::uintptr_t> find(std::uint32_t key) const override {
    const auto found = gpu_.view.canvas_pictures.find(key);
    if (found == gpu_.view.canvas_pictures.end()) return std::nullopt;
    return found->second.gl.get();
  }
  std::optional<std::uintptr_t> make(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> rgba) override {
    // Needs exactly four bytes per pixel, 24 for a 2 by 3 picture. Widening to size_t first keeps
    // the product from overflowing 32 bits.
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
    ombric_render::gpu::TextureDesc desc;
    desc.label = "sketch picture";
    desc.width = width;
    desc.height = height;
    desc.format = ombric_render::gpu::Format::Rgba8Unorm;
    desc.usage = ombric_render::gpu::USAGE_TEXTURE_BINDING | ombric_render::gpu::USAGE_COPY_DST;
    auto texture = gpu_.device.create_texture(desc, std::as_bytes(rgba));
    // Read before the texture is moved into the cache, which owns it from then on; the caller gets
    // just its name.
    const std::uintptr_t name = texture.gl.get();
    gpu_.view.canvas_pictures.insert_or_assign(key, std::move(texture));
    return name;
  }
  void quad(std::uintptr_t texture, const std::array<vr::Vertex, 4>& c) override {
    // ImGui takes one tint for the whole quad, so the first corner's colour stands for all four.
    list_.AddImageQuad(reinterpret_cast<ImTextureID>(texture), {c[0].x, c[0].y}, {c[1].x, c[1].y},
                       {c[2].x, c[2].y}, {c[3].x, c[3].y}, {c[0].u, c[0].v}, {c[1].u, c[1].v}, {c[2].u, c[2].v},
                       {c[3].u, c[3].v}, vr::imgui_colour(c[0].colour));
  }

 private:
  viewport::GpuState& gpu_;
  ImDrawList& list_;
};

}  // namespace

// ---- pixel length and snap step ----

double pixel_length(const ombric_core::camera::Camera& camera, const cadkernel::math::Vec3& at) {
  // The sketch length that one pixel covers at the given point. The height is held to at least 1
  // so that an empty view does not divide by zero.
  const double per = camera.view_height / std::max(camera.size_px.y, 1.0);
  if (camera.orthographic) return per;
  // The distance at which the view height fills the field of view: a height of 2 at 90 degrees
  // gives 1. A point twice as far away has twice the length per pixel.
  const double eye = (camera.view_height / 2) / std::tan(camera.fov_y / 2);
  const double depth = camera.depth(at) / eye;
  // The floor keeps the length positive for points at or behind the eye; a NaN depth fails the
  // comparison and gets the floor too.
  return per * (depth >= 0.001 ? depth : 0.001);
}

// Gives the smallest step of 1, 2 or 5 times a power of ten that spans at least ten pixels. For a
// length of 0.03 the target is 0.3, p is 0.1, and 0.5 is the first step to reach it.
double snap_step(double pixel_length) {
  // Written as a negation so that NaN is caught along with zero and negative lengths.
  if (!(pixel_length > 0) || !std::isfinite(pixel_length)) return std::numeric_limits<double>::quiet_NaN();
  const double target = 10 * pixel_length;
  const double p = std::pow(10.0, std::floor(std::log10(target)));
  // Lowers the target by a hair, so that rounding does not push one that lies on a step up to the
  // next.
  const double t = target * (1 - std::ldexp(1.0, -48));
  for (const double k : {1.0, 2.0, 5.0})
    if (k * p >= t) return k * p;
  // Reached when the target is above five times the power: 7 gives 10.
  return 10 * p;
}

// The catalog is asked first and the named tools second. No verb, or one that names no tool, gives
// Select, so disarming a command also puts its tool away.
Tool wanted_tool(const Editor& editor, std::optional<std::string_view> verb) {
  if (!verb) return Tool::Select;
  for (const auto& spec : *editor.catalog()) {
    if (spec.label != *verb || !spec.command) continue;
    if (const auto* tool = std::get_if<Command::Tool>(&spec.command->kind)) return tool->tool;
  }
  for (const NamedTool& named : named_tools())
    if (named.label == *verb) return named.tool;
  return Tool::Select;
}

// ---- the entry card and the chips ----

EntryCard place_entry(Painter& painter, V2 a, float width, V2 d, std::optional<V2> hover, const Rect& canvas) {
  EntryCard card;
  card.rect = {a[0] - width / 2, a[1] - CHIP_HEIGHT / 2, a[0] + width / 2, a[1] + CHIP_HEIGHT / 2};
  if (hover) {
    // The pointer counts as near within 2 pixels of the card, which then moves out of its way
    // along d.
    const Rect near{card.rect.x0 - 2, card.rect.y0 - 2, card.rect.x1 + 2, card.rect.y1 + 2};
    if (within(near, *hover)) {
      const V2 size{card.rect.width(), card.rect.height()};
      // Half the card's extent along d, plus how far the pointer already lies that way, plus room
      // that is larger when moving right or down. A card 20 high with the pointer at its centre
      // and d pointing up moves 12, leaving 2 pixels between them.
      const float s = dot(size, {std::abs(d[0]), std::abs(d[1])}) / 2 + dot(sub(*hover, centre(card.rect)), d) +
                      12 * std::max(d[0], 0.0f) + 19 * std::max(d[1], 0.0f) + 2;
      card.rect = shifted(card.rect, s * d[0], s * d[1]);
      card.at_rest = false;
    }
  }
  // The plate may reach beyond the card, so the two are kept inside the canvas together.
  const Rect u = united(card.rect, set_plate(painter, card.rect));
  // The first pair is zero or negative and pulls back from the right and bottom; the second is
  // zero or positive and pushes in from the left and top. Both leave a margin of 4 pixels.
  const float vx = std::min(canvas.x1 - 4 - u.x1, 0.0f), vy = std::min(canvas.y1 - 4 - u.y1, 0.0f);
  const float tx = std::max(canvas.x0 + 4 - u.x0, 0.0f), ty = std::max(canvas.y0 + 4 - u.y0, 0.0f);
  if (vx + tx != 0 || vy + ty != 0) {
    card.rect = shifted(card.rect, vx + tx, vy + ty);
    // Tells the painting that the card has left its label's place.
    card.at_rest = false;
  }
  // The plate is measured again because the card may have moved since.
  card.outer = united(card.rect, set_plate(painter, card.rect));
  return card;
}

// Gives the screen points of everything the dimension refers to, with curves sampled. References
// the sketch no longer resolves are skipped, so the result can be empty.
std::vector<V2> measured(const Mapping& mapping, const ombric_sketch::model::Constraint& dimension) {
  const auto& sketch = mapping.session.editor.sketch;
  std::vector<V2> out;
  for (const std::uint64_t id : dimension.entity_refs()) {
    const auto curve = sketch.curve(id);
    if (!curve) continue;
    for (const Vec2 p : ombric_core::sketch_mode::sample_curve(*curve)) out.push_back(mapping.at(p));
  }
  for (const std::uint64_t id : dimension.point_refs())
    if (const auto p = sketch.point(id)) out.push_back(mapping.at(*p));
  return out;
}

V2 entry_direction(const ombric_sketch::drafting::Graphic* graphic, const Mapping& mapping, V2 a,
                   std::span<const V2> points) {
  // Screen y grows downwards, so this points up. It serves whenever no usable direction can be
  // worked out.
  constexpr V2 UP{0, -1};
  if (graphic == nullptr) return UP;
  const Rect box = box_of(points);
  const V2 c = centre(box);
  V2 d;
  if (graphic->arrows.size() == 2) {
    const V2 seg = sub(mapping.at(graphic->arrows[1][0]), mapping.at(graphic->arrows[0][0]));
    const float l = std::hypot(seg[0], seg[1]);
    // At right angles to the line between the two arrows: a level line running right gives {0,
    // -1}, which is up.
    d = l > 0 ? V2{seg[1] / l, -seg[0] / l} : seg;
  } else {
    // Without a pair of arrows the direction runs from the middle of the measured points to the
    // label.
    const V2 off = sub(a, c);
    const float l = std::hypot(off[0], off[1]);
    d = l > 0 ? V2{off[0] / l, off[1] / l} : off;
  }
  // Turned round if it points back over the measured geometry, so that a card moving along it goes
  // outwards.
  if (dot(d, sub(a, c)) < 0) d = {-d[0], -d[1]};
  // With no measured points the box's centre is NaN, and a direction built from it ends here as
  // up.
  return finite(d) ? d : UP;
}

std::optional<EntryCard> entry_card(Painter& painter, const Mapping& mapping, const Rect& canvas,
                                    std::optional<V2> hover) {
  const Editor& editor = mapping.session.editor;
  const auto entry = editor.dimension_entry();
  if (!entry) return std::nullopt;
  std::optional<Vec2> anchor;
  // The anchor is the preview's label if there is one, else the label of the dimension being
  // edited, else the session's entry point. With none of these there is no card.
  if (const auto preview = editor.dimension_preview(); preview && preview->graphic.label) {
    anchor = preview->graphic.label->at;
  } else if (entry->existing) {
    for (const auto& row : editor.sketch_view()->dimensions)
      if (row.constraint == *entry->existing) anchor = row.label_at;
  }
  if (!anchor && mapping.session.entry_point) anchor = *mapping.session.entry_point;
  if (!anchor) return std::nullopt;
  const V2 a = mapping.at(*anchor);
  if (!finite(a)) return std::nullopt;
  std::string name = tarnel_fe::sketch::entry_name(mapping.session);
  if (name.empty()) name = entry->name;
  // The thin bar is the text cursor. It is added before measuring, so the width has room for it.
  std::string value = entry->text + "\u258f";
  const float width = vr::named_chip_size(painter, name, value)[0];
  const auto graphic = entry_graphic(editor);
  const std::vector<V2> points = graphic ? measured(mapping, entry->dimension) : std::vector<V2>{};
  const V2 d = entry_direction(graphic ? &*graphic : nullptr, mapping, a, points);
  EntryCard card = place_entry(painter, a, width, d, hover, canvas);
  card.name = std::move(name);
  card.value = std::move(value);
  return card;
}

Hits hits(Painter& painter, const Mapping& mapping, std::optional<std::uint64_t> hovered_chip) {
  const Editor& editor = mapping.session.editor;
  const auto view = editor.sketch_view();
  Hits out;
  out.values.reserve(view->dimensions.size());
  out.named.reserve(view->dimensions.size());
  // Every name worked out once: naming one dimension names them all.
  const props::Names names = props::dimension_names(editor);
  // The views point into names, which must stay alive and unchanged while this map is used.
  std::unordered_map<std::uint64_t, std::string_view> name_of;
  name_of.reserve(names.size());
  for (const auto& [id, text] : names)
    if (id) name_of.emplace(*id, text);
  for (const auto& row : view->dimensions) {
    const V2 at = mapping.at(row.label_at);
    const std::string text = chip_text(editor, row);
    const float w = painter.text_size(text, vr::CHIP_VALUE)[0] + 10;
    // Each dimension gets two boxes on the same centre: this one for the bare value, and one below
    // for the chip with its name.
    out.values.emplace_back(row.constraint,
                            Rect{at[0] - w / 2, at[1] - CHIP_HEIGHT / 2, at[0] + w / 2, at[1] + CHIP_HEIGHT / 2});
    std::optional<std::string> name;
    if (hovered_chip == row.constraint) {
      const std::string* formula = editor.sketch.expressions.get(row.constraint);
      // The hovered chip shows its formula as the name when that is a single parameter name: "
      // width " shows as "width", while "width / 2" keeps the dimension's own name.
      if (formula != nullptr && ombric_part::params::is_name(base::trim(*formula))) name = std::string(base::trim(*formula));
    }
    std::optional<std::string_view> shown = name;
    if (!shown)
      if (const auto found = name_of.find(row.constraint); found != name_of.end()) shown = found->second;
    const float nw = vr::named_chip_size(painter, shown, text)[0];
    out.named.emplace_back(row.constraint,
                           Rect{at[0] - nw / 2, at[1] - CHIP_HEIGHT / 2, at[0] + nw / 2, at[1] + CHIP_HEIGHT / 2});
  }
  out.badges.reserve(view->badges.size());
  for (const auto& badge : view->badges) {
    const V2 at = mapping.at(badge.at);
    // Badges at one point stand in a row, 14 wide and 16 apart: index 0 starts 12 to the right of
    // the point and index 2 starts 44.
    const float x = at[0] + 12 + 16 * static_cast<float>(badge.index), y = at[1] - 12;
    out.badges.emplace_back(badge.constraint, Rect{x, y, x + 14, y + 14});
  }
  return out;
}

// ---- the conflict card ----

std::optional<ConflictText> conflict_text(const Editor& editor, std::string_view sketch) {
  const auto found = tarnel_fe::sketch::conflict(editor, sketch);
  if (!found) return std::nullopt;
  ConflictText text{found->headline, found->why, std::nullopt};
  // The number that comes with the alternative becomes its button's kind in conflict_card.
  if (const auto way = found->alternative()) text.alternative = std::pair{way->first, static_cast<std::uint8_t>(way->second)};
  return text;
}

std::array<Rect, 2> cube_obstacles(const Rect& canvas) {
  const Rect square = cube_square(canvas);
  // The second box lies 8 below the cube but starts no lower than 140 under the canvas top. Both
  // boxes end at the same right edge.
  const float top = std::min(square.y1 + 8, canvas.y0 + 140);
  return {square, Rect{square.x1 - 145, top, square.x1, top + 28}};
}

Rect card_place(const Rect& canvas, const std::array<Rect, 4>& obstacles, float w, float h) {
  const float lx = canvas.x0 + 8, ly = canvas.y0 + 8;
  // Never less than the lower bound, even for a card larger than the canvas, because std::clamp
  // needs its bounds in order. Such a card then sits at the top left margin.
  const float xmax = std::max(canvas.x1 - 8 - w, lx), ymax = std::max(canvas.y1 - 8 - h, ly);
  const auto at = [&](float x, float y) {
    x = std::clamp(x, lx, xmax);
    y = std::clamp(y, ly, ymax);
    return Rect{x, y, x + w, y + h};
  };
  // The order of the obstacles matters: the first two belong to the cube, the third is the target
  // to keep clear, and the fourth is a reference that ranks places without blocking them.
  const Rect& target = obstacles[2];
  const V2 tc = centre(target), rc = centre(obstacles[3]);
  std::array<Rect, 12> candidates{
      at(tc[0] - w / 2, target.y1 + 12), at(tc[0] - w / 2, target.y0 - 12 - h),
      at(target.x1 + 12, tc[1] - h / 2), at(target.x0 - 12 - w, tc[1] - h / 2)};
  const auto distance = [&](const Rect& r) {
    const V2 c = centre(r);
    return std::hypot(c[0] - rc[0], c[1] - rc[1]);
  };
  // Of the places below, above, right and left of the target, the one farthest from the reference
  // is tried first; the stable sort keeps that order for equal distances. The other eight slots
  // are filled afterwards and stay unsorted.
  std::stable_sort(candidates.begin(), candidates.begin() + 4,
                   [&](const Rect& a, const Rect& b) { return distance(a) > distance(b); });
  const float below = target.y1 + 12, above = target.y0 - 12 - h;
  const float right = target.x1 + 12, left = target.x0 - 12 - w;
  // Fallbacks that hold the card to a canvas margin on one axis while still clearing the target on
  // the other.
  candidates[4] = at(lx, below);
  candidates[5] = at(xmax, below);
  candidates[6] = at(lx, above);
  candidates[7] = at(xmax, above);
  candidates[8] = at(right, ly);
  candidates[9] = at(right, ymax);
  candidates[10] = at(left, ly);
  candidates[11] = at(left, ymax);
  const Rect* best = nullptr;
  float least = std::numeric_limits<float>::infinity();
  for (const Rect& c : candidates) {
    const float score = overlap(c, target) + overlap(c, obstacles[0]) + overlap(c, obstacles[1]);
    // Clamping may have pushed a candidate back over the target, so each is measured. The first
    // that is free wins, otherwise the one with the least overlap, the earlier on a tie.
    if (score == 0) return c;
    if (score < least) {
      least = score;
      best = &c;
    }
  }
  // No best exists only if no score was finite, as with NaN coordinates.
  return best != nullptr ? *best : candidates[0];
}

ConflictCard conflict_card(Painter& painter, const ConflictText& text, std::string sketch, const Rect& canvas,
                           const Rect& target, const Rect& reference) {
  ConflictCard card;
  card.sketch = std::move(sketch);
  card.headline = text.headline;
  card.explanation = text.explanation;
  // The third value is the kind reported when the button is pressed: 0 here, 2 for Cancel, and the
  // alternative's own number in between.
  card.buttons.push_back({"Make it driven", {}, 0, "\u23ce"});
  if (text.alternative) card.buttons.push_back({text.alternative->first, {}, text.alternative->second, "\u2325\u23ce"});
  card.buttons.push_back({"Cancel", {}, 2, "esc"});
  std::vector<float> widths;
  float sum = 0;
  for (const auto& b : card.buttons) {
    const float key = painter.text_size(b.key, KEY_TEXT)[0];
    // Must match paint_conflict: 8 pixels at each end, the label, a gap of 4 and the key cap. A
    // key 8 wide and a label 50 wide give 16 + 16 + 4 + 50 = 86.
    widths.push_back(16 + std::max(6 + key, 16.0f) + 4 + painter.text_size(b.label, theme::TEXT_BODY)[0]);
    sum += widths.back();
  }
  const float w = std::max(sum + 4 * static_cast<float>(card.buttons.size()) + 24, 360.0f);
  // The galleys here are measured and not drawn, so the colour has no effect.
  const Rgba8 ink{};
  // Wrapped at the card's width less 24, the same width paint_conflict uses; a different one would
  // break lines elsewhere and upset the height.
  const float hh = theme::galley_wrapped(painter, card.headline, theme::TEXT_HEADING, ink, w - 24).size[1];
  const float eh = theme::galley_wrapped(painter, card.explanation, theme::TEXT_BODY, ink, w - 24).size[1];
  const float nh = theme::galley_wrapped(painter, DRIVEN_NOTE, theme::TEXT_SMALL, ink, w - 24).size[1];
  // Adds up the parts from top to bottom with their gaps. Texts of 16, 32 and 14 give 126.
  const float h = hh + 12 + 4 + eh + 8 + 24 + 4 + nh + 12;
  const auto cube = cube_obstacles(canvas);
  // A sketch without finite curve points has no reference, and the target takes its place.
  card.rect = card_place(canvas, {cube[0], cube[1], target, finite(reference) ? reference : target}, w, h);
  // Repeats the offsets at which paint_conflict puts the two texts, so the buttons start 8 below
  // the explanation.
  const float top = card.rect.y0 + 12 + hh + 4 + eh + 8;
  float x = card.rect.x0 + 12;
  for (std::size_t k = 0; k < card.buttons.size(); ++k) {
    card.buttons[k].rect = {x, top, x + widths[k], top + 24};
    x += widths[k] + 4;
  }
  return card;
}

void paint_conflict(Painter& painter, const ConflictCard& card, const vr::Palette& palette) {
  const theme::Palette& tp = theme_of(palette);
  const Colours colours = colours_of(palette);
  theme::paint_elevation(painter, card.rect, tp.elevation(3), 10);
  painter.fill_rect(card.rect, 10, tp[theme::Role::card]);
  const float width = card.rect.width() - 24;
  // Kept in a variable because its height decides where the explanation starts.
  const auto head = theme::galley_wrapped(painter, card.headline, theme::TEXT_HEADING, tp[theme::Role::text], width);
  head.paint(painter, {card.rect.x0 + 12, card.rect.y0 + 12});
  theme::galley_wrapped(painter, card.explanation, theme::TEXT_BODY, tp[theme::Role::text], width)
      .paint(painter, {card.rect.x0 + 12, card.rect.y0 + 12 + head.size[1] + 4});
  float bottom = card.rect.y0;
  for (std::size_t k = 0; k < card.buttons.size(); ++k) {
    const auto& b = card.buttons[k];
    // The first button has the accent colours, which marks it as the main choice.
    const bool first = k == 0;
    painter.fill_rect(b.rect, 6, first ? tp[theme::Role::accent] : tp[theme::Role::field]);
    const V2 size = painter.text_size(b.label, theme::TEXT_BODY);
    const float cy = (b.rect.y0 + b.rect.y1) / 2;
    painter.text(b.rect.x0 + 8, cy - size[1] / 2, b.label, theme::TEXT_BODY,
                 first ? tp[theme::Role::on_accent] : tp[theme::Role::text]);
    widgets::keycap_min(painter, {b.key, ""}, first ? widgets::CapKind::OnAccent : widgets::CapKind::Plain, tp,
                        b.rect.x0 + 8 + size[0] + 4, cy, 0);
    // The note goes under the last button; all buttons share one bottom edge.
    bottom = b.rect.y1;
  }
  theme::galley_wrapped(painter, DRIVEN_NOTE, theme::TEXT_SMALL, colours.dimension, width)
      .paint(painter, {card.rect.x0 + 12, bottom + 4});
}

// ---- reference pictures ----

std::array<vr::Vertex, 4> picture_quad(const std::array<V2, 4>& corners, double opacity) {
  // NaN is caught separately, because std::clamp would pass it through and rounding it has no
  // defined result.
  const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
  const auto a = static_cast<std::uint8_t>(std::min(std::lround(o * 255), 255L));
  // White already multiplied by its alpha: an opacity of 0.5 rounds to 128 in all four channels.
  const Rgba8 white{a, a, a, a};
  // The corners start at the picture's bottom left and go round by the bottom right, with v at 1
  // on its last row. Changing the order of either would flip or turn the picture.
  constexpr std::array<std::array<float, 2>, 4> UV{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
  std::array<vr::Vertex, 4> out{};
  for (std::size_t k = 0; k < 4; ++k) out[k] = {corners[k][0], corners[k][1], UV[k][0], UV[k][1], white};
  return out;
}

// Draws each picture as a textured quad, making its texture on first use. One that cannot be drawn
// gets a dashed outline with a cross, so its place stays visible.
void pictures(Painter& painter, ImGuiContext& gui, Textures* textures, const Decoder& decode,
              std::span<const ombric_sketch::editor::pictures::PictureView> views, const PictureBytes& bytes,
              std::uint64_t design, const Mapping& mapping, const vr::Palette& palette) {
  const Rgba8 ghost = colours_of(palette).ghost;
  auto& failed = chrome::memory::kept<Undecodable>(gui).keys;
  for (const auto& view : views) {
    std::array<V2, 4> c{};
    for (std::size_t k = 0; k < 4; ++k) c[k] = mapping.at(view.corners[k]);
    // A corner without a finite place on the screen leaves out the whole picture, the placeholder
    // included.
    if (!std::ranges::all_of(c, [](V2 p) { return finite(p); })) continue;
    const auto placeholder = [&] {
      const std::array<V2, 5> loop{c[0], c[1], c[2], c[3], c[0]};
      vr::dashed(painter, loop, 1, 3, 1.0f, ghost);
      const std::array<V2, 2> one{c[0], c[2]}, two{c[1], c[3]};
      painter.polyline(one, false, 1.0f, ghost);
      painter.polyline(two, false, 1.0f, ghost);
    };
    const auto found = bytes.find(view.asset);
    if (found == bytes.end() || found->second == nullptr || textures == nullptr) {
      // Missing bytes or a missing device are not recorded as failures, so the picture appears
      // once both are there.
      placeholder();
      continue;
    }
    const std::uint32_t key = picture_key(design, view.asset);
    if (failed.contains(key)) {
      placeholder();
      continue;
    }
    std::optional<std::uintptr_t> texture = textures->find(key);
    if (!texture) {
      auto decoded = decode(*found->second);
      if (decoded) {
        // Fitted to the device's largest texture side before the texture is made.
        const Fitted fitted = fit_side(decoded->width, decoded->height, decoded->rgba, textures->max_side());
        texture = textures->make(key, fitted.width, fitted.height, fitted.bytes());
      }
      if (!texture) {
        // Reached when either the decoding or the making of the texture failed; both are
        // remembered and not tried again.
        failed.insert(key);
        placeholder();
        continue;
      }
    }
    textures->quad(*texture, picture_quad(c, view.opacity));
  }
}

// ---- the frame ----

Frame sketching(viewport::Region& region, const Rect& rect, state::AppState& app, const Services& services) {
  // Filled step by step, so an early return still hands back what is known by then: without a
  // document, the rectangle and the camera.
  Frame f;
  f.rect = rect;
  // 1. The camera.
  f.camera = canvas::camera(region, app, rect);
  // 2. An armed editor action handed over.
  hand_over(app);
  // Fetched after hand_over, which can disarm the command and arm another.
  const auto* doc = app.front_doc();
  if (doc == nullptr) return f;
  // 3. The verb's flags.
  std::optional<std::string_view> verb;
  if (doc->armed) {
    // A view into the armed command's text, so the command must stay as it is while the steps
    // below use it.
    verb = doc->armed->command;
    f.verb = doc->armed->command;
    f.split = *verb == "Split";
    f.model_picks = *verb == "Dimension" || *verb == "Project";
  }
  const auto* engine = state::design::design(app);
  if (f.model_picks && engine != nullptr) f.scene = engine->scene;
  // 4. The design's parameters, when the session no longer follows them.
  auto* open = session_mut(app);
  std::optional<ombric_part::part::Part> follow;
  // The part is copied only when the session has fallen behind its parameters, and is applied in
  // step 7.
  if (open != nullptr && engine != nullptr && !open->follows(engine->part())) follow = engine->part();
  // 5. Pixel length and snap step at the sketch plane's origin.
  const auto& o = doc->sketch_plane.origin;
  // Measured at one point, so that a perspective view has a single snap step for the whole sketch.
  f.pixel_length = pixel_length(f.camera, {o[0], o[1], o[2]});
  f.snap_step = snap_step(f.pixel_length);
  // 6. The pictures' bytes.
  if (open != nullptr) {
    for (const auto& picture : open->editor.pictures())
      if (auto bytes = state::files::picture_bytes(app, doc->id, picture.asset))
        f.picture_bytes.emplace(picture.asset, std::move(bytes));
  }
  // 7. Session upkeep.
  if (open == nullptr || region.context == nullptr) return f;
  Editor& editor = open->editor;
  apply_settings(*region.context, app, editor, f.snap_step);
  if (follow) static_cast<void>(open->follow_params(*follow));
  // Sent only when the tool differs, so a tool in the middle of its work is not selected afresh on
  // every frame.
  if (const Tool tool = wanted_tool(editor, verb); editor.tool != tool) editor.command(Command{Command::Tool{tool}});
  // Clicks gathered by the Trim tool are kept only while the verb is Split; under any other verb
  // they are dropped each frame.
  if (!f.split && editor.tool == Tool::Trim) editor.clicks.clear();
  open->follow_camera(f.camera);
  open->visible = open->visible_bounds(f.camera, rect.width(), rect.height());
  // 8. The hover point.
  const auto& in = region.input;
  if (in.pointer && within(rect, *in.pointer)) f.hover = V2{(*in.pointer)[0], (*in.pointer)[1]};
  // 9. The entry card, the conflict card, the chips' and badges' boxes.
  const Mapping mapping(f.camera, {rect.x0, rect.y0}, *open);
  Painter& painter = region.painter;
  f.entry = entry_card(painter, mapping, rect, f.hover);
  if (f.entry) {
    const std::string sketch = doc->sketch_name();
    if (const auto text = conflict_text(editor, sketch)) {
      const auto entry = editor.dimension_entry();
      const std::vector<V2> points = entry ? measured(mapping, entry->dimension) : std::vector<V2>{};
      // The conflict card has to clear both the entry card and the geometry being measured, so the
      // two are joined when the latter has a finite box.
      Rect target = f.entry->outer;
      if (const Rect box = box_of(points); finite(box)) target = united(target, box);
      // The box of all the sketch's curves serves as the reference, so places away from the
      // drawing's middle are preferred.
      std::vector<V2> around;
      for (const auto& row : editor.sketch_view()->curves)
        for (const Vec2 p : ombric_core::sketch_mode::sample_curve(row.curve)) around.push_back(mapping.at(p));
      f.conflict = conflict_card(painter, *text, sketch, rect, target, box_of(around));
    }
  }
  // Worked out before the pointer has chosen a chip, so no chip counts as hovered yet.
  f.hits = hits(painter, mapping, std::nullopt);
  // 10-11. Tool previews and the pointer.
  if (!f.split) forget_split(*region.context);
  const std::string_view verb_name = verb.value_or(std::string_view());
  const Previews previews = draw::previews(painter, *open, f.camera, rect, in.hovered ? f.hover : std::nullopt,
                                           verb_name, engine != nullptr ? engine->scene.get() : nullptr);
  const PointerHits boxes = pointer_hits(f.hits);
  const std::optional<PointerCard> card_in = f.conflict ? std::optional(pointer_card(*f.conflict)) : std::nullopt;
  std::optional<double> repaint_after;
  const Went went = draw::pointer(PointerFrame{*region.context, in, rect, f.camera, doc->camera, *open, verb_name,
                                               region.now, boxes, card_in ? &*card_in : nullptr, previews,
                                               repaint_after, doc->sketch_name(), param_typed(app)});
  f.accepted = went.hover;
  f.chip = went.chip;
  // The hovered chip may show another name and so change its width; measuring again makes the
  // returned boxes match what is painted.
  if (f.chip) f.hits = hits(painter, mapping, f.chip);
  // 12. Pictures, then the sketch with the tools' previews and overlays.
  pictures(painter, *region.context, services.textures, services.decode, editor.pictures(), f.picture_bytes,
           doc->id.value, mapping, region.palette);
  const V2 origin{rect.x0, rect.y0};
  text_outlines(painter, f.camera, origin, *open, region.palette, went.hover, verb_name);
  std::optional<Card> card;
  // A card moved off its label leaves the gap the label keeps in the dimension line: drawn whole then.
  if (f.entry) card = Card{f.entry->name, f.entry->value, f.entry->rect, !f.entry->at_rest};
  paint(painter, rect, mapping, Pointer{f.accepted, f.chip}, card ? &*card : nullptr, region.palette,
        {*region.context, repaint_after}, region.now, f.split);
  overlays(painter, f.camera, origin, *open, region.palette, went.hover, verb_name, previews);
  // 13. The conflict card over everything.
  if (f.conflict) paint_conflict(painter, *f.conflict, region.palette);
  // 14. What the pointer asked for.
  outcome(region, app, *open, went, previews, verb_name);
  // The dwell and the receipts ask for a frame when their time runs out, not for frames until then.
  if (repaint_after) {
    if (*repaint_after > 0) ask_repaint(*region.context, *repaint_after);
    else region.repaint = true;
  }
  // 15. One step of the sketch's history once no button is held.
  if (std::ranges::none_of(in.down, [](bool held) { return held; })) note(app);
  return f;
}

void sketching(viewport::Region& region, const Rect& rect, state::AppState& app) {
  std::optional<GlTextures> gl;
  // Without a device or a current window there is nothing to draw textures on, and pictures then
  // shows its placeholders.
  if (region.gpu != nullptr && ImGui::GetCurrentContext() != nullptr && ImGui::GetCurrentWindowRead() != nullptr)
    gl.emplace(*region.gpu, *ImGui::GetWindowDrawList());
  // Services points at gl, which therefore has to live in this function until the call below
  // returns.
  Services services{gl ? &*gl : nullptr, [](std::span<const std::uint8_t> bytes) {
                      return ombric_core::picture::decode(bytes);
                    }};
  sketching(region, rect, app, services);
}

}  // namespace tarnel_fe::sketch::draw
