// The palette's one list: menu items, example designs, the sketch's Edit rows, the modes' More lists, global
// shortcuts, the open command's extras, sketch tools and features, the sketch all-tools, the tree row menu;
// de-duplicated, then through the labs filter.
#include <algorithm>
#include <array>
#include <utility>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "shared.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::chrome::palette {

namespace {

namespace ac = state::action;
using state::document::Mode;

// labs_filter puts reasons to state::labs::is_later, so check a new wording against that test.
constexpr std::string_view kLater = "Not built yet \u00b7 comes in a later build";

// Both shown in the entry's name and passed to OpenNamed as the design to open.
constexpr std::array<std::string_view, 3> kExamples = {"Planter shelf", "Enclosure", "Robot"};

// Doubles as a filter: sketch_edits drops a row whose key is not listed here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kEditKeys = {{
    {"Cut", "\u2318X"},
    {"Copy", "\u2318C"},
    {"Paste", "\u2318V"},
    {"Delete", "\u232b"},
}};

// Maps the name in the More list to the key that ac::Feature takes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPartMore = {{
    {"Axis", "axis"},
    {"Sweep", "sweep"},
    {"Loft", "loft"},
    {"Draft", "draft"},
    {"Rib", "rib"},
    {"Split", "split"},
    {"Combine", "combine"},
    {"Move/Copy body", "move_body"},
}};

// Consulted before menus::item_glyph, so a row here overrides the general icon.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSketchIcons = {{
    {"Mirror", "i15-sketch-mirror"},
    {"Split", "i10-trim"},
    {"Horizontal ordinate", "i13-dimension"},
    {"Vertical ordinate", "i13-dimension"},
    {"Centerline", "i02-line"},
}};

// `shown` is the name when the tree offers no such row, and `names` holds the tree labels that
// count as this row. The empty second name is filler; tree_rows skips empty labels, so it matches
// nothing.
struct TreeRow {
  std::string_view shown;
  std::array<std::string_view, 2> names;
  std::string_view reason;
};
constexpr std::array<TreeRow, 4> kTreeRows = {{
    {"Suppress", {"Suppress", "Unsuppress"}, "Pick a feature or part in the tree first"},
    {"Roll Back to Here", {"Roll Back to Here", ""}, "Pick a feature in the tree first"},
    {"Roll to End", {"Roll to End", ""}, "Pick a feature in the tree first"},
    {"Edit Sketch", {"Edit Sketch", ""}, "Pick a sketch in the tree first"},
}};

// nullopt marks a menu that belongs to no mode, which menu_items treats differently when it comes
// to sections, reasons, icons and duplicates.
std::optional<Mode> root_mode(std::string_view title) {
  for (const auto& [root, mode] : shared::ROOTS) {
    if (root == title) return mode;
  }
  return std::nullopt;
}

