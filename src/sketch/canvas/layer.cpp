// The sketch layer's frame: the receipt, the mode's painter, the sketch camera, the clipped projection, the
// cached shown-sketch list and the faint background of Sketch mode.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/frame.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/menu.hpp"

namespace tarnel_fe::sketch::canvas {

namespace {

using cadkernel::math::Vec3;
namespace vr = viewport::renderer;

// The palette slot of the background sketches' ink.
constexpr std::size_t QUIET_INK = 70;
constexpr float BACKGROUND_WIDTH = 1.5f;
constexpr float SNAP_RING = 5.5f, SNAP_DOT = 2.5f;
// How near the eye plane a segment is cut, as a share of the eye distance.
constexpr double NEAR_SHARE = 1e-6;
// How far outside the view a drawn line is kept, in points.
constexpr double SCREEN_MARGIN = 64;

// The cached list of one document: the editing state and scene generation it was made for.
struct Cached {
  // Kept apart from the id because an entry made with no edit stores 0 in edited; without this
  // flag that would read as an edit of feature 0.
  bool editing = false;
  std::uint64_t edited = 0;
  std::uint64_t generation = 0;
  ShownList list;
};
// One of these is kept per ImGui context, and each document has its own entry in it, so switching
// between documents does not throw away the other's list.
struct ShownCache {
  std::unordered_map<ImGuiID, Cached> entries;
};

ImGuiID cache_id(state::document::DocId doc) {
  return ImHashData(&doc.value, sizeof doc.value, ImHashStr("tn-sketch-shown"));
}

std::string count_phrase(std::size_t k) { return std::to_string(k) + (k == 1 ? " feature" : " features"); }

// The feature the front document's armed command edits, when it reopened one.
std::optional<std::uint64_t> edited_feature(const state::document::Document& doc, const ombric_part::part::Part& part) {
  // The armed command holds the edited feature as an index into the feature list. It is turned
  // into the feature's id here, and an index past the end of the list counts as no edit.
  if (!doc.armed || !doc.armed->edit) return std::nullopt;
  const auto& features = part.state.features;
  if (*doc.armed->edit >= features.size()) return std::nullopt;
  return features[*doc.armed->edit].id;
}

// The sketch the edited feature's form names.
std::optional<std::uint64_t> sketch_of(const ombric_part::part::Part& part, std::uint64_t feature) {
  const auto form = ombric_core::form::Form::edit(part, feature);
  if (!form) return std::nullopt;
  return form->sketch;
}

// Sketch mode: the other shown sketches and the session's snap points, faint.
void background(viewport::Region& region, const layout::Rect& rect, state::AppState& app) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  const Camera cam = camera(region, app, rect);
  // The session's visible bounds are refreshed from the same camera that projects the wires below,
  // before any drawing, so they match the view of this frame.
  open->visible = open->visible_bounds(cam, rect.width(), rect.height());
  const theme::Palette& colours = region.palette.theme != nullptr ? *region.palette.theme : theme::LIGHT;
  const vr::Rgba8 ink = colours.slot(QUIET_INK);
  const ShownList list = shown_sketches(*region.context, app);
  if (list) {
    const Projection projection(cam, {rect.x0, rect.y0});
    std::vector<V2> points;
    for (const Shown& sketch : *list) {
      // The sketch open in the session is left out of the faint background. A session with no
      // feature yet skips nothing.
      if (open->feature && sketch.sketch == *open->feature) continue;
      for (const auto& wire : sketch.wires) {
        // The buffer is reused from wire to wire and polyline() only appends, so without this
        // clear each wire would draw the earlier ones again.
        points.clear();
        projection.polyline(wire.points, points);
        draw::curve(region.painter, points, {BACKGROUND_WIDTH, ink}, wire.construction);
      }
    }
  }
  for (const auto& p : open->crossings) {
    // The session gives positions relative to the view's corner, so the rectangle's origin is
    // added to reach window coordinates.
    const auto [x, y] = open->to_screen(cam, p.x, p.y);
    const float sx = rect.x0 + static_cast<float>(x), sy = rect.y0 + static_cast<float>(y);
    if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
    region.painter.ring(sx, sy, SNAP_RING, 1.0f, ink);
    region.painter.disc(sx, sy, SNAP_DOT, ink);
  }
}

// The window's draw list clipped to the view's rectangle within its own clip while the layer paints, so that
// nothing the layer draws (wires kept a margin past the view, cards, pictures) reaches the chrome around it.
class ViewClip {
 public:
  ViewClip(ImGuiContext* gui, const layout::Rect& rect) {
    if (gui == nullptr || gui->CurrentWindow == nullptr) return;
    // The draw list is remembered so that the destructor pops from the very list that was pushed
    // to. With no context or current window it stays null and the destructor does nothing.
    list_ = gui->CurrentWindow->DrawList;
    list_->PushClipRect({rect.x0, rect.y0}, {rect.x1, rect.y1}, true);
  }
  ~ViewClip() {
    if (list_ != nullptr) list_->PopClipRect();
  }
  // A copy would pop the same clip rectangle a second time.
  ViewClip(const ViewClip&) = delete;
  ViewClip& operator=(const ViewClip&) = delete;

