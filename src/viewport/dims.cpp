// Driving dimensions drawn over the 3D view, with scrubbable chips.
#include "tarnel_fe/viewport/dims.hpp"

#include <cmath>

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::dims {
namespace {

using renderer::V2;

// At or below this length an offset has no usable direction, so show() skips the division by it
// when pushing a chip outward.
constexpr float DIM_EPS = 1.1920929e-7f;
// How long the first chip stays lit after dimensions first show, seconds.
constexpr double FIRST_LIT = 0.6;

float len(V2 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
V2 minus(V2 a, V2 b) { return {a[0] - b[0], a[1] - b[1]}; }
V2 plus_scaled(V2 a, V2 d, float s) { return {a[0] + d[0] * s, a[1] + d[1] * s}; }

void stroke(renderer::Painter& p, V2 a, V2 b, renderer::Rgba8 c) {
  const V2 pts[2] = {a, b};
  p.polyline(pts, false, 1, c);
}

}  // namespace

std::vector<ParamChange> show(renderer::Painter& painter, const DimFrame& f, DimState& state, DimHooks& hooks,
                              std::vector<DrawnDim>* drawn) {
  // Records handed in by the caller stand in for asking the model. A dimension is dropped when its
  // index lies past the end of f.parts or the entry there is false.
  std::vector<model::Dim3> kept;
  for (auto& d : f.records != nullptr ? *f.records : f.model.dims(f.model)) {
    if (d.index < f.parts.size() && f.parts[d.index]) kept.push_back(std::move(d));
  }
  // Leaving before the clock is stored means the lit period starts at the first frame that has a
  // dimension to show.
  if (kept.empty()) return {};
  if (!state.first_shown) state.first_shown = f.clock;
  const double age = f.clock - *state.first_shown;
  // Repaints are requested only while the chip is lit, so it goes dark without any input: first
  // shown at 10.0, a frame at 10.4 asks for another and one at 10.7 doesn't.
  if (age < FIRST_LIT) hooks.repaint();

  const renderer::Projector view(f.camera, f.canvas);
  const renderer::Rgba8 ink = renderer::premultiplied(f.palette.ink_muted);
  std::vector<ParamChange> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const model::Dim3& d = kept[i];
    // The parameter is found by name, and its index is kept because hooks.drives() takes an index.
    // A dimension naming no parameter is skipped.
    std::size_t pi = 0;
    while (pi < f.model.params.size() && f.model.params[pi].name != d.param) ++pi;
    if (pi == f.model.params.size()) continue;
    const model::Param& param = f.model.params[pi];
    const scene::F3 off{d.dir[0] * d.offset, d.dir[1] * d.offset, d.dir[2] * d.offset};
    const V2 a2 = view.at(scene::F3{d.from[0] + off[0], d.from[1] + off[1], d.from[2] + off[2]});
    const V2 b2 = view.at(scene::F3{d.to[0] + off[0], d.to[1] + off[1], d.to[2] + off[2]});
    const float span = len(minus(b2, a2));
    // Written as a negation so that a NaN span is skipped along with one under 60.
    if (!(span >= 60)) continue;
    const V2 a1 = view.at(d.from), b1 = view.at(d.to);
    // i counts within kept, not within the caller's records.
    DrawnDim record{i, a1, b1, a2, b2};
    for (const auto& [foot, end] : {std::pair{a1, a2}, std::pair{b1, b2}}) {
      const V2 x = minus(end, foot);
      const float l = len(x);
      // An extension line starts 3 from the measured point and ends 4 past the dimension line, so
      // with l at 20 it runs from 3 to 24. A shorter or NaN gap gets none.
      if (!(l > 4)) continue;
      const V2 e{x[0] / l, x[1] / l};
      stroke(painter, plus_scaled(foot, e, 3), plus_scaled(end, e, 4), ink);
      record.extensions = true;
    }
    stroke(painter, a2, b2, ink);
    // span is at least 60 here, so the division can't meet zero.
    const V2 u{(b2[0] - a2[0]) / span, (b2[1] - a2[1]) / span};
    const V2 p{u[1], -u[0]};
    const V2 head_a[3] = {a2, plus_scaled(plus_scaled(a2, u, 7), p, 1.75f), plus_scaled(plus_scaled(a2, u, 7), p, -1.75f)};
    // Both tips sit on the line's ends and the bodies lie inward. The signs of p are swapped
    // against head_a so that the two triangles wind the same way.
    const V2 head_b[3] = {b2, plus_scaled(plus_scaled(b2, u, -7), p, -1.75f), plus_scaled(plus_scaled(b2, u, -7), p, 1.75f)};
    painter.convex(head_a, ink);
    painter.convex(head_b, ink);

    const std::string key = "dim:" + param.name;
    const auto& scrub = state.field.scrub;
    // Once a scrub has moved, the text shows the scrub's own value, while spec.value below still
    // carries the model's.
    const bool scrubbed = scrub && scrub->key == key && scrub->moved;
    const double value = scrubbed ? scrub->value : param.value;
    const props::expr::Kind kind = props::expr::of_measure(param.measure);
    const std::string text = props::expr::with_unit(kind, value);
    const float w = renderer::named_chip_size(painter, param.name, text)[0];
    V2 centre{(a2[0] + b2[0]) / 2, (a2[1] + b2[1]) / 2};
    const V2 x = minus(a2, a1);
    const float L = len(x);
    if (L > DIM_EPS) {
      // Moves the chip outward until its near side clears the measured line by 8. With w at 60 and
      // L at 10, a vertical offset gives 0 + 10 + 8 - 10 = 8, a horizontal one 30 + 0 + 8 - 10 =
      // 28.
      const float push = std::max(0.0f, (w / 2) * std::abs(x[0] / L) + 10 * std::abs(x[1] / L) + 8 - L);
      centre = plus_scaled(centre, {x[0] / L, x[1] / L}, push);
    }
    const layout::Rect chip{centre[0] - w / 2, centre[1] - 10, centre[0] + w / 2, centre[1] + 10};
    ValueSpec spec;
    spec.key = key;
    spec.label = param.name;
    spec.kind = kind;
    spec.value = param.value;
    // The note is looked up only for the chip under the pointer, and not during a scrub or an
    // edit.
    if (!state.field.scrub && !state.field.edit && f.pointer && (*f.pointer)[0] >= chip.x0 && (*f.pointer)[0] <= chip.x1 &&
        (*f.pointer)[1] >= chip.y0 && (*f.pointer)[1] <= chip.y1)
      spec.scrub_note = hooks.drives(f.model, pi);
    // This runs before the chip is drawn because its hot result decides whether the chip is lit.
    const ScrubOut res = hooks.scrub_handle(chip, spec, state.field, centre[1]);
    if (res.value) out.push_back({param.name, *res.value, res.from});
    // Only the first kept dimension is lit by age; if that one was skipped above, no other takes
    // its place.
    record.lit = res.hot || (age < FIRST_LIT && i == 0);
    record.chip = renderer::named_chip(painter, {theme::HAlign::Centre, theme::VAlign::Middle}, std::string_view(param.name), text, record.lit, f.palette,
                                       centre[0], centre[1]);
    if (scrubbed) {
      std::string title = param.name + " " + text;
      if (scrub->note) title += " · " + *scrub->note;
      renderer::scrub_card(painter, title, hooks.step_line(kind), f.palette, chip.x0, chip.y1 + 4);
    }
    if (drawn) drawn->push_back(record);
  }
  return out;
}

ScrubOut FieldHooks::scrub_handle(const layout::Rect& chip, const ValueSpec& spec, FieldMem& mem, float centre_y) {
  const props::fields::ScrubSense sense = props::fields::scrub_handle(ui_, chip, spec, mem, centre_y);
  ScrubOut out{sense.caption_hot, std::nullopt, std::nullopt};
  // Every step is a change; the release commits what the last step showed, from where the scrub started.
  if (sense.out) {
    if (const auto* live = std::get_if<props::fields::Live>(&*sense.out)) {
      // from stays empty for a live step, which is how the receiver of a ParamChange can tell it
      // from a commit.
      out.value = live->value;
    } else if (const auto* commit = std::get_if<props::fields::Commit>(&*sense.out)) {
      out.value = commit->value;
      out.from = commit->before;
    }
  }
  return out;
}

// The lambda owns its copy of tab but holds cache by reference, so the cache must outlive these
// hooks.
FieldHooks::FieldHooks(props::fields::Ui& ui, props::table::DrivesCache& cache, std::string tab)
    : ui_(ui), drives_([&cache, tab = std::move(tab)](const model::Model& model, std::size_t param) -> std::optional<std::string> {
        const std::vector<props::table::Drive> all = props::table::drives(model, tab, cache);
        // The list is indexed by the model's parameter index; one past its end gives no note.
        if (param >= all.size()) return std::nullopt;
        return props::table::Drive::sentence(all[param]);
      }) {}

std::optional<std::string> FieldHooks::drives(const model::Model& model, std::size_t param) {
  return drives_ ? drives_(model, param) : std::nullopt;
}

std::string FieldHooks::step_line(props::expr::Kind kind) { return props::expr::step_line(kind); }

void FieldHooks::repaint() { ui_.gui.repaint = true; }

}  // namespace tarnel_fe::viewport::dims
