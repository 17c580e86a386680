// The prompt line and the selection readout of the front tab, and which side of its body a picked face
// looks to. Both texts are rebuilt from the state each time; the first rule that yields a text wins.
#include "tarnel_fe/state/readout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::state::readout {

namespace {

using document::Item;
using engine::design::DesignDoc;
using ombric_core::selection::item::ItemKind;
using SelPick = ombric_core::selection::Pick;

constexpr std::string_view kSep = " \u00b7 ";
constexpr std::string_view kDone = "\u23ce or right-click Done";
constexpr std::string_view kAgain = "\u23ce again finishes";
constexpr std::string_view kReady = "is ready \u00b7 a click picks into the ringed well";
constexpr std::string_view kFinishes = "\u23ce or right-click finishes";
// Starts with its own separator, so callers append it straight to a text and do not put kSep in
// between.
constexpr std::string_view kClears = " \u00b7 esc clears the selection";

// A plane number of 3 or more gives an empty view instead of reading past the table; 2 gives
// "Right plane".
std::string_view plane_name(std::uint8_t plane) {
  static constexpr std::string_view kNames[] = {"Front plane", "Top plane", "Right plane"};
  return plane < 3 ? kNames[plane] : std::string_view{};
}

// The seams are std::function members that may be unset, and calling an empty one throws. Going
// through here turns an unset seam into "no answer", so the next rule gets its turn.
std::optional<std::string> ask(const std::function<std::optional<std::string>(const AppState&)>& f,
                               const AppState& state) {
  return f ? f(state) : std::nullopt;
}

const command::Engine& readout_engine(const AppState& state) {
  // An empty engine stands in when none is plugged in, so callers test the single function they
  // need and not the pointer first. Being static, it outlives the returned reference.
  static const command::Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

// The model row a Feature item names, when its id is a row of the tab's own model.
const model::Feature* model_row(const document::Document& doc, const Item& item) {
  const auto* f = std::get_if<Item::Feature>(&item.value);
  // The id is used directly as an index into the model's rows, so the range check has to come
  // before the element is taken.
  return f != nullptr && f->id < doc.model.features.size() ? &doc.model.features[f->id] : nullptr;
}

bool model_sketch_row(const document::Document& doc, const Item& item) {
  const auto* row = model_row(doc, item);
  return row != nullptr && row->kind == model::FeatureKind::Sketch;
}

// The item's kind for the prompt: a feature naming a sketch row of the model counts as a sketch.
ItemKind kind_of(const document::Document& doc, const Item& item) {
  return model_sketch_row(doc, item) ? ItemKind::Sketch : item.kind();
}

const SelPick* viewport_pick(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  return p != nullptr ? &p->pick : nullptr;
}

// Two variants are opened in turn: the item must hold a plane, and that plane must be a standard
// one. Any other plane gives nullopt and is left to the caller's later rules.
std::optional<std::uint8_t> standard_plane(const Item& item) {
  const auto* p = std::get_if<Item::Plane>(&item.value);
  if (p == nullptr) return std::nullopt;
  const auto* s = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&p->plane.value);
  if (s == nullptr) return std::nullopt;
  return static_cast<std::uint8_t>(s->plane.value);
}

const model::Param* model_param(const document::Document& doc, const Item& item) {
  const auto* p = std::get_if<Item::Parameter>(&item.value);
  if (p == nullptr) return nullptr;
  // Matched by name, and the first match wins. The pointer returned points into doc.model.params,
  // so it holds only while that list is unchanged.
  const auto at = std::ranges::find_if(doc.model.params, [&](const model::Param& m) { return m.name == p->name; });
  return at != doc.model.params.end() ? &*at : nullptr;
}

// "{picked}{rest}" with the separator only when both are there.
std::string with(const std::string& picked, std::string_view rest) {
  if (picked.empty()) return std::string(rest);
  return picked + std::string(kSep) + std::string(rest);
}

// The verbs offered for exactly one item. With a design (dd set) they depend on what the part
// allows for that feature or parameter; without one they follow from the item's kind alone.
std::string single_item(const AppState& state, const document::Document& doc, const DesignDoc* dd, const Item& item,
                        const std::string& picked) {
  switch (kind_of(doc, item)) {
    case ItemKind::Plane:
      return with(picked, "S sketches on it");
    case ItemKind::Feature: {
      if (dd == nullptr) return with(picked, "\u23ce edits it \u00b7 \u232b deletes it");
      const auto id = document::feature_of(item);
      // The order matters: the id must exist before it is dereferenced, and the feature must still
      // be in the part before asking whether a command edits it. If any test fails, only deletion
      // is offered.
      const bool editable = id && dd->part().index(*id) && engine::command::edits(dd->part(), *id);
      return with(picked, editable ? "\u23ce edits it \u00b7 \u232b deletes it" : "\u232b deletes it");
    }
    case ItemKind::Sketch: {
      if (dd == nullptr) return with(picked, "\u23ce edits it \u00b7 E extrudes it \u00b7 \u21e7E cuts it");
      if (const auto* s = std::get_if<Item::Sketch>(&item.value)) {
        return with(picked, engine::command::sketch_offers(dd->part(), s->id));
      }
      // An item that kind_of counts as a sketch because of its model row holds an Item::Feature,
      // so there is no sketch id to ask offers for and the picked text stands alone.
      return picked;
    }
    case ItemKind::Region:
      return with(picked, dd != nullptr ? "\u23ce or E extrudes it \u00b7 \u21e7E cuts it" : "esc clears the selection");
    case ItemKind::Body:
      return with(picked, "Y hides it \u00b7 \u2318I inspects it");
    case ItemKind::Parameter: {
      const auto* p = std::get_if<Item::Parameter>(&item.value);
      if (dd != nullptr) {
        if (p == nullptr) return with(picked, "\u23ce edits its value");
        // A sentence from drives takes the place of the delete hint, so deletion is offered just
        // for a parameter that drives nothing.
        if (auto drives = engine::params::drives(dd->part(), p->name)) {
          return with(picked, "\u23ce edits its value \u00b7 " + *drives);
        }
        return with(picked, "\u23ce edits its value \u00b7 \u232b deletes it");
      }
      const auto* m = model_param(doc, item);
      if (m == nullptr || !state.seams.inspector.drive_sentence) return picked;
      // Here the drive sentence continues the parameter's name after a plain space, so picked and
      // the separator are not used.
      if (auto sentence = state.seams.inspector.drive_sentence(state, m->name)) return m->name + " " + *sentence;
      return picked;
    }
    default:
      return with(picked, "esc clears the selection");
  }
}

std::string several_or_one(const AppState& state, const document::Document& doc, const DesignDoc* dd,
                           const std::string& picked) {
  // Callers have already handled an empty selection, so anything other than one item means
  // several, and these get no verbs, just the way to clear them.
  if (doc.selection.size() == 1) return single_item(state, doc, dd, doc.selection.front(), picked);
  return picked + std::string(kClears);
}

// The prompt of an assembly tab. The facts in `a` may be absent, because the seam is unset or has
// no answer, so each rule that reads them tests `a` first.
std::string assembly_prompt(const AppState& state, const document::Document& doc, const std::string& picked) {
  const auto a = state.seams.assembly.asm_prompt ? state.seams.assembly.asm_prompt(state) : std::nullopt;
  const auto& sel = doc.selection;
  if (sel.empty()) {
    // The tests run from the least ready state up: not drawn yet, then nothing placed, then
    // something staged. The placed count is therefore read only for an assembly that is drawn.
    if (a && !a->drawn) return a->status.value_or("");
    if (a && a->placed == 0) return "Press I to insert a part, or drop a STEP file anywhere";
    if (a && a->staged) return {};
    if (!a) return "Pick a part, or press I to insert one";
    return "Pick a part, or drag a box around parts";
  }
  if (a && a->staged) return {};
  const auto face_or_edge = [](const Item& i) { return i.kind() == ItemKind::Face || i.kind() == ItemKind::Edge; };
  // When two faces or edges have no suggested mate, the else branches are not tried; control drops
  // to several_or_one at the end.
  if (sel.size() == 2 && std::ranges::all_of(sel, face_or_edge)) {
    if (auto words = ask(state.seams.assembly.suggested_mate, state)) return "Press M to mate them as " + *words;
  } else if (sel.size() == 1 && face_or_edge(sel[0])) {
    if (auto readout = ask(state.seams.assembly.picks_readout, state)) {
      return *readout + " \u00b7 \u21e7-click one on a second part, then M";
    }
  } else if (sel[0].kind() == ItemKind::Part && a) {
    // One loose part among the picks is enough to offer fixing: {true, false} reads "K fixes
    // them", {true, true} reads "K unfixes them".
    const bool all_fixed = std::ranges::all_of(a->picked_fixed, [](bool b) { return b; });
    const std::string_view them = sel.size() == 1 ? "it" : "them";
    return with(picked, std::string(all_fixed ? "K unfixes " : "K fixes ") + std::string(them) + " \u00b7 Y hides " +
                            std::string(them) + " \u00b7 \u232b deletes " + std::string(them));
  }
  // A null design is passed on purpose of the shared helper's rules: a single item then gets the
  // hints that need no part.
  return several_or_one(state, doc, nullptr, picked);
}

// The Inspect hint for a selection that offers no verbs.
std::string inspect_hint(const AppState& state, const document::Document& doc) {
  if (!analysis::inspecting(state)) return "the panel reads it";
  const bool parts = !analysis::picked_parts(state).empty();
  const bool viewport = std::ranges::any_of(doc.selection, [](const Item& i) { return viewport_pick(i) != nullptr; });
  // A tool that is already on and can read the picks needs no key, so no key is named. Mass goes
  // with picked parts, Measure with picks made in the viewport.
  if ((parts && analysis::inspect_on(state, "Mass & CG")) || (viewport && analysis::inspect_on(state, "Measure"))) {
    return "the panel reads it";
  }
  if (doc.section) return "the panel reads it";
  // From here no fitting tool is on, so the hint names the keys that would read this selection.
  // Parts alone suit G, viewport picks alone suit M, and both together or neither name the two
  // keys.
  if (!viewport) return parts ? "G Mass reads it" : "G Mass or M Measure reads it";
  return parts ? "G Mass or M Measure reads it" : "M Measure reads it";
}

std::string nothing_armed(const AppState& state, const document::Document& doc, const DesignDoc* dd,
                          const std::optional<std::string>& blocked) {
  // 6a.
  const std::string picked = ask(state.seams.bar.picked, state).value_or("");
  // 6b.
  if (auto p = repair::repair_prompt(state)) return *p;
  const bool part_mode = doc.mode == document::Mode::Part;
  const auto overlay = analysis::overlay_mode(state);
  // 6c.
  if (!(part_mode && overlay)) {
    if (auto problem = ask(state.seams.inspector.file_problem, state)) return with(picked, *problem);
  }
  // 6d.
  if (part_mode && overlay && !doc.selection.empty()) {
    std::string hint;
    if (state.seams.bar.selection_verbs) {
      for (const auto& verb : state.seams.bar.selection_verbs(state)) {
        if (!hint.empty()) hint += kSep;
        hint += verb.name;
      }
    }
    // Falls back to the Inspect hint both when the verbs seam is unset and when it returns no
    // verbs.
    if (hint.empty()) hint = inspect_hint(state, doc);
    return with(picked, hint) + std::string(kClears);
  }
  // 6e.
  if (overlay && doc.selection.empty()) {
    if (*overlay == "Print") {
      return "Print check \u00b7 pick a face on the canvas, then L Down face lays its part on it \u00b7 I Next issue";
    }
    return "Inspect \u00b7 pick two things for M Measure, a part for G Mass, a plane or face for X Section";
  }
  if (part_mode) {
    // 6f.
    if (doc.selection.empty()) {
      if (state.ui.start_card) return "Open an example with \u23ce, or press S to sketch on a plane";
      // Bodies are tested before sketches, so a part that has both is pointed to its faces and
      // regions. The sketch search needs a design; without one the line falls to the plain "Press
      // S" text.
      if (bodies(state) > 0) {
        return "Select a face and press S to sketch on it, or a sketch's region and press E to extrude it";
      }
      const bool sketches =
          dd != nullptr && std::ranges::any_of(dd->part().state.features, [](const ombric_part::feature::Feature& f) {
            return f.kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr;
          });
      if (sketches) return "Select a sketch's region and press E to extrude it, or S to sketch";
      return "Press S to sketch on a plane";
    }
    // 6g.
    const Item& first = doc.selection.front();
    const bool one = doc.selection.size() == 1;
    switch (kind_of(doc, first)) {
      case ItemKind::Face: {
        if (dd == nullptr) {
          return with(picked, one ? "S sketches on it \u00b7 E extrudes it" : "S sketches on the first \u00b7 E extrudes them");
        }
        const auto* pick = viewport_pick(first);
        const auto* face = pick != nullptr ? std::get_if<SelPick::Face>(&pick->value) : nullptr;
        // A face that is not flat cannot carry a sketch, so its edges are offered instead. When
        // the item holds no viewport face, flatness cannot be asked and the sketch hint is kept.
        if (face != nullptr && !engine::command::flat(dd->part(), face->face)) {
          return with(picked, "L rounds its edges \u00b7 C chamfers them");
        }
        return with(picked, "S sketches on it");
      }
      case ItemKind::Edge:
        return with(picked, one ? "L rounds it \u00b7 C chamfers it" : "L rounds them \u00b7 C chamfers them");
      default:
        return several_or_one(state, doc, dd, picked);
    }
  }
  // 6h.
  if (doc.mode == document::Mode::Sketch) {
    // While finishing is blocked the line asks for a profile and leaves out the finishing keys,
    // which would do nothing yet.
    if (blocked) return "Draw a profile \u00b7 L Line \u00b7 R Rectangle \u00b7 C Circle";
    return "Pick a tool: L Line, R Rectangle, C Circle \u00b7 " + std::string(kFinishes) + " " + doc.sketch_name();
  }
  if (doc.mode == document::Mode::Assembly) return assembly_prompt(state, doc, picked);
  if (doc.mode == document::Mode::Drawing) {
    if (doc.selection.empty()) return "Pick a view, or press V to place one";
    return several_or_one(state, doc, dd, picked);
  }
  return {};
}

// The mode row verb named like the command.
std::optional<std::string> mode_verb_prompt(const document::Document& doc, std::string_view command) {
  std::string_view row;
  if (doc.mode == document::Mode::Part) row = "Part";
  if (doc.mode == document::Mode::Assembly) row = "Assembly";
  if (doc.mode == document::Mode::Drawing) row = "Drawing";
  const auto* mode = row.empty() ? nullptr : commands::mode(row);
  if (mode == nullptr) return std::nullopt;
  for (const auto& verb : mode->slots) {
    // A verb with two labels matches on either. A match without a prompt does not end the search,
    // so a later slot may still supply one.
    if ((verb.label == command || verb.twin_label == command) && verb.prompt) return verb.prompt;
  }
  return std::nullopt;
}

// A new Shell with no face picked on a one-body part that is not hollow yet.
bool hollows_closed(const AppState& state, const document::Armed& armed, const DesignDoc* dd) {
  if (dd == nullptr) return false;
  const auto command = command::armed_command(armed);
  if (!command || command->title != "Shell") return false;
  const auto& results = dd->part().results;
  // back() needs a non-empty list and the body count needs a filled `bodies`, so the three tests
  // must keep this order. The newest result is the one that counts.
  if (results.empty() || !results.back().bodies || results.back().bodies->size() != 1) return false;
  // One item in any slot of the command counts as a pick, which makes the "hollows it closed" line
  // wrong for it.
  const bool picked = std::ranges::any_of(command->fill.slots, [](const auto& slot) { return !slot.items.empty(); });
  return !picked && !engine::command::hollow_already(*command, dd->part());
}

// The line for a running command. It dereferences doc.armed, so the caller must have checked that
// a command is armed.
std::string armed_prompt(const AppState& state, const document::Document& doc, const DesignDoc* dd,
                         const std::optional<std::string>& blocked) {
  const auto& armed = *doc.armed;
  // Begins with a separator, so each rule adds it directly to its sentence: "Editing Rib" becomes
  // "Editing Rib · ⏎ or right-click Done · esc Cancel".
  const std::string tail = std::string(kSep) + std::string(kDone) + std::string(kSep) + "esc Cancel";
  // 7.
  if (doc.mode == document::Mode::Sketch) {
    return armed.command + std::string(kSep) + std::string(command::sketch_tool_prompt(armed.command)) + std::string(kSep) +
           "\u23ce or esc puts " + armed.command + " down";
  }
  // 8.
  if (armed.command == "Sketch") {
    if (auto p = ask(state.seams.sketch.corner_prompt, state)) return *p;
    return "Pick a plane or flat face to sketch on \u00b7 S again uses the Top plane \u00b7 esc Cancel";
  }
  // 9.
  if (armed.edit && *armed.edit < doc.model.features.size()) {
    return "Editing " + doc.model.features[*armed.edit].name + tail;
  }
  if (blocked) return *blocked + " \u00b7 esc Cancel";
  if (armed.feature && armed.name) return "Editing " + *armed.name + tail;
  // Once a value has been entered, the line reads back the field of the newest undo entry, with
  // the name of what ⏎ will finish.
  if (!armed.undo.empty()) {
    const std::string reading = doc.reading(document::Target{document::target::Command{armed.undo.back().field}});
    return reading + std::string(kSep) + std::string(kAgain) + " " + armed.name.value_or(armed.command) +
           " \u00b7 esc Cancel";
  }
  if (armed.generic && armed.name) return *armed.name + " " + std::string(kReady) + tail;
  // This must come before next_input: a Shell with no pick on a single body can already be
  // finished, so the line says what Done will do instead of asking for a face.
  if (hollows_closed(state, armed, dd)) return "No face picked: Done hollows it closed" + tail;
  if (auto next = ask(state.seams.bar.next_input, state)) return *next + tail;
  if (auto verb = mode_verb_prompt(doc, armed.command)) return *verb + tail;
  return "Pick what to work on" + tail;
}

}  // namespace

