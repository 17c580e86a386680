// The 3D frame of the central canvas, step by step. Steps whose pieces are not built yet are empty.
#include "tarnel_fe/viewport/frame.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_core/preview.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/named.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/theme/parts.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/markup.hpp"
#include "tarnel_fe/viewport/overlays.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/pick_ray.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport {
namespace {

using ombric_core::selection::item::Item;
namespace sel = ombric_core::selection;

constexpr std::size_t HISTORY_LIMIT = 10;
constexpr double LOST_VIEW_WAIT = 0.6;
// A face is flat when every triangle normal lies within 1° of the first.
constexpr float FLAT_COS = 0.9998477f;
// The eye already looks along the normal.
constexpr float ALONG_COS = 0.9999981f;
constexpr std::string_view NORMAL_TO_REFUSAL = "Normal to needs a flat face or a plane: select one, then press N";
constexpr std::string_view NO_VIEW_BEFORE = "No view before this one \u00b7 \u21e78 goes back once the view has moved";
// Orbit steps of the arrow keys: plain, with ⌥, with ⇧.
constexpr float ARROW_STEP = 15.0f;
constexpr float ARROW_FINE = 5.0f;
constexpr float ARROW_COARSE = 90.0f;

// Where the viewport scene came from.
constexpr ViewState::Source FROM_MODEL = ViewState::Source::Model;
constexpr ViewState::Source FROM_DESIGN = ViewState::Source::Design;    // the design's scene, painted in software
constexpr ViewState::Source FROM_FRAMING = ViewState::Source::Framing;  // planes about the design's box; the GPU draws the design

struct CubeGeometry {
  float size = 0.0f;
  float inset = 0.0f;
};

CubeGeometry cube_of(float canvas_width) {
  return canvas_width < 600.0f ? CubeGeometry{88.0f, 8.0f} : CubeGeometry{120.0f, 12.0f};
}

// What one frame works on.
struct Frame3d {
  Region& region;
  const layout::Rect& rect;
  state::AppState& app;
  ViewState& view;
  state::document::Document& doc;
  nav::Camera camera;
  float w = 0.0f;
  float h = 0.0f;
  bool sketching = false;
  std::uint8_t mask = 0;  // planes shown, bit per RefPlane
  scene::Box content{};
  float diagonal = 0.0f;
  FreeArea free{};
  std::vector<nav::ViewRequest> requests;
  // By request: made by the frame itself (an automatic fit), which leaves the user-moved flag alone.
  std::vector<std::uint8_t> automatic;
  NavMoves moves;
  // The front tab's design engine and its shown scene; the GPU draws it when the window can.
  const engine::design::DesignDoc* engine = nullptr;
  std::shared_ptr<const ombric_core::scene::Scene> core;
  bool gpu_scene = false;
  // The canvas was hovered before the furniture took the pointer; the view row asked for Normal to; the tip
  // of the control under the pointer.
  bool hovered = false;
  bool normal_asked = false;
  std::optional<cube::Tip> tip;
  // The design's preview with its box, and the datum planes with their box.
  std::shared_ptr<const void> preview;
  std::optional<scene::Box> preview_box;
  std::size_t datums = 0;
  std::optional<scene::Box> datum_box;
  // The section handle as laid out this frame, for the overlays.
  struct SectionShown {
    HandleArrow arrow;
    std::string value;
    bool hot = false;
    bool dragging = false;
  };
  std::optional<SectionShown> section;
  // The front assembly's scene has parts to show.
  bool assembly_content = false;
  // The value arrow and angle chip as laid out this frame.
  drags::Shown drag_shown;
};

// A camera change from the cube, the row or the keys: in sketch mode the view no longer flies back on leaving.
void note_moved(Frame3d& f) {
  if (f.sketching) f.view.moved_in_sketch = true;
}

// Flies to a new camera, defined below.
void fly_to(Frame3d& f, nav::Camera to, bool remember, bool automatic);

void auto_request(Frame3d& f, nav::ViewRequest r) {
  f.automatic.resize(f.requests.size(), 0);
  f.requests.push_back(r);
  f.automatic.push_back(1);
}

bool has_content(const scene::Scene& s) {
  return std::any_of(s.geos.begin(), s.geos.end(), [](const auto& g) { return g != nullptr; });
}

std::uint8_t plane_bits(const scene::Scene& s) {
  std::uint8_t bits = 0;
  for (const auto& p : s.planes) bits = static_cast<std::uint8_t>(bits | (1u << (static_cast<unsigned>(p.kind) & 7u)));
  return bits;
}

nav::Box3f box3f(const scene::Box& b) { return {{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}}; }

float diagonal_of(const scene::Box& b) {
  const float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

nav::Camera fitted(const Frame3d& f, const nav::Camera& c, float azimuth, float elevation) {
  const float margin = azimuth == nav::HOME_AZIMUTH && elevation == nav::HOME_ELEVATION ? nav::HOME_FACTOR : 1.0f;
  return nav::Camera::framed(c, box3f(f.content), f.w, f.h, reserved_of(f.free), azimuth, elevation, margin);
}

// The design's shown bodies as model parts, one per body, for the scene painter: a face keeps its index in
// its solid as the face id; edges come from the welded triangles.
// The part kind whose face colour a display colour shows in software: the kind of that very colour, else the
// nearest; none (the default face colour) is kind 1's.
std::uint8_t kind_of_colour(const std::optional<ombric_part::part::Rgb>& colour) {
  if (!colour) return 1;
  const auto& pairs = renderer::palette_of(false).feature_colours;
  std::uint8_t best = 1;
  int nearest = std::numeric_limits<int>::max();
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const auto& c = pairs[k].first;
    const int dr = int(c.r) - colour->r, dg = int(c.g) - colour->g, db = int(c.b) - colour->b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < nearest) nearest = d, best = static_cast<std::uint8_t>(k + 1);
  }
  return best;
}

// The bodies of a design's display mesh as model parts, each of the kind its faces' colour shows (by
// triangles, the most common colour).
model::Model design_model(const ombric_core::scene::Scene& core) {
  const ombric_part::display::DisplayMesh& mesh = core.mesh;
  model::Model m;
  std::size_t bodies = 0;
  for (const auto& patch : mesh.faces) bodies = std::max(bodies, patch.body + 1);
  m.parts.resize(bodies);
  std::vector<std::array<std::size_t, 6>> triangles_of_kind(bodies, std::array<std::size_t, 6>{});
  for (const auto& patch : mesh.faces)
    if (patch.end > patch.first) triangles_of_kind[patch.body][kind_of_colour(patch.color) - 1] += patch.end - patch.first;
  for (std::size_t b = 0; b < bodies; ++b) {
    const auto& n = triangles_of_kind[b];
    m.parts[b].colour = static_cast<model::PartColour>(std::max_element(n.begin(), n.end()) - n.begin() + 1);
  }
  std::vector<std::uint32_t> local(mesh.positions.size());
  constexpr std::uint32_t UNSEEN = 0xFFFFFFFFu;
  for (std::size_t b = 0; b < bodies; ++b) {
    model::geom::Mesh3& out = m.parts[b].mesh;
    m.parts[b].name = "Body " + std::to_string(b + 1);
    std::fill(local.begin(), local.end(), UNSEEN);
    for (const auto& patch : mesh.faces) {
      if (patch.body != b) continue;
      for (std::size_t t = patch.first; t < patch.end && t < mesh.triangles.size(); ++t) {
        model::geom::Tri tri{};
        for (std::size_t k = 0; k < 3; ++k) {
          const std::uint32_t v = mesh.triangles[t][k];
          if (local[v] == UNSEEN) {
            local[v] = static_cast<std::uint32_t>(out.positions.size());
            const auto& p = mesh.positions[v];
            out.positions.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
          }
          tri[k] = local[v];
        }
        out.triangles.push_back(tri);
        out.face_ids.push_back(static_cast<std::uint32_t>(patch.index));
        out.faces = std::max(out.faces, static_cast<std::uint32_t>(patch.index + 1));
      }
    }
  }
  return m;
}

// Whether something is shown: parts of the viewport scene, or the box of the GPU's design scene.
bool has_content(const Frame3d& f) {
  if (f.assembly_content) return true;
  if (f.gpu_scene) return f.core->bbox().has_value();
  return has_content(*f.view.scene);
}

// 1. The canvas widget: the region's input is the canvas's response.
void canvas_widget(Frame3d&) {}

// 2. The design engine's shown scene. Without a GPU render state the scene painter paints it; there is no
// assembly engine with a scene yet.
void scenes_of_frame(Frame3d& f) {
  f.engine = state::design::design(f.app);
  if (f.engine != nullptr) f.core = state::analysis::shown_scene(f.app);
  f.gpu_scene = f.region.gpu != nullptr && f.core != nullptr;
}

// 3. The standard planes to show: none when off, automatic unless the tab holds a design without features,
// or sketching.
void visible_planes(Frame3d& f) {
  f.mask = 0;
  if (f.sketching) return;
  for (std::size_t k = 0; k < 3; ++k)
    if (state::design::plane_on(f.app, k)) f.mask = static_cast<std::uint8_t>(f.mask | (1u << k));
}

// The scale `Scene::framing` gives a scene in the thread's length unit.
float framing_scale() {
  return static_cast<float>(1.0 / ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH));
}

