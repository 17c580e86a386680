// The context entries of a model-tree row: by the row's target and by what the front tab is (an assembly on
// its engine, a part design, or a starter that lives only as its model record).
#include <algorithm>
#include <limits>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/entries.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace sel = ombric_core::selection::item;
namespace ac = state::action;
using actions::NavAction;
using actions::Target;
using actions::TreeGroup;
using menu::Entry;

using PartAction = state::asm_::PartAction;

// Wraps a navigation action in the general action type a menu entry carries. The argument is taken
// by value and moved on, so a temporary such as StartRename is not copied again.
ac::Action entry_nav(NavAction action) { return ac::Nav{std::move(action)}; }

Entry entry_rename(const Target& target) {
  return Entry::item("Rename\u2026", std::nullopt, entry_nav(NavAction::StartRename{target}));
}

Entry entry_toggle(TreeGroup group) {
  return Entry::item("Expand / Collapse", std::nullopt, entry_nav(NavAction::ToggleGroup{group}));
}

// A model without parts has nothing hidden, so the entries that depend on this stay out of its
// menus.
bool entry_any_hidden(const model::Model& model) {
  return std::ranges::any_of(model.parts, [](const model::Part& p) { return !p.shown; });
}

Entry entry_show_all() { return Entry::item("Show All Parts", std::nullopt, entry_nav(NavAction::ShowAll{})); }

// Hide or Show, Show Only This and, with a part hidden, Show All Parts, for model part k.
void entry_parts(const model::Model& model, std::size_t k, std::vector<Entry>& out) {
  // An index past the end reads as not shown, which gives Show with the action SetPartVisible{k,
  // true}. The feature branch of entry_model_pick passes its index without a range check, so the
  // test here is what keeps the lookup in bounds.
  const bool shown = k < model.parts.size() && model.parts[k].shown;
  out.push_back(Entry::item(shown ? "Hide" : "Show", "Y", entry_nav(NavAction::SetPartVisible{k, !shown})));
  out.push_back(Entry::item("Show Only This", std::nullopt, entry_nav(NavAction::ShowOnlyPart{k})));
  if (entry_any_hidden(model)) out.push_back(entry_show_all());
}

// Picks the entries by the kind of target. Facts may be null: groups and the root still get their
// entries, while an occurrence or a mate needs the facts to find its record and gets an empty list
// without them.
std::vector<Entry> entry_assembly(const Target& target, const engine::asm_::AsmFacts* facts) {
  std::vector<Entry> out;
  if (const auto* group = std::get_if<Target::Group>(&target.value)) {
    out.push_back(entry_toggle(group->group));
  } else if (const auto* asm_group = std::get_if<Target::AsmGroup>(&target.value)) {
    out.push_back(Entry::item("Ungroup", std::nullopt, ac::Ungroup{static_cast<std::size_t>(asm_group->id)}));
  } else if (std::holds_alternative<Target::Root>(target.value)) {
    out.push_back(Entry::item("Insert Part", "I", ac::PressVerb{1}));
    out.push_back(Entry::item("Add Mate", "M", ac::PressVerb{2}));
  } else if (const auto* pick = std::get_if<Target::Pick>(&target.value)) {
    if (const auto* occurrence = std::get_if<sel::Item::Occurrence>(&pick->item.value)) {
      const auto* part = facts == nullptr ? nullptr : facts->part(occurrence->path);
      // The lookup's answer counts only when it has exactly the row's own path. An answer for
      // another path leaves the menu empty, so Delete or Suppress cannot reach a part other than
      // the one clicked.
      if (part == nullptr || part->path != occurrence->path) return out;
      // Binds each action to the part's id. The lambda holds references to locals, so it must be
      // used up before this branch ends.
      const auto verb = [&](PartAction::Kind what) {
        return ac::Action{ac::AsmPart{part->id, PartAction{std::move(what)}}};
      };
      out.push_back(Entry::item(part->fixed ? "Unfix" : "Fix", "K", verb(PartAction::Fix{!part->fixed})));
      // The flag is the wanted visibility, and hidden is already its opposite, so it goes in
      // without a negation: a hidden part offers Show with Show{true}. Fix and Suppress carry the
      // negated current state instead.
      out.push_back(Entry::item(part->hidden ? "Show" : "Hide", "Y", verb(PartAction::Show{part->hidden})));
      out.push_back(Entry::separator());
      out.push_back(entry_rename(target));
      out.push_back(Entry::item(part->suppressed ? "Unsuppress" : "Suppress", std::nullopt,
                                verb(PartAction::Suppress{!part->suppressed})));
      out.push_back(Entry::item("Duplicate", std::nullopt, verb(PartAction::Duplicate{})));
      out.push_back(Entry::separator());
      out.push_back(Entry::item("Delete", "\u232b", verb(PartAction::Delete{})));
    } else if (const auto* mate = std::get_if<sel::Item::Mate>(&pick->item.value)) {
      // The target may outlive its mate, so a mate id that the facts no longer list gives an empty
      // menu.
      if (facts == nullptr || std::ranges::none_of(facts->mates, [&](const auto& m) { return m.id == mate->id; }))
        return out;
      using state::asm_mate::MateAction;
      out.push_back(Entry::item("Edit\u2026", "\u23ce", ac::Mate{MateAction{MateAction::EditMates{{mate->id}}}}));
      out.push_back(Entry::separator());
      // This mate, not whatever else is selected (a command waiting for picks leaves the row unselected).
      out.push_back(Entry::item("Delete", "\u232b", entry_nav(NavAction::DeleteMate{mate->id})));
    }
  }
  return out;
}

