// The prompt for the armed command's next input, the bar's readout of its input well, and the short
// phrases naming the picks.
#include <algorithm>
#include <array>

#include "base/casemap.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::opbar::verbs {

namespace {

using namespace reads;
using state::document::Document;
namespace sel_item = ombric_core::selection::item;

struct PromptRow {
  std::string_view verb;
  std::string_view well;
  std::string_view prompt;  // empty: none
};
// The verb must equal the armed command's name exactly. A row with an empty prompt makes
// next_input describe the input well instead. For Extrude and Cut only the presence of a prompt
// matters there, as next_input has its own texts for them.
constexpr std::array<PromptRow, 13> kPrompts = {{
    {"Extrude", "Profile", "Drag the arrow, or type a depth"},
    {"Cut", "Profile", "Drag the arrow, or type a depth"},
    {"Revolve", "Profile", "Drag the angle's chip, or type an angle"},
    {"Hole", "Face", "Click a face in its plane for another hole"},
    {"Fillet", "Edges", "Type a radius, or drag its label"},
    {"Chamfer", "Edges", "Type a distance, or drag its label"},
    {"Shell", "Faces", "Type a wall thickness"},
    {"Pattern", "Seed", "Type a count, or drag its label"},
    {"Mirror", "Seed", ""},
    {"Plane", "Reference", ""},
    {"Mate", "Faces", ""},
    {"Move", "Parts", ""},
    {"Insert", "Part", ""},
}};

// The pointer goes into the constant table, so it stays valid; an unlisted verb gives null.
const PromptRow* prompt_row(std::string_view verb) {
  const auto at = std::ranges::find(kPrompts, verb, &PromptRow::verb);
  return at != kPrompts.end() ? &*at : nullptr;
}

struct SlotWords {
  std::string_view label;
  std::string_view words;
};
constexpr std::array<SlotWords, 5> kSlotWords = {{
    {"Down face", "Pick a face of the part on the canvas: L lays the part on it, as it will print"},
    {"Fix", "Holds the picked parts in place \u00b7 K again lets them move"},
    {"Insert",
     "Places a design: one open in a tab, a recent one, one in this assembly's folder, or a file (a STEP file too)"},
    {"BOM", "Lists the parts and how many of each"},
    {"Measure", "Distance and angle between faces, edges and corners of any parts \u00b7 esc ends"},
}};

// The words bring their own leading space and plural: 3 and " parts" give "3 parts".
std::string counted(std::size_t n, std::string_view words) { return std::to_string(n) + std::string(words); }

// Sketches and features count as one kind.
ItemKind phrase_kind(const Document& doc, const Item& item) {
  // Merging the two lets a sketch picked along with a feature read as "2 features" instead of "2
  // items".
  const ItemKind kind = kind_of(doc, item);
  return kind == ItemKind::Sketch ? ItemKind::Feature : kind;
}

// Adds a name to the count only when one fits every pick: the group, or else the design they
// share. Two placed parts of the design Bolt give "2 parts", kSep and "Bolt".
std::optional<std::string> placed_phrase(const state::AppState& state, const Document& doc) {
  const std::size_t n = doc.selection.size();
  const std::string parts = counted(n, " parts");
  const auto facts = open_assembly(state);
  if (!facts) return parts;
  // A group name settles it, without comparing designs.
  if (facts->group) return parts + std::string(kSep) + *facts->group;
  std::optional<std::string_view> design;
  for (const Item& item : doc.selection) {
    const auto* o = std::get_if<Item::Occurrence>(&item.value);
    if (o == nullptr) return parts;
    const auto at = std::ranges::find(facts->parts, o->path, &AsmFacts::Placed::path);
    // One pick that is not among the placed parts, or one of a second design, is enough to fall
    // back to the bare count.
    if (at == facts->parts.end() || (design && *design != at->design)) return parts;
    design = at->design;
  }
  return design ? parts + std::string(kSep) + std::string(*design) : parts;
}

// What a list of items holds, in a few words.
std::string items_phrase(const state::AppState& state, std::span<const Item> items) {
  // Needs at least one item, since front is read either way; well_readout passes the contents of a
  // slot that holds something. The shortest wording is tried first.
  if (items.size() == 1) {
    if (auto word = short_of(state, items.front())) return *word;
    if (auto label = label_of(state, items.front())) return *label;
    return "1 " + std::string(sel_item::singular(items.front().kind()));
  }
  // Compares the items' own kinds, without the merging that phrase_kind does.
  const ItemKind kind = items.front().kind();
  if (std::ranges::all_of(items, [&](const Item& i) { return i.kind() == kind; })) {
    return std::to_string(items.size()) + " " + std::string(sel_item::plural(kind));
  }
  return counted(items.size(), " items");
}

// Both bounds are inclusive, and no maximum means no upper limit. With 1 to 2 wanted, one or two
// items meet the slot, while none or three do not.
bool slot_met(const ombric_core::slots::Slot& slot) {
  const auto n = slot.items.size();
  return n >= slot.need.count.min && (!slot.need.count.max || n <= *slot.need.count.max);
}

}  // namespace