// 4. The viewport scene, rebuilt only when the cached one no longer matches the shown scene, the model, the
// planes or the unit.
void scene_lookup(Frame3d& f) {
  const bool with_planes = f.mask != 0;
  const auto& cached = f.view.scene;
  const ViewState::Source source = f.core == nullptr ? FROM_MODEL : f.gpu_scene ? FROM_FRAMING : FROM_DESIGN;
  const bool same_source = cached && f.view.scene_source == source && plane_bits(*cached) == f.mask;
  std::shared_ptr<scene::Scene> built;
  if (source == FROM_MODEL) {
    const std::uint64_t key = scene::key(f.doc.model, with_planes);
    if (same_source && f.view.core_scene == nullptr && cached->key == key) return;
    built = std::make_shared<scene::Scene>(scene::Scene::build(f.doc.model, with_planes));
  } else if (source == FROM_FRAMING) {
    if (same_source && f.view.core_scene == f.core && cached->scale == framing_scale()) return;
    std::optional<scene::Box> box;
    if (const auto b = state::design::shown_bounds(f.app)) box = scene::Box{b->min, b->max};
    built = std::make_shared<scene::Scene>(scene::Scene::framing(box, with_planes));
  } else {
    if (same_source && f.view.core_scene == f.core) return;
    auto bodies = std::make_shared<const model::Model>(design_model(*f.core));
    built = std::make_shared<scene::Scene>(scene::Scene::build(*bodies, with_planes));
    f.view.scene_model = std::move(bodies);
  }
  if (source != FROM_DESIGN) f.view.scene_model.reset();
  std::erase_if(built->planes, [&](const scene::PlaneRect& p) { return ((f.mask >> (static_cast<unsigned>(p.kind) & 7u)) & 1u) == 0; });
  f.view.scene = std::move(built);
  f.view.scene_source = source;
  f.view.core_scene = f.core;
}

void widen(scene::Box& b, double x, double y, double z) {
  const std::array<float, 3> p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  for (int k = 0; k < 3; ++k) b.min[k] = std::min(b.min[k], p[k]), b.max[k] = std::max(b.max[k], p[k]);
}

// 5. The content box: what the scene reaches, with the design's preview and datum planes. The sketch session's
// bounds join it with sketch mode.
void content_box(Frame3d& f) {
  f.content = f.view.scene->reach();
  // The placed parts of the front assembly.
  if (const auto at = f.app.assemblies.find(f.doc.id);
      at != f.app.assemblies.end() && at->second != nullptr && at->second->scene != nullptr) {
    if (const auto& b = at->second->scene->bounds) {
      widen(f.content, b->min.x, b->min.y, b->min.z);
      widen(f.content, b->max.x, b->max.y, b->max.z);
      f.assembly_content = true;
    }
  }
  if (f.engine != nullptr) {
    if (f.engine->shown) {
      using ChangePtr = std::shared_ptr<const ombric_core::preview::Change>;
      if (const auto* c = std::get_if<ChangePtr>(&f.engine->shown->result); c != nullptr && *c != nullptr) {
        f.preview = *c;
        for (const ombric_core::scene::Scene* piece : {&(*c)->added, &(*c)->removed}) {
          if (const auto b = piece->bbox()) {
            widen(f.content, b->min.x, b->min.y, b->min.z);
            widen(f.content, b->max.x, b->max.y, b->max.z);
            if (!f.preview_box) f.preview_box = scene::Box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
            widen(*f.preview_box, b->min.x, b->min.y, b->min.z);
            widen(*f.preview_box, b->max.x, b->max.y, b->max.z);
          }
        }
      }
    }
    const scene::Box& c = f.content;
    const datum::ModelBox box{c.min[0], c.min[1], c.min[2], c.max[0], c.max[1], c.max[2]};
    for (const datum::Datum& d : datum::of(f.engine->part(), box)) {
      ++f.datums;
      if (!f.datum_box) f.datum_box = scene::Box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
      for (const datum::P3& p : d.corners) {
        widen(f.content, p[0], p[1], p[2]);
        widen(*f.datum_box, p[0], p[1], p[2]);
      }
    }
  }
  // The open sketch as it is now, which the design's scene does not show yet.
  if (f.sketching) {
    if (const auto* open = sketch::session(f.app)) {
      if (const auto around = open->bounds(); around && std::isfinite(around->radius)) {
        const auto& c = around->centre;
        const double r = around->radius;
        widen(f.content, c.x - r, c.y - r, c.z - r);
        widen(f.content, c.x + r, c.y + r, c.z + r);
      }
    }
  }
  f.diagonal = diagonal_of(f.content);
}

// 6. The free area of this canvas.
void free_area_step(Frame3d& f) { f.free = free_area(f.rect, f.region.card); }

// 7. Automatic fit until the user moves the view; then the pending requests join the list.
// Whether a box projects wholly inside the canvas with the camera.
bool wholly_inside(const Frame3d& f, const nav::Camera& camera, const scene::Box& box) {
  const layout::Rect r = projected(camera, f.w, f.h, box);
  return r.x0 >= 0.0f && r.y0 >= 0.0f && r.x1 <= f.w && r.y1 <= f.h;
}

// A preview that grows out of view fits it once; once it would fit the camera from before again, or is
// gone, the view flies back there.
void preview_fit(Frame3d& f) {
  const bool idle = f.view.gesture == Gesture::None && !f.view.flight;
  const std::uint64_t generation =
      f.app.seams.part.generation ? f.app.seams.part.generation(f.app, f.doc.id).value_or(0) : 0;
  auto& saved = f.view.before_preview;
  if (saved && (f.view.user_moved || generation != f.view.preview_generation)) saved.reset();
  if (saved) {
    if (idle && (!f.preview_box || wholly_inside(f, *saved, *f.preview_box))) {
      const nav::Camera back = *saved;
      saved.reset();
      fly_to(f, back, true, true);
    }
  } else if (f.preview && f.preview != f.view.last_preview && idle && !f.view.user_moved && f.preview_box &&
             !wholly_inside(f, f.camera, *f.preview_box)) {
    saved = f.camera;
    f.view.preview_generation = generation;
    auto_request(f, {nav::ViewRequest::Fit{}});
  }
  f.view.last_preview = f.preview;
}

