// The rows of a part design's tree (parameters, features, parts, position sketches nested under their holes),
// their context entries, what opening a row does and the one part under the selection.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "ombric_core/browser.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/files/act.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::navigator::design {

namespace {

namespace sel = ombric_core::selection::item;
namespace ac = state::action;
using actions::NavAction;
using actions::Target;

// 180 divided by pi; param_value multiplies radians by it, so 0.5 becomes about 28.65.
constexpr double kRowDegreesPerRadian = 57.29577951308232;

ac::Action row_nav(NavAction action) { return ac::Nav{std::move(action)}; }
// A design edit is wrapped twice, as a NavAction and then as an ac::Nav, so it goes out the same
// way as plain navigation.
ac::Action row_edit(DesignEdit edit) { return ac::Nav{NavAction::Design{std::move(edit)}}; }

// Counts both sketch kinds, while feature_row gives the Sketch pick to plain "sketch" features
// alone.
bool row_is_sketch(const ombric_part::feature::Feature& feature) {
  const std::string_view key = feature.kind.key();
  return key == "sketch" || key == "sketch3d";
}

// An id that is no longer in the part gives an empty list. The id must be the feature that item
// names, because Edit and Rename act on item while the other entries act on id.
std::vector<menu::Entry> feature_entries(const state::AppState& app, const Part& part, const Item& item,
                                         std::uint64_t id) {
  const auto at = part.state.find(id);
  if (!at) return {};
  const auto& feature = part.state.features[*at];
  std::vector<menu::Entry> out;
  // A refused edit keeps its place in the menu, dimmed with the reason; a refusal that has no
  // words leaves an empty reason.
  if (const auto refusal = state::command::edit_refusal(app, item)) {
    out.push_back(menu::Entry::dimmed("Edit", "\u23ce", state::refusal_words(*refusal).value_or(std::string())));
  } else {
    out.push_back(menu::Entry::item("Edit", "\u23ce", ac::EditItem{item}));
  }
  out.push_back(
      menu::Entry::item("Rename\u2026", std::nullopt, row_nav(NavAction::StartRename{Target{Target::Pick{item}}})));
  out.push_back(folders::new_entry(app, part));
  out.push_back(menu::Entry::separator());
  // Features that carry no visibility get no Show or Hide entry at all.
  if (auto eye = visibility(part, id)) out.push_back(std::move(*eye));
  out.push_back(menu::Entry::item(feature.suppressed ? "Unsuppress" : "Suppress", std::nullopt,
                                  row_edit(DesignEdit::ToggleSuppress{id})));
  // Suppression in one configuration is offered while a configuration is active and the feature
  // isn't suppressed outright. The label follows this configuration's own set, not the feature's
  // flag.
  if (part.state.active_config && !feature.suppressed) {
    const std::string& config = *part.state.active_config;
    const bool off = part.config_suppressed(config).contains(id);
    out.push_back(menu::Entry::item(std::string(off ? "Unsuppress" : "Suppress") + " in " + config, std::nullopt,
                                    row_edit(DesignEdit::ToggleConfigSuppress{id})));
  }
  const std::size_t count = part.state.features.size();
  const std::size_t active = part.state.active_count();
  // Rolling back passes the feature's own index and rolling to the end passes the feature count.
  // With 5 features and 3 active, index 1 gets both entries, while index 4 gets just Roll to End.
  if (*at < active)
    out.push_back(menu::Entry::item("Roll Back to Here", std::nullopt, row_nav(NavAction::RollTo{*at})));
  if (active < count) out.push_back(menu::Entry::item("Roll to End", std::nullopt, row_nav(NavAction::RollTo{count})));
  out.push_back(menu::Entry::separator());
  out.push_back(menu::Entry::item("Delete", "\u232b", row_edit(DesignEdit::Delete{id})));
  return out;
}

std::vector<menu::Entry> body_entries(const Part& part, const BodyKey& key) {
  namespace act = state::files::act;
  using state::files::Format;
  const bool visible = part.is_body_visible(key);
  std::vector<menu::Entry> out;
  out.push_back(menu::Entry::item(visible ? "Hide" : "Show", "Y", row_edit(DesignEdit::SetBodyVisible{!visible, key})));
  out.push_back(menu::Entry::item("Show Only This", std::nullopt, row_edit(DesignEdit::ShowOnlyBody{key})));
  // The conditional makes a temporary vector, which the const reference keeps alive to the end of
  // the function. With no results yet the list is empty, so Show All Parts is left out below.
  const auto& keys = part.results.empty() ? std::vector<BodyKey>{} : part.results.back().body_keys;
  if (std::ranges::any_of(keys, [&](const BodyKey& k) { return !part.is_body_visible(k); })) {
    out.push_back(menu::Entry::item("Show All Parts", std::nullopt, row_nav(NavAction::ShowAll{})));
  }
  out.push_back(menu::Entry::separator());
  out.push_back(menu::Entry::item("Inspect", "\u2318I", ac::Inspect{}));
  out.push_back(menu::Entry::separator());
  constexpr std::pair<std::string_view, Format> kFormats[] = {
      {"STEP", Format::Step}, {"3MF", Format::ThreeMf}, {"STL", Format::Stl}, {"OBJ", Format::Obj}};
  for (const auto& [word, format] : kFormats) {
    out.push_back(menu::Entry::item("Export as " + std::string(word) + "\u2026", std::nullopt,
                                    ac::File{act::ExportPart{format, key}}));
  }
  return out;
}

std::vector<menu::Entry> param_entries(const Part& part, const Item& item, const std::string& name) {
  std::vector<menu::Entry> out;
  out.push_back(menu::Entry::item("Edit Value\u2026", "\u23ce", ac::EditParam{name}));
  out.push_back(
      menu::Entry::item("Rename\u2026", std::nullopt, row_nav(NavAction::StartRename{Target{Target::Pick{item}}})));
  // The same test picks the label and the new value, so choosing the entry flips the parameter's
  // key state.
  const auto keys = part.key_params();
  const bool key = std::ranges::find(keys, std::string_view(name)) != keys.end();
  out.push_back(menu::Entry::item(key ? "Remove from Key Parameters" : "Make Key Parameter", std::nullopt,
                                  ac::SetParamKey{name, !key}));
  out.push_back(menu::Entry::separator());
  // Either kind of use, by other parameters or by features, blocks deletion; both lists must be
  // empty for a live Delete.
  const auto usage = part.param_usage(name);
  if (usage.used_by.empty() && usage.features.empty()) {
    out.push_back(menu::Entry::item("Delete", "\u232b", ac::DeletePartParam{name}));
  } else {
    out.push_back(menu::Entry::dimmed("Delete", "\u232b", "In use \u00b7 delete what uses it first"));
  }
  return out;
}

}  // namespace