// Serves documents that have neither an assembly nor a part engine. Feature ids and body indices
// are positions in the model record here, so each is checked against its list before use, and a
// stale one returns no entries.
std::vector<Entry> entry_model_pick(const state::document::Document& doc, const Target& target, const sel::Item& item) {
  const auto& model = doc.model;
  std::vector<Entry> out;
  if (const auto* feature = std::get_if<sel::Item::Feature>(&item.value)) {
    const std::uint64_t i = feature->id;
    const std::size_t count = model.features.size();
    if (i >= count) return out;
    const auto& row = model.features[i];
    out.push_back(Entry::item("Edit", "\u23ce", ac::Edit{i}));
    out.push_back(entry_rename(target));
    if (row.kind == model::FeatureKind::Part && !row.parts.empty()) {
      out.push_back(Entry::separator());
      // A feature row can own several parts, but the visibility entries act on the first one, the
      // same part that match_key lights for the row.
      entry_parts(model, row.parts.front(), out);
    }
    out.push_back(Entry::separator());
    out.push_back(Entry::item(row.state == model::FeatureState::Suppressed ? "Unsuppress" : "Suppress", std::nullopt,
                              entry_nav(NavAction::ToggleSuppressRow{static_cast<std::size_t>(i)})));
    const bool part = model.kind == model::ModelKind::Design;
    // RollTo takes the number of rows left above the bar. With 8 features and the bar at 5, row 3
    // offers both entries, RollTo{3} and RollTo{8}; row 6 lies below the bar already and offers
    // just Roll to End. With the bar at 8 that second entry disappears.
    if (part && i < model.rollback)
      out.push_back(Entry::item("Roll Back to Here", std::nullopt, entry_nav(NavAction::RollTo{static_cast<std::size_t>(i)})));
    if (part && model.rollback < count)
      out.push_back(Entry::item("Roll to End", std::nullopt, entry_nav(NavAction::RollTo{count})));
    out.push_back(Entry::separator());
    out.push_back(Entry::item("Delete", "\u232b", entry_nav(NavAction::DeleteFeature{i})));
  } else if (const auto* body = std::get_if<sel::Item::Body>(&item.value)) {
    const std::size_t k = body->key.index;
    // The largest 64-bit feature value marks a body that stands for a whole mesh, and then index
    // is a position in model.parts. A key with another feature value cannot be read that way and
    // gets no entries.
    if (body->key.feature != std::numeric_limits<std::uint64_t>::max() || k >= model.parts.size()) return out;
    entry_parts(model, k, out);
    out.push_back(Entry::separator());
    out.push_back(entry_rename(target));
    out.push_back(Entry::item("Inspect", "\u2318I", ac::NotYet{"The Inspect panel"}));
  } else if (const auto* param = std::get_if<sel::Item::Parameter>(&item.value)) {
    const auto at = std::ranges::find(model.params, param->name, &model::Param::name);
    if (at == model.params.end()) return out;
    out.push_back(Entry::item("Edit Value", "\u23ce", ac::select(item)));
    // The action carries the parameter's position, not its name: the third parameter is sent as 2.
    // The position holds for the list as it is while the menu is built.
    out.push_back(Entry::item(at->key ? "Remove from Key Parameters" : "Make Key Parameter", std::nullopt,
                              entry_nav(NavAction::ToggleKeyParam{static_cast<std::size_t>(at - model.params.begin())})));
  }
  return out;
}