// Entering sketch mode looks along the sketch plane's normal; leaving it flies back unless the view moved.
void sketch_fit(Frame3d& f) {
  if (f.sketching && !f.view.was_sketching) {
    f.view.before_sketch = f.camera;
    f.view.moved_in_sketch = false;
    const auto& n = f.doc.sketch_plane.normal;
    const nav::AzEl a = facing({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
    auto_request(f, {nav::ViewRequest::Look{a.azimuth, a.elevation}});
  } else if (!f.sketching && f.view.was_sketching) {
    if (f.view.before_sketch && !f.view.moved_in_sketch) fly_to(f, *f.view.before_sketch, true, true);
    f.view.before_sketch.reset();
  }
  f.view.was_sketching = f.sketching;
}

void automatic_fit(Frame3d& f) {
  // A camera restored from the design's view record counts as placed by the user.
  if (f.doc.camera_placed) f.view.user_moved = true;
  const bool had_content = f.view.content_present;
  const bool content = has_content(f);
  const bool appeared = content && !f.view.content_present;
  const bool resized = f.view.size && ((*f.view.size)[0] != f.w || (*f.view.size)[1] != f.h);
  if (!f.view.user_moved && !f.view.flight && (appeared || resized) && content)
    f.camera = fitted(f, f.camera, f.camera.azimuth, f.camera.elevation);
  f.view.size = std::array<float, 2>{f.w, f.h};
  f.view.content_present = content;
  if (f.camera.request) f.requests.push_back(*f.camera.request);
  f.camera.request.reset();
  if (f.doc.view_request) f.requests.push_back(*f.doc.view_request);
  using Planes = ViewState::Planes;
  const Planes shown = f.mask != 0 ? Planes::Shown : Planes::Hidden;
  if (f.view.planes_shown == Planes::Hidden && shown == Planes::Shown && !f.view.user_moved) auto_request(f, {nav::ViewRequest::Fit{}});
  f.view.planes_shown = shown;
  // Content: the shown bounds became valid, else content appeared.
  const bool bounds_valid = state::design::shown_bounds(f.app).has_value();
  if (!f.view.user_moved && ((bounds_valid && !f.view.bounds_valid) || (content && !had_content)))
    auto_request(f, {nav::ViewRequest::Fit{}});
  f.view.bounds_valid = bounds_valid;
  preview_fit(f);
  // More datum planes than last frame, reaching out of view.
  const bool idle = f.view.gesture == Gesture::None && !f.view.flight;
  if (f.datums > f.view.datum_count && idle && !f.view.user_moved && f.datum_box &&
      !wholly_inside(f, f.camera, *f.datum_box))
    auto_request(f, {nav::ViewRequest::Fit{}});
  f.view.datum_count = f.datums;
  sketch_fit(f);
}

// 8. View keys: arrows orbit (⌥ finer, ⇧ a quarter turn) or with ⌃⇧ pan by a tenth of the view; ⇧1 to ⇧7
// the standard views. The keys are taken out of the frame's events; ⌘ and ⌃ without ⇧ are left to others.
void view_keys(Frame3d& f) {
  if (f.region.input.keyboard_taken || f.app.overlay_open()) return;
  keys::Input& in = f.region.keys;
  const std::size_t before = f.requests.size();
  const float step = 0.1f * std::min(f.w, f.h);
  using keys::Key;
  struct ArrowDir {
    Key key;
    float az, el, px, py;
  };
  static constexpr ArrowDir ARROWS[4] = {
      {Key::Left, -1, 0, 1, 0}, {Key::Right, 1, 0, -1, 0}, {Key::Up, 0, 1, 0, 1}, {Key::Down, 0, -1, 0, -1}};
  for (const ArrowDir& a : ARROWS) {
    const auto orbit_by = [&](float deg, auto match) {
      for (int n = in.consume(a.key, match); n > 0; --n)
        f.requests.push_back({nav::ViewRequest::Turn{a.az * deg, a.el * deg}});
    };
    const auto plain = [](const keys::Mods& m) { return !m.any(); };
    const auto alt = [](const keys::Mods& m) { return m.alt && !m.shift && !m.ctrl && !m.cmd; };
    const auto shift = [](const keys::Mods& m) { return m.shift && !m.alt && !m.ctrl && !m.cmd; };
    const auto pan = [](const keys::Mods& m) { return m.ctrl && m.shift && !m.cmd; };
    orbit_by(ARROW_STEP, plain);
    orbit_by(ARROW_FINE, alt);
    orbit_by(ARROW_COARSE, shift);
    for (int n = in.consume(a.key, pan); n > 0; --n)
      f.requests.push_back({nav::ViewRequest::Pan{a.px * step, a.py * step}});
  }
  // The digit keys are the physical ones, whatever the layout types on them.
  for (std::uint8_t i = 0; i < 7; ++i) {
    const Key digit = static_cast<Key>(static_cast<int>(Key::Num1) + i);
    const int n = in.consume(digit, [](const keys::Mods& m) { return m.shift && !m.alt && !m.ctrl && !m.cmd; });
    if (n > 0) {
      in.drop_text_of(digit);
      f.requests.push_back({nav::ViewRequest::Standard{static_cast<nav::StandardView>(i)}});
    }
  }
  if (f.requests.size() > before) note_moved(f);
}

// The centre of the tab's picks, the pivot's fallback: the mean of one point per pick. Picks of a design's
// scene give their anchors; picks of the model's scene a face's centroid, an edge's middle or a body's mean
// vertex. Worked out when a pivot is picked rather than every frame.
std::optional<scene::F3> centre_of_picks(const Frame3d& f) {
  std::array<double, 3> sum{};
  std::size_t n = 0;
  const auto add = [&](double x, double y, double z) {
    sum[0] += x, sum[1] += y, sum[2] += z;
    ++n;
  };
  const scene::Scene& s = *f.view.scene;
  for (const Item& item : f.doc.selection) {
    if (f.core != nullptr) {
      const auto* pick = std::get_if<Item::Pick>(&item.value);
      if (pick == nullptr) continue;
      if (const auto a = pick->pick.anchor(f.engine->part(), *f.core)) add(a->x, a->y, a->z);
      continue;
    }
    renderer::Lit lit;
    lit.add(f.doc, item);
    if (std::holds_alternative<Item::Body>(item.value)) {
      if (lit.parts.empty() || lit.parts[0] >= s.geos.size() || !s.geos[lit.parts[0]]) continue;
      const auto& g = *s.geos[lit.parts[0]];
      if (g.positions.empty()) continue;
      std::array<double, 3> m{};
      for (const scene::F3& p : g.positions) m[0] += p[0], m[1] += p[1], m[2] += p[2];
      const double k = 1.0 / static_cast<double>(g.positions.size());
      add(m[0] * k, m[1] * k, m[2] * k);
    } else if (!lit.faces.empty()) {
      const auto [part, face] = lit.faces[0];
      if (part >= s.geos.size() || !s.geos[part]) continue;
      if (const auto c = s.geos[part]->face_centroid(face)) add((*c)[0], (*c)[1], (*c)[2]);
    } else if (!lit.edges.empty()) {
      const auto [part, id] = lit.edges[0];
      if (part >= s.geos.size() || !s.geos[part]) continue;
      if (const auto e = s.geos[part]->edge_facts(id)) add(e->position[0], e->position[1], e->position[2]);
    }
  }
  if (n == 0) return std::nullopt;
  const double k = 1.0 / static_cast<double>(n);
  return scene::F3{static_cast<float>(sum[0] * k), static_cast<float>(sum[1] * k), static_cast<float>(sum[2] * k)};
}

// 9. Handles of the armed command and of the view; the centre of the picks is `centre_of_picks`.
constexpr std::string_view OFFSET_NAME = "Offset";

bool inside(const layout::Rect& r, const std::array<float, 2>& p);

// The section handle: a primary press on its arrow or chip starts the drag, each dragged frame sets the
// offset (rounded to the step the modifiers choose, against the handle's sign when flipped), the release
// ends it and Esc puts the offset back. Without a handle any drag of it ends.
void section_drag(Frame3d& f) {
  CanvasInput& in = f.region.input;
  const bool dragging = f.view.gesture == Gesture::Section;
  const auto handle = section_handle(f.app);
  const auto drop = [&] {
    if (dragging) f.view.gesture = Gesture::None;
  };
  if (!handle) return drop();
  if (dragging && f.region.esc_taken && f.region.esc_taken()) {
    f.app.queue_action(state::action::SectionOffset{f.view.gesture_value});
    f.view.gesture = Gesture::None;
    f.region.repaint = true;
  }
  const auto f3 = [](const auto& v) {
    return scene::F3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  };
  const std::array<double, 3> dir{handle->direction.x, handle->direction.y, handle->direction.z};
  std::string value = props::expr::with_unit(props::expr::Kind::Length, handle->offset);
  const float chip_width = renderer::named_chip_size(f.region.painter, OFFSET_NAME, value)[0];
  const auto arrow = handle_arrow(f.camera, f.rect, f3(handle->centre), f3(dir), chip_width);
  if (!arrow) return drop();
  const bool over = in.hovered && in.pointer && inside(arrow->box, *in.pointer);
  if (f.view.gesture == Gesture::None && over && in.pressed[static_cast<std::size_t>(Button::Primary)]) {
    f.view.gesture = Gesture::Section;
    f.view.gesture_value = handle->offset;
    f.view.press = {(*in.pointer)[0] - f.rect.x0, (*in.pointer)[1] - f.rect.y0};
  }
  const bool held = f.view.gesture == Gesture::Section;
  const bool down = in.down[static_cast<std::size_t>(Button::Primary)];
  if (held) {
    // The pointer of the release frame may have moved on after the release: the value stays as dragged.
    if (in.pointer && down) {
      const std::array<float, 2> drag{(*in.pointer)[0] - f.rect.x0 - f.view.press[0],
                                      (*in.pointer)[1] - f.rect.y0 - f.view.press[1]};
      const float unit = unit_on_screen(f.camera, f.rect, handle->centre, dir);
      const double step = props::expr::step(props::expr::Kind::Length, in.mods.shift, in.mods.alt);
      // Along the arrow is along the normal times the sign.
      const double to =
          handle->sign * dragged_value(handle->sign * f.view.gesture_value, drag, arrow->dir, unit, step);
      if (to != handle->offset) f.app.queue_action(state::action::SectionOffset{to});
    }
    if (!down) {
      // The release ends the drag; it is no click on what lies under the handle.
      f.view.gesture = Gesture::None;
      in.clicked = false;
    } else if (f.region.claim_esc) {
      f.region.claim_esc();
    }
    f.region.repaint = true;
  }
  // The pointer over the handle lights it in the frame it moved in: resting there asks for no frames.
  f.view.handle_hot = over || held;
  f.section = Frame3d::SectionShown{*arrow, std::move(value), f.view.handle_hot, f.view.gesture == Gesture::Section};
}

drags::Frame drag_frame(Frame3d& f) {
  const bool picking = f.region.point_pick || (f.region.gpu != nullptr && (f.core || f.region.gpu->assembly));
  return drags::Frame{f.region, f.rect, f.app,     f.view,       f.doc,       f.camera, f.content,
                      f.engine, f.core.get(), f.gpu_scene, picking, f.sketching, f.drag_shown};
}

void handles(Frame3d& f) {
  f.view.handle_hot = false;
  section_drag(f);
  drags::Frame d = drag_frame(f);
  drags::escape(d);
  drags::value_handles(d);
}

// 10. Markup strokes, hole presses and placed-part drags.
void markup_and_holes(Frame3d& f) {
  drags::Frame d = drag_frame(f);
  drags::strokes_and_presses(d);
}

// The tab's marks where they lie on the model now, then the stroke being drawn.
void markup_marks(Frame3d& f) {
  if (f.sketching || (f.doc.markup.strokes.empty() && f.view.stroke.empty())) return;
  const auto core_cam = gpu::core_camera(f.camera, f.w, f.h, box3f(f.content));
  for (const auto& stroke : f.doc.markup.strokes) {
    const auto points = markup::on_screen(core_cam, f.rect, stroke.points);
    markup::paint(f.region.painter, points, stroke.tool == state::markup::MarkTool::Arrow, f.region.palette);
  }
  if (f.view.gesture == Gesture::Markup && f.doc.markup.tool) {
    const auto tool = *f.doc.markup.tool;
    markup::paint(f.region.painter, markup::outline(tool, f.view.stroke), tool == state::markup::MarkTool::Arrow,
                  f.region.palette);
  }
}

// 11. Orbit, pan and zoom from the pointer, the wheel and the trackpad.
void navigation(Frame3d& f) {
  CanvasInput& in = f.region.input;
  NavInput nav_in;
  nav_in.canvas_w = f.w;
  nav_in.canvas_h = f.h;
  if (in.pointer) nav_in.pointer = std::array<float, 2>{(*in.pointer)[0] - f.rect.x0, (*in.pointer)[1] - f.rect.y0};
  nav_in.content_diagonal = f.diagonal;
  nav_in.now = f.region.now;
  nav_in.swipe_orbits = f.app.settings.trackpad == state::ui::TrackpadPreset::Native;
  nav_in.zoom_factor = in.zoom_factor;
  const scene::Scene& s = *f.view.scene;
  const nav::Camera& cam = f.camera;
  nav_in.pivot_at = [&](float x, float y) -> std::optional<nav::Vec3f> {
    if (f.gpu_scene) {
      const auto core_cam = gpu::core_camera(cam, f.w, f.h, box3f(f.content));
      if (const auto p = gpu::surface_at(*f.core, core_cam, {f.rect.x0, f.rect.y0}, {x + f.rect.x0, y + f.rect.y0}))
        return nav::Vec3f{static_cast<float>(p->x), static_cast<float>(p->y), static_cast<float>(p->z)};
    }
    // The fallback: the centre of the picks, else the last pivot.
    std::optional<scene::F3> prev = centre_of_picks(f);
    if (!prev && f.view.orbit.pivot)
      prev = scene::F3{f.view.orbit.pivot->x, f.view.orbit.pivot->y, f.view.orbit.pivot->z};
    const scene::F3 p = pick::pivot(s, cam, f.rect, prev, x + f.rect.x0, y + f.rect.y0);
    return nav::Vec3f{p[0], p[1], p[2]};
  };

  // Press.
  static constexpr std::array<Button, 3> BUTTONS = {Button::Primary, Button::Secondary, Button::Middle};
  if (f.view.gesture == Gesture::None && in.hovered) {
    for (const Button b : BUTTONS) {
      if (!in.pressed[static_cast<std::size_t>(b)]) continue;
      if (b == Button::Middle) start::saw_device(f.region, true);
      // An open 3D sketch takes the primary button as a 2D one does.
      const bool drawing = f.sketching || f.app.sketches.three_of(f.doc.id);
      const PressFacts facts{static_cast<int>(f.app.settings.mouse), drawing, f.gpu_scene};
      f.view.gesture = press_gesture(b, in.mods, facts);
      f.view.press = nav_in.pointer.value_or(std::array<float, 2>{f.w / 2, f.h / 2});
      if (f.view.gesture == Gesture::Orbit) {
        f.view.orbit.pivot = nav_in.pivot_at(f.view.press[0], f.view.press[1]);
        f.view.orbit.fade_from = -1.0;
        f.view.orbit.sign = 0.0f;
      }
      break;
    }
  } else if (f.view.gesture != Gesture::None) {
    // Drag, then release.
    const NavMoves d = drag_moves(f.camera, f.view.orbit, f.view.gesture, in.dx, in.dy, nav_in);
    f.moves.orbited |= d.orbited;
    f.moves.panned |= d.panned;
    f.moves.zoomed |= d.zoomed;
    const bool any_down = in.down[0] || in.down[1] || in.down[2];
    if (!any_down) {
      if (f.view.gesture == Gesture::Box) {
        const auto to = nav_in.pointer.value_or(f.view.press);
        f.view.released_box = ReleasedBox{f.view.press, to, in.mods.alt, in.mods, f.view.press[0] <= to[0]};
      }
      switch (f.view.gesture) {
        case Gesture::Orbit: case Gesture::Pan: case Gesture::Zoom: case Gesture::Others: case Gesture::Box:
          f.view.gesture = Gesture::None;
          if (f.view.orbit.pivot) f.view.orbit.fade_from = f.region.now;
          break;
        default:
          break;
      }
    }
  }

  // Wheel and trackpad, while hovered or dragging.
  if (in.hovered || f.view.gesture != Gesture::None) {
    const NavMoves w = wheel_moves(f.camera, f.view.orbit, in.wheels, nav_in);
    if (w.mouse_seen) start::saw_device(f.region, *w.mouse_seen);
    f.moves.orbited |= w.orbited;
    f.moves.panned |= w.panned;
    f.moves.zoomed |= w.zoomed;
  }

  if (f.moves.orbited) start::practise(f.region, 0, f.region.dt);
  if (f.moves.panned) start::practise(f.region, 1, f.region.dt);
  if (f.moves.zoomed) start::practise(f.region, 2, f.region.dt);
  if (f.moves.any()) {
    f.view.user_moved = true;
    f.view.flight.reset();
    f.view.last_move = f.region.now;
    if (f.sketching) f.view.moved_in_sketch = true;
  }
}

// 12. Hole drags.
void hole_drags(Frame3d& f) {
  drags::Frame d = drag_frame(f);
  drags::hole_drags(d);
}
// The selection item of a CPU hit. A design's face comes back through its patch's face reference; an edge of
// a design (the welded mesh's, with no reference) gives the face under it.
std::optional<Item> item_of_hit(const Frame3d& f, const pick::Hit& hit, float x, float y) {
  if (const auto* p = std::get_if<pick::Hit::Plane>(&hit.value)) {
    const std::uint8_t item_plane = scene::item_plane_of(p->plane);
    return Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Standard{
        ombric_core::form::StandardPlane{static_cast<ombric_core::form::StandardPlane::Value>(item_plane)}}}}};
  }
  if (f.view.scene_source == FROM_DESIGN) {
    if (f.core == nullptr) return std::nullopt;
    std::optional<pick::FaceHit> face;
    if (const auto* h = std::get_if<pick::Hit::Face>(&hit.value)) {
      face = pick::FaceHit{h->face, h->point, h->part, 0.0f};
    } else if (std::holds_alternative<pick::Hit::Edge>(hit.value)) {
      face = pick::face_at(*f.view.scene, f.camera, f.rect, x, y);
    }
    if (!face) return std::nullopt;
    for (const auto& patch : f.core->mesh.faces) {
      if (patch.body == face->part && patch.index == face->face && patch.face)
        return Item{Item::Pick{sel::Pick{sel::Pick::Face{*patch.face}}}};
    }
    return std::nullopt;
  }
  if (const auto* h = std::get_if<pick::Hit::Face>(&hit.value))
    return Item{Item::Pick{sel::Pick{sel::Pick::Face{ombric_part::feature::FaceRef{h->part, h->face, std::nullopt}}}}};
  if (const auto* e = std::get_if<pick::Hit::Edge>(&hit.value)) {
    const ombric_part::feature::FaceRef side{e->part, e->id, std::nullopt};
    return Item{Item::Pick{sel::Pick{sel::Pick::Edge{ombric_part::feature::EdgeRef{{side, side}, std::nullopt}}}}};
  }
  return std::nullopt;
}

