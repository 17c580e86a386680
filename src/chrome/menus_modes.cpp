// The mode menus (Sketch, Model, Assembly, Drawing) and the Inspect, Review and Help menus.
#include <array>
#include <utility>

#include "menus_build.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::chrome::menus::build {

namespace {

namespace ac = state::action;
using state::document::Mode;

// The sketch tools beyond the bar, in menu order.
constexpr std::array<std::string_view, 14> kSketchTools = {
    "Centerline",          "Slot",          "Polygon",        "Spline",         "Text",
    "Sketch fillet",       "Sketch chamfer", "Split",         "Horizontal ordinate",
    "Vertical ordinate",   "Fully Define",  "Check sketch",   "Show open ends", "Close gaps",
};

// The first text is the menu label, the second the tool name handed to ac::Inspect. They may
// differ, as with "Interference" and "Check fit", so a label can change without touching the tool.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kInspectTools = {{
    {"Measure", "Measure"},
    {"Section View", ""},
    {"Mass Properties", "Mass & CG"},
    {"Interference", "Check fit"},
    {"Draft Analysis", "Draft analysis"},
    {"Check Entity", "Check entity"},
    {"Twins", "Twins"},
}};

bool in_mode(const state::AppState& app, Mode mode) {
  const auto* doc = app.front_doc();
  return doc != nullptr && doc->mode == mode;
}

// A 2D or 3D sketch is open in the front tab.
bool sketch_open(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return sketch::session(app) != nullptr || (doc != nullptr && app.sketches.three_of(doc->id));
}

// Three outcomes: an unknown tool is disabled with "Works in Sketch", a tool with its own action
// runs that, and any other is armed by name, with the reason the hook gave, if any.
Item sketch_tool(const state::AppState& app, std::string_view name) {
  // The hook is asked only in Sketch mode and when it is set. Otherwise an empty optional stands
  // in and leads to the disabled entry.
  const auto known = in_mode(app, Mode::Sketch) && app.seams.sketch.sketch_more ? app.seams.sketch.sketch_more(app, name)
                                                                               : std::optional<state::SketchTool>();
  if (!known) return Item::command(std::string(name), std::string("Works in Sketch"), ac::Arm{name});
  if (known->action) return Item::command(std::string(name), std::nullopt, *known->action);
  return Item::command(std::string(name), known->reason, ac::Arm{name});
}

// Moves the items out of the list passed by value, so labels and actions are not copied.
void append(std::vector<Item>& out, std::vector<Item> items) {
  out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

}  // namespace

std::vector<Item> sketch_menu(const state::AppState& app) {
  const bool sketching = in_mode(app, Mode::Sketch);
  // Used by entries that need Sketch mode itself, in contrast to open_reason, which asks whether a
  // sketch is open and also accepts a 3D one.
  const auto sketch_reason = mode_reason(app, Mode::Sketch);
  const auto open_reason =
      sketch_open(app) ? std::nullopt : std::optional<std::string>("Open a sketch first (S)");
  const auto* session = sketch::session(app);
  std::vector<Item> out;
  out.reserve(40);
  // This entry starts a sketch, so it needs Part mode, while most of the menu needs Sketch mode.
  // It presses the verb in slot 1.
  out.push_back(Item::command("Sketch", mode_reason(app, Mode::Part), ac::PressVerb{1}, "S"));
  out.push_back(Item::command("3D Sketch", features_why(app), ac::Feature{"sketch3d"}));
  out.push_back(Item::separator());
  append(out, mode_items(app, Mode::Sketch));
  out.push_back(Item::command("Point", sketch_reason, ac::Arm{"Point"}, "P"));
  // Each tool is asked for separately, so one can be disabled with its own reason while its
  // neighbours work.
  for (const std::string_view name : kSketchTools) out.push_back(sketch_tool(app, name));
  out.push_back(Item::command("More Tools\u2026", sketch_reason, ac::OpenList{state::ui::PaletteList::SketchTools}));
  out.push_back(Item::separator());
  out.push_back(Item::command("Insert DXF\u2026", open_reason, ac::File{state::files::act::SketchIn{state::files::SketchFile::Dxf}}));
  out.push_back(Item::command("Insert SVG\u2026", open_reason, ac::File{state::files::act::SketchIn{state::files::SketchFile::Svg}}));
  out.push_back(Item::command("Insert Picture\u2026", open_reason,
                              ac::File{state::files::act::SketchIn{state::files::SketchFile::Picture}}));
  out.push_back(Item::separator());
  // Sends the present grid with just the snap flag flipped, so the grid setting is kept. With snap
  // on, the entry is ticked and choosing it sends false.
  out.push_back(Item::command("Snap to Grid", std::nullopt, ac::SetGrid{app.settings.grid, !app.settings.snap},
                              std::nullopt, app.settings.snap));
  {
    std::optional<std::string> reason = sketch_reason;
    // An empty list of constraints replaces the reason only in Sketch mode with a session. In
    // Sketch mode without a session the entry stays enabled.
    if (sketching && session != nullptr && session->editor.sketch.constraints.empty()) {
      reason = "The sketch has no relations or dimensions";
    }
    out.push_back(Item::command("Constraints\u2026", std::move(reason), ac::ShowConstraints{}));
  }
  // In Sketch mode the reason is whatever blocks finishing, if anything does; outside it, the mode
  // is the reason.
  out.push_back(Item::command("Finish Sketch", sketching ? state::readout::done_blocked(app) : sketch_reason,
                              ac::Finish{}, "\u23ce"));
  {
    const auto* doc = app.front_doc();
    // With a session, a sketch that already has a feature gives "Discard Sketch Changes" and a new
    // one "Discard Sketch". Without a session the document's own sketch field decides.
    const bool existed = session != nullptr ? session->feature.has_value() : doc != nullptr && doc->sketch.has_value();
    out.push_back(
        Item::command(existed ? "Discard Sketch Changes" : "Discard Sketch", sketch_reason, ac::DiscardSketch{}));
  }
  return out;
}

