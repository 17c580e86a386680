// Picks fed into the armed command through the tab's selection, box selection, holding and dropping picks,
// setting a command aside with its "Reopen" notice and reopening it, and the sentence asking to finish
// what is open first.
#include <algorithm>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/generic.hpp"

namespace tarnel_fe::state::command {

namespace {

using ombric_core::selection::item::ItemKind;
using ombric_part::region::RegionKey;

// The sketch a region item lies in.
std::optional<std::uint64_t> region_sketch(const Item& item) {
  if (const auto* r = std::get_if<Item::Region>(&item.value)) return r->sketch;
  // Items other than regions have no sketch here, so holds_entry can match them by equality only.
  return std::nullopt;
}

// The entry equals the item, or is the whole sketch of a region item.
bool holds_entry(const Item& entry, const Item& item) {
  if (entry == item) return true;
  // The match runs one way. With sketch 7 in the selection, a region of sketch 7 counts as held;
  // with only that region in the selection, sketch 7 itself does not.
  const auto sketch = region_sketch(item);
  const auto* s = std::get_if<Item::Sketch>(&entry.value);
  return sketch && s != nullptr && s->id == *sketch;
}

// The other regions of a region item's sketch, in the sketch's order.
std::vector<Item> sibling_regions(const DesignDoc* dd, const Item& item) {
  std::vector<Item> out;
  const auto* region = std::get_if<Item::Region>(&item.value);
  if (dd == nullptr || region == nullptr) return out;
  const auto& part = dd->part();
  const auto& features = part.state.features;
  // Features and results are parallel lists read by one index. Both lengths bound the loop, so a
  // feature without a result yet is passed over.
  for (std::size_t i = 0; i < features.size() && i < part.results.size(); ++i) {
    if (features[i].id != region->sketch) continue;
    for (const auto& r : part.results[i].regions) {
      // The region itself is left out, and two regions whose keys have no pairs are treated as the
      // same one.
      if (r.key == region->key || (region->key.pairs.empty() && r.key.pairs.empty())) continue;
      out.push_back(Item{Item::Region{region->sketch, r.key}});
    }
  }
  return out;
}

std::optional<ItemKind> pick_kind(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  if (p == nullptr) return std::nullopt;
  if (std::holds_alternative<ombric_core::selection::Pick::Face>(p->pick.value)) return ItemKind::Face;
  if (std::holds_alternative<ombric_core::selection::Pick::Edge>(p->pick.value)) return ItemKind::Edge;
  // Whatever is neither a face nor an edge is reported as a vertex, so a further kind of pick
  // would also end up here.
  return ItemKind::Vertex;
}

std::string label_or_count(const AppState& state, const Item& item) {
  // An item without a label is described by its kind and a count of one, so messages always have
  // something to name.
  if (auto label = design::pick_label(state, item)) return *label;
  return ombric_core::selection::item::count(item.kind(), 1);
}

bool refused_in(const std::optional<Fill>& fill, const Item& item) {
  // No fill at all counts as not refused; only a note against this very item is a refusal.
  return fill && std::ranges::any_of(fill->notes, [&](const auto& n) { return n.first == item; });
}

// The face slot of a hole: the first slot taking faces; its first item.
std::optional<Item> hole_face(const Fill* fill) {
  if (fill == nullptr) return std::nullopt;
  for (const auto& slot : fill->slots) {
    // A hole's face slot takes flat faces or planes.
    const auto pick = slot.need.kind.pick;
    if (slot.need.kind.tag != ombric_core::commands::NeedKind::Tag::Pick ||
        (pick != ombric_part::schema::PickType::Face && pick != ombric_part::schema::PickType::Plane)) {
      continue;
    }
    // The first slot that takes faces or planes decides alone. If it is empty or starts with
    // something other than a face, later slots are not searched.
    if (slot.items.empty() || pick_kind(slot.items.front().first) != ItemKind::Face) return std::nullopt;
    return slot.items.front().first;
  }
  return std::nullopt;
}

// The notice of a command set aside.
std::string aside_text(const Armed& armed) {
  // A reopened or edited feature named "Fillet 2" gives "Fillet 2 changes discarded"; a new one
  // gives "Fillet discarded", since no feature is lost.
  if (armed.name && (armed.feature || armed.edit)) return *armed.name + " changes discarded";
  return armed.command + " discarded";
}

}  // namespace

// Adds or removes one clicked item. For slot commands the selection is the source: it is changed
// first, refill then sorts it into slots, and the notes of that fill tell whether the new pick was
// refused. The item is taken by value because step 2 may replace it.
void pick_into_command(AppState& state, Item item) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed || !takes_picks(state)) return;
  const DesignDoc* dd = design::design(state);
  // 1. A schema-driven form takes the item itself.
  if (doc->armed->generic) {
    if (dd == nullptr) return;
    // The form is changed in a copy and installed by set_generic together with the picks it now
    // holds, so form and selection stay in step.
    Form copy = *doc->armed->generic;
    const bool taken = engine::generic::take(dd->part(), copy, item);
    std::vector<Item> held = engine::generic::held(dd->part(), copy);
    std::optional<std::string> refusal;
    if (!taken) {
      // The refusal is worded before the copy is moved away below, because it reads the form.
      refusal = engine::generic::refusal(dd->part(), copy, item, doc->armed->command, label_or_count(state, item));
    }
    generic::set_generic(state, std::move(copy), std::move(held));
    if (refusal) state.refuse(*refusal);
    return;
  }
  Armed& armed = *doc->armed;
  // 2. A reopened feature takes picks as the part had them before it.
  if (armed.feature && dd != nullptr) {
    auto before = engine::command::pick_before(dd->part(), *armed.feature, item, doc->selection);
    if (!before) {
      state.refuse(armed.name.value_or(armed.command) +
                   " \u00b7 it made that edge or face itself \u00b7 pick one the part had before it");
      return;
    }
    // From here on every step works with the pick as it was before the feature, so comparisons
    // with the selection use the same terms.
    item = std::move(*before);
  }
  // 3. The extra input.
  if (takes_extra(state, item)) {
    // Clicking the same extra again clears it, and another item replaces it. The selection is not
    // involved, so no refill follows.
    armed.extra = armed.extra == item ? std::nullopt : std::optional<Item>(item);
    armed.taken.clear();
    return;
  }
  // 4. Holes stay in the plane of their face.
  if (armed.command == "Hole" && !armed.feature && !armed.centres.empty() && armed.inputs &&
      !armed.inputs->slots.empty()) {
    // A different first face would make refill drop the centres already placed, so a face outside
    // the plane is refused before the selection changes. The rule covers new holes only; a
    // reopened one skips it.
    const auto face_in = hole_face(armed.inputs.get());
    if (face_in && pick_kind(item) == ItemKind::Face && !(item == *face_in) &&
        !(dd != nullptr && engine::command::coplanar(dd->part(), *face_in, item))) {
      const std::string face =
          design::pick_label(state, *face_in).value_or(ombric_core::selection::item::count(ItemKind::Face, 1));
      state.refuse("Hole \u00b7 its holes stay in the plane of " + face + " \u00b7 Done first, or esc takes them out");
      return;
    }
  }
  // 5-6.
  armed.taken.clear();
  // Needed in step 9: when the whole sketch is held and one region is clicked, these regions take
  // the sketch's place.
  const std::vector<Item> siblings = sibling_regions(dd, item);
  // 7. The slot that held it, for the notice; only a held item is asked about.
  auto& sel = doc->selection;
  // This iterator stays valid only while the selection is unchanged; the steps up to the erase in
  // step 9 just read it.
  const auto found = std::ranges::find_if(sel, [&](const Item& entry) { return holds_entry(entry, item); });
  std::optional<std::string> taken_out;
  const bool is_held = found != sel.end();
  if (const auto command = is_held && dd != nullptr ? armed_command(armed) : std::nullopt) {
    for (std::size_t s = 0; s < command->fill.slots.size() && !taken_out; ++s) {
      for (const auto& [held, by] : command->fill.slots[s].items) {
        // The slot may hold the whole sketch rather than the clicked region, so the looser match
        // is needed to find its well.
        if (!holds_entry(held, item)) continue;
        const std::string well = well_of(*command, s).first;
        taken_out = label_or_count(state, item) + " taken out of " + well + " \u00b7 click it again to put it back";
        break;
      }
    }
  }
  // 8. A lost pick of the same kind to replace.
  std::optional<std::size_t> lost;
  const auto kind = pick_kind(item);
  // Only a reopened feature can have lost picks, and only a face or edge can stand in for one. The
  // first lost pick of the same kind is taken.
  if (armed.feature && dd != nullptr && (kind == ItemKind::Face || kind == ItemKind::Edge)) {
    for (std::size_t i = 0; i < doc->selection.size(); ++i) {
      if (pick_kind(doc->selection[i]) == kind &&
          engine::command::pick_lost(dd->part(), *armed.feature, doc->selection[i])) {
        lost = i;
        break;
      }
    }
  }
  // 9. Clicking what is held takes it out.
  if (is_held) {
    // Position and whole-sketch flag are read before the erase, which invalidates the iterator.
    const std::size_t at = static_cast<std::size_t>(found - sel.begin());
    const bool whole_sketch = !(*found == item);
    sel.erase(found);
    std::size_t inserted = 0;
    if (whole_sketch) {
      // The remaining regions go in where the sketch stood, so the order of the other picks is
      // kept.
      sel.insert(sel.begin() + static_cast<std::ptrdiff_t>(at), siblings.begin(), siblings.end());
      inserted = siblings.size();
    }
    // Keeps the count of picks made before arming right. With 2 preselected and a sketch of three
    // regions at index 0, two siblings come in: 2 + 2 - 1 = 3. A plain item gives 2 + 0 - 1 = 1.
    // The condition means the count is at least 1, so it cannot go below zero.
    if (at < armed.preselected) armed.preselected = armed.preselected + inserted - 1;
    refill(state);
    if (taken_out) state.toast(*taken_out);
    return;
  }
  // 10.
  if (lost) {
    // Replacing in place keeps the lost pick's position, and refill keeps hole places when a new
    // face stands in for a lost one.
    sel[*lost] = item;
  } else {
    sel.push_back(item);
  }
  refill(state);
  // 11. A refused pick: a full slot gives way, else the pick leaves again.
  doc = state.front_doc();
  if (!doc->armed || !doc->armed->inputs || dd == nullptr) return;
  const Fill& now = *doc->armed->inputs;
  // The refill has just judged the new pick: a note against it is the reason for refusal, and no
  // note means it was accepted.
  const auto note = std::ranges::find_if(now.notes, [&](const auto& n) { return n.first == item; });
  if (note == now.notes.end()) return;
  // Copied because the refill below replaces the fill that the note belongs to.
  const std::string reason = note->second;
  bool helped = false;
  for (const auto& slot : now.slots) {
    // Only a slot with a limit that has been reached can give way, for example one that takes 1
    // item and holds 1.
    if (!slot.need.count.max || slot.items.size() < *slot.need.count.max) continue;
    std::vector<Item> without;
    for (const Item& entry : doc->selection) {
      // The trial selection drops everything this slot holds and keeps the rest, including the new
      // pick.
      if (std::ranges::none_of(slot.items, [&](const auto& held) { return held.first == entry; })) {
        without.push_back(entry);
      }
    }
    // The smaller selection is tried on the engine first, and the real one changes only if the
    // pick is then no longer refused. The first slot that helps wins.
    if (!refused_in(engine::command::fill_edit(dd->part(), doc->armed->command, without, doc->armed->feature), item)) {
      doc->selection = std::move(without);
      helped = true;
      break;
    }
  }
  if (!helped) std::erase(doc->selection, item);
  refill(state);
  // The message comes after the pick has been removed and the slots refilled, so what it refers to
  // is already settled.
  if (!helped) state.refuse(not_taken(reason, std::span<const Item>(&item, 1)));
}