std::optional<std::string_view> slot_words(std::string_view label) {
  const auto at = std::ranges::find(kSlotWords, label, &SlotWords::label);
  return at != kSlotWords.end() ? std::optional(at->words) : std::nullopt;
}

// Names a single pick on the model. Edges and corners get a fixed word; other picks get the last
// part of their label, so "Bracket: top face" becomes "Top face". Items that are not picks give
// nothing, and callers then use other wording.
std::optional<std::string> short_of(const state::AppState& state, const Item& pick) {
  const auto* p = std::get_if<Item::Pick>(&pick.value);
  if (p == nullptr) return std::nullopt;
  if (std::holds_alternative<ombric_core::selection::Pick::Edge>(p->pick.value)) return std::string("Edge");
  if (std::holds_alternative<ombric_core::selection::Pick::Vertex>(p->pick.value)) return std::string("Corner");
  const auto label = label_of(state, pick);
  if (!label) return std::nullopt;
  const auto cut = label->rfind(": ");
  // The 2 skips the colon and the space. If nothing follows them, the whole label is used below.
  const std::string_view last = cut == std::string::npos ? std::string_view(*label) : std::string_view(*label).substr(cut + 2);
  return base::upper_first(last.empty() ? std::string_view(*label) : last);
}

// Tries the wordings in order: a bare count for mixed kinds, the label of a lone item, then words
// by kind. An empty selection gives nothing, which next_input takes to mean no prompt.
std::optional<std::string> picked(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || doc->selection.empty()) return std::nullopt;
  const auto& sel = doc->selection;
  const std::size_t n = sel.size();
  // 2.
  const ItemKind kind = phrase_kind(*doc, sel.front());
  if (!std::ranges::all_of(sel, [&](const Item& i) { return phrase_kind(*doc, i) == kind; })) {
    return counted(n, " items");
  }
  // 3.
  if (n == 1) {
    // The item's own label wins, so the single-item answers in the switch serve only items that
    // have none.
    if (auto label = label_of(state, sel.front())) return label;
  }
  // 4.
  const Item& first = sel.front();
  switch (kind) {
    case ItemKind::Face:
      if (n > 1) return counted(n, " faces");
      if (auto side = state::readout::face_side(doc->model.parts, first)) return side->second;
      return std::string("Face");
    case ItemKind::Edge:
      return n > 1 ? counted(n, " edges") : std::string("Edge");
    case ItemKind::Plane: {
      if (n > 1) return counted(n, " planes");
      const auto* plane = std::get_if<Item::Plane>(&first.value);
      const auto* standard =
          plane != nullptr ? std::get_if<sel_item::PlaneItem::Standard>(&plane->plane.value) : nullptr;
      if (standard == nullptr) return std::nullopt;
      // Indexed by the standard plane's value, so the order of the names matters. A value past the
      // end gives nothing.
      static constexpr std::array<std::string_view, 3> kNames = {"Front plane", "Top plane", "Right plane"};
      const auto at = static_cast<std::size_t>(standard->plane.value);
      return at < kNames.size() ? std::optional<std::string>(kNames[at]) : std::nullopt;
    }
    case ItemKind::Feature: {
      if (n > 1) return counted(n, " features");
      const auto* row = model_row(*doc, first);
      return row != nullptr ? std::optional<std::string>(row->title()) : std::nullopt;
    }
    case ItemKind::Body: {
      if (n > 1) return counted(n, " parts");
      const auto* body = std::get_if<Item::Body>(&first.value);
      // The key's feature number is used as an index into the parts, so it is checked against
      // their count first.
      if (body == nullptr || body->key.feature >= doc->model.parts.size()) return std::nullopt;
      return doc->model.parts[body->key.feature].name;
    }
    case ItemKind::Part:
      return placed_phrase(state, *doc);
    case ItemKind::Mate:
      return counted(n, " mates");
    case ItemKind::Parameter: {
      const auto* p = std::get_if<Item::Parameter>(&first.value);
      return p != nullptr ? std::optional<std::string>(p->name) : std::nullopt;
    }
    default:
      return counted(n, " items");
  }
}