gpu::Design gpu_design(const Frame3d& f) {
  gpu::Design d;
  d.camera = gpu::core_camera(f.camera, f.w, f.h, box3f(f.content));
  d.scene = f.core;
  d.part = f.engine != nullptr ? &f.engine->part() : nullptr;
  d.planes = f.view.scene->planes;
  if (f.engine != nullptr && !f.sketching) {
    const datum::ModelBox box{f.content.min[0], f.content.min[1], f.content.min[2],
                              f.content.max[0], f.content.max[1], f.content.max[2]};
    for (const datum::Datum& plane : datum::of(f.engine->part(), box)) d.datums.push_back(plane.corners);
  }
  d.section = state::analysis::section_planes(f.app);
  d.rect = f.rect;
  d.style = f.camera.style;
  return d;
}

// Whether (x, y) lies in the convex quadrilateral, edges included, either winding.
bool inside_quad(const std::array<renderer::V2, 4>& q, float x, float y) {
  int sign = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const renderer::V2& a = q[k];
    const renderer::V2& b = q[(k + 1) % 4];
    const float cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    if (cross == 0.0f) continue;
    const int s = cross > 0.0f ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return sign != 0;
}

// The assembly view of the frame when the window keeps its cache and the front tab shows an assembly.
std::optional<asm_::View> assembly_of(const Frame3d& f) {
  if (f.region.gpu == nullptr || f.region.gpu->assembly == nullptr || !f.view.scene) return std::nullopt;
  return asm_on(f.app, *f.view.scene, f.camera, f.rect);
}

// The theme's part colours, which the assembly view tints parts with.
asm_::PartColours part_colours_of(const Frame3d& f) {
  return theme::part_colours(f.region.palette.theme != nullptr ? *f.region.palette.theme : theme::LIGHT);
}

// Faces and corners are picked while the tab's Mate command is armed; otherwise placed parts and their edges.
bool mate_mode(const Frame3d& f) { return f.doc.armed && f.doc.armed->command == "Mate"; }

// What lies under a point: the standard planes' name chips, then the id buffer when the GPU draws the
// design or the assembly, else the CPU pick on the viewport scene.
PickAnswer pick_at(Frame3d& f, float x, float y) {
  const renderer::Projector view(f.camera, f.rect);
  for (const auto& pr : f.view.scene->planes) {
    const layout::Rect chip = renderer::plane_chip(f.region.painter, f.rect, view, pr);
    if (x >= chip.x0 && x <= chip.x1 && y >= chip.y0 && y <= chip.y1)
      return PickAnswer{true, item_of_hit(f, pick::Hit{pick::Hit::Plane{pr.kind, {}}}, x, y)};
  }
  if (f.region.point_pick) return f.region.point_pick(x, y);
  if (const auto a = assembly_of(f)) {
    const bool mate = mate_mode(f);
    const asm_::Pick p = asm_::pick(*f.region.gpu->assembly, f.region.gpu->panel, f.region.gpu->device, *a, mate,
                                    mate, {x, y}, part_colours_of(f));
    if (const auto* item = std::get_if<Item>(&p)) return PickAnswer{true, *item};
    if (std::holds_alternative<gpu::Nothing>(p)) return PickAnswer{true, std::nullopt};
    // Not answered yet: the ids are read back, or not asked while the view moves.
    const auto& r = f.region.gpu->assembly->renderer;
    if (r) return PickAnswer{false, std::nullopt};
  }
  if (f.gpu_scene && f.engine != nullptr && f.region.gpu != nullptr) {
    const gpu::PointPick p =
        gpu::pick(f.region.gpu->view, f.region.gpu->panel, f.region.gpu->device, gpu_design(f), {x, y});
    if (std::holds_alternative<gpu::NoAnswer>(p)) return PickAnswer{false, std::nullopt};
    if (const auto* hit = std::get_if<sel::Pick>(&p)) return PickAnswer{true, Item{Item::Pick{*hit}}};
    // Nothing of the model: the design's datum planes, in order.
    if (!f.sketching) {
      const datum::ModelBox box{f.content.min[0], f.content.min[1], f.content.min[2],
                                f.content.max[0], f.content.max[1], f.content.max[2]};
      for (const datum::Datum& d : datum::of(f.engine->part(), box)) {
        std::array<renderer::V2, 4> quad{};
        for (std::size_t k = 0; k < 4; ++k) quad[k] = view.at(d.corners[k]);
        if (inside_quad(quad, x, y))
          return PickAnswer{true, Item{Item::Plane{sel::item::PlaneItem{sel::item::PlaneItem::Datum{d.feature}}}}};
      }
    }
    return PickAnswer{true, std::nullopt};
  }
  return PickAnswer{true, item_of_hit(f, pick::pick(*f.view.scene, f.camera, f.rect, x, y), x, y)};
}