void box_select(AppState& state, std::vector<Item> items, bool additive) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  if (takes_picks(state)) {
    // Held items are dropped first, because pick_into_command would take them out; a box therefore
    // only adds to a command.
    std::erase_if(items, [&](const Item& item) { return holds(state, item); });
    // Each item goes through the full single-pick path, so refusals and full slots are handled
    // item by item, in order.
    for (Item& item : items) pick_into_command(state, std::move(item));
    return;
  }
  if (!additive) doc->selection.clear();
  for (Item& item : items) {
    // The search also catches an item that occurs twice in the box itself.
    if (std::ranges::find(doc->selection, item) == doc->selection.end()) doc->selection.push_back(std::move(item));
  }
  refill(state);
}

ItemKind box_kind(const AppState& state) {
  const auto* doc = state.front_doc();
  if (!takes_picks(state)) return ItemKind::Face;
  const Armed& armed = *doc->armed;
  if (armed.command == "Fillet" || armed.command == "Chamfer") return ItemKind::Edge;
  if (armed.command == "Mirror") {
    // Mirror wants its bodies first: while the first slot is empty a box picks bodies, afterwards
    // faces. A schema form without slot inputs counts as still empty.
    const bool first_empty =
        armed.inputs ? (armed.inputs->slots.empty() || armed.inputs->slots.front().items.empty()) : armed.generic.has_value();
    if (first_empty) return ItemKind::Body;
  }
  return ItemKind::Face;
}