// Counts for each feature id how many features depend on it. Every feature in the list counts,
// suppressed or not. The part is held by pointer, so it must outlive this object, and the counts
// don't follow later edits.
Gathered::Gathered(const Part& source) : part(&source), names(source) {
  std::vector<std::uint64_t> uses;
  for (const auto& feature : source.state.features) {
    const auto deps = feature.dependencies();
    uses.assign(deps.begin(), deps.end());
    // Sorting puts equal ids side by side so that unique can drop them, and a feature naming one
    // dependency twice counts as one user. Dependencies 4, 7, 4 become 4, 7, adding one to each.
    std::ranges::sort(uses);
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    for (const std::uint64_t id : uses) ++users[id];
  }
}

// An id without users has no entry in the map and reads as 0; find is used because operator[]
// would insert and can't run on a const map.
std::size_t Gathered::users_of(std::uint64_t id) const {
  const auto at = users.find(id);
  return at == users.end() ? 0 : at->second;
}

// A parameter that failed to evaluate shows an en dash. A value without a dimension, or with one
// other than plain length or plain angle, shows as a bare number.
std::string param_value(const ombric_part::params::QuantityResult& value) {
  if (!value) return "\u2013";
  const auto& dim = value->dim;
  if (dim && *dim == ombric_part::params::Dim{1, 0}) {
    return props::expr::with_unit(props::expr::Kind::Length, value->value);
  }
  // Angles are held in radians and shown in degrees: 1.5708 times the factor is about 90, followed
  // by the degree sign.
  if (dim && *dim == ombric_part::params::Dim{0, 1}) {
    return state::agent_more::num(value->value * kRowDegreesPerRadian) + "\u00b0";
  }
  return state::agent_more::num(value->value);
}

