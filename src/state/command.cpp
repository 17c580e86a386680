// Arming feature commands from verbs, keys and menus, the questions asked of the armed command, and the
// command tool bars with their options, re-press cycles and More lists.
#include "tarnel_fe/state/command.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/generic.hpp"

namespace tarnel_fe::state::command {

namespace {

using ombric_core::selection::item::ItemKind;

// Turns verb, key and slot presses into an armed command on the front document, and answers what
// that command accepts. press_verb and press_slot find the verb, start_verb applies the rules of
// the mode, and the path ends in arm, enter_sketch or toggle_option. The shared state is the
// document's armed command and its selection, which arm and enter_sketch both read. Engine hooks
// may be unset, so they are tested before each call. A previous command is set aside before a new
// one is armed, and the document pointer is fetched again afterwards.
constexpr std::string_view kDot = " \u00b7 ";
// Indexed by the underlying value of document::Mode, so the order here must follow that enum.
// mode_name gives an empty name for a value past the end.
constexpr std::array<std::string_view, 4> kCommandModeNames = {"Part", "Sketch", "Assembly", "Drawing"};

// Want::of finds a row by its exact command name. The Wants column is the fallback test in
// takes_reference, for when no engine answer exists; the two Revolve rows want Nothing, so that
// test refuses every item for them.
constexpr Want kWants[] = {
    {"Sketch", 1, Wants::FaceOrPlane, "Pick a plane or flat face"},
    {"Extrude", 1, Wants::FaceOrFeature, "Pick a closed profile to extrude"},
    {"Cut", 1, Wants::FaceOrFeature, "Pick a closed profile to cut"},
    {"Revolve", 1, Wants::Nothing, "Pick a profile, then an axis"},
    {"Revolve cut", 1, Wants::Nothing, "Pick a profile, then an axis"},
    {"Hole", 1, Wants::Face, "Pick a flat face for the holes"},
    {"Fillet", 1, Wants::FaceEdgeOrBody, "Pick edges or faces to round"},
    {"Chamfer", 1, Wants::FaceEdgeOrBody, "Pick edges or faces to bevel"},
    {"Shell", 1, Wants::FaceOrBody, "Pick the faces to leave open"},
    {"Pattern", 1, Wants::FeatureOrBody, "Pick what to repeat"},
    {"Mirror", 1, Wants::FeatureOrBody, "Pick what to mirror"},
    {"Plane", 1, Wants::FaceOrPlane, "Pick a face to place the plane on"},
    {"Mate", 2, Wants::FaceEdgeOrBody, "Pick a face or edge on each part"},
};

struct ToolPrompt {
  std::string_view tool, prompt;
};
// Keys must equal the tool's name exactly; a tool with no row here gets the general prompt from
// sketch_tool_prompt.
constexpr ToolPrompt kToolPrompts[] = {
    {"Line", "click the start point"},
    {"Rectangle", "click the first corner"},
    {"Centre rectangle", "click the centre"},
    {"Circle", "click the centre"},
    {"Arc", "click the start point"},
    {"Spline", "click its first point"},
    {"Slot", "click the first end's centre"},
    {"Tangent arc", "click the end of a line or arc to start from"},
    {"Point", "click to place a point"},
    {"Dimension", "click a line, a circle or two points"},
    {"Project", "pick model edges or a face"},
    {"Trim", "click the piece of a curve to cut away"},
    {"Extend", "click the end of a curve to lengthen it"},
    {"Offset", "click a curve or a loop to offset it"},
    {"Mirror", "click what to mirror, then the line to mirror it about"},
    {"Construction", "click entities to switch them"},
    {"3-point rectangle", "click two corners of one side, then its width"},
    {"3-point centre rectangle", "click the centre, a side's midpoint, then the width"},
    {"Parallelogram", "click two corners of one side, then the far end of the next"},
    {"Perimeter circle", "click three points the circle passes through"},
    {"Centrepoint arc", "click the centre, the start, then the end"},
    {"Centrepoint slot", "click the centre, one end's centre, then the width"},
    {"Arc slot", "click the arc's centre, its start, its end, then the width"},
    {"Ellipse", "click the centre, the end of the long axis, then the short size"},
    {"Partial ellipse", "click the centre, the long axis, the short size, then its start and end"},
    {"Control-point spline", "click its control points \u00b7 \u23ce finishes"},
    {"Linear sketch pattern", "pick what to repeat, then click a base point and the first copy's place"},
    {"Circular sketch pattern", "pick what to repeat, then click the centre to turn about"},
    {"Move entities",
     "pick what to move, then click a base point and where it goes \u00b7 \u21e7 on the second click copies"},
    {"Stretch entities", "pick points or curves, then click a base point and where it goes"},
};

struct KindCode {
  std::string_view name;
  std::uint8_t code;
};
// Codes may be shared: Axis and Plane both give 11, and Section, Views and Projected all give 14.
// The table stops at 14 because feature_kind keeps 15 for names it does not find.
constexpr KindCode kKindCodes[] = {
    {"Sketch", 0},  {"Extrude", 1}, {"Cut", 2},     {"Revolve", 3},  {"Revolve cut", 4}, {"Fillet", 5},
    {"Chamfer", 6}, {"Shell", 7},   {"Hole", 8},    {"Mirror", 9},   {"Pattern", 10},    {"Axis", 11},
    {"Plane", 11},  {"Insert", 12}, {"Mate", 13},   {"Section", 14}, {"Views", 14},      {"Projected", 14},
};

// Matched against the verb labels of the command rows. A label reworded there but not here falls
// out of its group, and toggle_option then no longer switches it off when another of the group
// goes on.
constexpr std::array<std::string_view, 4> kResultLabels = {"Add", "Remove", "Intersect", "New part"};
constexpr std::array<std::string_view, 3> kExtentLabels = {"Through all", "Mid-plane", "Up to\u2026"};

// Without an engine in the seams this gives a default Engine, so callers test single hooks and
// never the engine itself. It is static because a reference to it is returned.
const Engine& engine_of(const AppState& state) {
  static const Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

std::string_view mode_name(const document::Document& doc) {
  const auto row = std::to_underlying(doc.mode);
  return row < kCommandModeNames.size() ? kCommandModeNames[row] : std::string_view{};
}

// The part has bodies after its last built feature.
bool has_bodies(const ombric_part::part::Part& part) {
  // The last result stands for the whole part, so the bodies pointer is tested before it is
  // followed and a part with no results has no bodies.
  return !part.results.empty() && part.results.back().bodies && !part.results.back().bodies->empty();
}

// The slot numbers of the armed command's tool-bar verbs with one of the labels.
std::vector<std::uint8_t> group_slots(std::string_view command, std::span<const std::string_view> labels) {
  std::vector<std::uint8_t> out;
  if (const auto* bar = tool_bar(command)) {
    for (const auto& verb : bar->slots) {
      if (verb.label && std::ranges::find(labels, *verb.label) != labels.end()) out.push_back(verb.slot);
    }
  }
  return out;
}

// The slot of the first verb with this label, or none when the command has no bar or the bar has
// no such verb. Verbs without a label never match.
std::optional<std::uint8_t> slot_labelled(std::string_view command, std::string_view label) {
  if (const auto* bar = tool_bar(command)) {
    for (const auto& verb : bar->slots) {
      if (verb.label == label) return verb.slot;
    }
  }
  return std::nullopt;
}

bool contains(const std::vector<std::uint8_t>& slots, std::uint8_t s) { return std::ranges::find(slots, s) != slots.end(); }

// The armed command of the front tab as an engine command; none without one, a design or the engine.
std::optional<engine::command::Command> built(const AppState& state) {
  const auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  if (doc == nullptr || !doc->armed || dd == nullptr) return std::nullopt;
  return armed_command(*doc->armed);
}

// The tab's display bodies (a model part counts as a body of the tab).
std::size_t body_count(const document::Document& doc) { return doc.model.parts.size(); }

// The first verb of the slots with that slot number.
const commands::VerbDef* verb_at(std::span<const commands::VerbDef> slots, std::uint8_t slot) {
  for (const auto& v : slots) {
    if (v.slot == slot) return &v;
  }
  return nullptr;
}

using Unavailable = std::function<std::optional<std::string>(const AppState&, const commands::VerbDef&)>;

// Says the verb's label and why it cannot run now; false when it can.
bool said_unavailable(AppState& state, const Unavailable& why_not, const commands::VerbDef& verb) {
  // A missing hook counts as available. The message joins label and reason, so Fillet with the
  // reason "no body" would read "Fillet · no body".
  const auto why = why_not ? why_not(state, verb) : std::nullopt;
  if (why) state.refuse(verb.label.value_or("") + std::string(kDot) + *why);
  return why.has_value();
}

}  // namespace

// ---- tables ----

const Want* Want::of(std::string_view command) {
  for (const auto& w : kWants) {
    if (w.command == command) return &w;
  }
  return nullptr;
}

// Tests the item against the tab's display model alone. First at most one of the five flags is set
// from the item's kind, then the wanted combination is read off. An index must lie below its
// count: with 2 bodies, a face of feature 0 or 1 passes and one of feature 2 does not.
bool Want::takes(Wants want, std::size_t rows, std::size_t bodies, const Item& item) {
  bool face = false, edge = false, feature = false, body = false, plane = false;
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* f = std::get_if<ombric_core::selection::Pick::Face>(&p->pick.value)) {
      face = f->face.feature < bodies;
    } else if (const auto* e = std::get_if<ombric_core::selection::Pick::Edge>(&p->pick.value)) {
      // An edge counts only when both its faces belong to the same body; an edge between two
      // bodies sets no flag.
      edge = e->edge.faces[0].feature == e->edge.faces[1].feature && e->edge.faces[0].feature < bodies;
    }
  } else if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    feature = f->id < rows;
  } else if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    body = b->key.feature < bodies;
  } else if (const auto* pl = std::get_if<Item::Plane>(&item.value)) {
    // Only the standard planes count here; other plane items leave the flag off.
    plane = std::holds_alternative<ombric_core::selection::item::PlaneItem::Standard>(pl->plane.value);
  }
  switch (want) {
    case Wants::Face:
      return face;
    case Wants::FaceOrPlane:
      return face || plane;
    case Wants::FaceOrFeature:
      return face || feature;
    case Wants::FaceOrBody:
      return face || body;
    case Wants::FaceEdgeOrBody:
      return face || edge || body;
    case Wants::FeatureOrBody:
      return feature || body;
    case Wants::Nothing:
      return false;
  }
  return false;
}