bool holds(const AppState& state, const Item& item) {
  const auto* doc = state.front_doc();
  return doc != nullptr && std::ranges::any_of(doc->selection, [&](const Item& e) { return holds_entry(e, item); });
}

// Rebuilds the armed command's slots from the tab's selection, so it must run after every change
// to that selection. It does nothing for a schema form without slot inputs.
void refill(AppState& state) {
  auto* doc = state.front_doc();
  const DesignDoc* dd = design::design(state);
  if (doc == nullptr || !doc->armed || !doc->armed->inputs || dd == nullptr) return;
  Armed& armed = *doc->armed;
  std::optional<Fill> fill = engine::command::fill_edit(dd->part(), armed.command, doc->selection, armed.feature);
  // Clicked hole places belong to their face or position sketch: another one drops them, unless a face
  // replaces a lost one.
  const auto sketch_of = [](const Fill* f) {
    return f != nullptr ? engine::command::hole_sketch(*f) : std::pair<bool, std::uint64_t>{false, 0};
  };
  // Flag and sketch id are compared together: sketch 7 against sketch 9 is a change, while two
  // fills without a sketch are equal.
  const bool sketch_changed = sketch_of(armed.inputs.get()) != sketch_of(fill ? &*fill : nullptr);
  const auto old_face = hole_face(armed.inputs.get());
  const auto new_face = hole_face(fill ? &*fill : nullptr);
  bool face_changed = old_face != new_face;
  if (face_changed && old_face && new_face && armed.feature) {
    // The places survive only when the reopened feature had lost its old face and a new one fills
    // the gap; any other change of face drops them.
    face_changed = !engine::command::pick_lost(dd->part(), *armed.feature, *old_face);
  }
  if (sketch_changed || face_changed) {
    armed.centres.clear();
    armed.points.clear();
  }
  // Compared before the old fill is overwritten on the next line. The flag is only ever set here,
  // so picking the original items again does not clear it.
  if (armed.feature && !(fill && *fill == *armed.inputs)) armed.repicked = true;
  // A new object is stored instead of changing the old one, so whoever still shares the earlier
  // fill sees it unchanged.
  armed.inputs = fill ? std::make_shared<const Fill>(std::move(*fill)) : nullptr;
  // Runs last, once the old places are cleared and the new slots are stored.
  if (sketch_changed) seed_places(state);
}

