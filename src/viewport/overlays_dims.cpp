// The model's driving dimensions over the 3D view, as the frame's overlays show them: on part tabs, with
// nothing armed and nothing but parameters or dimensions picked. A front-end model's come from its dimension
// function, a design engine's from the sketch dimensions its key parameters drive. A scrubbed chip sets its
// parameter as the inspector's parameter table does.
#include <algorithm>
#include <memory>
#include <span>
#include <variant>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/dims.hpp"
#include "tarnel_fe/viewport/overlays.hpp"

namespace tarnel_fe::viewport::overlay {
namespace {

using ombric_core::selection::item::AnnotationItem;
using ombric_core::selection::item::Item;

bool parameter_or_dimension(const Item& item) {
  if (std::holds_alternative<Item::Parameter>(item.value)) return true;
  const auto* a = std::get_if<Item::Annotation>(&item.value);
  return a != nullptr && std::holds_alternative<AnnotationItem::Dimension>(a->annotation.value);
}

// The actions the inspector's parameter table queues for the same outcome of a scrub.
void queue_change(state::AppState& app, const dims::ParamChange& change) {
  namespace fields = props::fields;
  const fields::FieldOut out = change.from ? fields::FieldOut{fields::Commit{std::nullopt, change.value, *change.from, false}}
                                           : fields::FieldOut{fields::Live{change.value}};
  props::Act act = props::value_act(state::document::Target{state::document::target::Param{change.name}}, out);
  if (auto* actions = std::get_if<props::Act::App>(&act.what))
    for (auto& a : actions->actions) app.queue_action(std::move(a));
}

// The chips' hooks on a design engine's part: a scrub previews through the design's rebuild and its release
// sets the parameter, one undo step, with the actions of the inspector's parameter rows.
class EngineHooks final : public dims::DimHooks {
 public:
  EngineHooks(props::fields::Ui& ui, const ombric_part::part::Part& part) : ui_(ui), part_(part), plain_(ui) {}

  dims::ScrubOut scrub_handle(const layout::Rect& chip, const dims::ValueSpec& spec, dims::FieldMem& mem,
                              float centre_y) override {
    const auto runs = [&] { return mem.scrub && mem.scrub->key == spec.key; };
    const bool was_live = runs() && mem.scrub->moved && !mem.scrub->cancelled;
    const props::fields::ScrubSense sense = props::fields::scrub_handle(ui_, chip, spec, mem, centre_y);
    const bool cancelled = keys::esc_pressed(ui_.gui) || (runs() && mem.scrub->cancelled);
    std::optional<state::action::Action> action = props::param_scrubbed(sense.out, cancelled, spec.label, spec.kind);
    // A previewing scrub that ended where it started ends the preview.
    if (!action && was_live && !runs()) action = state::action::Action{state::action::ScrubPartParam{spec.label, std::nullopt}};
    if (action) actions.push_back(std::move(*action));
    return {sense.caption_hot, std::nullopt, std::nullopt};
  }
  std::optional<std::string> drives(const model::Model& model, std::size_t param) override {
    return engine::params::drives(part_, model.params[param].name);
  }
  std::string step_line(props::expr::Kind kind) override { return plain_.step_line(kind); }
  void repaint() override { plain_.repaint(); }

  std::vector<state::action::Action> actions;

 private:
  props::fields::Ui& ui_;
  const ombric_part::part::Part& part_;
  dims::FieldHooks plain_;
};

// The part's shown dimensions as the overlay's records, all on its one part, and a model holding their
// parameters in the document unit.
std::pair<std::vector<model::Dim3>, model::Model> engine_records(const ombric_part::part::Part& part) {
  std::pair<std::vector<model::Dim3>, model::Model> out;
  auto& [records, m] = out;
  const auto f3 = [](const std::array<double, 3>& v) {
    return std::array<float, 3>{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  };
  for (const engine::params::ShownDim& d : engine::params::shown_dims(part)) {
    if (std::ranges::none_of(m.params, [&](const model::Param& p) { return p.name == d.param; })) {
      const auto value = engine::params::grammar_value(part, d.param);
      if (!value || value->first != engine::params::Kind::Length) continue;
      model::Param p;
      p.name = d.param;
      p.value = value->second / ombric_part::feature::mm_per_unit(part.state.meta.units);
      p.key = true;
      p.measure = model::ParamMeasure::Length;
      m.params.push_back(std::move(p));
    }
    records.push_back(model::Dim3{d.param, 0, f3(d.a), f3(d.b), f3(d.dir), static_cast<float>(d.distance)});
  }
  return out;
}

void engine_dimensions(Frame& f) {
  const ombric_part::part::Part& part = f.engine->part();
  const auto [records, m] = engine_records(part);
  if (records.empty()) return;
  keys::Gui own;
  keys::Gui& gui = f.region.gui != nullptr ? *f.region.gui : own;
  dims::DimState& state = f.view.dims;
  props::fields::Ui ui{f.region.painter, gui};
  EngineHooks hooks(ui, part);
  const bool present[1] = {true};
  dims::DimFrame frame{f.rect, f.camera, std::span<const bool>(present), m, f.region.palette, f.region.now,
                       f.region.input.pointer};
  frame.records = &records;
  std::vector<dims::DrawnDim> drawn;
  dims::show(f.region.painter, frame, state, hooks, &drawn);
  for (const dims::DrawnDim& d : drawn) f.view.dim_chips.push_back(d.chip);
  for (auto& a : hooks.actions) f.app.queue_action(std::move(a));
  if (gui.repaint || state.field.scrub) f.region.repaint = true;
}

}  // namespace

void dimensions(Frame& f) {
  const state::document::Document& doc = f.doc;
  f.view.dim_chips.clear();
  if (f.assembly != nullptr || f.sketching || doc.armed || doc.model.kind != model::ModelKind::Design ||
      !std::ranges::all_of(doc.selection, parameter_or_dimension))
    return;
  if (f.engine != nullptr) {
    if (f.core) engine_dimensions(f);
    return;
  }
  if (f.core || doc.model.dims == model::no_dims || !f.view.scene) return;
  const auto& geos = f.view.scene->geos;
  const auto present = std::make_unique<bool[]>(geos.size());
  for (std::size_t k = 0; k < geos.size(); ++k) present[k] = geos[k] != nullptr;
  // The key router's memory carries the scrub's Esc and modifiers; a frame without one scrubs with none.
  keys::Gui own;
  keys::Gui& gui = f.region.gui != nullptr ? *f.region.gui : own;
  dims::DimState& state = f.view.dims;
  props::fields::Ui ui{f.region.painter, gui};
  dims::FieldHooks hooks(ui, state.drives, doc.name);
  const dims::DimFrame frame{f.rect,        f.camera,    std::span<const bool>(present.get(), geos.size()),
                             doc.model,     f.region.palette, f.region.now, f.region.input.pointer};
  std::vector<dims::DrawnDim> drawn;
  const std::vector<dims::ParamChange> changes = dims::show(f.region.painter, frame, state, hooks, &drawn);
  for (const dims::DrawnDim& d : drawn) f.view.dim_chips.push_back(d.chip);
  for (const dims::ParamChange& c : changes) queue_change(f.app, c);
  if (gui.repaint || state.field.scrub) f.region.repaint = true;
}

}  // namespace tarnel_fe::viewport::overlay