double default_depth(ombric_part::feature::LengthUnit unit) {
  // Unit values above 3 skip the conversion and get the plain 20.0.
  if (static_cast<std::uint8_t>(unit) > 3) return 20.0;
  return ombric_core::sketch_mode::starting_length_in(unit, 20.0);
}

std::vector<std::pair<std::string, double>> with_depth(std::string_view name,
                                                       std::vector<std::pair<std::string, double>> values) {
  // Only these two commands start with a depth. A Depth already in the list is kept, so a value
  // set earlier is never doubled or overwritten.
  if (name != "Extrude" && name != "Cut") return values;
  if (std::ranges::any_of(values, [](const auto& v) { return v.first == "Depth"; })) return values;
  values.emplace_back("Depth", default_depth(design::display_unit()));
  return values;
}

std::uint8_t feature_kind(std::string_view name) {
  for (const auto& k : kKindCodes) {
    if (k.name == name) return k.code;
  }
  // Also the answer for an empty name, since the lookup has no failure value.
  return 15;
}

std::string_view sketch_tool_prompt(std::string_view tool) {
  for (const auto& t : kToolPrompts) {
    if (t.tool == tool) return t.prompt;
  }
  return "click to place it";
}

// Keeps the reason up to its first dot and replaces the advice after it with what was refused.
// "The sketch has no points for holes · draw points (P) in it" with two items of different kinds
// becomes "The sketch has no points for holes · 2 items not taken".
std::string not_taken(std::string_view reason, std::span<const Item> items) {
  const std::size_t cut = reason.find(kDot);
  std::string out(cut == std::string_view::npos ? reason : reason.substr(0, cut));
  out += kDot;
  // The kind is named only when all items share it. An empty list fails this test and reads "0
  // items", which also keeps front() from being called on nothing.
  const bool one_kind = !items.empty() && std::ranges::all_of(items, [&](const Item& i) {
    return i.kind() == items.front().kind();
  });
  out += one_kind ? ombric_core::selection::item::count(items.front().kind(), items.size())
                  : std::to_string(items.size()) + " items";
  out += " not taken";
  return out;
}

