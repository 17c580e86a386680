// The menu model: its item helpers, the shared reasons, the filter and the whole model.
#include "tarnel_fe/chrome/menus.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "menus_build.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::chrome::menus {

namespace ac = state::action;

namespace build {

// With no front document the question is still asked, with a default-made id, so the answer for an
// empty window also comes from not_a_design_of.
std::optional<std::string> front_reason(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return app.not_a_design_of(doc != nullptr ? doc->id : state::DocId{});
}

// The enum's underlying value is the index into kNames, so the names must stay in the enumerators'
// order. The bounds check turns a value past the table into an empty name instead of a read beyond
// it.
std::string_view mode_name(state::document::Mode mode) {
  static constexpr std::array<std::string_view, 4> kNames = {"Part", "Sketch", "Assembly", "Drawing"};
  const auto row = std::to_underlying(mode);
  return row < kNames.size() ? kNames[row] : std::string_view();
}

// No front document counts as a mismatch, so every mode then gives its reason. With a Part in
// front, asking for Sketch gives "Works in Sketch" and asking for Part gives none.
std::optional<std::string> mode_reason(const state::AppState& app, state::document::Mode mode) {
  const auto* doc = app.front_doc();
  if (doc != nullptr && doc->mode == mode) return std::nullopt;
  return "Works in " + std::string(mode_name(mode));
}

// Judged by the front document's id being among the open assemblies, not by its mode, so it can
// differ from a test on doc->mode.
bool assembly_in_front(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && app.assemblies.contains(doc->id);
}

std::optional<std::string> assembly_reason(const state::AppState& app) {
  if (assembly_in_front(app)) return std::nullopt;
  return std::string("Needs an assembly in front");
}

bool armed(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && doc->armed.has_value();
}

}  // namespace build

Item Item::command(std::string label, std::optional<std::string> reason, state::action::Action action,
                   std::optional<std::string_view> shortcut, bool ticked) {
  // Enabled is never passed in: having a reason is what disables the command. Even an empty reason
  // text disables it, so callers must pass nullopt for an entry that works.
  const bool enabled = !reason.has_value();
  return Item{Command{std::move(label), std::move(reason), std::move(action), shortcut, enabled, ticked}};
}

Item later(std::string_view label, std::optional<std::string_view> shortcut) {
  // In UTF-8 the ellipsis takes several bytes, so the suffix is cut by the constant's size and not
  // by one character. "Compare…" gives the reason "Compare is coming in a later build", while the
  // label keeps its ellipsis.
  constexpr std::string_view kEllipsis = "\u2026";
  std::string_view stripped = label;
  while (stripped.ends_with(kEllipsis)) stripped.remove_suffix(kEllipsis.size());
  std::string reason(stripped);
  reason += " is coming in a later build";
  return Item::command(std::string(label), std::move(reason), ac::NotYet{label}, shortcut);
}

// Turns the verb slots of a mode's bar into menu commands. It works for any mode, not just the
// front one: outside its mode each entry stays listed but carries the "Works in ..." reason.
std::vector<Item> mode_items(const state::AppState& app, state::document::Mode mode, std::optional<std::string_view> leave_out) {
  std::vector<Item> out;
  const auto* row = commands::mode(build::mode_name(mode));
  if (row == nullptr) return out;
  const auto* doc = app.front_doc();
  const bool in_mode = doc != nullptr && doc->mode == mode;
  for (const auto& slot : row->slots) {
    // Slots with no key, or with the "/" key, give no entry. The key is read unchecked further
    // down as the shortcut, so this test must come first.
    if (!slot.key || *slot.key == "/") continue;
    if (leave_out && slot.label && *slot.label == *leave_out) continue;
    if (app.hides_verb(slot)) continue;
    std::string label = slot.label.value_or("");
    if (mode == state::document::Mode::Assembly && label == "Fix") {
      // "Unfix" when every picked part is fixed already.
      const auto prompt = app.seams.assembly.asm_prompt ? app.seams.assembly.asm_prompt(app) : std::nullopt;
      // The empty check matters because all_of is true for an empty range: with nothing picked the
      // label would turn to "Unfix". Picks of {true, true} give "Unfix", {true, false} keeps
      // "Fix".
      const bool unfix = prompt && !prompt->picked_fixed.empty() &&
                         std::ranges::all_of(prompt->picked_fixed, [](bool fixed) { return fixed; });
      if (unfix) label = "Unfix";
    }
    // The verb's own availability is asked only while its mode is in front; otherwise the mode is
    // the reason.
    auto reason = in_mode ? opbar::verbs::verb_unavailable(app, slot) : build::mode_reason(app, mode);
    out.push_back(Item::command(std::move(label), std::move(reason), ac::PressVerb{slot.slot}, *slot.key));
    // A slot with a shifted twin adds a second entry right after its own, with its own reason and
    // action. Both the twin's key and label must be set.
    if (slot.twin_key && slot.twin_label) {
      auto twin_reason = in_mode ? opbar::verbs::unavailable_shift(app, slot) : build::mode_reason(app, mode);
      const ac::Action twin = opbar::verbs::shift_action(app, slot);
      out.push_back(Item::command(*slot.twin_label, std::move(twin_reason), twin, *slot.twin_key));
    }
  }
  return out;
}