// The first match wins. The result views the table's own text, which for the static tables here
// outlives the entries.
template <std::size_t N>
std::optional<std::string_view> look_up(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                        std::string_view name) {
  for (const auto& [key, value] : table) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Step 1: the menu model's command items.
void menu_items(const state::AppState& app, Kind chrome, Mode front, std::vector<Entry>& out) {
  for (const menus::Menu& menu : menus::model_for(app, chrome)) {
    const auto mode = root_mode(menu.title);
    const std::vector<std::string_view> more = mode ? more_names(*mode) : std::vector<std::string_view>{};
    for (const menus::Item& item : menu.items) {
      const auto* command = item.as_command();
      if (command == nullptr) continue;
      // Left for more_lists, which adds it as "All tools". Its duplicate check looks for a section
      // with the mode's arrow, so an entry under "... menu" would not stop it and the name would
      // appear twice.
      if (!command->shortcut && std::ranges::find(more, std::string_view(command->label)) != more.end()) continue;
      Entry e;
      e.name = command->label;
      // A shortcut without the Command sign. Its entry gets the "mode, arrow, key" section, the
      // prefix that more_lists and more_rows look for.
      const bool bar_key = command->shortcut && command->shortcut->find("\u2318") == std::string_view::npos;
      if (mode && bar_key && command->label != "Finish Sketch") {
        e.section = std::string(mode_name(*mode)) + " \u25b8 " + std::string(*command->shortcut) + " \u00b7 " +
                    std::string(menu.title) + " menu";
      } else {
        e.section = std::string(menu.title) + " menu";
      }
      // The order of the tests sets which reason is shown: not built yet, then the item's own
      // reason, then not available now, and last the mode it works in.
      if (command->enabled) {
        e.action = command->action;
      } else if (ac::holds_alternative<ac::NotYet>(command->action)) {
        e.reason = std::string(kLater);
      } else if (command->reason) {
        e.reason = command->reason;
      } else if (!mode || *mode == front) {
        e.reason = "Not available now";
        if (command->label == "Finish Sketch") {
          // A more exact reason for this one item, if done_blocked has one; otherwise the general
          // sentence stays.
          if (auto blocked = state::readout::done_blocked(app)) e.reason = std::move(blocked);
        }
      } else {
        e.reason = "Works in " + std::string(mode_name(*mode));
      }
      if (mode) {
        e.icon = shared::icon_of(command->label);
        if (!e.icon) e.icon = menus::item_glyph(command->label);
      } else if (menu.title != "Edit") {
        // Items of the Edit menu are left without an icon.
        e.icon = menus::item_glyph(command->label);
      }
      // In the shared menus the first entry of a name wins. Entries whose section has the arrow do
      // not count, and a mode's own items skip this test, since the same name may be a different
      // command in another mode.
      if (!mode && std::ranges::any_of(out, [&](const Entry& o) {
            return o.name == e.name && o.section.find("\u25b8") == std::string::npos;
          })) {
        continue;
      }
      e.keycap = command->shortcut;
      out.push_back(std::move(e));
    }
  }
}

// Step 3: the open sketch's Edit rows take the place of the Edit menu's.
void sketch_edits(const state::AppState& app, std::vector<Entry>& out) {
  // With the seam unset, or no rows returned, the entries from the Edit menu stay as they are.
  if (!app.seams.sketch.sketch_edit_rows) return;
  const auto rows = app.seams.sketch.sketch_edit_rows(app);
  if (!rows) return;
  for (const state::EditRow& row : *rows) {
    const auto key = std::ranges::find(kEditKeys, std::string_view(row.key),
                                       &std::pair<std::string_view, std::string_view>::first);
    if (key == kEditKeys.end()) continue;
    Entry e;
    e.name = std::string(key->first);
    e.section = "Edit menu";
    e.keycap = key->second;
    if (row.reason) e.reason = row.reason;
    else e.action = ac::SketchEdit{key->first};
    const auto same = std::ranges::find_if(out, [&](const Entry& o) { return o.name == e.name && o.section == "Edit menu"; });
    // Overwritten in place, so the entry keeps its position in the list; one that is missing goes
    // to the end.
    if (same != out.end()) *same = std::move(e);
    else out.push_back(std::move(e));
  }
}

// Step 4: the More names no menu item of their mode lists.
void more_lists(const state::AppState& app, Mode front, std::vector<Entry>& out) {
  const bool part_design = state::design::design(app) != nullptr;
  for (const auto& [root, mode] : shared::ROOTS) {
    // With labs off, only the front mode's names are listed.
    if (mode != front && !app.labs) continue;
    const std::string name(mode_name(mode));
    const std::string prefix = name + " \u25b8";
    for (const std::string_view more : more_names(mode)) {
      // Catches entries menu_items made from keyed items, as well as a name that occurs twice in
      // the same mode's list.
      if (std::ranges::any_of(out, [&](const Entry& o) {
            return o.name == more && std::string_view(o.section).starts_with(prefix);
          })) {
        continue;
      }
      Entry e;
      e.name = std::string(more);
      e.section = name + " \u25b8 All tools";
      // Another mode's tools are listed without an action, just with the mode to go to.
      if (mode != front) {
        e.reason = "Works in " + name;
      } else if (mode == Mode::Part) {
        const auto key = look_up(kPartMore, more);
        // A feature key alone does not do: without an open design the entry gets the "later"
        // reason, as do names missing from kPartMore.
        if (part_design && key) e.action = ac::Feature{*key};
        else e.reason = std::string(kLater);
      } else if (mode == Mode::Sketch) {
        const auto known = app.seams.sketch.sketch_more ? app.seams.sketch.sketch_more(app, more) : std::nullopt;
        if (known && known->action) e.action = known->action;
        else if (known && known->reason) e.reason = known->reason;
        else e.reason = std::string(kLater);
      } else {
        e.reason = std::string(kLater);
      }
      if (mode == Mode::Sketch) e.icon = look_up(kSketchIcons, more);
      if (!e.icon) e.icon = menus::item_glyph(more);
      out.push_back(std::move(e));
    }
  }
}

// Step 5: the global shortcuts no entry holds yet.
void shortcut_rows(std::vector<Entry>& out) {
  const auto bound = keys::bound();
  for (const commands::Shortcut& row : commands::shortcuts()) {
    const std::string_view chord = row.key;
    if (chord == "\u2318P" || chord == "\u2325\u2318P") continue;
    // Relies on the earlier steps having set keycap, so this step must run after the menus.
    if (std::ranges::any_of(out, [&](const Entry& o) { return o.keycap && *o.keycap == chord; })) continue;
    if (!commands::Chord::parse(chord)) continue;
    Entry e;
    const auto b = std::ranges::find(bound, chord, &keys::BoundChord::text);
    if (b != bound.end()) {
      // The same action may already be listed without its chord, which the keycap test above
      // cannot see.
      if (std::ranges::any_of(out, [&](const Entry& o) { return o.action && *o.action == b->action; })) continue;
      e.action = b->action;
    } else {
      // Listed among the shortcuts but bound to nothing.
      e.reason = std::string(kLater);
    }
    e.name = row.label;
    e.keycap = chord;
    e.icon = menus::item_glyph(row.label);
    // A missing menu and a dash in its place are treated alike.
    e.section = !row.menu || *row.menu == "\u2014" ? std::string("Everywhere") : *row.menu + " menu";
    out.push_back(std::move(e));
  }
}

// Step 7: a sketch tool or feature stays out where a same-named entry of this mode, or any same-named entry
// for one of another mode's, is listed.
void add_unless_listed(Mode front, std::vector<Entry> adding, std::vector<Entry>& out) {
  for (Entry& e : adding) {
    // With Part in front, a tool that belongs to Sketch is dropped if its name is listed in any
    // section. One that does not belong elsewhere is dropped only by an entry that does not
    // either, so a like-named tool of another mode cannot hide it.
    const bool away = elsewhere(e.section, front);
    const bool listed = std::ranges::any_of(out, [&](const Entry& o) {
      return shared::ascii_same(o.name, e.name) && (away || !elsewhere(o.section, front));
    });
    // Added at once, so later items of `adding` are checked against earlier ones too.
    if (!listed) out.push_back(std::move(e));
  }
}

// Step 9: the picked tree row's menu.
void tree_rows(const state::AppState& app, std::vector<Entry>& out) {
  using ItemValue = state::document::Item;
  const auto* doc = app.front_doc();
  const ItemValue* picked = nullptr;
  // With several rows selected, or one of another kind, `picked` stays null and the reasons ask
  // the user to pick.
  if (doc != nullptr && doc->selection.size() == 1) {
    const auto& v = doc->selection.front().value;
    if (std::holds_alternative<ItemValue::Feature>(v) || std::holds_alternative<ItemValue::Sketch>(v) ||
        std::holds_alternative<ItemValue::Occurrence>(v)) {
      // Points into the document's selection, so it must not be kept beyond this call.
      picked = &doc->selection.front();
    }
  }
  const std::vector<navigator::menu::Entry> offered =
      picked != nullptr ? navigator::design::entries(app, *picked) : std::vector<navigator::menu::Entry>{};
  // All four rows are added whatever is picked, with a reason when they cannot run.
  for (const TreeRow& row : kTreeRows) {
    Entry e;
    e.section = "Tree row menu";
    const auto tree = std::ranges::find_if(offered, [&](const navigator::menu::Entry& t) {
      return t.label && !t.label->empty() && std::ranges::find(row.names, std::string_view(*t.label)) != row.names.end();
    });
    if (tree != offered.end()) {
      // The tree's own label is used, so the row reads "Unsuppress" when the tree says so.
      e.name = *tree->label;
      if (tree->enabled) e.action = tree->action;
      e.reason = tree->reason;
    } else {
      e.name = std::string(row.shown);
      e.reason = picked != nullptr ? std::string("Not available on the row picked") : std::string(row.reason);
    }
    // Overrides whatever the tree offered: on a feature or an occurrence this row asks for a
    // sketch instead.
    if (row.shown == "Edit Sketch" && picked != nullptr && !std::holds_alternative<ItemValue::Sketch>(picked->value)) {
      e.action.reset();
      e.reason = "Pick a sketch in the tree first";
    }
    out.push_back(std::move(e));
  }
}

}  // namespace