const commands::CommandRow* tool_bar(std::string_view command) {
  // Copied and stripped of removed verbs on the first call, then kept for the whole run. The
  // pointers returned therefore stay valid, and a caller may hold one.
  static const std::vector<commands::CommandRow> rows = [] {
    std::vector<commands::CommandRow> out(commands::command_rows().begin(), commands::command_rows().end());
    for (auto& row : out) row.slots = commands::without_removed(row.slots);
    return out;
  }();
  for (const auto& row : rows) {
    if (row.name == command) return &row;
  }
  return nullptr;
}

// Labels come out in bar order, not in the order the options were switched on. Option slots
// without a labelled verb on the bar are left out.
std::vector<std::string> option_labels(const Armed& armed) {
  std::vector<std::string> out;
  if (const auto* bar = tool_bar(armed.command)) {
    for (const auto& verb : bar->slots) {
      if (verb.label && contains(armed.options, verb.slot)) out.push_back(*verb.label);
    }
  }
  return out;
}

// ---- arming ----

void arm(AppState& state, std::string_view name_in) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const DesignDoc* dd = design::design(state);
  const Engine& e = engine_of(state);
  // In Sketch mode the engine hook goes first; when it returns true the press is used up and
  // nothing is armed here.
  if (doc->mode == document::Mode::Sketch && e.sketch_verb && e.sketch_verb(state, name_in)) return;
  // 1. A schema-driven form.
  if (const auto key = generic::key_for(name_in); key && dd != nullptr && doc->mode == document::Mode::Part) {
    generic::arm_generic(state, *key);
    return;
  }
  // 2-3. The result word, and the cut verbs renamed.
  std::string name(name_in);
  std::string_view result = "Add";
  if (dd != nullptr) {
    // Decides which result option starts switched on. The cut names are tested afterwards, so they
    // end with Remove even in a part without bodies: "Revolve cut" becomes Revolve with Remove on.
    if (!has_bodies(dd->part())) result = "New part";
    if (name == "Cut" || name == "Revolve cut") {
      name = name == "Cut" ? "Extrude" : "Revolve";
      result = "Remove";
    }
  }
  // 4. The slots from the selection.
  std::optional<Fill> fill;
  if (dd != nullptr && doc->mode != document::Mode::Sketch) {
    // Filled before the previous command is set aside, from the selection as the user left it. The
    // notes list the picks that were refused, and the last step below needs them.
    fill = engine::command::fill_edit(dd->part(), name, doc->selection, std::nullopt);
  }
  // 5. The armed new command again.
  if (doc->armed && doc->armed->command == name && !doc->armed->feature) return;
  // 6. The previous command aside; the default options.
  set_aside(state);
  // set_aside is handed the whole state, so the document is fetched again rather than trusting the
  // earlier pointer.
  doc = state.front_doc();
  Armed armed;
  armed.command = name;
  if (const auto* bar = tool_bar(name)) {
    for (const auto& verb : bar->slots) {
      // A verb is on when it is a default of the command or carries the result word. The options
      // hold slot numbers, so a word with no verb on this bar has no effect.
      if (verb.label && (commands::on_by_default(name, *verb.label) || *verb.label == result)) armed.options.push_back(verb.slot);
    }
  }
  // 7-8.
  armed.values = with_depth(name, {});
  armed.since = state.now;
  // Inputs stay null without a fill. name_armed, takes_picks and takes_reference all read that as
  // a command the engine does not fill.
  if (fill) armed.inputs = std::make_shared<const Fill>(*fill);
  armed.preselected = doc->selection.size();
  doc->armed = std::move(armed);
  // 9. Hole places are seeded by the hole placement; the name.
  name_armed(state);
  // 10. Refused picks leave the selection.
  if (!fill || fill->notes.empty()) return;
  // Refused items are moved out of the selection but remembered, because the message below counts
  // them.
  std::vector<Item> removed;
  std::erase_if(doc->selection, [&](const Item& item) {
    const bool refused = std::ranges::any_of(fill->notes, [&](const auto& n) { return n.first == item; });
    if (refused) removed.push_back(item);
    return refused;
  });
  if (removed.empty()) return;
  // The count taken when arming still included the refused picks, so it is taken again before the
  // refill.
  doc->armed->preselected = doc->selection.size();
  refill(state);
  // The first note's reason speaks for all the removed items, even when their own reasons differ.
  const std::string& reason = fill->notes.front().second;
  // Refused features and sketches leave without a word, unless the reason is one of the two texts
  // below. Those are compared in full, so a change of wording where the reason is made must be
  // repeated here.
  const bool quiet = std::ranges::all_of(removed, [](const Item& i) {
    return std::holds_alternative<Item::Feature>(i.value) || std::holds_alternative<Item::Sketch>(i.value);
  });
  const bool said_anyway =
      reason == "The sketch has no closed region \u00b7 draw a closed profile in it, or Trim curves where they cross" ||
      reason == "The sketch has no points for holes \u00b7 draw points (P) in it, or pick a flat face";
  if (!quiet || said_anyway) state.refuse(not_taken(reason, removed));
}