std::vector<tree::Row> param_rows(const Part& part) {
  const auto keys = part.key_params();
  std::vector<tree::Row> rows;
  std::uint64_t ordinal = 0;
  for (const auto& [name, value] : part.param_quantities()) {
    tree::Row row;
    row.kind = tree::RowKind::Parameter;
    row.pick = Item{sel::Item::Parameter{name}};
    row.target = Target{Target::Pick{*row.pick}};
    row.title = name;
    std::string text = param_value(value);
    if (std::ranges::find(keys, std::string_view(name)) != keys.end()) text = "\u2605 " + text;
    row.meta = tree::Meta{tree::Meta::Readout{std::move(text)}};
    // The id is the parameter's place in the list, so it shifts when an earlier parameter goes
    // away. The pick carries the name, which is what the menu and opening act on.
    row.id = ordinal++;
    row.icon = "n-parameter";
    row.depth = 1;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether the code names the browser's row state of that type.
template <RowCode C, typename T>
constexpr bool code_names =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(C), ombric_core::browser::RowState::Value>, T>;

// Gives nothing when the id isn't in the gathered names. Its names and user counts come from
// gathered, which must therefore be built from the part as it stands now.
std::optional<tree::Row> feature_row(const Gathered& gathered, RowCode state, std::uint64_t id, bool faded,
                                     bool second) {
  using RS = ombric_core::browser::RowState;
  // Ties the codes to the order of the browser's row states. Adding, removing or reordering a
  // state on one side alone stops the build here instead of giving rows the wrong status.
  static_assert(std::variant_size_v<RS::Value> == 9 && code_names<RowCode::Built, RS::Built> &&
                code_names<RowCode::RolledBack, RS::RolledBack> && code_names<RowCode::Suppressed, RS::Suppressed> &&
                code_names<RowCode::Inactive, RS::Inactive> && code_names<RowCode::Broken, RS::Broken> &&
                code_names<RowCode::AlsoBroken, RS::AlsoBroken> && code_names<RowCode::BrokenUpstream, RS::BrokenUpstream> &&
                code_names<RowCode::NotUpToDate, RS::NotUpToDate> && code_names<RowCode::Check, RS::Check>);
  const auto at = gathered.names.index(id);
  if (!at) return std::nullopt;
  const auto& feature = gathered.part->state.features[*at];
  tree::Row row;
  row.kind = tree::RowKind::Feature;
  // A 3D sketch is picked as a Feature, not a Sketch. entries and open treat both items alike, so
  // its menu and editing work the same way.
  row.pick = feature.kind.key() == "sketch" ? Item{sel::Item::Sketch{id}} : Item{sel::Item::Feature{id}};
  row.target = Target{Target::Pick{*row.pick}};
  row.title = *gathered.names.title(id);
  row.icon = look::look(feature.kind).icon;
  if (auto detail = look::detail(feature)) row.meta = tree::Meta{tree::Meta::Readout{std::move(*detail)}};
  row.id = id;
  // All codes are listed without a default, which lets the compiler warn about a new one that
  // isn't handled. Rolled back and not up to date rows count as Fine and differ by dimming
  // instead.
  switch (state) {
    case RowCode::Broken:
    case RowCode::AlsoBroken:
    case RowCode::BrokenUpstream:
      row.status = tree::Status::Failed;
      break;
    case RowCode::Suppressed:
    case RowCode::Inactive:
      row.status = tree::Status::Stale;
      break;
    case RowCode::Check:
      row.status = tree::Status::Warning;
      break;
    case RowCode::Built:
    case RowCode::RolledBack:
    case RowCode::NotUpToDate:
      row.status = tree::Status::Fine;
      break;
  }
  // Not up to date dims a row just when second is set; rolled back dims it in any case.
  row.dim = faded || state == RowCode::RolledBack || (state == RowCode::NotUpToDate && second);
  if (carries_visibility(feature)) {
    const bool used = gathered.users_of(id) > 0;
    const bool visible = shown(*gathered.part, feature, used);
    row.shown = visible ? tree::Visibility::Drawn : tree::Visibility::NotDrawn;
    // A sketch that isn't drawn but is used by another feature is not marked hidden, though shown
    // still says NotDrawn. An undrawn sketch with no users is marked hidden, as is any other
    // undrawn feature here.
    row.hidden = !visible && !(row_is_sketch(feature) && used);
  }
  return row;
}

tree::Row part_row(const Part& part, const ombric_part::parts::PartInfo& info) {
  tree::Row row;
  row.kind = tree::RowKind::Part;
  row.pick = Item{sel::Item::Body{info.key}};
  row.target = Target{Target::Pick{*row.pick}};
  row.title = info.name;
  // One feature can yield several bodies, so the row needs both the feature id and the body index
  // to be told apart.
  row.id = info.key.feature;
  row.sub = info.key.index;
  row.icon = "m-part";
  row.hidden = !part.is_body_visible(info.key);
  row.depth = 1;
  return row;
}

// Swaps a hole's position sketch with the hole below it, so the hole comes first and the sketch
// sits indented under it. This needs adjacent rows, a hole that names that sketch, and the hole as
// its sole user. The bound i + 1 keeps an empty list from underflowing.
void nest_positions(const Gathered& gathered, std::vector<tree::Row>& rows, std::size_t rollback) {
  const auto& features = gathered.part->state.features;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const tree::Row& above = rows[i];
    const tree::Row& below = rows[i + 1];
    if (above.kind != tree::RowKind::Feature || below.kind != tree::RowKind::Feature) continue;
    // These are positions in the feature list, which can differ from row positions, and the
    // rollback comparison below needs them.
    const auto up = gathered.names.index(above.id);
    const auto down = gathered.names.index(below.id);
    if (!up || !down) continue;
    const auto* hole = features[*down].kind.as<ombric_part::feature::FeatureKind::SketchHole>();
    if (hole == nullptr || hole->sketch != above.id || gathered.users_of(above.id) != 1) continue;
    // The bar sits before the feature at its position.
    if (*up < rollback && rollback <= *down) continue;
    // above and below refer to slots, not to the rows that were in them, so after the swap the
    // code indexes rows again to reach the sketch.
    std::swap(rows[i], rows[i + 1]);
    rows[i + 1].depth = 1;
    rows[i + 1].title = std::string(*gathered.names.of(rows[i + 1].id));
    // Steps past the sketch just moved down, so it isn't compared with the row after it.
    ++i;
  }
}

std::optional<menu::Entry> visibility(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  // Both checks must come before shown, whose result is dereferenced unchecked on the next line.
  if (!at || !carries_visibility(part.state.features[*at])) return std::nullopt;
  const bool visible = *shown(part, id);
  return menu::Entry::item(visible ? "Hide" : "Show", "Y", row_edit(DesignEdit::SetFeatureVisible{!visible, id}));
}

// Without an open design, or for an item of another kind, the menu is empty.
std::vector<menu::Entry> entries(const state::AppState& app, const Item& item) {
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return {};
  const Part& part = engine->part();
  if (std::holds_alternative<sel::Item::Feature>(item.value) || std::holds_alternative<sel::Item::Sketch>(item.value)) {
    return feature_entries(app, part, item, *state::document::feature_of(item));
  }
  if (const auto* body = std::get_if<sel::Item::Body>(&item.value)) return body_entries(part, body->key);
  if (const auto* param = std::get_if<sel::Item::Parameter>(&item.value)) return param_entries(part, item, param->name);
  return {};
}

std::optional<ac::Action> open(const state::AppState& app, const Item& item) {
  if (state::design::design(app) == nullptr) return std::nullopt;
  if (std::holds_alternative<sel::Item::Feature>(item.value) || std::holds_alternative<sel::Item::Sketch>(item.value)) {
    // The refusal is itself an action and is returned as the result, so opening a row that can't
    // be edited performs the refusal instead of doing nothing.
    if (auto refusal = state::command::edit_refusal(app, item)) return refusal;
    return ac::Action{ac::EditItem{item}};
  }
  if (const auto* param = std::get_if<sel::Item::Parameter>(&item.value)) return ac::Action{ac::EditParam{param->name}};
  return std::nullopt;
}

// Gives a body just when the selection comes down to exactly one; none or several give nothing.
std::optional<std::pair<BodyKey, std::string>> one_part(const state::AppState& app) {
  const auto* engine = state::design::design(app);
  const auto* doc = app.front_doc();
  if (engine == nullptr || doc == nullptr) return std::nullopt;
  const Part& part = engine->part();
  const std::vector<BodyKey> keys = bodies_under(part, doc->selection);
  if (keys.size() != 1) return std::nullopt;
  return std::pair{keys.front(), part.part_name(keys.front())};
}

std::vector<menu::Entry> entry_list(std::span<const Listed> listed) {
  std::vector<menu::Entry> out;
  for (const Listed& entry : listed) {
    if (!entry.reason) {
      out.push_back(menu::Entry::item(entry.label, std::nullopt, entry.action));
      continue;
    }
    menu::Entry dimmed = menu::Entry::dimmed(entry.label, std::nullopt, *entry.reason);
    // The dimmed entry also gets an action, a toast with the same reason it displays.
    dimmed.action = ac::Toast{*entry.reason};
    out.push_back(std::move(dimmed));
  }
  return out;
}

}  // namespace tarnel_fe::navigator::design