// The document's own reason comes before the mode's, so a document that is not a kernel design is
// not told merely to change mode.
std::optional<std::string> features_why(const state::AppState& app) {
  if (auto why = build::front_reason(app)) return why;
  return build::mode_reason(app, state::document::Mode::Part);
}

std::vector<ConfigEntry> config_entries(const state::AppState& app) {
  std::optional<std::string> reason = build::front_reason(app);
  if (!reason) {
    const auto* doc = app.front_doc();
    // Both entries need a Part in front with no command under way. The reason from finish_first is
    // used for a wrong mode as well as for an armed command.
    if (doc == nullptr || doc->mode != state::document::Mode::Part || doc->armed) {
      reason = state::command::finish_first(app);
    }
  }
  return {ConfigEntry{ac::NewConfig{true}, "Add Configuration\u2026", reason},
          ConfigEntry{ac::OpenDesignTable{}, "Design Table\u2026", reason}};
}

// Swaps a standard edit entry for the open sketch's own version. With no row for the key, as when
// rows is empty, the fallback comes back untouched, so a native entry stays native.
Item edit_item(std::span<const state::EditRow> rows, std::string_view key, Item fallback) {
  const auto row = std::ranges::find_if(rows, [key](const state::EditRow& r) { return r.key == key; });
  if (row == rows.end()) return fallback;
  std::string label;
  std::optional<std::string_view> shortcut;
  // Label and shortcut are taken from the fallback, so the swapped entry looks the same. The row
  // supplies the reason, which replaces the fallback's.
  if (const auto* command = fallback.as_command()) {
    label = command->label;
    shortcut = command->shortcut;
  } else if (const auto* native = fallback.as_native()) {
    label = std::string(native->label);
    shortcut = native->shortcut;
  }
  // The verb names the editor's edit by the row's own key, kept for the program's life by the fixed table.
  static constexpr std::array<std::string_view, 5> kKeys = {"Cut", "Copy", "Paste", "Delete", "Select all"};
  // Keys match exactly, including case: the key is "Select all" though the menu label reads
  // "Select All". A key outside the five returns the fallback even when a row was found.
  const auto known = std::ranges::find(kKeys, key);
  if (known == kKeys.end()) return fallback;
  return Item::command(std::move(label), row->reason, ac::SketchEdit{*known}, shortcut);
}