void start_verb(AppState& state, std::string_view label) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = engine_of(state);
  if (doc->mode == document::Mode::Sketch) {
    // In Sketch mode a verb is a switch: pressing the armed tool again disarms it, and another
    // tool takes its place through arm.
    if (doc->armed && doc->armed->command == label) {
      doc->armed.reset();
    } else {
      arm(state, label);
    }
    return;
  }
  if (doc->mode == document::Mode::Part && label == "Sketch") {
    // A second press of Sketch stops waiting for a pick and goes straight in; enter_sketch then
    // falls back to the Top plane if nothing else gives one.
    if (doc->armed && doc->armed->command == "Sketch") {
      enter_sketch(state);
      return;
    }
    set_aside(state);
    doc = state.front_doc();
    // Only asks whether something selected can carry a sketch. The plane found is not passed on:
    // enter_sketch works it out again, so the selection must stay as it is until then.
    for (const Item& item : doc->selection) {
      const auto* pl = std::get_if<Item::Plane>(&item.value);
      const auto* p = std::get_if<Item::Pick>(&item.value);
      const bool standard =
          pl != nullptr && std::holds_alternative<ombric_core::selection::item::PlaneItem::Standard>(pl->plane.value);
      const bool face = p != nullptr && std::holds_alternative<ombric_core::selection::Pick::Face>(p->pick.value);
      std::optional<document::SketchPlane> plane;
      if (standard || face) plane = document::SketchPlane::of(doc->model, item);
      // Other planes, picks and features that gave no plane above get a second chance through the
      // placement hook. Standard planes are left out of it.
      if (!plane && !standard && (p != nullptr || pl != nullptr || std::holds_alternative<Item::Feature>(item.value)) &&
          e.placement_of) {
        plane = e.placement_of(state, item);
      }
      if (plane) {
        enter_sketch(state);
        return;
      }
    }
    // Nothing selected can carry a sketch, so Sketch is armed and waits. picking_plane recognises
    // that state and take_plane acts on the next pick.
    arm(state, "Sketch");
    return;
  }
  if (doc->mode == document::Mode::Assembly && doc->model.kind == model::ModelKind::Assembly) {
    // These verbs return even when the hook is unset, so in an assembly they never end up as a
    // plain armed command.
    if (label == "Fix" || label == "BOM" || label == "Insert" || label == "Measure") {
      if (e.assembly_verb) e.assembly_verb(state, label);
      return;
    }
    if (label == "Mate") {
      if (doc->armed && doc->armed->command == "Mate" && e.mating && e.mating(state)) {
        if (e.mate_action) e.mate_action(state, Engine::MateStep::NextReading);
        return;
      }
      std::vector<Item> picks;
      // Keeps the first two occurrence picks in selection order and drops everything else. With a
      // body and three such picks selected, the mate opens on the first two and the third leaves
      // the selection as well.
      for (const Item& item : doc->selection) {
        if (std::holds_alternative<Item::OccurrencePick>(item.value) && picks.size() < 2) picks.push_back(item);
      }
      doc->selection = picks;
      if (e.open_mate) e.open_mate(state, std::move(picks));
      return;
    }
  }
  arm(state, label);
}

