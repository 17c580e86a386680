// The model's driving dimensions over the 3D view, as the frame's overlays show them: on part tabs without a
// design scene, with nothing armed and nothing but parameters or dimensions picked. A scrubbed chip sets its
// parameter as the inspector's parameter table does.
#include <algorithm>
#include <memory>
#include <span>
#include <variant>

#include "tarnel_fe/keys.hpp"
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

}  // namespace

void dimensions(Frame& f) {
  const state::document::Document& doc = f.doc;
  f.view.dim_chips.clear();
  if (f.core || f.assembly != nullptr || f.sketching || doc.armed || doc.model.kind != model::ModelKind::Design ||
      doc.model.dims == model::no_dims || !f.view.scene || !std::ranges::all_of(doc.selection, parameter_or_dimension))
    return;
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