// Describes one slot of the armed command: the slot's name, then what it holds. It chooses the
// slot by the latest pick, then by the last filled slot, then by the first unmet one.
std::optional<std::string> well_readout(const state::AppState& state, const state::document::Armed& armed) {
  const auto* doc = state.front_doc();
  const auto* dd = state::design::design(state);
  if (doc == nullptr || dd == nullptr) return std::nullopt;
  const auto command = state::command::armed_command(armed);
  if (!command) return std::nullopt;
  const auto& slots = command->fill.slots;
  std::optional<std::size_t> chosen;
  // Goes from the latest selected item backwards, so the readout follows the slot that took the
  // newest pick still held.
  for (auto pick = doc->selection.rbegin(); pick != doc->selection.rend() && !chosen; ++pick) {
    for (std::size_t s = 0; s < slots.size() && !chosen; ++s) {
      if (std::ranges::any_of(slots[s].items, [&](const auto& held) { return held.first == *pick; })) chosen = s;
    }
  }
  // The selection may hold none of the slots' items, so the last filled slot stands in. The
  // decrement inside the test lets the unsigned index reach 0 without wrapping.
  for (std::size_t s = slots.size(); s-- > 0 && !chosen;) {
    if (!slots[s].items.empty()) chosen = s;
  }
  // No slot holds anything here. If they are all met while empty, there is nothing to report and
  // the caller moves on to its next wording.
  if (!chosen) {
    for (std::size_t s = 0; s < slots.size(); ++s) {
      if (!slot_met(slots[s])) return state::command::well_of(*command, s).first + std::string(kSep) + "none yet";
    }
    return std::nullopt;
  }
  // Slots hold pairs, and items_phrase wants plain items in one run.
  std::vector<Item> items;
  items.reserve(slots[*chosen].items.size());
  for (const auto& held : slots[*chosen].items) items.push_back(held.first);
  return state::command::well_of(*command, *chosen).first + std::string(kSep) + items_phrase(state, items);
}

std::optional<std::string> next_input(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed || doc->mode == state::document::Mode::Sketch) return std::nullopt;
  const auto& armed = *doc->armed;
  // 2.
  if (armed.command == "Hole" && armed.inputs && engine::command::hole_sketch(*armed.inputs).first) {
    return std::string("A hole at each point of the sketch \u00b7 type a place to move its point");
  }
  // 3.
  const auto* row = prompt_row(armed.command);
  if (row == nullptr) return std::nullopt;
  // Also acts as a gate: with nothing selected, none of the prompts below appear.
  const auto phrase = picked(state);
  if (!phrase) return std::nullopt;
  using state::document::Armed;
  // 4.
  if ((armed.command == "Extrude" || armed.command == "Cut") && !row->prompt.empty()) {
    // With both choices on, the text for the stop wins. "Remove" counts only when neither "Through
    // all" nor "Up to" is on.
    const bool up_to = Armed::on(armed, "Up to\u2026");
    constexpr std::string_view kStops =
        "Click the face, corner or part it stops at (none: the next face), or type a depth for Blind";
    if (Armed::on(armed, "Through all")) {
      return std::string(up_to ? kStops : "Through all \u00b7 type a depth for Blind");
    }
    if (up_to) return std::string(kStops);
    if (Armed::on(armed, "Remove")) return std::string("Drag the arrow, or type a depth to cut");
    return std::string("Drag the arrow, or type a depth");
  }
  // 5.
  if (!row->prompt.empty()) return std::string(row->prompt);
  // 6.
  if (auto well = well_readout(state, armed)) return well;
  return std::string(row->well) + std::string(kSep) + *phrase;
}