 private:
  ImDrawList* list_ = nullptr;
};

}  // namespace

// Failures win: if any feature is failing, the rebuilt and warning counts are not mentioned.
// Otherwise three rebuilt features, one of them with warnings, give "rebuilt 3 features, 1 with a
// warning".
std::string rebuild_words(const ombric_part::part::Part& part) {
  const auto& report = part.report;
  if (!report.failing.empty()) return count_phrase(report.failing.size()) + " broke";
  std::unordered_map<std::uint64_t, const ombric_part::part::FeatureResult*> by_id;
  by_id.reserve(part.results.size());
  for (const auto& result : part.results) by_id.emplace(result.feature_id, &result);
  std::size_t warned = 0;
  for (const std::uint64_t id : report.rebuilt) {
    const auto found = by_id.find(id);
    // A rebuilt feature without a result is still in the rebuilt count but adds no warning. A
    // feature with several warnings counts once.
    if (found != by_id.end() && !found->second->warnings.empty()) ++warned;
  }
  std::string words = "rebuilt " + count_phrase(report.rebuilt.size());
  if (warned > 0) words += ", " + std::to_string(warned) + " with a warning";
  return words;
}

// Runs on every layer call and leaves the receipt in place until the engine has finished, so the
// message appears on the first call that finds the build complete.
void complete_receipt(state::AppState& app) {
  auto& receipt = app.sketches.receipt;
  if (!receipt) return;
  // An undo stack of another depth means the receipt no longer describes the latest step, so it is
  // dropped without a message.
  if (app.undo_stack.size() != receipt->undo_length) {
    receipt.reset();
    return;
  }
  const auto* engine = state::design::design_of(app, receipt->doc);
  if (engine == nullptr) return;
  if (!state::design::settled(*engine) || engine->stopping || !state::design::fully_built(*engine)) return;
  // The receipt is moved out before the reset because its title and text are still needed below.
  const Receipt taken = std::move(*receipt);
  receipt.reset();
  // The message replaces only the receipt's own prompt. If another prompt has taken its place, or
  // none is left, the receipt ends silently.
  if (app.flash_prompt && *app.flash_prompt == taken.text)
    app.flash(taken.title + " updated \u00b7 " + rebuild_words(engine->part()) + " \u00b7 \u2318Z undoes");
}

void layer(viewport::Region& region, const layout::Rect& rect, state::AppState& app) {
  // Comes before the early return, so a receipt is completed even when there is no front document
  // to draw.
  complete_receipt(app);
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr || region.context == nullptr) return;
  // Lives until the function returns, so the clip covers whichever mode is painted below.
  const ViewClip clip(region.context, rect);
  if (doc->mode == state::document::Mode::Part) {
    shown(region, rect, app);
    sketch3::layer(region, rect, app);
  } else if (doc->mode == state::document::Mode::Sketch) {
    background(region, rect, app);
    draw::sketching(region, rect, app);
  }
}

namespace {

Camera camera_of(const state::AppState& app, const layout::Rect& rect, const viewport::nav::Camera& view) {
  std::optional<viewport::nav::Box3f> box;
  if (const auto* engine = state::design::design(app); engine != nullptr && engine->scene != nullptr) {
    // An empty scene gives no bounds; the box then stays unset and the camera is built without
    // one.
    if (const auto b = engine->scene->bbox()) {
      box = viewport::nav::Box3f{
          {static_cast<float>(b->min.x), static_cast<float>(b->min.y), static_cast<float>(b->min.z)},
          {static_cast<float>(b->max.x), static_cast<float>(b->max.y), static_cast<float>(b->max.z)}};
    }
  }
  return viewport::gpu::core_camera(view, rect.width(), rect.height(), box);
}

}  // namespace

Camera camera(const state::AppState& app, const layout::Rect& rect) {
  const state::document::Document* doc = app.front_doc();
  return camera_of(app, rect, doc != nullptr ? doc->camera : viewport::nav::Camera{});
}

Camera camera(const viewport::Region& region, const state::AppState& app, const layout::Rect& rect) {
  // A region with its own camera uses that one; otherwise the front document's camera applies, or
  // a default camera when there is no document.
  return region.camera != nullptr ? camera_of(app, rect, *region.camera) : camera(app, rect);
}