// Actions the app hides go in any case; the other tests apply only with labs off.
void labs_filter(const state::AppState& app, std::vector<Entry>& list) {
  std::optional<ac::Action> model_page, notes_page;
  if (!app.labs) {
    for (const auto& b : keys::bound()) {
      // These two pages are recognised by the action bound to their chord, the same chords the
      // View menu gives Model and Notes. If a chord is not bound, the optional stays empty and
      // matches nothing.
      if (b.text == "\u2303\u23181") model_page = b.action;
      if (b.text == "\u2303\u23183") notes_page = b.action;
    }
  }
  std::erase_if(list, [&](const Entry& e) {
    if (e.action && app.hides_action(*e.action)) return true;
    if (app.labs) return false;
    if (e.reason && state::labs::is_later(*e.reason)) return true;
    if (e.name == "Ask the Agent\u2026") return true;
    return e.action && ((model_page && *e.action == *model_page) || (notes_page && *e.action == *notes_page));
  });
}

// The order of the steps matters: the later ones leave out what is already in `out`, so moving a
// step changes which of two like-named entries survives.
std::vector<Entry> entries(const state::AppState& app, Kind chrome) {
  const Mode front = front_mode(app);
  std::vector<Entry> out;
  // An estimate to save reallocations, not a limit.
  out.reserve(400);
  // 1. Menus.
  menu_items(app, chrome, front, out);
  // 2. Example designs.
  for (const std::string_view example : kExamples) {
    Entry e;
    e.name = "Open Example \u00b7 " + std::string(example);
    e.section = "File menu";
    e.icon = menus::item_glyph("New from Example\u2026");
    e.action = ac::Nav{navigator::actions::NavAction{navigator::actions::NavAction::OpenNamed{std::string(example)}}};
    out.push_back(std::move(e));
  }
  // 3-5.
  sketch_edits(app, out);
  more_lists(app, front, out);
  shortcut_rows(out);
  // 6. The open command's extras.
  if (auto more = state::command::command_more(app)) {
    // `more` is a local result, so its names, actions and sentences can be moved out.
    for (auto& [name, what] : more->second) {
      Entry e;
      e.name = std::move(name);
      e.section = more->first + " \u25b8 / More";
      // The value holds either an action or the sentence saying why there is none.
      if (auto* action = std::get_if<ac::Action>(&what)) e.action = std::move(*action);
      else e.reason = std::move(std::get<std::string>(what));
      out.push_back(std::move(e));
    }
  }
  // 7. Sketch tools and features.
  add_unless_listed(front, sketch_tool_entries(app), out);
  add_unless_listed(front, feature_entries(app), out);
  // 8. The keyed tools of the sketch all-tools table, as the tool sources give them.
  if (front == Mode::Sketch) {
    for (const tools::Group& group : tools::table(Mode::Sketch)) {
      for (const tools::Entry& tool : group.entries) {
        if (tool.shape != tools::Entry::Shape::Key) continue;
        // Any section beginning with "Sketch" counts, which takes in the tools from step 7 and the
        // names from step 4.
        if (std::ranges::any_of(out, [&](const Entry& o) {
              return shared::ascii_same(o.name, tool.name) && std::string_view(o.section).starts_with("Sketch");
            })) {
          continue;
        }
        // Asked only after the duplicate test. Its name may differ from tool.name, and it supplies
        // both the action and the reason.
        tools::Shown shown = tools::picked(app, tool.key, tool.name);
        Entry e;
        e.name = std::move(shown.name);
        e.section = "Sketch \u25b8 All tools";
        e.reason = std::move(shown.reason);
        e.action = std::move(shown.action);
        e.keycap = tool.key;
        if (const auto row = icons::glyph(tool.name)) e.icon = row->name;
        out.push_back(std::move(e));
      }
    }
  }
  // 9. The tree row menu.
  tree_rows(app, out);
  // 10. Unfinished features.
  for (Entry& e : out) {
    // Catches NotYet actions from whichever step added them. It must precede the labs filter,
    // which finds unfinished features by their reason.
    if (e.action && ac::holds_alternative<ac::NotYet>(*e.action)) {
      e.action.reset();
      e.reason = std::string(kLater);
    }
  }
  // 11.
  labs_filter(app, out);
  return out;
}

}  // namespace tarnel_fe::chrome::palette