void press_verb(AppState& state, std::uint8_t slot) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // Looks the slot up in the mode's own row, not in the bar on screen, so an armed command does
  // not change what the press means. press_slot is the one that follows the visible bar.
  const auto* row = commands::mode(mode_name(*doc));
  if (row == nullptr) return;
  const auto* verb = verb_at(row->slots, slot);
  // A verb without a key cannot be pressed, and a slot number with no verb is ignored.
  if (verb == nullptr || !verb->key) return;
  const std::string label = verb->label.value_or("");
  if (said_unavailable(state, state.seams.bar.verb_unavailable, *verb)) return;
  if (*verb->key == "/") {
    state.run(more_action(state, false));
  } else {
    start_verb(state, label);
  }
}

void press_slot(AppState& state, std::uint8_t slot) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = engine_of(state);
  // 1. The 3D sketch's tools.
  if (doc->armed && doc->armed->command == "3D Sketch" && state.sketches.three_of(doc->id)) {
    static constexpr std::pair<std::uint8_t, std::uint8_t> kPairs[] = {{0, 1}, {0, 6}, {0, 7}, {0, 3},
                                                                       {8, 0}, {0, 8}, {6, 0}, {3, 0}};
    // Slots count from 1 and the table from 0, so slot 5 reads entry 4, the pair 8 and 0. Other
    // slots do nothing, and the return below keeps them from reaching the ordinary bar.
    if (slot >= 1 && slot <= 8 && e.sketch3_slot) e.sketch3_slot(state, kPairs[slot - 1].first, kPairs[slot - 1].second);
    return;
  }
  // 2. The bar as shown.
  const auto bar = state.bar();
  if (!bar) return;
  const auto* verb = verb_at(bar->slots, slot);
  if (verb == nullptr || !verb->key) return;
  const std::string label = verb->label.value_or("");
  // 3.
  if (said_unavailable(state, state.seams.bar.unavailable, *verb)) return;
  // 4-5.
  if (*verb->key == "/") {
    // On a command row the More list opens, while on a mode row the action depends on the mode.
    state.run(more_action(state, bar->command_row));
  } else if (!bar->command_row) {
    start_verb(state, label);
  } else if (!doc->armed) {
    // A command row with nothing armed belongs to a special state such as Inspect, so there is no
    // option to toggle and the press goes to the overlay.
    analysis::overlay_slot(state, label);
  } else {
    const commands::VerbDef copy = *verb;
    toggle_option(state, copy);
  }
}

void start_on(AppState& state, std::string_view label, const Item& item) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  if (doc->mode != document::Mode::Part) {
    state.refuse(finish_first(state));
    return;
  }
  // An armed Sketch is dropped before set_aside runs, so it is not put aside as a command to come
  // back to.
  if (label == "Sketch" && doc->armed && doc->armed->command == "Sketch") doc->armed.reset();
  set_aside(state);
  doc = state.front_doc();
  // The given item replaces the whole selection, because both enter_sketch and arm take their
  // input from there.
  doc->selection = {item};
  if (label == "Sketch") {
    enter_sketch(state);
  } else {
    arm(state, label);
  }
}