Projection::Projection(const Camera& camera, V2 corner)
    : view_(camera.view()),
      proj_(camera.proj()),
      near_(NEAR_SHARE * camera.eye_distance()),
      perspective_(!camera.orthographic),
      x0_(corner[0]),
      y0_(corner[1]),
      width_(camera.size_px.x),
      height_(camera.size_px.y) {}

// Applies the view matrix, then the projection. Both are stored column by column, so row r of
// column c is at c * 4 + r. The result is not yet divided by w, because the near cut has to be
// made first.
std::array<double, 4> Projection::clip(const Vec3& p) const {
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double eye[4] = {0, 0, 0, 0};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) eye[r] += view_[c * 4 + r] * in[c];
  std::array<double, 4> out{};
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) out[r] += proj_[c * 4 + r] * eye[c];
  return out;
}

// Divides by w and maps -1..1 onto the view, with y turned over because screen y grows downwards.
// With x0_ 100 and width_ 800, a ratio of 0.5 lands at 100 + 800 * 1.5 / 2 = 700. The caller must
// pass a w that is not zero.
V2 Projection::screen(const std::array<double, 4>& c) const {
  const double x = x0_ + width_ * (c[0] / c[3] + 1.0) / 2.0;
  const double y = y0_ + height_ * (1.0 - c[1] / c[3]) / 2.0;
  return {static_cast<float>(x), static_cast<float>(y)};
}

std::optional<Projection::Piece> Projection::segment(const Vec3& a, const Vec3& b) const {
  std::array<double, 4> ca = clip(a), cb = clip(b);
  Piece piece;
  if (perspective_) {
    const double wa = ca[3], wb = cb[3];
    // Written as "not at least near" so that a NaN w also counts as behind the plane.
    if (!(wa >= near_) && !(wb >= near_)) return std::nullopt;
    const auto cut = [&](double t) {
      std::array<double, 4> c{};
      for (std::size_t k = 0; k < 4; ++k) c[k] = ca[k] + t * (cb[k] - ca[k]);
      return c;
    };
    if (!(wa >= near_)) {
      // The crossing is measured from a towards b. With near_ 1, wa -1 and wb 3, t0 is 2 / 4 =
      // 0.5, so the piece starts halfway along the segment.
      piece.t0 = (near_ - wa) / (wb - wa);
      ca = cut(piece.t0);
      // Set exactly, so rounding in the interpolation cannot leave a w slightly off the plane for
      // the division in screen().
      ca[3] = near_;
    } else if (!(wb >= near_)) {
      piece.t1 = (near_ - wa) / (wb - wa);
      cb = cut(piece.t1);
      cb[3] = near_;
    }
  }
  piece.a = screen(ca);
  piece.b = screen(cb);
  piece.wa = ca[3];
  piece.wb = cb[3];
  return piece;
}

// Turns a fraction of the drawn piece into a parameter of the whole 3D segment, undoing
// perspective. With wa 1, wb 3 and t 0.5, below is 2 and s is 0.25: the middle on screen lies
// nearer the closer end. With equal w, s is simply t.
double Projection::Piece::along(double t) const {
  const double below = (1 - t) * wb + t * wa;
  const double s = below != 0 ? t * wa / below : t;
  return t0 + s * (t1 - t0);
}

// The part of a screen segment inside the box, as parameters along it; none when it misses the box.
std::optional<std::pair<float, float>> Projection::inside(V2 a, V2 b) const {
  const auto m = SCREEN_MARGIN;
  return draw::clipped(a, b, {static_cast<float>(x0_ - m), static_cast<float>(y0_ - m),
                              static_cast<float>(x0_ + width_ + m), static_cast<float>(y0_ + height_ + m)});
}

// Appends to out without clearing it, and puts a NaN point between runs that do not join. An empty
// span adds nothing.
void Projection::polyline(std::span<const Vec3> points, std::vector<V2>& out) const {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  // A lone point is treated as a segment of no length: it is dropped when behind the near plane,
  // but is not tested against the view box.
  if (points.size() == 1) {
    if (const auto piece = segment(points[0], points[0])) out.push_back(piece->a);
    return;
  }
  bool open = false;  // the last point appended ends a run that goes on
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const auto piece = segment(points[k], points[k + 1]);
    const auto seen = piece ? inside(piece->a, piece->b) : std::nullopt;
    if (!seen) {
      open = false;
      continue;
    }
    const auto at = [&](float t) {
      return V2{piece->a[0] + t * (piece->b[0] - piece->a[0]), piece->a[1] + t * (piece->b[1] - piece->a[1])};
    };
    // A start point is added only when a new run begins; a segment that continues a run shares the
    // end already appended.
    if (!open || piece->t0 > 0 || seen->first > 0) {
      if (!out.empty()) out.push_back({NaN, NaN});
      out.push_back(seen->first > 0 ? at(seen->first) : piece->a);
    }
    out.push_back(seen->second < 1 ? at(seen->second) : piece->b);
    // The run goes on only if this segment's end was cut neither by the near plane nor by the box.
    // Otherwise the next visible piece starts after a NaN.
    open = piece->t1 >= 1 && seen->second >= 1;
  }
}