std::vector<Item> model_menu(const state::AppState& app) {
  // The Sketch verb is left out of the bar's entries here because the Sketch menu begins with it.
  std::vector<Item> out = mode_items(app, Mode::Part, "Sketch");
  out.push_back(Item::separator());
  out.push_back(Item::command("More Features\u2026", features_why(app), ac::OpenList{state::ui::PaletteList::Features}));
  // The entries are a fresh list made for this call, so their reasons and actions can be moved
  // out.
  for (ConfigEntry& entry : config_entries(app)) {
    out.push_back(Item::command(std::string(entry.label), std::move(entry.reason), std::move(entry.action)));
  }
  out.push_back(later("Make Drawing"));
  std::optional<std::string> rebuild;
  // Demo is tested before the assembly, so a demo shows its own words even with an assembly in
  // front. In all other cases, whatever the mode, Rebuild is enabled.
  if (app.demo()) {
    rebuild = std::string(DEMO_WORDS);
  } else if (assembly_in_front(app)) {
    rebuild = "Rebuild \u00b7 Comes in a later build";
  }
  out.push_back(Item::command("Rebuild", std::move(rebuild), ac::Rebuild{}, "\u2318B"));
  return out;
}

std::vector<Item> assembly_menu(const state::AppState& app) {
  std::vector<Item> out = mode_items(app, Mode::Assembly);
  const auto reason = assembly_reason(app);
  // Whether measuring is on is asked only with an assembly in front. The entry is a switch: while
  // measuring it is ticked and choosing it sends false.
  const bool measuring = reason == std::nullopt && state::asm_mate::measuring(app);
  out.push_back(Item::separator());
  out.push_back(Item::command("Measure", reason, ac::AsmMeasure{!measuring}, std::nullopt, measuring));
  out.push_back(Item::separator());
  // Starts from the assembly reason, so the picks are looked at only when an assembly is in front.
  std::optional<std::string> duplicate = reason;
  if (!duplicate) {
    // The placed parts among the picks.
    const auto prompt = app.seams.assembly.asm_prompt ? app.seams.assembly.asm_prompt(app) : std::nullopt;
    // Only the number of entries in picked_fixed counts here, not their values: fixed and free
    // parts can both be duplicated. A hook that is unset or returns nothing reads as no picks.
    if (!prompt || prompt->picked_fixed.empty()) duplicate = "Pick the parts to duplicate \u00b7 \u2318C then \u2318V does it too";
  }
  out.push_back(Item::command("Duplicate", std::move(duplicate), ac::Duplicate{}));
  out.push_back(Item::separator());
  out.push_back(later("Edit in Context"));
  return out;
}

std::vector<Item> drawing_menu(const state::AppState& app) {
  std::vector<Item> out = mode_items(app, Mode::Drawing);
  out.push_back(Item::separator());
  out.push_back(later("Machinist Checklist"));
  return out;
}

std::vector<Item> inspect_menu(const state::AppState& app) {
  const auto reason = front_reason(app);
  std::vector<Item> out;
  out.reserve(kInspectTools.size());
  for (const auto& [label, tool] : kInspectTools) {
    // A row without a tool name is the section view, which has its own action and is the only one
    // here with a shortcut.
    if (tool.empty()) {
      out.push_back(Item::command(std::string(label), reason, ac::Section{}, "\u21e7X"));
    } else {
      out.push_back(Item::command(std::string(label), reason, ac::Inspect{std::string(tool)}));
    }
  }
  return out;
}

std::vector<Item> review_menu(const state::AppState& app) {
  const auto* doc = app.front_doc();
  // Read from the front document's markup tool and shown as the tick. With no document the entry
  // is still enabled, just not ticked.
  const bool marking = doc != nullptr && doc->markup.tool.has_value();
  return {
      Item::command("Markup", std::nullopt, ac::Terminal{state::terminal::Markup{}}, "\u21e7\u2318M", marking),
      later("Comment on Selection"),
      later("Review Agent Changes", "\u2325\u2318R"),
      Item::command("Repair References", std::nullopt, ac::Repair{}, "\u2325\u2318E"),
      later("Compare\u2026"),
      Item::separator(),
      Item::command("Ask the Agent\u2026", std::nullopt, ac::OpenPalette{}, "\u2318K"),
  };
}

std::vector<Item> help_menu(const state::AppState&, Kind chrome) {
  std::vector<Item> out = {
      later("OMBRIC Help"),
      Item::command("Keys for This Mode", std::nullopt, ac::ToggleKeySheet{}, "?"),
      later("Starters"),
      later("What's New"),
      Item::separator(),
      Item::command("Third-party Licences", std::nullopt, ac::ShowLicences{}),
  };
  // Window menus get About here as well as in the application menu.
  if (chrome == Kind::InWindow) out.push_back(Item::command("About OMBRIC", std::nullopt, ac::ShowAbout{}));
  return out;
}

}  // namespace tarnel_fe::chrome::menus::build