void enter_sketch(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = engine_of(state);
  // 1. Sketches of the design so far.
  const DesignDoc* dd = design::design(state);
  std::optional<std::uint64_t> sketches;
  // Zero is set only when there is a design. An empty value means no design could be counted, and
  // the last line then counts on from the document's own number.
  if (dd != nullptr) {
    sketches = 0;
    for (const auto& f : dd->part().state.features) {
      if (f.kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr) ++*sketches;
    }
  }
  // 2. Sketch mode's own start.
  std::optional<document::SketchPlane> plane;
  if (e.sketch_start) {
    SketchStart start = e.sketch_start(state);
    // The hook answers in one of three ways: a text refuses and leaves mode, selection and armed
    // command as they were, a plane is used as given, and anything else leaves the choice to the
    // selection.
    if (const auto* why = std::get_if<std::string>(&start)) {
      state.refuse(*why);
      return;
    }
    if (auto* p = std::get_if<document::SketchPlane>(&start)) plane = std::move(*p);
  }
  doc = state.front_doc();
  // 3. A standard plane or a face of the tab's bodies, else the Top plane.
  if (!plane) {
    // The first item that gives a plane wins, so selection order matters when several would do.
    for (const Item& item : doc->selection) {
      const auto* pl = std::get_if<Item::Plane>(&item.value);
      const auto* p = std::get_if<Item::Pick>(&item.value);
      const bool standard =
          pl != nullptr && std::holds_alternative<ombric_core::selection::item::PlaneItem::Standard>(pl->plane.value);
      const bool face = p != nullptr && std::holds_alternative<ombric_core::selection::Pick::Face>(p->pick.value);
      if (standard || face) plane = document::SketchPlane::of(doc->model, item);
      if (plane) break;
    }
  }
  if (!plane) plane = document::SketchPlane::reference(viewport::scene::RefPlane::Top);
  // 4.
  doc->sketch_plane = std::move(*plane);
  doc->armed.reset();
  // Cleared only now, since the loop above still needed the selection to find the plane.
  doc->selection.clear();
  doc->mode = document::Mode::Sketch;
  // The number of the sketch about to be drawn: a design that already has 2 sketches gives 3.
  doc->sketch_count = sketches ? *sketches + 1 : doc->sketch_count + 1;
}

void name_armed(AppState& state) {
  auto* doc = state.front_doc();
  const DesignDoc* dd = design::design(state);
  // A command that edits an existing feature keeps that feature's name, and one without inputs
  // gets none. The Remove option takes part in the name, which is why toggle_option calls this
  // after every change.
  if (doc == nullptr || !doc->armed || dd == nullptr || !doc->armed->inputs || doc->armed->feature) return;
  // None: the engine names no feature of this command.
  if (auto name = engine::command::next_name(dd->part(), doc->armed->command, Armed::on(*doc->armed, "Remove")))
    doc->armed->name = std::move(*name);
}

bool takes_picks(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return false;
  // A schema form always takes picks. Other commands do once they have inputs, except Sketch,
  // whose pick goes through take_plane.
  return doc->armed->generic.has_value() || (doc->armed->inputs && doc->armed->command != "Sketch");
}

bool takes_extra(const AppState& state, const Item& item) {
  const auto* dd = design::design(state);
  const auto command = built(state);
  return dd != nullptr && command && engine::command::takes_extra(dd->part(), *command, item);
}

Takes command_takes(const AppState& state, const Item& item) {
  const auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  // With no armed command or no design there is nothing to object, so the answer is Yes.
  if (doc == nullptr || !doc->armed || dd == nullptr) return Takes::Yes;
  if (doc->armed->generic) {
    // The item is tried on a copy, so asking leaves the armed form unchanged.
    Form copy = *doc->armed->generic;
    return engine::generic::take(dd->part(), copy, item) ? Takes::Yes : Takes::No;
  }
  // Fills the command with this one item alone. No fill means the engine cannot tell, and a note
  // about the item means it was refused. The other picks already made play no part in the answer.
  const auto fill =
      engine::command::fill_edit(dd->part(), doc->armed->command, std::span<const Item>(&item, 1), doc->armed->feature);
  if (!fill) return Takes::Undecided;
  return std::ranges::any_of(fill->notes, [&](const auto& n) { return n.first == item; }) ? Takes::No : Takes::Yes;
}

bool takes_reference(const AppState& state, const Item& item) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return true;
  const Armed& armed = *doc->armed;
  if (armed.command == "Sketch") return std::holds_alternative<Item::Plane>(item.value);
  const auto want_test = [&] {
    const Want* w = Want::of(armed.command);
    // A command without a row in the wants table accepts every item.
    return w == nullptr || Want::takes(w->want, doc->model.features.size(), body_count(*doc), item);
  };
  if (!armed.inputs && !armed.generic) return want_test();
  const Takes takes = command_takes(state, item);
  // The engine's answer stands when it has one; the table decides only when it is undecided.
  return takes == Takes::Undecided ? want_test() : takes == Takes::Yes;
}

bool picking_plane(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->mode == document::Mode::Part && doc->armed && doc->armed->command == "Sketch";
}