// Takes back the newest step and returns true, or returns false when nothing may be dropped.
// Places clicked for a new hole go before picks, and preselected picks are never taken.
bool drop_last_pick(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return false;
  const DesignDoc* dd = design::design(state);
  Armed& armed = *doc->armed;
  if (armed.generic) {
    if (dd == nullptr || !armed.generic->schema) return false;
    // With 2 preselected and 3 held, one pick can be dropped; the next call finds 2 and stops.
    if (engine::generic::held(dd->part(), *armed.generic).size() <= armed.preselected) return false;
    const auto newest = engine::generic::newest_pick(*armed.generic);
    if (!newest) return false;
    Form copy = *armed.generic;
    auto& schema = *copy.schema;
    if (schema.info == nullptr || newest->first >= schema.info->picks.size()) return false;
    schema.unpick(schema.info->picks[newest->first].name, newest->second);
    // The slot that lost its pick becomes the open one.
    schema.open = newest->first;
    auto held = engine::generic::held(dd->part(), copy);
    generic::set_generic(state, std::move(copy), std::move(held));
    return true;
  }
  if (!armed.inputs || armed.command == "Sketch") return false;
  // Only free or clicked places (source kind 2) are taken back one by one; a centre that comes
  // from a sketch point stays.
  if (!armed.feature && !armed.centres.empty() &&
      (!armed.centres.back().source || armed.centres.back().source->kind == 2)) {
    armed.centres.pop_back();
    // Points are trimmed only when they outnumber the centres: 3 and 3 become 2 and 2, but 3
    // centres with 2 points leave both at 2.
    if (armed.points.size() > armed.centres.size()) armed.points.pop_back();
    return true;
  }
  if (doc->selection.size() > armed.preselected) {
    doc->selection.pop_back();
    refill(state);
    return true;
  }
  return false;
}