// The pointer's ray over an assembly, its origin behind the whole scene: the eye's distance and four times the
// scene's radius back along it.
std::optional<PickRay> assembly_ray(const Frame3d& f, const asm_::View& a, float x, float y) {
  double radius = 0;
  if (a.scene && a.scene->bounds) {
    const auto& b = *a.scene->bounds;
    const double dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
    radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
  }
  return drags::back_ray(f.camera, f.rect, x, y, radius);
}

std::optional<PickRay> ray_at(const Frame3d& f, float x, float y) {
  if (const auto a = assembly_of(f)) return assembly_ray(f, *a, x, y);
  if (!f.gpu_scene) return std::nullopt;
  // An orthographic ray starts behind the whole scene: a face nearer than the target's plane lies ahead of it.
  const float back = f.view.scene ? pick::ray_back(f.camera, f.view.scene->box()) : 0.0f;
  const nav::Ray r = f.camera.ray(x - f.rect.x0, y - f.rect.y0, f.w, f.h, back);
  return PickRay{{r.origin.x, r.origin.y, r.origin.z}, {r.dir.x, r.dir.y, r.dir.z}};
}

bool inside(const layout::Rect& r, const std::array<float, 2>& p) {
  return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1;
}

void box_selection(Frame3d& f) {
  if (!f.view.released_box) return;
  const ReleasedBox b = *f.view.released_box;
  std::vector<Item> items;
  if (const auto a = assembly_of(f)) {
    const layout::Rect box{f.rect.x0 + std::min(b.from[0], b.to[0]), f.rect.y0 + std::min(b.from[1], b.to[1]),
                           f.rect.x0 + std::max(b.from[0], b.to[0]), f.rect.y0 + std::max(b.from[1], b.to[1])};
    auto got = asm_::picks_in(*f.region.gpu->assembly, f.region.gpu->panel, f.region.gpu->device, *a, box,
                              b.left_to_right, part_colours_of(f));
    if (!got) {
      const auto& r = f.region.gpu->assembly->renderer;
      if (r && r->picks.pending) {
        f.region.repaint = true;
        return;
      }
    } else {
      items = std::move(*got);
    }
  } else if (f.gpu_scene && f.engine != nullptr && f.region.gpu != nullptr) {
    const layout::Rect box{f.rect.x0 + std::min(b.from[0], b.to[0]), f.rect.y0 + std::min(b.from[1], b.to[1]),
                           f.rect.x0 + std::max(b.from[0], b.to[0]), f.rect.y0 + std::max(b.from[1], b.to[1])};
    const gpu::Design d = gpu_design(f);
    const auto picks = gpu::picks_in(f.region.gpu->view, f.region.gpu->panel, f.region.gpu->device, d, box);
    const auto kind = state::command::box_kind(f.app);
    if (!picks) {
      // The id read-back still runs: the box waits for its answer, as a click does.
      const auto& r = f.region.gpu->view.renderer;
      if (r && r->picks.pending) {
        f.region.repaint = true;
        return;
      }
    } else {
      items = gpu::boxed(d, *picks, box, b.left_to_right, kind);
    }
  }
  f.view.released_box.reset();
  f.app.queue_action(state::action::BoxSelect{std::move(items), b.mods.shift || b.mods.cmd || b.mods.command});
  f.region.repaint = true;
}

// Whether the sketch layer takes the click: a single click on a shown item, a double click opening a shown
// 3D sketch. The armed Hole command that already holds its position sketch keeps its clicks.
bool layer_takes(const Frame3d& f, ClickKind kind, float x, float y) {
  if (f.region.layer_count == 0 || f.region.context == nullptr) return false;
  if (kind == ClickKind::Double) return sketch::canvas::opens_at(f.region, f.rect, f.app, x, y);
  if (kind != ClickKind::Primary) return false;
  const auto& armed = f.doc.armed;
  if (armed && armed->command == "Hole" && armed->inputs && engine::command::hole_sketch(*armed->inputs).first)
    return false;
  return sketch::canvas::takes_click(f.region, f.rect, f.app, x, y);
}

// Insert's placement under way follows the pointer's ray, sent again once the pointer moved 2 points or the
// ray turned by more than a thousandth of a radian.
void insert_follows(Frame3d& f, const std::array<float, 2>& at) {
  const state::asm_insert::Insert* insert = state::asm_insert::active(f.app);
  if (insert == nullptr || !insert->placing) {
    f.view.insert_sent.reset();
    return;
  }
  const std::optional<PickRay> ray = ray_at(f, at[0], at[1]);
  if (!ray) return;
  if (const auto& sent = f.view.insert_sent) {
    const float dx = at[0] - sent->at[0], dy = at[1] - sent->at[1];
    const auto& a = sent->dir;
    const auto& b = ray->dir;
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double turned = na > 0 && nb > 0 ? std::acos(std::clamp(dot / (na * nb), -1.0, 1.0)) : 0.0;
    if (dx * dx + dy * dy < 4.0f && turned <= 0.001) return;
  }
  f.view.insert_sent = InsertSent{at, ray->dir};
  f.app.queue_action(state::action::InsertHover{ray->origin, ray->dir});
  f.region.repaint = true;
}

// 13. Hover, clicks, the pending press, box selection and the canvas menu's opening.
void clicks(Frame3d& f) {
  CanvasInput& in = f.region.input;
  const bool sketch3 = f.app.sketches.three_of(f.doc.id);
  const bool over = in.pointer && inside(f.rect, *in.pointer) && in.hovered;
  const bool may_pick = over && f.view.gesture == Gesture::None && !f.view.released_box && !f.sketching && !sketch3;

  // A click made while the pick was not ready.
  if (f.view.pending && may_pick) {
    const PendingPress p = *f.view.pending;
    const PickAnswer a = pick_at(f, p.at[0], p.at[1]);
    if (a.ready) {
      f.view.pending.reset();
      pressed(f.app, f.view, a.item, p.mods, p.kind, p.ray, p.at[0], p.at[1]);
      f.region.repaint = true;
    } else {
      f.region.repaint = true;  // ask again next frame
    }
  }

  std::optional<PickAnswer> here;
  if (may_pick) {
    here = pick_at(f, (*in.pointer)[0], (*in.pointer)[1]);
    if (here->ready && f.region.hover) f.region.hover(here->item);
    if (!here->ready) f.region.repaint = true;
  }
  if (over) insert_follows(f, *in.pointer);

  box_selection(f);

  // A menu asked for by a layer over the canvas replaces any menu open.
  if (f.region.memory.menu_request) {
    menu::Request r = std::move(*f.region.memory.menu_request);
    f.region.memory.menu_request.reset();
    f.view.menu = menu::open_at(f.app, std::nullopt, std::move(r.entries), r.at);
  }

  // Under an open 2D sketch every click is the sketch's: the canvas layer turns it into the editor's input.
  if (sketch3 || !over || (f.sketching && sketch::session(f.app) != nullptr)) {
    f.app.hovered_hole.reset();
    return;
  }
  const float x = (*in.pointer)[0], y = (*in.pointer)[1];
  // The armed Hole command's hole under the pointer is the hovered hole; a secondary click on one offers to
  // delete it.
  HoleUnder hole;
  if (f.doc.armed && f.doc.armed->command == "Hole" && !f.doc.armed->centres.empty()) {
    hole = hole_under(f.app, gpu::core_camera(f.camera, f.w, f.h, box3f(f.content)), {f.rect.x0, f.rect.y0}, {x, y});
  }
  f.app.hovered_hole = hole.found ? std::optional<std::size_t>(hole.index) : std::nullopt;
  const ClickKind kind = classify_click(in);
  if (kind == ClickKind::None) return;
  if (hole.found && kind == ClickKind::Secondary) {
    const bool of_sketch = f.app.seams.command.hole_sketch && f.app.seams.command.hole_sketch(f.app, hole.index);
    f.view.menu = menu::open_at(f.app, std::nullopt, {menu::hole_entry(hole.index, of_sketch)}, {x, y});
    return;
  }
  if (kind == ClickKind::Double && f.doc.armed) return;
  // A click on a sketch shown in the model is the sketch layer's, which picks it later in the frame.
  if (layer_takes(f, kind, x, y)) {
    f.region.repaint = true;
    return;
  }
  if (!here) here = pick_at(f, x, y);
  if (!here->ready) {
    f.view.pending = PendingPress{{x, y}, kind, in.mods, ray_at(f, x, y)};
    f.region.repaint = true;
    return;
  }
  pressed(f.app, f.view, here->item, in.mods, kind, ray_at(f, x, y), x, y);
  // What the click queued lands at the frame's end: the next frame shows it.
  f.region.repaint = true;
}
// 14. The middle-button double click.
void double_click(Frame3d& f) {
  const CanvasInput& in = f.region.input;
  if (in.middle_double && in.hovered) f.requests.push_back(nav::ViewRequest{nav::ViewRequest::Fit{}});
}