// True means the pick was used up, even when no sketch was started, so the caller must not treat
// it as an ordinary selection as well.
bool take_plane(AppState& state, const Item& item) {
  if (!picking_plane(state)) return false;
  const Engine& e = engine_of(state);
  // 1. The corner, or the plane the sketch through it lies parallel to.
  if (e.takes_through_corner && e.takes_through_corner(state, item)) {
    // A corner that does not settle the plane yet leaves Sketch armed for the next pick and still
    // returns true below.
    if (e.through_corner && e.through_corner(state, item)) {
      state.drop_notes();
      enter_sketch(state);
    }
    return true;
  }
  // 2. A plane or a flat face to sketch on.
  auto* doc = state.front_doc();
  if (document::SketchPlane::of(doc->model, item) || (e.flat_face && e.flat_face(state, item))) {
    state.drop_notes();
    // The item must be the only selection before entering, since enter_sketch looks for its plane
    // there.
    doc->selection = {item};
    enter_sketch(state);
    return true;
  }
  return false;
}

// ---- tool bars and options ----

void toggle_option(AppState& state, const commands::VerbDef& verb) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = engine_of(state);
  const std::string_view armed_name = doc->armed ? std::string_view(doc->armed->command) : std::string_view{};
  // 1-2. The insert and mate sessions.
  if (armed_name == "Insert" && e.inserting && e.inserting(state)) {
    // While the insert session runs, Flip is the only option with an effect; the return stops
    // other presses from changing the armed options.
    if (verb.label == "Flip" && e.insert_flip) e.insert_flip(state);
    return;
  }
  if (armed_name == "Mate" && e.mating && e.mating(state)) {
    if (verb.label == "Flip alignment" && e.mate_action) e.mate_action(state, Engine::MateStep::Flip);
    if (verb.label == "Limits" && e.mate_action) e.mate_action(state, Engine::MateStep::Limits);
    return;
  }
  // 3-5.
  if (!doc->armed) return;
  auto& options = doc->armed->options;
  const std::uint8_t s = verb.slot;
  const auto results = group_slots(doc->armed->command, kResultLabels);
  const auto extents = group_slots(doc->armed->command, kExtentLabels);
  // Results behave like radio buttons and extents like a group that may be empty. Pressing Remove
  // with Add on swaps them, and pressing Remove again changes nothing. Pressing Through all twice
  // leaves no extent on.
  if (contains(options, s)) {
    if (!contains(results, s)) std::erase(options, s);
  } else {
    if (contains(results, s)) std::erase_if(options, [&](std::uint8_t o) { return contains(results, o); });
    if (contains(extents, s)) std::erase_if(options, [&](std::uint8_t o) { return contains(extents, o); });
    options.push_back(s);
  }
  // 6.
  name_armed(state);
}

void repress(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return;
  const Engine& e = engine_of(state);
  const std::string name = doc->armed->command;
  if (name == "Insert" && e.inserting && e.inserting(state)) {
    if (e.insert_list) e.insert_list(state);
    return;
  }
  if (name == "Mate" && e.mating && e.mating(state)) {
    if (e.mate_action) e.mate_action(state, Engine::MateStep::NextReading);
    return;
  }
  if (name == "Hole" || name == "Pattern") {
    // Steps to the next choice the engine accepts, wrapping at 4 for Hole and 3 for Pattern. A
    // Hole at 2 tries 3, 0 and 1, then 2 itself, so it stays put when the others are refused. A
    // Pattern at 2 tries 0, 1, then 2.
    const bool hole = name == "Hole";
    const std::string key = hole ? "type" : "pattern";
    const std::uint64_t n = hole ? 4 : 3;
    const auto command = built(state);
    // Used as it is when no engine command can be built, for example without a design.
    std::uint64_t chosen = 1;
    if (command) {
      const std::uint64_t x = command->choice(key);
      std::vector<std::uint64_t> candidates = {(x + 1) % n, (x + 2) % n};
      if (hole) candidates.push_back((x + 3) % n);
      candidates.push_back(x);
      chosen = x;
      for (const std::uint64_t c : candidates) {
        if (engine::command::choose(*command, key, c)) {
          chosen = c;
          break;
        }
      }
    }
    doc->armed->choices.emplace_back(key, chosen);
    return;
  }
  if (name == "Extrude") {
    std::vector<std::uint8_t> cycle;
    // This order is the cycle: Mid-plane, Through all, Up to…, then none, then Mid-plane again. A
    // label missing from the bar is skipped.
    for (const std::string_view label : {"Mid-plane", "Through all", "Up to\u2026"}) {
      if (const auto s = slot_labelled("Extrude", label)) cycle.push_back(*s);
    }
    auto& options = doc->armed->options;
    std::optional<std::size_t> on;
    for (std::size_t i = 0; i < cycle.size() && !on; ++i) {
      if (contains(options, cycle[i])) on = i;
    }
    // All extents go off before the next one goes on, so at most one remains. With the last one
    // on, nothing is added, and that is the step to no extent.
    std::erase_if(options, [&](std::uint8_t o) { return contains(cycle, o); });
    if (!on) {
      if (!cycle.empty()) options.push_back(cycle.front());
    } else if (*on + 1 < cycle.size()) {
      options.push_back(cycle[*on + 1]);
    }
  }
}