// Replaces the selection with the feature that was being edited. Without a feature the selection
// is left alone.
void unhold(AppState& state, std::optional<std::uint64_t> feature) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !feature) return;
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) {
    doc->selection.clear();
    return;
  }
  bool sketch = false;
  for (const auto& f : dd->part().state.features) {
    // A sketch has its own item type, so the kind decides which item is selected. An id that is
    // not found is treated as an ordinary feature.
    if (f.id == *feature) sketch = f.kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr;
  }
  doc->selection = {sketch ? Item{Item::Sketch{*feature}} : Item{Item::Feature{*feature}}};
}

// Packs the command with the tab's current selection and id into a Reopen action. It must be
// called before the selection is altered, or reopening would restore the altered one.
action::Action aside(const AppState& state, Armed armed) {
  const auto* doc = state.front_doc();
  auto record = std::make_shared<AsideRecord>();
  record->armed = std::move(armed);
  if (doc != nullptr) {
    record->selection = doc->selection;
    record->doc = doc->id;
  }
  return action::Reopen{Aside{std::move(record)}};
}

void set_aside(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || doc->mode != document::Mode::Part || !doc->armed) return;
  Armed armed = std::move(*doc->armed);
  // Moving the contents out leaves the optional engaged; this reset is what ends the command.
  doc->armed.reset();
  // Text, form flag and feature are read now because the record is moved away just below.
  const std::string text = aside_text(armed);
  const bool schema = armed.generic.has_value();
  const auto feature = armed.feature;
  action::Action reopen = aside(state, std::move(armed));
  // Comes after the snapshot in aside, so the form's picks are kept for reopening although the tab
  // lets go of them.
  if (schema) unhold(state, feature);
  state.toast_with(text, std::pair{std::string("Reopen"), std::move(reopen)});
}

void reopen_aside(AppState& state, const Aside& aside) {
  if (!aside.record) return;
  const AsideRecord& record = *aside.record;
  const auto tab = state.tab_of(record.doc);
  // The tab may have been closed since the notice appeared; then there is nothing to reopen.
  if (!tab) return;
  // The tab comes to the front first, because finish_first and set_aside both act on the front
  // tab.
  state.front = *tab;
  if (state.tabs[*tab].mode != document::Mode::Part) {
    // The command stays reachable: its notice and button come back.
    state.refuse(finish_first(state));
    state.toast_with(aside_text(record.armed), std::pair{std::string("Reopen"), action::Action{action::Reopen{aside}}});
    return;
  }
  // A command armed in the meantime is not lost: it gets its own notice and can be reopened in
  // turn.
  set_aside(state);
  auto& doc = state.tabs[*tab];
  // Copied rather than moved, because the record is shared with the notice and may be used again.
  doc.armed = record.armed;
  doc.armed->since = state.now;
  doc.selection = record.selection;
}

std::string finish_first(const AppState& state) {
  const auto* doc = state.front_doc();
  // An open sketch is named before an armed command, since the mode is checked first.
  if (doc != nullptr && doc->mode == document::Mode::Sketch) return "Finish " + doc->sketch_name() + " first";
  // A reopened feature is named by its own name, such as "Finish Fillet 2 first"; a new command by
  // its title.
  if (doc != nullptr && doc->armed) return "Finish " + doc->armed->name.value_or(doc->armed->command) + " first";
  return "Finish what is open first";
}

void dimension_positions(AppState& state, std::uint64_t feature) {
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) return;
  bool exists = false;
  for (const auto& f : dd->part().state.features) exists = exists || f.id == feature;
  // The display name is asked for only when the id exists; otherwise the step label falls back to
  // "Hole".
  const std::string name = exists ? design::display_name(dd->part(), feature) : std::string("Hole");
  const std::string label = step_label("Hole positions for", name);
  auto done = design::edit_part(state, design::EditStep{.label = label},
                                [&](ombric_part::part::Part& part) -> std::expected<void, std::string> {
                                  auto made = part.hole_to_sketch(feature);
                                  // The error leaves the edit as its failed result and ends up in
                                  // the toast below; success shows no message.
                                  if (!made) return std::unexpected(std::move(made.error()));
                                  return {};
                                });
  if (!done) state.toast(done.error());
}

}  // namespace tarnel_fe::state::command