// The design faces that the items pick, as the scene painter's (body, face index) pairs.
void design_faces(const ombric_core::scene::Scene& core, std::span<const Item> items, renderer::Lit& lit) {
  for (const Item& item : items) {
    const auto* p = std::get_if<Item::Pick>(&item.value);
    const auto* face = p != nullptr ? std::get_if<sel::Pick::Face>(&p->pick.value) : nullptr;
    if (face == nullptr) continue;
    for (const auto& patch : core.mesh.faces) {
      if (patch.face && patch.face->feature == face->face.feature && patch.face->tag == face->face.tag)
        lit.faces.emplace_back(static_cast<std::uint32_t>(patch.body), static_cast<std::uint32_t>(patch.index));
    }
  }
}

// 15. Render: the design's scene through the GPU when the window has a render state, else the scene
// painter. Section planes, previews, the sketch grid and placed pictures join the GPU design with their
// sources.
void render(Frame3d& f) {
  if (const auto a = assembly_of(f)) {
    const std::span<const Item> hovered = f.doc.hovered ? std::span<const Item>(&*f.doc.hovered, 1)
                                                        : std::span<const Item>();
    asm_::paint(*f.region.gpu->assembly, f.region.gpu->panel, f.region.gpu->device, *a, f.doc.selection, hovered,
                !f.sketching, part_colours_of(f));
    return;
  }
  if (f.gpu_scene && f.engine != nullptr) {
    const gpu::Design d = gpu_design(f);
    const Item* hovered = f.doc.hovered ? &*f.doc.hovered : nullptr;
    gpu::paint(f.region.gpu->view, f.region.gpu->panel, f.region.gpu->device, d, f.doc.selection, hovered,
               !f.sketching, {});
    return;
  }
  renderer::Marks marks = renderer::Marks::of(f.doc);
  if (f.view.scene_source == FROM_DESIGN && f.core != nullptr) {
    design_faces(*f.core, f.doc.selection, marks.picked);
    if (f.doc.hovered) design_faces(*f.core, std::span<const Item>(&*f.doc.hovered, 1), marks.lit);
  }
  const model::Model* bodies = f.view.scene_source == FROM_DESIGN ? f.view.scene_model.get() : nullptr;
  // The datum planes are painted among the scene's faces.
  const auto datums = f.engine != nullptr && !f.sketching
                          ? overlay::datum_quads(f.engine->part(), f.content, f.doc, f.region.palette)
                          : std::vector<renderer::DatumQuad>{};
  renderer::paint(f.region.painter, f.rect,
                  renderer::PaintInputs{f.camera, *f.view.scene, f.doc, marks, f.region.palette, f.sketching, bodies},
                  datums);
}

std::optional<std::pair<nav::Vec3f, nav::Vec3f>> flat_face(const scene::Scene& s, std::uint32_t part,
                                                           std::uint32_t face);