std::optional<std::string> repress_key(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return std::nullopt;
  const Engine& e = engine_of(state);
  const std::string& name = doc->armed->command;
  std::string_view label;
  // These tests follow the branches of repress, so a key is offered only where pressing again
  // would do something. A new branch there needs its counterpart here.
  if (name == "Insert" && e.inserting && e.inserting(state)) {
    label = "Insert";
  } else if (name == "Mate" && e.mating && e.mating(state)) {
    label = "Mate";
  } else if ((name == "Hole" || name == "Pattern" || name == "Extrude") && built(state)) {
    label = name;
  } else {
    return std::nullopt;
  }
  const auto* row = commands::mode(mode_name(*doc));
  if (row == nullptr) return std::nullopt;
  // The key comes from the mode's own row, because that is where the command was started. None
  // when the row has no verb of that name.
  for (const auto& verb : row->slots) {
    if (verb.label == label) return verb.key;
  }
  return std::nullopt;
}

action::Action more_action(const AppState& state, bool palette) {
  const auto* doc = state.front_doc();
  // Drawing mode has the More list even on its mode row; the other modes toggle the full tool list
  // instead.
  if (palette || (doc != nullptr && doc->mode == document::Mode::Drawing)) return action::OpenMore{};
  return action::ToggleAllTools{};
}

MoreEntry more_entry(const engine::command::Command& c, std::string_view label) {
  // A radius that varies along the edge is the Variable Fillet's form.
  if (c.title == "Fillet" && label == "More") return action::Action{action::Feature{"variable_fillet"}};
  auto answer = engine::command::more_action(c, label);
  // The error is handed back as the entry itself, so the list can show the label with its reason
  // instead of an action.
  if (!answer) return std::move(answer.error());
  return action::Action{action::Choose{std::move(answer->first), static_cast<std::size_t>(answer->second)}};
}

std::optional<std::pair<std::string, std::vector<std::pair<std::string, MoreEntry>>>> command_more(
    const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  std::vector<std::pair<std::string, MoreEntry>> entries;
  // 1. The armed command's own More lists.
  if (doc->armed) {
    const auto* bar = tool_bar(doc->armed->command);
    const auto command = built(state);
    // An armed command without a bar or a design ends the search here; the lists for Repair, Print
    // and Inspect are for an empty hand only.
    if (bar == nullptr || !command) return std::nullopt;
    for (const auto& verb : bar->slots) {
      for (const auto& label : verb.more) entries.emplace_back(label, more_entry(*command, label));
    }
    if (entries.empty()) return std::nullopt;
    return std::pair{command->title, std::move(entries)};
  }
  if (doc->mode != document::Mode::Part) return std::nullopt;
  // 2. Repair.
  if (doc->repairing) {
    entries.emplace_back("Undo the breaking edit \u2318Z", action::Action{action::Undo{}});
    // The agent entry appears only with labs switched on.
    if (state.labs) entries.emplace_back("Ask the agent \u2318K", action::Action{action::OpenPalette{}});
    return std::pair{std::string("Repair"), std::move(entries)};
  }
  // 3. Print, else Inspect.
  const auto overlay = state.seams.part.overlay_mode ? state.seams.part.overlay_mode(state) : std::nullopt;
  std::string title;
  // Print is tested first, so it wins when the document's inspect flag is set at the same time.
  if (overlay == "Print") {
    title = "Print";
  } else if (doc->inspect || overlay == "Inspect") {
    title = "Inspect";
  } else {
    return std::nullopt;
  }
  std::vector<std::string> labels;
  if (const auto* row = commands::mode(title)) {
    for (const auto& verb : row->slots) labels.insert(labels.end(), verb.more.begin(), verb.more.end());
  }
  if (title == "Inspect") {
    // Inspect offers these three even when its row does not list them; the search keeps one
    // already listed from showing twice.
    for (const std::string_view must : {"Draft analysis", "Check entity", "Twins"}) {
      if (std::ranges::find(labels, must) == labels.end()) labels.emplace_back(must);
    }
  }
  for (const auto& label : labels) {
    // Only these labels have an action behind them. Others carry a text in its place, so they are
    // listed but run nothing.
    if (label == "Draft analysis" || label == "Check entity" || label == "Twins") {
      entries.emplace_back(label, action::Action{action::Inspect{label}});
    } else {
      // Saving for printing comes with the print files.
      entries.emplace_back(label, std::string("Comes in a later build"));
    }
  }
  return std::pair{title, std::move(entries)};
}

}  // namespace tarnel_fe::state::command