// Goes from the most specific source to the most general, and the first with an answer wins:
// assembly facts, the armed command's slots, the sketch's slots, then the plain selection.
std::optional<std::string> readout(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  // The seam is a function that may be unset, in which case there are no facts and the assembly
  // steps are skipped.
  const auto facts = state.seams.assembly.asm_facts ? state.seams.assembly.asm_facts(state) : std::nullopt;
  // Empty when nothing is armed, so it matches none of the names below. It views the document's
  // own string.
  const std::string_view armed = doc->armed ? std::string_view(doc->armed->command) : std::string_view();
  // 1.
  if (armed == "Insert" && facts && facts->insert) return "Inserted " + std::to_string(facts->insert->placed);
  if (armed == "Mate" && facts && facts->mate) {
    const auto& mate = *facts->mate;
    // 2.
    if (mate.readings > 1) {
      // With several mates in play their number replaces the pick count, and the reading is added
      // whether or not it is marked as shown.
      std::string out = counted(mate.readings, " mates");
      if (mate.reading) out += std::string(kSep) + *mate.reading;
      return out;
    }
    // 3.
    std::vector<Item> model;
    for (const Item& item : doc->selection) {
      const ItemKind k = item.kind();
      if (k == ItemKind::Face || k == ItemKind::Edge || k == ItemKind::Vertex || k == ItemKind::Plane) model.push_back(item);
    }
    std::string out;
    if (model.empty()) {
      // No geometry is selected, so the count the mate reports is used: 0 reads "none yet", 1
      // reads "1 pick".
      if (mate.filled == 0) return "Picks" + std::string(kSep) + "none yet";
      out = std::to_string(mate.filled) + (mate.filled == 1 ? " pick" : " picks");
    } else {
      const ItemKind k = model.front().kind();
      const bool same = std::ranges::all_of(model, [&](const Item& i) { return i.kind() == k; });
      out = same ? sel_item::count(k, model.size()) : counted(model.size(), " picks");
    }
    if (mate.reading && mate.shown) out += std::string(kSep) + *mate.reading;
    return out;
  }
  // 4.
  if (doc->armed) {
    if (auto well = well_readout(state, *doc->armed)) return well;
    // In sketch mode the table is passed over, so the sketch's own slots below get their turn.
    if (doc->mode != state::document::Mode::Sketch) {
      if (const auto* row = prompt_row(armed)) {
        return std::string(row->well) + std::string(kSep) + picked(state).value_or("none yet");
      }
    }
  }
  // 5.
  const auto sketch = state.seams.sketch.sketch_facts ? state.seams.sketch.sketch_facts(state) : std::nullopt;
  if (sketch && !sketch->slots.empty()) {
    const auto& slots = sketch->slots;
    const SketchSlot* slot = nullptr;
    // First choice is the current slot, provided it holds something; the next loop takes the last
    // filled slot instead.
    for (const auto& s : slots) {
      if (s.current && !s.picks.empty()) slot = &s;
    }
    for (auto s = slots.rbegin(); s != slots.rend() && slot == nullptr; ++s) {
      if (!s->picks.empty()) slot = &*s;
    }
    // With all slots empty, the current one is named with "none yet". If none is current either,
    // slot stays null and the selection is described.
    for (const auto& s : slots) {
      if (slot == nullptr && s.current) slot = &s;
    }
    if (slot != nullptr) {
      const std::string held = slot->picks.size() == 1 ? slot->picks.front()
                               : slot->picks.empty()   ? std::string("none yet")
                                                       : counted(slot->picks.size(), " items");
      return slot->name + std::string(kSep) + held;
    }
  }
  if (state.seams.sketch.sketch_picked) {
    if (auto phrase = state.seams.sketch.sketch_picked(state)) return phrase;
  }
  // Gives the short word where picked would give the full label.
  if (doc->selection.size() == 1) {
    if (auto word = short_of(state, doc->selection.front())) return word;
  }
  return picked(state);
}

}  // namespace tarnel_fe::opbar::verbs