// 16. Overlays: what explains the model and the command, painted over the scene in their order.
void overlays(Frame3d& f) {
  const std::optional<asm_::View> a = assembly_of(f);
  overlay::Frame o{f.region, f.rect, f.app, f.view, f.doc, f.camera, f.content, f.sketching, f.engine, f.core,
                   f.gpu_scene, a ? &*a : nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  if (f.section) {
    const Frame3d::SectionShown& s = *f.section;
    o.section = overlay::Handle{s.arrow, std::string(OFFSET_NAME), s.value, s.hot, s.dragging, {}, {}, 0.0};
  }
  if (const auto& v = f.drag_shown.arrow) {
    // Ruled along the arrow from the profile's base (a depth) or the plane offset from (an offset).
    o.value = overlay::Handle{v->arrow, v->name, v->value, v->hot, v->dragging, v->ruler, v->dir, v->length};
  }
  if (const auto& c = f.drag_shown.chip) o.angle = overlay::AngleChip{c->rect, c->text, c->dragging};
  // The Sketch offer's face where no design scene answers: the hovered face of the viewport scene, when flat.
  if (!f.core && f.view.scene && f.doc.hovered && f.doc.armed && f.doc.armed->command == "Sketch") {
    renderer::Lit lit;
    lit.add(f.doc, *f.doc.hovered);
    if (!lit.faces.empty()) o.flat_face = flat_face(*f.view.scene, lit.faces[0].first, lit.faces[0].second);
  }
  overlay::paint(o);
}
// 17. View row and view cube (painted after the row: the cube's menu opens over it); a cube drag orbits at
// once, clicks add requests.
void cube_and_row(Frame3d& f) {
  // The row under the cube.
  CanvasInput row_in = f.region.input;
  row_in.hovered = f.hovered && f.view.gesture == Gesture::None;
  // The cube's open menu lies over the row.
  const auto& menu_box = f.view.cube.menu_box;
  if (f.view.cube.menu_open && menu_box && row_in.pointer && inside(*menu_box, *row_in.pointer)) {
    row_in.hovered = false;
    row_in.clicked = false;
  }
  CanvasInput& saved = f.region.input;
  std::swap(saved, row_in);
  const furniture::RowOut row =
      furniture::view_row(f.region, f.rect, f.region.window.value_or(f.rect), f.app, f.camera.style, f.view.display);
  std::swap(saved, row_in);
  if (row.request) {
    f.requests.push_back(*row.request);
    note_moved(f);
  }
  if (row.normal_to) f.normal_asked = true;
  // Standard views: the cube's menu lists them. It opens over the row; the click that opened it chooses no row.
  if (row.standard_views) {
    f.view.cube.menu_open = true;
    f.view.cube.press_at.reset();
  }
  if (row.tip) f.tip = row.tip;

  const CanvasInput& in = f.region.input;
  cube::CubeInput ci;
  if (in.pointer) ci.pointer = renderer::V2{(*in.pointer)[0], (*in.pointer)[1]};
  ci.down = in.down[0];
  ci.pressed = in.pressed[0];
  ci.released = in.released[0];
  ci.dx = in.dx;
  ci.dy = in.dy;
  ci.hovered = f.hovered && f.view.gesture == Gesture::None;
  ci.window = f.region.window.value_or(f.rect);
  ci.gui = f.region.gui;
  ci.esc_taken = f.region.esc_taken;
  ci.claim_esc = f.region.claim_esc;
  const cube::CubeOutput out = cube::show(f.region.painter, ci, f.rect, f.camera, f.view.cube, f.region.palette);
  if (out.orbit && (out.orbit->azimuth != 0.0f || out.orbit->elevation != 0.0f)) {
    // Upside down the cube turns the other way under the pointer.
    const float sign = std::abs(f.camera.elevation) > 90.0f ? -1.0f : 1.0f;
    f.camera.orbit(std::nullopt, out.orbit->azimuth * sign, out.orbit->elevation);
    f.view.flight.reset();
    f.view.user_moved = true;
    f.view.last_move = f.region.now;
    note_moved(f);
  }
  if (out.request) {
    f.requests.push_back(*out.request);
    note_moved(f);
  }
  // The cube lights what the pointer is over in the frame it moved in and its tip times itself: the pointer
  // resting on it asks for no frames.
  if (out.tip) f.tip = out.tip;
  if (f.app.cmd_layer) furniture::cube_badges(f.region, f.rect, f.camera);
}
// The pointer is over the open canvas menu, the view cube and its controls, the view row, the open Display
// style menu, the section chip or the lost pill shown last frame.
bool over_furniture(const Frame3d& f, const std::array<float, 2>& p) {
  if (f.view.menu && f.view.menu->shown && inside(*f.view.menu->shown, p)) return true;
  if (cube::covers(f.region.painter, f.rect, f.camera, f.view.cube, {p[0], p[1]})) return true;
  const bool with_section = !f.app.hides_action(state::action::Action(state::action::Section{}));
  if (inside(furniture::view_row_rect(f.rect, furniture::row_buttons(with_section).size()), p)) return true;
  if (f.view.display.open && f.view.display.box && inside(*f.view.display.box, p)) return true;
  if (const auto chip = furniture::section_chip_layout(f.region.painter, f.rect, f.app); chip && inside(chip->chip, p))
    return true;
  if (const auto bar = markup::bar_layout(f.region.painter, f.rect, f.app); bar && inside(bar->bar, p)) return true;
  return f.view.lost_shown && inside(furniture::lost_pill_layout(f.region.painter, f.rect).pill, p);
}

// A new camera for the view: the current one enters the history and a flight starts towards it. The flight
// is sampled after the list.
void fly_to(Frame3d& f, nav::Camera to, bool remember, bool automatic) {
  to.request.reset();
  if (to == f.camera) return;
  if (remember) {
    f.view.history.push_back(f.camera);
    if (f.view.history.size() > HISTORY_LIMIT) f.view.history.erase(f.view.history.begin());
  }
  f.view.flight = nav::Flight::new_(f.camera, to, f.region.now, f.view.orbit.spin);
  if (automatic) return;
  f.view.user_moved = true;
  f.view.last_move = f.region.now;
}

// The unit normal of a flat face of the model's scene (every triangle within 1° of the first), with the
// face's centroid; none for a curved face or one not in the scene.
std::optional<std::pair<nav::Vec3f, nav::Vec3f>> flat_face(const scene::Scene& s, std::uint32_t part,
                                                           std::uint32_t face) {
  if (part >= s.geos.size() || !s.geos[part]) return std::nullopt;
  const scene::PartGeo& g = *s.geos[part];
  std::optional<scene::F3> first;
  for (std::size_t t = 0; t < g.faces.size() && t < g.normals.size(); ++t) {
    if (g.faces[t] != face) continue;
    const scene::F3& n = g.normals[t];
    if (!first) {
      first = n;
      continue;
    }
    if ((*first)[0] * n[0] + (*first)[1] * n[1] + (*first)[2] * n[2] < FLAT_COS) return std::nullopt;
  }
  const auto c = g.face_centroid(face);
  if (!first || !c) return std::nullopt;
  const nav::Vec3f n{(*first)[0], (*first)[1], (*first)[2]};
  const float len = n.length();
  if (!(len > nav::EPS)) return std::nullopt;
  return std::pair{n * (1.0f / len), nav::Vec3f{(*c)[0], (*c)[1], (*c)[2]}};
}

// The normal and anchor the first pick asks Normal to for; none when it names no flat face or plane.
std::optional<std::pair<nav::Vec3f, nav::Vec3f>> normal_of_pick(const Frame3d& f) {
  if (f.doc.selection.empty()) return std::nullopt;
  const Item& item = f.doc.selection.front();
  const nav::Vec3f target = f.camera.target;
  const auto v3 = [](const cadkernel::math::Vec3& v) {
    return nav::Vec3f{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  };
  if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
    if (!std::holds_alternative<sel::Pick::Face>(pick->pick.value)) return std::nullopt;
    if (f.core != nullptr) {
      const auto n = pick->pick.face_normal(f.engine->part(), *f.core);
      const auto a = pick->pick.anchor(f.engine->part(), *f.core);
      if (!n || !a) return std::nullopt;
      return std::pair{v3(*n), v3(*a)};
    }
    renderer::Lit lit;
    lit.add(f.doc, item);
    if (lit.faces.empty()) return std::nullopt;
    return flat_face(*f.view.scene, lit.faces[0].first, lit.faces[0].second);
  }
  const auto* plane = std::get_if<Item::Plane>(&item.value);
  if (plane == nullptr) return std::nullopt;
  if (const auto* st = std::get_if<sel::item::PlaneItem::Standard>(&plane->plane.value)) {
    const auto standard = scene::plane_of_item(static_cast<std::uint8_t>(st->plane.value));
    if (!standard) return std::nullopt;
    switch (*standard) {
      case scene::RefPlane::Top: return std::pair{nav::Vec3f{0, 0, 1}, target};
      case scene::RefPlane::Front: return std::pair{nav::Vec3f{0, -1, 0}, target};
      case scene::RefPlane::Right: return std::pair{nav::Vec3f{1, 0, 0}, target};
    }
    return std::nullopt;
  }
  const auto* datum_item = std::get_if<sel::item::PlaneItem::Datum>(&plane->plane.value);
  if (datum_item == nullptr || f.engine == nullptr) return std::nullopt;
  const datum::ModelBox box{f.content.min[0], f.content.min[1], f.content.min[2],
                            f.content.max[0], f.content.max[1], f.content.max[2]};
  for (const datum::Datum& d : datum::of(f.engine->part(), box)) {
    if (d.feature != datum_item->feature) continue;
    const auto& c = d.corners;
    const std::array<double, 3> u{c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const std::array<double, 3> w{c[3][0] - c[0][0], c[3][1] - c[0][1], c[3][2] - c[0][2]};
    const nav::Vec3f n{static_cast<float>(u[1] * w[2] - u[2] * w[1]), static_cast<float>(u[2] * w[0] - u[0] * w[2]),
                       static_cast<float>(u[0] * w[1] - u[1] * w[0])};
    const float len = n.length();
    if (!(len > nav::EPS)) return std::nullopt;
    return std::pair{n * (1.0f / len), target};
  }
  return std::nullopt;
}

// 18. Normal-to requests leave the list; the first pick decides the view, a second time its other side.
void normal_to(Frame3d& f) {
  const auto is_normal = [](const nav::ViewRequest& r) {
    return std::holds_alternative<nav::ViewRequest::NormalTo>(r.value);
  };
  if (std::none_of(f.requests.begin(), f.requests.end(), is_normal) && !f.normal_asked) return;
  f.automatic.resize(f.requests.size(), 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < f.requests.size(); ++i) {
    if (is_normal(f.requests[i])) continue;
    f.requests[kept] = f.requests[i];
    f.automatic[kept] = f.automatic[i];
    ++kept;
  }
  f.requests.resize(kept);
  f.automatic.resize(kept);
  const auto found = normal_of_pick(f);
  if (!found) {
    f.app.queue_action(state::action::Toast{std::string(NORMAL_TO_REFUSAL)});
    return;
  }
  nav::Vec3f n = found->first;
  const nav::Vec3f eye = f.camera.basis().f * -1.0f;
  if (n.dot(eye) > ALONG_COS) n = n * -1.0f;
  nav::Camera to = f.camera;
  to.target = found->second;
  const nav::AzEl a = facing(n);
  to.azimuth = a.azimuth;
  to.elevation = a.elevation;
  fly_to(f, to, true, false);
  note_moved(f);
}

// The open canvas menu this frame, drawn by the pop-up menu; an entry taken queues its action.
void canvas_menu(Frame3d& f) {
  if (!f.view.menu) return;
  menu::Open& open = *f.view.menu;
  const std::vector<menu::Entry> list = menu::entries(f.app, open.subject, open.extra);
  // An Escape press closes the menu and goes no further.
  const int esc = f.region.keys.consume(keys::Key::Escape, [](const keys::Mods&) { return true; });
  const bool esc_taken = esc > 0 || (f.region.esc_taken && f.region.esc_taken());
  if (list.empty() || esc_taken || !menu::still_valid(f.app, open)) {
    f.view.menu.reset();
    return;
  }
  // The next Escape is the menu's, not an outer layer's.
  if (f.region.claim_esc) f.region.claim_esc();
  const CanvasInput& in = f.region.input;
  const navigator::menu::Shown shown =
      navigator::menu::show(f.region.painter, f.region.gui, "tn-canvas-menu", list, furniture::colours_of(f.region),
                            open.at, f.region.window.value_or(f.rect), navigator::menu::Pointer{in.pointer, in.released[0]}, open.lit);
  open.shown = shown.rect;
  if (shown.tip) f.tip = cube::Tip{*shown.tip, "", "", shown.rect};
  if (shown.taken) {
    f.app.queue_action(*shown.taken);
    f.view.menu.reset();
    f.region.repaint = true;
    return;
  }
  const bool pressed = in.pressed[0] || in.pressed[1] || in.pressed[2];
  if (pressed && in.pointer && !inside(shown.rect, *in.pointer)) f.view.menu.reset();
}

// 19. Furniture, the canvas menu and the start page.
void furniture_step(Frame3d& f) {
  if (const auto t = furniture::mode_frame(f.region, f.rect, f.app)) f.tip = t;
  {
    // The chip takes the pointer that the canvas left to its furniture, as the view row does.
    CanvasInput chip_in = f.region.input;
    chip_in.hovered = f.hovered && f.view.gesture == Gesture::None;
    std::swap(f.region.input, chip_in);
    const auto t = furniture::section_chip(f.region, f.rect, f.app);
    const auto bar = markup::bar(f.region, f.rect, f.app);
    std::swap(f.region.input, chip_in);
    if (t) f.tip = t;
    if (bar) f.tip = bar;
  }
  canvas_menu(f);
  if (f.region.start_page) f.region.start_page(f.rect);
}

// Whether the content box projects wholly outside the canvas.
bool content_lost(const Frame3d& f) {
  const layout::Rect r = projected(f.camera, f.w, f.h, f.content);
  return r.x1 < 0.0f || r.x0 > f.w || r.y1 < 0.0f || r.y0 > f.h;
}

// 20. The lost view: once the camera has rested, a model wholly out of view offers the way back.
void lost_view(Frame3d& f) {
  f.view.lost_shown = false;
  if (!f.view.user_moved || f.view.flight) return;
  if (const double left = LOST_VIEW_WAIT - (f.region.now - f.view.last_move); left > 0.0) {
    app::sooner(f.region.repaint_after, left);
    return;
  }
  if (!(f.diagonal > 0.0f) || !content_lost(f)) return;
  f.view.lost_shown = true;
  CanvasInput& in = f.region.input;
  const bool hovered = in.hovered;
  in.hovered = f.hovered;
  if (const auto r = furniture::lost_pill(f.region, f.rect, f.region.palette)) f.requests.push_back(*r);
  in.hovered = hovered;
}

// Equal cameras for the history: the same projection, each number within 0.001 of the larger size or 1.
bool same_view(const nav::Camera& a, const nav::Camera& b) {
  const auto near = [](float x, float y) {
    return std::abs(x - y) <= 0.001f * std::max({std::abs(x), std::abs(y), 1.0f});
  };
  return a.orthographic == b.orthographic && near(a.target.x, b.target.x) && near(a.target.y, b.target.y) &&
         near(a.target.z, b.target.z) && near(a.azimuth, b.azimuth) && near(a.elevation, b.elevation) &&
         near(a.height, b.height);
}

constexpr std::array<std::string_view, 7> VIEW_NAMES = {"Front", "Back", "Left", "Right", "Top", "Bottom", "Isometric"};

// 21. The requests, in order: a zoom at once, the other kinds as flights; then the flight's frame.
void apply_requests(Frame3d& f) {
  f.automatic.resize(f.requests.size(), 0);
  for (std::size_t i = 0; i < f.requests.size(); ++i) {
    const nav::ViewRequest& r = f.requests[i];
    // Fits look from the angles the view is heading to.
    const nav::Camera& heading = f.view.flight ? f.view.flight->to : f.camera;
    const float az = heading.azimuth, el = heading.elevation;
    std::optional<nav::Camera> to;
    bool remember = true;
    std::optional<std::string> hint;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, nav::ViewRequest::Zoom>) {
            const auto& in = f.region.input;
            float x = 0.0f, y = 0.0f;
            if (in.hovered && in.pointer) {
              x = (*in.pointer)[0] - (f.rect.x0 + f.rect.x1) / 2;
              y = (*in.pointer)[1] - (f.rect.y0 + f.rect.y1) / 2;
            }
            const nav::Camera before = f.camera;
            zoom_about(f.camera, x, y, k.factor, f.h, f.diagonal);
            f.view.flight.reset();
            if (!(f.camera == before)) {
              f.view.user_moved = true;
              f.view.last_move = f.region.now;
            }
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Fit>) {
            to = fitted(f, f.camera, az, el);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Frame>) {
            to = nav::Camera::framed(f.camera, k.box, f.w, f.h, reserved_of(f.free), az, el, 1.0f);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::FrameFrom>) {
            to = nav::Camera::framed(f.camera, k.box, f.w, f.h, reserved_of(f.free), k.azimuth, k.elevation, 1.0f);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Home>) {
            to = fitted(f, f.camera, nav::HOME_AZIMUTH, nav::HOME_ELEVATION);
            hint = "Home view \u00b7 \u21e70";
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Standard>) {
            if (const auto a = standard_view(k.view)) {
              const auto index = static_cast<std::size_t>(k.view);
              to = fitted(f, f.camera, a->azimuth, a->elevation);
              hint = std::string(VIEW_NAMES[index]) + " view \u00b7 \u21e7" + std::to_string(index + 1);
            }
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Look>) {
            to = fitted(f, f.camera, k.azimuth, k.elevation);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Turn>) {
            to = f.camera;
            const float c = std::cos(f.camera.elevation * nav::DEG);
            const float s = std::abs(c) >= POLE_COS ? (c < 0.0f ? -1.0f : 1.0f) : 1.0f;
            to->orbit(std::nullopt, k.azimuth * s, k.elevation);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Pan>) {
            to = f.camera;
            pan_by(*to, k.x, k.y, f.h);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Projection>) {
            to = f.camera;
            to->orthographic = !to->orthographic;
            hint = std::string(to->orthographic ? "Orthographic" : "Perspective") + " \u00b7 \u21e79";
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Previous>) {
            remember = false;
            // Copies of the camera as it is now are no view to go back to.
            while (!f.view.history.empty() && same_view(f.view.history.back(), f.camera)) f.view.history.pop_back();
            if (f.view.history.empty()) {
              f.app.queue_action(state::action::FlashPrompt{std::string(NO_VIEW_BEFORE)});
            } else {
              to = f.view.history.back();
              f.view.history.pop_back();
              hint = "Previous view \u00b7 \u21e78";
            }
          }
        },
        r.value);
    if (to) fly_to(f, *to, remember, f.automatic[i] != 0);
    if (hint && !f.doc.armed) f.app.queue_action(state::action::FlashPrompt{std::move(*hint)});
  }
  if (f.view.flight) {
    const nav::Flight::Sample at = f.view.flight->sample(f.region.now);
    const nav::Camera settings = f.camera;
    f.camera = at.camera;
    f.camera.hidden_planes = settings.hidden_planes;
    f.camera.plane_mode = settings.plane_mode;
    f.camera.style = settings.style;
    if (at.finished) f.view.flight.reset();
  }
}