// The reason is worked out once and shared by both sketch entries. An open sketch is reported
// ahead of an unsuitable model kind, and either one dims the entries rather than removing them.
std::vector<Entry> entry_plane(const state::AppState& app, const state::document::Document& doc, std::uint64_t p) {
  std::optional<std::string> reason;
  if (doc.mode == state::document::Mode::Sketch) {
    reason = state::command::finish_first(app);
  } else if (doc.model.kind != model::ModelKind::Design) {
    reason = state::not_yet("Sketching outside a part");
  }
  // The cast needs a value from 0 to 2, so a larger id is clamped: 7 becomes 2. The visibility
  // entry further down is left out for such an id.
  const sel::Item plane = sel::Item::Plane{sel::PlaneItem::Standard{
      ombric_core::form::StandardPlane(static_cast<ombric_core::form::StandardPlane::Value>(std::min<std::uint64_t>(p, 2)))}};
  std::vector<Entry> out;
  const auto sketch = [&](std::string_view label, std::string_view key, std::string_view verb) {
    out.push_back(reason ? Entry::dimmed(label, key, *reason) : Entry::item(label, key, ac::StartOn{verb, plane}));
  };
  sketch("Sketch on It", "S", "Sketch");
  sketch("Offset Plane", "A", "Plane");
  if (p <= 2 && doc.model.kind != model::ModelKind::Drawing) {
    // Indexed by plane id, which the condition above keeps within the three values. eye_of in the
    // row painter has the same table, and the two must agree or the menu and the eye would switch
    // different planes.
    constexpr std::uint8_t kBits[] = {1, 0, 2};
    const std::uint8_t bit = kBits[p];
    const bool on = state::design::plane_on(app, bit);
    out.push_back(Entry::separator());
    out.push_back(Entry::item(on ? "Hide" : "Show", "Y", ac::ShowPlane{bit, !on}));
  }
  return out;
}

}  // namespace

// The order of the tests matters. An assembly is settled first, even when its facts are null,
// because its targets mean something else than a part's. Picks then go to the part design's own
// entries when one is in front and to the model record otherwise. No front document gives an empty
// menu.
std::vector<Entry> entries(const state::AppState& app, const Target& target, const engine::asm_::AsmFacts* facts) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return {};
  if (facts != nullptr || app.assemblies.contains(doc->id)) return entry_assembly(target, facts);
  const bool design = state::design::design(app) != nullptr;
  if (const auto* pick = std::get_if<Target::Pick>(&target.value)) {
    if (design) return design::entries(app, pick->item);
    return entry_model_pick(*doc, target, pick->item);
  }
  if (const auto* folder = std::get_if<Target::Folder>(&target.value)) return folders::entries(app, folder->name);
  if (const auto* plane = std::get_if<Target::Plane>(&target.value)) return entry_plane(app, *doc, plane->id);
  std::vector<Entry> out;
  if (const auto* group = std::get_if<Target::Group>(&target.value)) {
    if (group->group == TreeGroup::Params && design) {
      out.push_back(Entry::item("New Parameter\u2026", std::nullopt, ac::NewParam{true}));
      out.push_back(Entry::item("All Parameters", "=", ac::ToggleParams{}));
      for (chrome::menus::ConfigEntry& config : chrome::menus::config_entries(app)) {
        // An entry with a reason is shown dimmed and hands over that reason; without one it hands
        // over its action. Each entry is moved from, so it must not be read again after this.
        out.push_back(config.reason ? Entry::dimmed(config.label, std::nullopt, std::move(*config.reason))
                                    : Entry::item(config.label, std::nullopt, std::move(config.action)));
      }
      out.push_back(Entry::separator());
    }
    out.push_back(entry_toggle(group->group));
    if (group->group == TreeGroup::Parts && entry_any_hidden(doc->model)) out.push_back(entry_show_all());
  } else if (std::holds_alternative<Target::Root>(target.value)) {
    // A starter arms these commands by name, where an assembly on its engine presses numbered
    // verbs.
    out.push_back(Entry::item("Insert Part", "I", ac::Arm{"Insert"}));
    out.push_back(Entry::item("Add Mate", "M", ac::Arm{"Mate"}));
    if (entry_any_hidden(doc->model)) {
      out.push_back(Entry::separator());
      out.push_back(entry_show_all());
    }
  }
  return out;
}

// Finds the engine's facts for the front document and passes null when there is no engine. The
// pointer is borrowed for the length of the call.
std::vector<Entry> entries(const state::AppState& app, const Target& target) {
  const auto* engine = state::asm_::asm_(app);
  return entries(app, target, engine == nullptr ? nullptr : &engine->facts);
}

}  // namespace tarnel_fe::navigator::tree
