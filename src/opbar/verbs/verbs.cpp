// The verbs the current picks offer: from the open sketch, the open overlay or the mode's pick groups, each
// with its key and the action a press queues (a refusal that says why when it can't run).
#include <algorithm>
#include <array>

#include "ombric_part/schema.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::opbar::verbs {

namespace {

using namespace reads;
namespace ac = state::action;
using commands::SelectionKey;
using state::document::Document;

// The pick-group rows that stand on their own.
const SelectionKey kDeleteRow{"\u232b", "Delete", std::nullopt};
const SelectionKey kHideRow{"Y", "Hide", std::nullopt};
const SelectionKey kEditRow{"\u23ce", "Edit", std::nullopt};

// A keyless sketch verb of these names is left out.
constexpr std::array<std::string_view, 19> kRelationNames = {
    "Perpendicular", "Vertical",  "Horizontal", "Coincident", "Tangent", "Fix",        "Parallel",
    "Equal",         "Curvature", "Collinear",  "Coradial",   "Concentric", "On line", "On circle",
    "Angle",         "Arc length", "Midpoint",  "Symmetric",  "To origin"};

// Only these names are written into the suggested mate row. With another suggestion, or none, the
// row keeps its table label.
constexpr std::array<std::string_view, 6> kMateKinds = {"Revolute", "Cylindrical", "Slider",
                                                        "Fastened", "Planar",      "Ball"};

// Step 1: the open sketch's own verbs.
std::vector<Verb> sketch_verbs(const state::AppState& state) {
  std::vector<Verb> out;
  // A hook that isn't installed counts as no facts and gives an empty list. selection_verbs
  // returns that list as it is, so an open sketch doesn't fall through to the pick groups.
  const auto facts = state.seams.sketch.sketch_facts ? state.seams.sketch.sketch_facts(state) : std::nullopt;
  if (!facts) return out;
  std::vector<std::string_view> keys;
  for (const auto& verb : facts->verbs) {
    // A verb with a reason against it is dropped here, where the pick-group rows would turn it
    // into a refusal.
    if (verb.why) continue;
    if (verb.key.empty() && std::ranges::find(kRelationNames, verb.label) != kRelationNames.end()) continue;
    // The first verb on a key wins. The empty key is recorded like the others, so at most one
    // keyless verb gets through.
    if (std::ranges::find(keys, std::string_view(verb.key)) != keys.end()) continue;
    keys.push_back(verb.key);
    out.push_back(Verb{std::string(verb.label), verb.key.empty() ? std::nullopt : std::optional<std::string>(verb.key),
                       ac::SketchCommand{verb.label}, std::string(verb.label)});
  }
  return out;
}

// Step 2: the Inspect overlay's measuring verbs (Repair and Print offer none).
std::vector<Verb> overlay_verbs(const state::AppState& state, const Document& doc, std::string_view overlay) {
  std::vector<Verb> out;
  if (overlay != "Inspect") return out;
  std::vector<std::string_view> names;
  // Two bodies decide before the number of picks does: two bodies and a face give Check fit, one
  // body and one face give Measure and Keep as check, three faces give nothing.
  const auto bodies = std::ranges::count_if(doc.selection, [](const Item& i) { return i.kind() == ItemKind::Body; });
  if (bodies >= 2) {
    names = {"Check fit"};
  } else if (doc.selection.size() == 2) {
    names = {"Measure", "Keep as check"};
  }
  const auto* inspect = commands::mode("Inspect");
  if (inspect == nullptr) return out;
  for (const auto name : names) {
    if (state::analysis::overlay_on(state, name)) continue;
    const auto slot = std::ranges::find_if(inspect->slots, [&](const commands::VerbDef& s) { return s.label == name; });
    // The key test has to come before unavailable(), which returns no reason for a keyless slot
    // and would make it look ready to run.
    if (slot == inspect->slots.end() || !slot->key || unavailable(state, *slot)) continue;
    // The label is set at this point, because the search matched the slot by it. The compact form,
    // where the slot has one, becomes the short name and the full label is kept beside it.
    out.push_back(Verb{slot->compact.value_or(*slot->label), slot->key, ac::PressSlot{slot->slot}, *slot->label});
  }
  return out;
}

// A datum of the part: a reference feature (planes, axis, point, frame, helix), a sketch or a 3D sketch.
bool datum_pick(const engine::design::DesignDoc& dd, const Item& item) {
  const auto id = state::document::feature_of(item);
  if (!id) return false;
  const auto& state = dd.part().state;
  // The part is searched by feature id and answers with an index into its features. An id it
  // doesn't hold is no datum.
  const auto index = state.find(*id);
  if (!index) return false;
  const auto& kind = state.features[*index].kind;
  using K = ombric_part::feature::FeatureKind;
  if (kind.as<K::Sketch>() != nullptr || kind.as<K::Sketch3D>() != nullptr) return true;
  // Kinds other than the two sketches are judged by their menu group in the schema, so a kind the
  // schema doesn't list is no datum.
  const auto* info = ombric_part::schema::feature(kind.key());
  return info != nullptr && info->group == ombric_part::schema::MenuGroup::Reference;
}

using RowList = std::vector<SelectionKey>;

// Appends copies of the rows in the group that rows() finds. A title that matches no group adds
// nothing.
void add_group(RowList& out, const commands::ModeRow& row, std::string_view title) {
  for (const auto& key : rows(row.selection_keys, title)) out.push_back(key);
}

// Step 3 in an assembly tab with its assembly open.
RowList assembly_rows(const Document& doc, const commands::ModeRow& row, const AsmFacts& facts) {
  RowList out;
  const auto parts = std::ranges::count_if(doc.selection, [](const Item& i) { return i.kind() == ItemKind::Part; });
  // front() needs a non-empty selection, which selection_verbs has checked before it calls this or
  // mode_rows.
  const ItemKind first = doc.selection.front().kind();
  // Parts are counted over the whole selection, so two parts and a mate still get the rows for
  // parts. One part with something else gets none, unless the first pick is a mate.
  if (parts >= 2) {
    add_group(out, row, "two or more parts");
    out.push_back(kHideRow);
    out.push_back(kDeleteRow);
  } else if (parts == 1 && first == ItemKind::Part && doc.selection.size() == 1) {
    add_group(out, row, "one part");
    out.push_back(kDeleteRow);
  } else if (first == ItemKind::Mate) {
    add_group(out, row, "mate rows");
  } else if (parts == 0 && (first == ItemKind::Face || first == ItemKind::Edge) && facts.suggested) {
    // Offered only while the facts carry a suggestion for the picks; selection_verbs then writes
    // its name into the Mate label.
    add_group(out, row, "two faces or edges");
  }
  return out;
}

// Step 3 in any other tab.
RowList mode_rows(const state::AppState& state, const Document& doc, const commands::ModeRow& row) {
  RowList out;
  const auto& sel = doc.selection;
  const Item& first = sel.front();
  // A feature row that names a sketch counts as Sketch here, so it passes by the Feature branch
  // below and gets its rows from the switch.
  const ItemKind kind = kind_of(doc, first);
  const bool one = sel.size() == 1;
  const auto* dd = part_design(state);
  RowList extras;
  // Hide needs each pick to be a datum; one body among three planes is enough to leave it out.
  if (dd != nullptr && std::ranges::all_of(sel, [&](const Item& i) { return datum_pick(*dd, i); })) {
    extras.push_back(kHideRow);
  }
  const auto with_extras = [&] { out.insert(out.end(), extras.begin(), extras.end()); };
  if (dd != nullptr) {
    const auto* plane = std::get_if<Item::Plane>(&first.value);
    const bool datum_plane =
        plane != nullptr && std::holds_alternative<ombric_core::selection::item::PlaneItem::Datum>(plane->plane.value);
    // Unset means no branch applied and the switch below decides. False means the rows are
    // complete; true means they are complete except that the ⏎ row must still prove it can open
    // something.
    std::optional<bool> special;
    if (one && datum_plane) {
      add_group(out, row, "origin plane");
      out.push_back(kEditRow);
      out.push_back(kDeleteRow);
      with_extras();
      special = true;
    } else if (kind == ItemKind::Feature) {
      // The first pick alone chooses this group, so several features get the same rows as one.
      add_group(out, row, "feature row");
      with_extras();
      special = true;
    } else if (one && kind == ItemKind::Region) {
      add_group(out, row, "sketch or region");
      special = false;
    } else if (kind == ItemKind::Body) {
      add_group(out, row, "body or part");
      out.push_back(kDeleteRow);
      special = false;
    } else if (one && kind == ItemKind::Parameter) {
      out.push_back(kEditRow);
      out.push_back(kDeleteRow);
      special = false;
    }
    if (special) {
      if (*special) {
        // ⏎ only for a feature a command can reopen.
        const auto id = state::document::feature_of(first);
        const bool reopens = id && tarnel_fe::engine::command::edits(dd->part(), *id);
        // This also takes away the Edit row pushed for a plane when the plane leads to no feature
        // id, or to one that edits() doesn't accept.
        if (!reopens) std::erase_if(out, [](const SelectionKey& k) { return k.key == "\u23ce"; });
      }
      return out;
    }
  }
  switch (doc.mode) {
    case state::document::Mode::Part:
      switch (kind) {
        case ItemKind::Face: {
          // One curved face among the picks moves the whole selection to the edges group. Without
          // a part design flatness can't be asked, so the faces are treated as planar.
          const bool curved = dd != nullptr && std::ranges::any_of(sel, [&](const Item& i) {
            const auto* p = std::get_if<Item::Pick>(&i.value);
            const auto* f = p != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&p->pick.value) : nullptr;
            return f != nullptr && !engine::command::flat(dd->part(), f->face);
          });
          add_group(out, row, curved ? "edges" : "planar model face");
          break;
        }
        case ItemKind::Edge:
          add_group(out, row, "edges");
          break;
        case ItemKind::Plane:
          // A single datum plane of a part design was answered above; what comes here is several
          // planes, another sort of plane, or a tab without a design.
          add_group(out, row, "origin plane");
          out.push_back(kHideRow);
          break;
        case ItemKind::Feature:
          add_group(out, row, "feature row");
          with_extras();
          break;
        case ItemKind::Sketch:
          // Edit and Delete are for one sketch only. Several get the general feature rows, and in
          // both cases Hide follows if the picks are all datums.
          if (one) {
            out.push_back(kEditRow);
            add_group(out, row, "sketch or region");
            out.push_back(kDeleteRow);
          } else {
            add_group(out, row, "feature row");
          }
          with_extras();
          break;
        case ItemKind::Body:
          add_group(out, row, "body or part");
          break;
        default:
          break;
      }
      break;
    case state::document::Mode::Assembly: {
      std::size_t bodies = 0, part_rows = 0;
      // Without open assembly facts a part can be picked as a body or as a model row of kind Part.
      // Both count, so one body and one such row make 2 and get the rows for two or more parts.
      for (const Item& i : sel) {
        bodies += i.kind() == ItemKind::Body ? 1 : 0;
        const auto* r = model_row(doc, i);
        part_rows += r != nullptr && r->kind == model::FeatureKind::Part ? 1 : 0;
      }
      if (bodies + part_rows >= 2) {
        add_group(out, row, "two or more parts");
      } else if (first.kind() == ItemKind::Body) {
        add_group(out, row, "one part");
      } else if (first.kind() == ItemKind::Feature) {
        // A feature that matches no model row is treated as a part, since only a row known to be a
        // mate changes the group.
        const auto* r = model_row(doc, first);
        add_group(out, row, r != nullptr && r->kind == model::FeatureKind::Mate ? "mate rows" : "one part");
      }
      break;
    }
    case state::document::Mode::Drawing: {
      const auto* r = model_row(doc, first);
      if (first.kind() == ItemKind::Feature && r != nullptr && r->kind == model::FeatureKind::View) {
        add_group(out, row, "a view");
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// "Edit the selection": its first pick edited.
ac::Action edit_action(const Document& doc) {
  const Item& first = doc.selection.front();
  // Features are passed on by id and parameters by name; other picks travel as the whole item.
  if (const auto* f = std::get_if<Item::Feature>(&first.value)) return ac::Edit{f->id};
  if (const auto* p = std::get_if<Item::Parameter>(&first.value)) return ac::EditParam{p->name};
  return ac::EditItem{first};
}

// Refuses only when the single pick is a parameter that the design reports in use, by used_by or
// by a feature: a parameter named width gives "width · In use · delete what uses it first". Other
// selections queue Delete.
ac::Action delete_action(const state::AppState& state, const Document& doc) {
  const auto params = std::ranges::count_if(doc.selection, [](const Item& i) { return i.kind() == ItemKind::Parameter; });
  const auto* param = doc.selection.size() == 1 ? std::get_if<Item::Parameter>(&doc.selection.front().value) : nullptr;
  const auto* dd = state::design::design(state);
  if (params == 1 && param != nullptr && dd != nullptr) {
    const auto usage = dd->part().param_usage(param->name);
    if (!usage.used_by.empty() || !usage.features.empty()) {
      return ac::Refuse{param->name + " \u00b7 In use \u00b7 delete what uses it first"};
    }
  }
  return ac::Delete{};
}

// Step 4.7: the mode slot on the row's key, its ⇧ twin, or the unfinished-feature action.
ac::Action slot_action(const state::AppState& state, const commands::ModeRow& row, const SelectionKey& key) {
  // All slots are tried by their own key before a twin key is looked at, so a later slot's own key
  // beats an earlier slot's twin on the same key.
  for (const auto& slot : row.slots) {
    if (slot.key != key.key) continue;
    if (auto why = unavailable(state, slot)) return ac::Refuse{slot.label.value_or("") + std::string(kSep) + *why};
    return ac::PressVerb{slot.slot};
  }
  for (const auto& slot : row.slots) {
    if (slot.twin_key == key.key) return shift_action(state, slot);
  }
  // The key belongs to a list that is local to selection_verbs, so the action gets lasting text
  // and not a view of key.label.
  return ac::NotYet{lasting(key.label)};
}

ac::Action row_action(const state::AppState& state, const Document& doc, const commands::ModeRow& row,
                      const SelectionKey& key, const std::optional<AsmFacts>& facts) {
  const std::string_view k = key.key;
  // 1.
  if (k == "\u2325\u2318G" && facts && facts->group) return ac::Refuse{key.label + " \u00b7 Already grouped as designed"};
  if (facts) {
    // 2.
    const auto parts = std::ranges::count_if(doc.selection, [](const Item& i) { return i.kind() == ItemKind::Part; });
    if (parts == 1 && doc.selection.size() == 1 && (k == "\u23ce" || k == "\u2325\u23ce")) {
      // The first element of the path names the part to open. With an empty path the key falls
      // through to step 4, where it is refused as coming later.
      if (const auto* o = std::get_if<Item::Occurrence>(&doc.selection.front().value); o != nullptr && !o->path.empty()) {
        return ac::AsmPart{o->path.front(), state::asm_::PartAction{state::asm_::PartAction::Open{}}};
      }
    }
    // 3.
    const bool mates = std::ranges::all_of(doc.selection, [](const Item& i) { return i.kind() == ItemKind::Mate; });
    // Holds only if each pick is a mate; ⏎ on a mixed selection goes on to the refusal below.
    if (mates && k == "\u23ce") return edit_action(doc);
    // 4.
    if (k == "Y") return ac::Hide{};
    if (k == "\u232b") return delete_action(state, doc);
    // In an open assembly only K and M reach the mode slots. Other keys are refused here even if a
    // slot of the mode has them.
    if (k != "K" && k != "M") return ac::Refuse{key.label + std::string(kSep) + std::string(kLater)};
    return slot_action(state, row, key);
  }
  // 5.
  if (k == "Y") return ac::Hide{};
  // Without open assembly facts Hide, Edit and Delete are settled before the slots are searched,
  // so a slot on one of these keys isn't reached from a row.
  if (k == "\u23ce") return edit_action(doc);
  // 6.
  if (k == "\u232b") return delete_action(state, doc);
  // 7.
  return slot_action(state, row, key);
}

}  // namespace

// Matches by prefix, so a group name may go on after the title, and the first match wins. The span
// views the caller's groups and is empty when none matches.
std::span<const SelectionKey> rows(std::span<const std::pair<std::string, std::vector<SelectionKey>>> groups,
                                   std::string_view title) {
  for (const auto& [name, keys] : groups) {
    if (std::string_view(name).starts_with(title)) return keys;
  }
  return {};
}

// The first step that applies answers alone, even with an empty list. An armed command silences
// them all: steps 1 and 2 ask for none armed, and step 3 returns nothing when there is one.
std::vector<Verb> selection_verbs(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return {};
  // 1.
  if (sketch::session(state) != nullptr && !doc->armed) return sketch_verbs(state);
  // 2.
  if (!doc->armed && doc->mode == state::document::Mode::Part) {
    if (const auto overlay = state::analysis::overlay_mode(state)) return overlay_verbs(state, *doc, *overlay);
  }
  // 3.
  const auto modes = commands::modes();
  // The mode's number is the index into the table, so the enum and the table rows must keep the
  // same order. The size test guards the index below, and the empty test guards the calls to
  // front().
  if (std::to_underlying(doc->mode) >= modes.size() || doc->armed || doc->selection.empty()) return {};
  const auto& row = modes[std::to_underlying(doc->mode)];
  const auto facts = open_assembly(state);
  const RowList chosen = facts ? assembly_rows(*doc, row, *facts) : mode_rows(state, *doc, row);
  // 4.
  std::vector<Verb> out;
  out.reserve(chosen.size());
  // The view points into facts, which lives to the end of this function. Without a suggestion it
  // is empty and matches no mate kind.
  const std::string_view suggested = facts && facts->suggested ? std::string_view(*facts->suggested) : "";
  const bool known_kind = std::ranges::find(kMateKinds, suggested) != kMateKinds.end();
  for (const auto& key : chosen) {
    std::string label = key.label == "Open its design in a tab" ? std::string("Open design") : key.label;
    // The short name is what stands before " n ": "Fillet n edges" is cut at 6 to "Fillet". When "
    // n " is absent, find gives npos and the minimum keeps the whole label.
    std::string name = label.substr(0, std::min(label.find(" n "), label.size()));
    if (known_kind && label.starts_with("Mate \u00b7 ")) {
      label = "Mate \u00b7 " + std::string(suggested) + " (suggested)";
      name = label;
    }
    // row_action is given the untouched key, so its refusals use the table's label and not the
    // reworded one.
    out.push_back(Verb{std::move(name), key.key, row_action(state, *doc, row, key, facts), std::move(label)});
  }
  // 5.
  if (doc->mode == state::document::Mode::Assembly && out.size() >= 2) {
    // Refusals move behind the verbs that can run, and both halves keep their table order.
    std::ranges::stable_partition(out, [](const Verb& v) { return !ac::holds_alternative<ac::Refuse>(*v.action); });
  }
  // Comes last because the filter judges the final label together with the action.
  std::erase_if(out, [&](const Verb& v) { return state.hides_verb_of_selection(v.label, *v.action); });
  return out;
}

}  // namespace tarnel_fe::opbar::verbs