// 22. The tip of the control under the pointer, the flight's repaint, and the camera back into the tab. A
// camera that changed after the scene was painted with `drawn` (a flight's last step lands after the paint) is
// painted by one more frame: the picture never rests short of where the view went.
void write_back(Frame3d& f, nav::Camera drawn) {
  if (f.tip) furniture::show_tip(f.region, *f.tip);
  f.camera.request.reset();
  drawn.request.reset();
  if (f.view.flight || f.camera != drawn) f.region.repaint = true;
  f.doc.camera = f.camera;
  f.doc.view_size = {f.w, f.h};
  f.doc.view_request.reset();
}

// 23. After each zoom and each scene that lands, at rest between flights, the part design is asked for a
// finer mesh; it decides whether the camera written back calls for one.
void finer_mesh(Frame3d& f) {
  if (f.engine == nullptr || f.core == nullptr || f.view.flight) return;
  const std::pair<float, std::uint64_t> key{f.camera.height, f.engine->scene_revision};
  if (f.view.finer_asked == key) return;
  f.view.finer_asked = key;
  state::design::refine_view(f.app, {f.w, f.h});
}

}  // namespace

namespace menu {

void request_with(CanvasMemory& memory, std::vector<Entry> entries, float x, float y) {
  memory.menu_request = Request{{x, y}, std::move(entries)};
}

}  // namespace menu

std::optional<nav::AzEl> standard_view(nav::StandardView view) {
  static constexpr std::array<nav::AzEl, 7> VIEWS = {{
      {0.0f, 0.0f}, {180.0f, 0.0f}, {-90.0f, 0.0f}, {90.0f, 0.0f}, {0.0f, 90.0f}, {0.0f, -90.0f}, {45.0f, 35.264389f}}};
  const auto index = static_cast<std::size_t>(view);
  if (index >= VIEWS.size()) return std::nullopt;
  return VIEWS[index];
}

nav::AzEl facing(const nav::Vec3f& n) {
  return {nav::azimuth_rad(n.x, n.y) * nav::RAD, std::asin(std::clamp(n.z, -1.0f, 1.0f)) * nav::RAD};
}

std::optional<asm_::View> asm_on(const state::AppState& app, const scene::Scene& shown, const nav::Camera& camera,
                                 const layout::Rect& rect) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  const auto at = app.assemblies.find(doc->id);
  if (at == app.assemblies.end() || at->second == nullptr || at->second->scene == nullptr) return std::nullopt;
  asm_::View view;
  view.scene = at->second->scene;
  // What the frame reaches: the placed parts' bounds grown by the shown plane rectangles' corners.
  std::optional<nav::Box3f> box;
  if (const auto& b = view.scene->bounds) {
    box = nav::Box3f{{static_cast<float>(b->min.x), static_cast<float>(b->min.y), static_cast<float>(b->min.z)},
                     {static_cast<float>(b->max.x), static_cast<float>(b->max.y), static_cast<float>(b->max.z)}};
  }
  for (const scene::PlaneRect& r : shown.planes)
    for (const scene::F3& c : r.corners()) {
      if (!box) box = nav::Box3f{{c[0], c[1], c[2]}, {c[0], c[1], c[2]}};
      box->min = {std::min(box->min.x, c[0]), std::min(box->min.y, c[1]), std::min(box->min.z, c[2])};
      box->max = {std::max(box->max.x, c[0]), std::max(box->max.y, c[1]), std::max(box->max.z, c[2])};
    }
  view.camera = gpu::core_camera(camera, rect.width(), rect.height(), box);
  view.rect = rect;
  view.style = camera.style;
  view.planes = shown.planes;
  view.colour_by_part = app.settings.colour_by_component;
  if (const auto& drag = at->second->dragging) view.dragged = drag->carried;
  return view;
}

FreeArea free_area(const layout::Rect& canvas, const std::optional<CardRegion>& card) {
  const float w = canvas.width();
  const CubeGeometry cube = cube_of(w);
  FreeArea a;
  a.block_width = cube.inset + std::max(cube.size, 145.0f);
  a.block_height = std::min(cube.inset + cube.size + 8.0f, 140.0f) + 28.0f;
  if (w < 720.0f) {
    a.hidden_width = cube.inset + cube.size;
  } else if (card) {
    const float width = std::max(0.0f, std::min(card->kind == 4 ? 320.0f : 288.0f, card->right - card->left - 60.0f));
    const float left = card->kind == 0 ? card->left + 12.0f : card->right - 12.0f - width;
    a.hidden_width = std::max(0.0f, canvas.x1 - left);
  }
  return a;
}

nav::Reserved reserved_of(const FreeArea& area) {
  return {area.block_width, area.block_height, area.hidden_width};
}

namespace start {

void saw_device(Region& region, bool mouse) { saw_device(region.memory, mouse); }
void saw_device(CanvasMemory& memory, bool mouse) { memory.learning.mouse = mouse; }

void practise(Region& region, int skill, float seconds) {
  if (skill < 0 || skill > 2) return;
  region.memory.learning.practice[static_cast<std::size_t>(skill)] += seconds;
}

Learning learning(const Region& region) { return learning(region.memory); }
Learning learning(const CanvasMemory& memory) { return memory.learning; }

}  // namespace start

void show_3d(Region& region, const layout::Rect& rect, state::AppState& app, ViewState& view) {
  state::document::Document* doc = app.front_doc();
  if (doc == nullptr || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Frame3d f{region, rect,  app,   view,  *doc,  doc->camera,          rect.width(), rect.height(), false, 0, {}, 0.0f, {},
            {},     {},    {},    nullptr, {}, false, region.input.hovered, false,        std::nullopt,  {},    {}, 0, {},
            {},     {},    {}};
  f.sketching = doc->mode == state::document::Mode::Sketch;
  // The open menu, the cube, the view row and the lost pill lie over the canvas: the pointer over them is not
  // the canvas's.
  const bool was_hovered = region.input.hovered;
  if (region.input.pointer && over_furniture(f, *region.input.pointer)) region.input.hovered = false;
  region.camera = &f.camera;
  canvas_widget(f);
  scenes_of_frame(f);
  visible_planes(f);
  scene_lookup(f);
  content_box(f);
  free_area_step(f);
  automatic_fit(f);
  if (region.start_keys) region.start_keys();
  view_keys(f);
  handles(f);
  markup_and_holes(f);
  navigation(f);
  hole_drags(f);
  clicks(f);
  double_click(f);
  const nav::Camera drawn = f.camera;
  render(f);
  for (std::size_t k = 0; k < region.layer_count && region.context != nullptr; ++k) region.layers[k](region, rect, app);
  overlays(f);
  markup_marks(f);
  cube_and_row(f);
  normal_to(f);
  furniture_step(f);
  lost_view(f);
  apply_requests(f);
  write_back(f, drawn);
  finer_mesh(f);
  region.camera = nullptr;
  region.input.hovered = was_hovered;
}

}  // namespace tarnel_fe::viewport