// Returns how many entries of out are filled, in order round the outline. In perspective, one
// corner behind the plane gives 4 points, two give 3 and three give 0. Nothing is cut to the
// view's box here.
std::size_t Projection::triangle(const std::array<Vec3, 3>& corners, std::array<V2, 4>& out) const {
  std::array<std::array<double, 4>, 3> c{clip(corners[0]), clip(corners[1]), clip(corners[2])};
  if (!perspective_) {
    for (std::size_t k = 0; k < 3; ++k) out[k] = screen(c[k]);
    return 3;
  }
  // One clipping plane, w = near: each edge keeps its inside start and adds the crossing.
  std::size_t n = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& p = c[k];
    const auto& q = c[(k + 1) % 3];
    const bool p_in = p[3] >= near_, q_in = q[3] >= near_;
    if (p_in) out[n++] = screen(p);
    if (p_in != q_in) {
      // The two w values lie on opposite sides of the plane, so the divisor is not zero.
      const double t = (near_ - p[3]) / (q[3] - p[3]);
      std::array<double, 4> x{};
      for (std::size_t i = 0; i < 4; ++i) x[i] = p[i] + t * (q[i] - p[i]);
      x[3] = near_;
      out[n++] = screen(x);
    }
  }
  return n;
}

ShownList shown_sketches(ImGuiContext& gui, const state::AppState& app) {
  const auto* engine = state::design::design(app);
  const state::document::Document* doc = app.front_doc();
  if (engine == nullptr || doc == nullptr || engine->scene == nullptr) return nullptr;
  const auto& part = engine->part();
  const ImGuiID id = cache_id(doc->id);
  const std::optional<std::uint64_t> edited = edited_feature(*doc, part);
  auto& entries = chrome::memory::kept<ShownCache>(gui).entries;
  ShownList list;
  // An entry is reused only if the scene revision, the presence of an edit and the edited feature
  // all match.
  const auto found = entries.find(id);
  const bool valid = found != entries.end() && found->second.generation == engine->scene_revision &&
                     found->second.editing == edited.has_value() &&
                     (!edited || found->second.edited == *edited);
  if (valid) {
    list = found->second.list;
  } else if (!state::design::fully_built(*engine)) {
    // While the build is unfinished the previous list stands in, even if it was made for another
    // edit or revision. It is not stored again, so the list is remade once the build completes.
    if (found == entries.end()) return nullptr;
    list = found->second.list;
  } else {
    const std::optional<std::uint64_t> forced = edited ? sketch_of(part, *edited) : std::nullopt;
    double radius = 0;
    // Half the diagonal of the scene's box: a box of 3 by 4 by 12 has a diagonal of 13 and gives
    // 6.5. Without a box the radius stays 0.
    if (const auto box = engine->scene->bbox()) radius = (box->max - box->min).length() / 2;
    auto made = ombric_core::regions::shown_with(part, forced, radius);
    std::erase_if(made, [](const Shown& s) { return s.wires.empty(); });
    list = std::make_shared<const std::vector<Shown>>(std::move(made));
    entries[id] = Cached{edited.has_value(), edited.value_or(0), engine->scene_revision, list};
  }
  // The 3D sketch being edited is drawn by its own layer.
  if (app.sketches.three_of(doc->id) && app.sketches.three->second.feature) {
    const std::uint64_t open = *app.sketches.three->second.feature;
    // Checked first so that the list is copied only when it really holds the sketch being edited.
    if (std::ranges::any_of(*list, [&](const Shown& s) { return s.is_3d && s.sketch == open; })) {
      // The cached list is const and shared, so the sketch is left out of a copy. The cache keeps
      // the full list, and the sketch returns as soon as its editing ends.
      std::vector<Shown> without;
      without.reserve(list->size());
      for (const Shown& s : *list)
        if (!(s.is_3d && s.sketch == open)) without.push_back(s);
      return std::make_shared<const std::vector<Shown>>(std::move(without));
    }
  }
  return list;
}

}  // namespace tarnel_fe::sketch::canvas