namespace {

// The key texts of the front tab's bar that the chord table binds too: a menu shortcut among them is the
// bar's.
std::vector<std::string_view> bar_claims(const state::AppState& app) {
  std::vector<std::string_view> out;
  const auto bar = app.bar();
  if (!bar) return out;
  const auto bound = commands::bound_chords();
  for (const auto& slot : bar->slots) {
    if (slot.key && std::ranges::find(bound, std::string_view(*slot.key)) != bound.end()) out.push_back(*slot.key);
  }
  return out;
}

// Decides whether one item stays in the menus for this window kind and these settings.
bool kept(const state::AppState& app, Kind chrome, const Item& item) {
  if (item.is_separator()) return true;
  if (const auto* native = item.as_native()) {
    if (chrome != Kind::InWindow) return true;
    // The comparison relies on the order of NativeRole: in window menus, roles declared before Cut
    // are dropped. Without labs every native item is dropped there.
    return app.labs && static_cast<std::uint8_t>(native->role) >= static_cast<std::uint8_t>(NativeRole::Cut);
  }
  // Separators and native items have returned by now, so the item must be a command for this
  // dereference to hold.
  const auto& command = *item.as_command();
  if (chrome == Kind::InWindow) {
    const auto* window = ac::get_if<ac::Window>(&command.action);
    if (window != nullptr && window->request == ac::WindowCommand::Zoom) return false;
    if (ac::holds_alternative<ac::SetKeys>(command.action)) return false;
  }
  if (app.hides_action(command.action)) return false;
  // A command is known as a later one by its reason text, so changing the wording in later() must
  // be matched against is_later.
  if (!app.labs && command.reason && state::labs::is_later(*command.reason)) return false;
  if (app.labs) return true;
  return command.label != "Ask the Agent\u2026" && !ac::holds_alternative<ac::SetNavSegment>(command.action);
}

std::vector<Item> shown_with(const state::AppState& app, Kind chrome, std::vector<Item> items,
                             std::span<const std::string_view> claimed) {
  std::vector<Item> out;
  out.reserve(items.size());
  for (Item& item : items) {
    if (!kept(app, chrome, item)) continue;
    if (auto* command = item.as_command(); command != nullptr && command->shortcut) {
      // An entry whose shortcut the bar claims stays in the menu and loses just the shortcut.
      if (std::ranges::find(claimed, *command->shortcut) != claimed.end()) command->shortcut.reset();
    }
    // Runs after hidden items are skipped, so separators left next to each other collapse.
    // Separator, hidden item, separator, B, separator leaves B and one separator, which the last
    // step pops.
    if (item.is_separator() && (out.empty() || out.back().is_separator())) continue;
    out.push_back(std::move(item));
  }
  if (!out.empty() && out.back().is_separator()) out.pop_back();
  return out;
}

}  // namespace

// For a list of items built outside model_for. It applies the same filter and claims, but does not
// disable commands while a file sheet is up.
std::vector<Item> shown_items(const state::AppState& app, Kind chrome, std::vector<Item> items) {
  const auto claimed = bar_claims(app);
  return shown_with(app, chrome, std::move(items), claimed);
}

std::vector<Menu> model_for(const state::AppState& app, Kind chrome) {
  const bool assembly = build::assembly_in_front(app);
  std::vector<Menu> menus;
  menus.reserve(12);
  // The builder is a callable so that a menu that is not shown is never built.
  const auto add = [&](std::string_view title, bool shown, auto&& items) {
    if (shown) menus.push_back(Menu{items(), title});
  };
  add("OMBRIC", true, [&] { return build::app_menu(app, chrome); });
  add("File", true, [&] { return build::file_menu(app, chrome); });
  add("Edit", true, [&] { return build::edit_menu(app, chrome); });
  add("View", true, [&] { return build::view_menu(app); });
  // Without labs, Sketch and Assembly take turns: an assembly in front hides the first and shows
  // the second.
  add("Sketch", app.labs || !assembly, [&] { return build::sketch_menu(app); });
  add("Model", true, [&] { return build::model_menu(app); });
  add("Assembly", app.labs || assembly, [&] { return build::assembly_menu(app); });
  add("Drawing", app.labs, [&] { return build::drawing_menu(app); });
  add("Inspect", true, [&] { return build::inspect_menu(app); });
  add("Review", true, [&] { return build::review_menu(app); });
  add("Window", true, [&] { return build::window_menu(app); });
  add("Help", true, [&] { return build::help_menu(app, chrome); });

  const auto claimed = bar_claims(app);
  const bool sheet = app.files.sheet.has_value();
  std::vector<Menu> out;
  out.reserve(menus.size());
  for (Menu& menu : menus) {
    menu.items = shown_with(app, chrome, std::move(menu.items), claimed);
    // Tested after filtering, so a menu left with nothing, or with separators alone, vanishes
    // along with its title.
    if (menu.items.empty()) continue;
    if (sheet) {
      for (Item& item : menu.items) {
        // While a file sheet is up every command is switched off directly. No reason is set, so
        // here a command can be disabled without one; native items are not touched.
        if (auto* command = item.as_command()) command->enabled = false;
      }
    }
    out.push_back(std::move(menu));
  }
  return out;
}

}  // namespace tarnel_fe::chrome::menus