std::size_t bodies(const AppState& state) {
  // The design's parts win over the model's, and with no front tab the count is 0, so callers need
  // no check of their own.
  if (const DesignDoc* dd = design::design(state)) return dd->facts.parts.size();
  const auto* doc = state.front_doc();
  return doc != nullptr ? doc->model.parts.size() : 0;
}

// Names the body and the side a face looks to, from the summed normals of the face's triangles.
// Gives nullopt for anything but a viewport face of a listed part.
std::optional<std::pair<std::string, std::string>> face_side(std::span<const model::Part> parts, const Item& item) {
  const auto* pick = viewport_pick(item);
  const auto* face = pick != nullptr ? std::get_if<SelPick::Face>(&pick->value) : nullptr;
  if (face == nullptr || face->face.feature >= parts.size() ||
      face->face.tag > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  const model::Part& body = parts[face->face.feature];
  const auto& mesh = body.mesh;
  const auto tag = static_cast<std::uint32_t>(face->face.tag);
  float nx = 0, ny = 0, nz = 0;
  // The two arrays are read side by side, so the shorter one sets the limit.
  const std::size_t n = std::min(mesh.triangles.size(), mesh.face_ids.size());
  for (std::size_t t = 0; t < n; ++t) {
    if (mesh.face_ids[t] != tag) continue;
    const auto& a = mesh.positions[mesh.triangles[t][0]];
    const auto& b = mesh.positions[mesh.triangles[t][1]];
    const auto& c = mesh.positions[mesh.triangles[t][2]];
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    // Adds the cross product of two triangle edges, whose length is twice the triangle's area.
    // Large triangles weigh more, and the sum needs no scaling because only its components are
    // compared with each other.
    nx += uy * vz - uz * vy;
    ny += uz * vx - ux * vz;
    nz += ux * vy - uy * vx;
  }
  std::string_view word;
  // X and Y compete first, a tie going to Y; the winner must then be strictly larger than Z. A sum
  // of (0, -2, 0) gives "Front", (3, 1, -3) gives "Bottom" because 3 is not above 3, and a zero
  // sum gives "Top".
  const bool y_axis = std::abs(nx) <= std::abs(ny);
  const float along = y_axis ? std::abs(ny) : std::abs(nx);
  if (along > std::abs(nz)) {
    word = y_axis ? (ny >= 0 ? "Back" : "Front") : "End";
  } else {
    word = nz >= 0 ? "Top" : "Bottom";
  }
  return std::pair{body.name, std::string(word) + " face"};
}

std::string prompt(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return {};
  // 1.
  if (state.flash_prompt && (!state.ui.flash_time || state.now - *state.ui.flash_time <= 4.0)) {
    return *state.flash_prompt;
  }
  // 2.
  const auto blocked = done_blocked(state);
  // 3.
  if (auto p = ask(state.seams.sketch.sketch_prompt, state)) return *p;
  const auto& e = readout_engine(state);
  const auto sessions = e.sessions ? e.sessions(state) : command::AsmSessions{};
  const bool armed_as_insert = doc->armed && doc->armed->command == "Insert";
  // 4.
  if (sessions.inserting && armed_as_insert) {
    const auto sentence = ask(state.seams.assembly.insert_sentence, state);
    const std::string s = sentence ? *sentence + std::string(kSep) : std::string();
    // An engine without asm_blocked counts as able to finish.
    const bool can_finish = !(e.asm_blocked && e.asm_blocked(state));
    // Uses the bare sentence and not `s`, because nothing follows it and `s` ends in a separator.
    if (sessions.hovering) return sentence.value_or("");
    if (sessions.insert_list) {
      return s.empty() ? std::string("Type to search, or pick another list \u00b7 esc closes")
                       : s + "type to search \u00b7 esc closes";
    }
    if (sessions.placing) return s + "esc stops placing";
    return s + (can_finish ? "\u23ce Done \u00b7 " : "") + "esc Cancel";
  }
  // 5.
  if (sessions.mating && doc->armed && doc->armed->command == "Mate") {
    std::string sentence = ask(state.seams.assembly.mate_sentence, state).value_or("");
    constexpr std::string_view kOld = "M other readings", kNew = "M for other readings";
    // The search resumes behind the inserted words: a match at 0 is replaced by 20 characters and
    // the next search starts at 20.
    for (std::size_t at = sentence.find(kOld); at != std::string::npos; at = sentence.find(kOld, at + kNew.size())) {
      sentence.replace(at, kOld.size(), kNew);
    }
    const auto esc = command::esc_first(state);
    return sentence + std::string(kSep) + std::string(esc ? *esc : std::string_view("esc Cancel"));
  }
  const DesignDoc* dd = design::design(state);
  // 6.
  if (!doc->armed) return nothing_armed(state, *doc, dd, blocked);
  // 7-9.
  return armed_prompt(state, *doc, dd, blocked);
}

std::string selection_readout(const AppState& state) {
  // 1-2.
  if (auto p = ask(state.seams.sketch.sketch_picked, state)) return *p;
  if (auto p = ask(state.seams.assembly.picks_readout, state)) return *p;
  const auto* doc = state.front_doc();
  if (doc == nullptr || doc->selection.empty()) return "Nothing selected";
  const std::string picked = ask(state.seams.bar.picked, state).value_or("");
  if (doc->selection.size() > 1) return picked;
  // 4.
  const Item& item = doc->selection.front();
  if (const auto* row = model_row(*doc, item)) {
    const auto k = static_cast<std::uint8_t>(row->kind);
    // The test reads the numeric value of FeatureKind, so renumbering that enum changes which rows
    // get the "Feature" prefix.
    return k >= 1 && k <= 10 ? "Feature \u00b7 " + row->title() : row->title();
  }
  if (const auto* body = std::get_if<Item::Body>(&item.value); body && body->key.feature < doc->model.parts.size()) {
    return "Part \u00b7 " + doc->model.parts[body->key.feature].name;
  }
  // face_side returns the body first and the side second, and the line shows them the other way
  // round: "Face · Top face · Bracket". Items it cannot place go on to the rules below.
  if (auto side = face_side(doc->model.parts, item)) return "Face \u00b7 " + side->second + " \u00b7 " + side->first;
  if (const auto* pick = viewport_pick(item)) {
    if (const auto* edge = std::get_if<SelPick::Edge>(&pick->value)) {
      const auto b = edge->edge.faces[0].feature;
      // An edge lies between two faces, and the part is named only when both belong to the same
      // one. Otherwise the picked text at the end is used.
      if (b == edge->edge.faces[1].feature && b < doc->model.parts.size()) {
        return "Edge \u00b7 " + doc->model.parts[b].name;
      }
    }
  }
  if (const auto plane = standard_plane(item)) return "Plane \u00b7 " + std::string(plane_name(*plane));
  if (const auto* p = std::get_if<Item::Parameter>(&item.value)) {
    const auto* m = model_param(*doc, item);
    // When the model has no parameter of that name, the item's own name is shown, so the readout
    // still identifies the pick.
    return "Parameter \u00b7 " + (m != nullptr ? m->name : p->name);
  }
  return picked;
}

}  // namespace tarnel_fe::state::readout
