// The pick wells of the command forms: one chip per picked thing (the regions of one sketch share one),
// marked lost while an existing feature is edited and its reference no longer resolves before it. The
// profile and edges wells, the fillet and chamfer forms, and the schema-driven form with its pick slots.
#include <algorithm>
#include <limits>
#include <utility>

#include "base/casemap.hpp"
#include "base/white_space.hpp"
#include "form_items.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::props::forms {

namespace ac = state::action;

namespace {

// A group becomes one chip. It holds at least one item, so front() is valid, and when regions is
// set its items are all regions of one sketch. The pointers lead into the caller's items, which
// must outlive the group.
struct Group {
  std::vector<const Item*> items;
  bool regions = false;
};

// Groups keep the order in which their first items appear. A region of sketch 1, a face and
// another region of sketch 1 give two groups: both regions, then the face. Items that are not
// regions are never merged.
std::vector<Group> grouped(std::span<const Item* const> items) {
  std::vector<Group> out;
  for (const Item* item : items) {
    if (const auto* r = std::get_if<Item::Region>(&item->value)) {
      auto same = std::ranges::find_if(out, [&](const Group& g) {
        // The regions flag is tested first. It guarantees that front() holds a region, without
        // which std::get would throw.
        return g.regions && std::get<Item::Region>(g.items.front()->value).sketch == r->sketch;
      });
      if (same != out.end()) {
        same->items.push_back(item);
        continue;
      }
      out.push_back({{item}, true});
      continue;
    }
    out.push_back({{item}, false});
  }
  return out;
}

// One lost item marks the whole group, since its items share a single chip. Nothing is lost while
// a new feature is being made, because there is no edited feature to resolve against.
bool lost(const Form& form, const Group& group) {
  if (form.design == nullptr || !form.armed.feature) return false;
  const ombric_part::part::Part& part = form.design->part();
  for (const Item* item : group.items) {
    if (engine::command::pick_lost(part, *form.armed.feature, *item)) return true;
  }
  return false;
}

// Chips and removes are filled in step: the entry at a given index in removes belongs to the chip
// at that index, so anything that skips or reorders one must do the same to the other.
Row well(const Form& form, std::string label, std::vector<std::string_view> hints,
         std::span<const Item* const> items) {
  Row::Well w;
  w.label = std::move(label);
  w.hints = std::move(hints);
  for (const Group& group : grouped(items)) {
    fields::WellChip chip;
    // The shared label needs the design for the sketch's name. A single region, or a group without
    // a design, is labelled by its first item.
    if (group.regions && group.items.size() >= 2 && form.design != nullptr) {
      chip.label = form.design->part().feature_label(std::get<Item::Region>(group.items.front()->value).sketch) +
                   " \u00b7 " + std::to_string(group.items.size()) + " regions";
    } else {
      chip.label = Form::chip(form.design, form.doc, *group.items.front());
    }
    chip.removable = true;
    if (lost(form, group)) {
      chip.label += " \u00b7 lost";
      chip.lost = true;
    }
    w.chips.push_back(std::move(chip));
    if (group.items.size() == 1) {
      w.removes.push_back(Act::app(ac::Action{ac::ToggleSelect{*group.items.front()}}));
    } else {
      // The chip stands for several regions, so its removal bundles one toggle per region.
      Act::Each each;
      for (const Item* item : group.items) each.acts.push_back(Act::app(ac::Action{ac::ToggleSelect{*item}}));
      w.removes.push_back(Act{std::move(each)});
    }
  }
  // By default an empty well waits for picks and a filled one does not. Forms that work with input
  // slots overwrite this with the slot that is really active.
  w.active = w.chips.empty();
  return Row{std::move(w)};
}

bool excluded(const std::optional<Item>& out, const Item& item) { return out && item == *out; }

}  // namespace

// Only pointers to the items are collected, so the storage behind the span must last until the row
// is built. A temporary vector in the call, such as the result of slot_items, lives long enough.
Row Form::well_of(const Form& form, std::string label, std::vector<std::string_view> hints,
                  std::span<const Item> items) {
  std::vector<const Item*> all;
  all.reserve(items.size());
  for (const Item& item : items) all.push_back(&item);
  return well(form, std::move(label), std::move(hints), all);
}

// The seed comes straight from the selection, not from input slots. The excluded item keeps a
// feature that is being edited from being listed as its own seed.
Row Form::well_of(const Form& form, const Seed& seed) {
  std::vector<const Item*> all;
  for (const Item& item : form.doc.selection) {
    const bool body = std::holds_alternative<Item::Body>(item.value);
    const bool feature = std::holds_alternative<Item::Feature>(item.value);
    if ((body || feature) && passes(form, Test::FeatureOrBody, item) && !excluded(seed.excluded, item)) {
      all.push_back(&item);
    }
  }
  return well(form, "Seed", {"Features or bodies", "Features"}, all);
}

Row Form::well_of(const Form& form, std::string label, std::vector<std::string_view> hints, const Faces& faces) {
  std::vector<const Item*> all;
  for (const Item& item : form.doc.selection) {
    // Other selected things are passed over silently, so a mixed selection still yields its faces.
    if (passes(form, Test::Face, item) && !excluded(faces.excluded, item)) all.push_back(&item);
  }
  return well(form, std::move(label), std::move(hints), all);
}

// ---- profile and edges ----

std::pair<Row, bool> Form::profile(const Form& form, std::vector<std::string_view> hints) {
  const model::Model& model = form.doc.model;
  if (form.armed.edit && *form.armed.edit < model.features.size()) {
    Row::Well w;
    w.label = "Profile";
    // The chip is fixed, since it names what the existing feature was built from. The flag
    // returned below is true even if the feature records no source and the well stays empty.
    if (const auto& source = model.features[*form.armed.edit].source) w.chips.push_back({*source, false, false});
    w.hints = std::move(hints);
    return {Row{std::move(w)}, true};
  }
  if (const ombric_core::slots::Fill* fill = form.armed.inputs.get()) {
    // The axis has a slot in the same fill, so it is left out here; otherwise it would appear as a
    // profile chip and make the flag true on its own.
    const std::vector<Item> items = slot_items(*fill, axis_slot);
    Row r = well_of(form, "Profile", std::move(hints), items);
    const auto active = fill->active();
    // The optional is tested before it is dereferenced. With no active slot, or with the axis slot
    // active, the profile well is not the one taking picks.
    std::get<Row::Well>(r.kind).active = active && !axis_slot(fill->slots[*active]);
    return {std::move(r), !items.empty()};
  }
  std::vector<Item> items;
  for (const Item& item : form.doc.selection) {
    if (form.armed.edit && item == Item{Item::Feature{*form.armed.edit}}) continue;
    const auto* f = std::get_if<Item::Feature>(&item.value);
    // Sketches are not singled out: any feature within the model's list is accepted, as are the
    // model's faces.
    if (model_face(model, item) || (f != nullptr && f->id < model.features.size())) items.push_back(item);
  }
  Row r = well_of(form, "Profile", std::move(hints), items);
  return {std::move(r), !items.empty()};
}

namespace {

// An edge pick whose two faces lie on one body of the model, with face numbers below 2^32.
bool model_edge(const model::Model& model, const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  if (p == nullptr) return false;
  const auto* e = std::get_if<ombric_core::selection::Pick::Edge>(&p->pick.value);
  if (e == nullptr) return false;
  const auto& [a, b] = e->edge.faces;
  constexpr auto kMost = std::numeric_limits<std::uint32_t>::max();
  return a.feature == b.feature && a.feature < model.parts.size() && a.tag <= kMost && b.tag <= kMost;
}

// The count of a well's section: its chips, none without any.
std::optional<std::uint64_t> chip_count(const Row& row) {
  // The row must hold a well; std::get throws for any other kind.
  const std::size_t n = std::get<Row::Well>(row.kind).chips.size();
  return n > 0 ? std::optional<std::uint64_t>(n) : std::nullopt;
}

// The "Edges" section of the well, with its count.
Section edges_section(Row well, std::optional<std::uint64_t> count) {
  std::vector<Row> rows;
  rows.push_back(std::move(well));
  Section s = Section::new_("Edges", std::move(rows));
  s.count = count;
  return s;
}

constexpr std::array<std::string_view, 2> kFilletLater = {"Variable radius", "Setback"};
// The positions are the chamfer type's values: Form::chamfer compares against 1 for two distances
// and 2 for distance and angle.
constexpr std::array<std::string_view, 3> kChamferTypes = {"Equal distance", "Two distances", "Distance and angle"};

}  // namespace

// The flag means different things for the two sources. With input slots it requires every slot to
// be within its bounds; with the plain selection one usable item is enough.
std::pair<Row, bool> Form::edges(const Form& form) {
  if (const ombric_core::slots::Fill* fill = form.armed.inputs.get()) {
    // The null skip takes the items of every slot, as no slot of this command is shown in a well
    // of its own.
    Row r = well_of(form, "Edges", {"Edges or faces"}, slot_items(*fill, nullptr));
    std::get<Row::Well>(r.kind).active = fill->active().has_value();
    return {std::move(r), within_bounds(*fill)};
  }
  const model::Model& model = form.doc.model;
  std::vector<Item> items;
  for (const Item& item : form.doc.selection) {
    const auto* body = std::get_if<Item::Body>(&item.value);
    // A whole body is accepted beside faces and edges, provided its key leads to a part of the
    // model.
    if (model_face(model, item) || model_edge(model, item) || (body != nullptr && model_body(model, body->key))) {
      items.push_back(item);
    }
  }
  Row r = well_of(form, "Edges", {"Edges or faces"}, items);
  return {std::move(r), !items.empty()};
}

Page Form::fillet(const Form& form) {
  auto [edges_row, enough] = edges(form);
  // The count is read before edges_row is moved into its section further down; after the move its
  // chips may be gone.
  std::optional<std::uint64_t> count = chip_count(edges_row);
  if (form.design != nullptr && form.design->shown) {
    const auto* blend = form.design->shown->feature.kind.as<ombric_part::feature::FeatureKind::Blend>();
    // The feature on show knows its actual edges, which need not match the chips: one chip with a
    // blend of four edges counts as 4. A blend without edges leaves the chip count in place.
    if (blend != nullptr && !blend->edges.empty()) count = blend->edges.size();
  }
  Page page;
  page.sections.push_back(edges_section(std::move(edges_row), count));
  std::vector<Row> size;
  size.push_back(value_row(form, "Radius", expr::Kind::Length, starting(2), true));
  page.sections.push_back(Section::new_("Size", std::move(size)));
  std::vector<Row> options;
  options.push_back(Opts::check(form.opts, "Tangent chain", "Tangent chain"));
  if (auto more_row = more(form, kFilletLater)) options.push_back(std::move(*more_row));
  page.sections.push_back(Section::new_("Options", std::move(options)));
  if (enough) page.hint = "Type a radius, or **\u23ce** Done";
  return page;
}

Page Form::chamfer(const Form& form) {
  const engine::command::Command* command = form.command.get();
  auto [edges_row, enough] = edges(form);
  Page page;
  // As the row is moved on the next line, its chips have to be counted first.
  const std::optional<std::uint64_t> count = chip_count(edges_row);
  page.sections.push_back(edges_section(std::move(edges_row), count));

  std::vector<Row> size;
  std::uint64_t type = 0;
  // Without a command, the type lives in the form's own memory; with one, it is the command's
  // choice. Both use the positions in kChamferTypes, so the rows below need not know where it came
  // from.
  if (command == nullptr) {
    size.push_back(Opts::local_popup(form.mem, kChamferTypes, 0, {}));
    type = Opts::local(form.mem, "type", 0);
  } else {
    type = command->choice("chamfer type");
    size.push_back(named_popup("Type", kChamferTypes, type, "chamfer type"));
  }
  size.push_back(value_row(form, "Distance", expr::Kind::Length, starting(1), true));
  // Type 0 shows one distance, type 1 adds the second and type 2 adds the angle. The types are
  // exclusive, so at most one of these two rows appears.
  if (type == 1) size.push_back(value_row(form, "Distance 2", expr::Kind::Length, starting(2)));
  if (type == 2) size.push_back(value_row(form, "Angle", expr::Kind::Angle, 45));
  // Equal distances look the same from either side, so a direction is offered only for the other
  // two types, and only when there is a command to hold the choice.
  if (command != nullptr && type != 0) {
    const bool flipped = command->choice("chamfer flip") == 1;
    Row::Button b;
    // The button sends the opposite of the present state, so pressing it twice returns to the
    // start.
    b.act = Act::app(ac::Action{ac::Choose{"chamfer flip", flipped ? 0u : 1u}});
    b.label = "Direction";
    b.caption = flipped ? "Flipped" : "Flip";
    b.icon = "n-flip";
    b.on = flipped;
    b.enabled = true;
    size.push_back(Row{std::move(b)});
  }
  page.sections.push_back(Section::new_("Size", std::move(size)));
  if (enough) page.hint = "Type a distance, or **\u23ce** Done";
  return page;
}

// ---- the schema-driven form ----

std::string axis_chip(std::string_view first, std::string_view second) {
  const std::size_t a = first.find(": ");
  const std::size_t b = second.find(": ");
  if (a != std::string_view::npos && b != std::string_view::npos && first.substr(0, a) == second.substr(0, b)) {
    second.remove_prefix(b + 2);
  }
  return std::string(first) + " \u2192 " + std::string(second);
}

namespace {

using ombric_part::form::Ref;
using ombric_part::schema::PickType;
namespace gen = engine::generic;

// Slots of these types are filled from a list of candidates; the others show what was picked in
// the viewport. A type added here moves its slot to the menu branch of slot_rows.
bool listed_type(PickType type) {
  return type == PickType::Sketch || type == PickType::Region || type == PickType::Path ||
         type == PickType::Feature || type == PickType::Section || type == PickType::SketchAxis;
}

expr::Kind kind_of_unit(ombric_part::feature::Unit unit) {
  using U = ombric_part::feature::Unit;
  switch (unit) {
    case U::Length:
      return expr::Kind::Length;
    case U::Count:
      return expr::Kind::Count;
    case U::Ratio:
      return expr::Kind::Number;
    case U::Radians:
    case U::Degrees:
      // Radians and degrees both leave the switch and share the angle kind returned below it.
      break;
  }
  return expr::Kind::Angle;
}

// What a schema form reads to label its picks.
struct PickLabels {
  const Form& form;
  engine::design::DesignDoc* design;
  const ombric_part::part::Part& part;
  const ombric_core::schema_form::SchemaForm& schema;

  std::string vertex(const ombric_part::feature::VertexRef& v) const {
    return Form::chip(design, form.doc, Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Vertex{v}}}});
  }
  std::string viewport(const ombric_core::selection::Pick& pick) const {
    // Passing the edited feature lets the label be taken from before that feature, where its
    // references have to resolve.
    return Form::picked_chip(design, form.doc, form.armed.feature, pick);
  }
  // A plane or flat face of an axis: a viewport pick by its chip, anything else in words.
  std::string plane(const ombric_part::feature::Placement& placement) const {
    const Ref ref{Ref::Placement{placement}};
    if (const auto pick = schema.source(ref)) return viewport(*pick);
    return gen::ref_label(part, ref);
  }
  // Axes made of several parts are spelled out from those parts: two points, a normal through a
  // point, or two planes. Other axes fall through to the general path, which prefers a viewport
  // pick and ends with the wording from ref_label.
  std::string held(const Ref& ref) const {
    if (const auto* axis = std::get_if<Ref::Axis>(&ref.kind)) {
      using A = ombric_part::feature::AxisRef;
      if (const auto* points = std::get_if<A::Points>(&axis->axis.kind)) {
        return axis_chip(vertex(points->first), vertex(points->second));
      }
      if (const auto* normal = std::get_if<A::Normal>(&axis->axis.kind)) {
        return "normal to " + plane(normal->plane) + " through " + vertex(normal->through);
      }
      if (const auto* planes = std::get_if<A::Planes>(&axis->axis.kind)) {
        return plane(planes->first) + " \u00d7 " + plane(planes->second);
      }
    }
    // Bodies are settled before the viewport pick is asked for, so a body reads as ref_label words
    // it even if it has a source pick.
    if (std::holds_alternative<Ref::Body>(ref.kind)) return gen::ref_label(part, ref);
    if (const auto pick = schema.source(ref)) return viewport(*pick);
    return gen::ref_label(part, ref);
  }
  // A half is the first part of a pick that needs two, and is either a point or a plane. Any other
  // alternative would make std::get throw.
  std::string half(const ombric_core::schema_form::Half& half) const {
    if (const auto* point = std::get_if<ombric_core::schema_form::Half::Point>(&half.value)) return vertex(point->point);
    return plane(std::get<ombric_core::schema_form::Half::Plane>(half.value).plane);
  }
};

fields::WellChip held_chip(std::string label) { return fields::WellChip{std::move(label), true, false}; }

// The slot's row, and for a many-candidate slot the add menu after it.
void slot_rows(const PickLabels& labels, const ombric_core::form::Form& core, std::size_t i,
               const ombric_part::schema::PickSlot& slot, std::vector<Row>& rows) {
  const auto& schema = labels.schema;
  // A slot listed as guessed is drawn empty, so a reference the user did not pick is not presented
  // as a pick.
  const bool emptied = std::ranges::find(schema.guessed, slot.name) != schema.guessed.end();
  const std::vector<Ref> held = emptied ? std::vector<Ref>{} : schema.kind.picks(slot.name);
  const std::string label = gen::slot_label(slot.name);
  Row::Slot well;
  well.act = Act::app(ac::Action{ac::FeatureSlot{i}});
  well.label = label;
  well.hints = {slot.prompt};
  well.active = schema.open == i;
  // The removal is addressed by slot and by position in that slot, so chips must be pushed in the
  // order of held.
  const auto unpick = [&](std::size_t at) { return Act::app(ac::Action{ac::FeatureUnpick{i, at}}); };
  if (listed_type(slot.accepts)) {
    const auto candidates = gen::candidates(labels.part, core, i);
    const auto held_at = [&](const Ref& ref) {
      return std::ranges::find_if(candidates, [&](const auto& c) { return c.first == ref; });
    };
    if (slot.count == ombric_part::schema::PickCount::One) {
      Row::Menu m;
      m.label = label;
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        m.options.push_back(candidates[c].second);
        m.acts.push_back(Act::app(ac::Action{ac::FeatureListed{i, c}}));
        // Only the first candidate that is held becomes the chosen one. The options and actions
        // are still pushed for every candidate, keeping the two lists in step.
        if (!m.chosen && std::ranges::find(held, candidates[c].first) != held.end()) {
          m.chosen = c;
          m.shown = candidates[c].second;
        }
      }
      // With nothing chosen, the closed menu shows the slot's prompt in place of a value.
      if (!m.chosen) m.shown = std::string(slot.prompt);
      rows.push_back(Row{std::move(m)});
      return;
    }
    for (std::size_t at = 0; at < held.size(); ++at) {
      const auto known = held_at(held[at]);
      // A held reference that is no longer among the candidates still gets a chip, worded by
      // ref_label. Leaving it out would hide it and give the chips after it the wrong removal
      // position.
      well.chips.push_back(held_chip(known != candidates.end() ? known->second : gen::ref_label(labels.part, held[at])));
      well.removes.push_back(unpick(at));
    }
    rows.push_back(Row{std::move(well)});
    Row::Menu add;
    add.shown = "Add " + base::lower(label);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      // References already held are not offered again. The action keeps the position in
      // candidates, not in the menu: with A, B and C listed and B held, the menu shows A and C and
      // sends 0 and 2.
      if (std::ranges::find(held, candidates[c].first) != held.end()) continue;
      add.options.push_back(candidates[c].second);
      add.acts.push_back(Act::app(ac::Action{ac::FeatureListed{i, c}}));
    }
    add.plain = true;
    // Once every candidate is held, or when there are none, the add menu is left out.
    if (!add.options.empty()) rows.push_back(Row{std::move(add)});
    return;
  }
  for (std::size_t at = 0; at < held.size(); ++at) {
    well.chips.push_back(held_chip(labels.held(held[at])));
    well.removes.push_back(unpick(at));
  }
  // A half-finished pick is shown after the held ones, at the position just past them: with two
  // held, its removal is sent for position 2. An empty label adds neither the chip nor the
  // removal.
  if (schema.half && schema.half->first == slot.name) {
    std::string text = labels.half(schema.half->second);
    if (!text.empty()) {
      well.chips.push_back(held_chip(std::move(text)));
      well.removes.push_back(unpick(held.size()));
    }
  }
  rows.push_back(Row{std::move(well)});
}

// No grid means no section. A grid without columns still gives a section, holding only the text
// that says what to pick first.
std::optional<Section> table_section(const ombric_part::part::Part& part, const ombric_core::form::Form& core) {
  const auto grid = gen::grid(part, core);
  if (!grid) return std::nullopt;
  const bool original = grid->position_table;
  std::vector<Row> rows;
  if (grid->columns.empty()) {
    rows.push_back(Row{Row::Text{"Pick the features to repeat: each copy's values are theirs and their sketches' numbers."}});
  } else {
    if (grid->note) rows.push_back(Row{Row::Text{*grid->note}});
    Row::Grid g;
    for (const auto& column : grid->columns) g.columns.push_back(column.first);
    // A position table that is down to its original row gets no remove action, so the last
    // position cannot be taken away.
    const bool lone = original && grid->cells.size() == 1;
    for (std::size_t l = 0; l < grid->cells.size(); ++l) {
      GridRow row;
      // The original occupies row 0 of a position table, so row l is copy l there and copy l + 1
      // elsewhere. Three rows read "Original", "Copy 1", "Copy 2" in the first case and "Copy 1"
      // to "Copy 3" in the second.
      row.label = original && l == 0 ? std::string("Original") : "Copy " + std::to_string(original ? l : l + 1);
      const auto& values = grid->cells[l];
      // The shorter of the two lengths bounds the loop, so a row with too few values just gets
      // fewer cells and one with too many is cut at the columns.
      for (std::size_t c = 0; c < std::min(grid->columns.size(), values.size()); ++c) {
        fields::ValueSpec cell;
        // The key counts rows and columns from zero and takes no notice of the label: outside a
        // position table, "cell:0:1" is the second column of "Copy 1".
        cell.key = "cell:" + std::to_string(l) + ":" + std::to_string(c);
        cell.label = grid->columns[c].first + " \u00b7 " + row.label;
        cell.value = values[c];
        cell.kind = kind_of_unit(grid->columns[c].second);
        row.cells.push_back(std::move(cell));
      }
      if (!lone) row.remove = Act::app(ac::Action{ac::FeatureRow{l}});
      g.rows.push_back(std::move(row));
    }
    rows.push_back(Row{std::move(g)});
    // The same action serves both purposes: with a row number it removes that row, and without one
    // it adds a copy.
    rows.push_back(Row{Row::Link{Act::app(ac::Action{ac::FeatureRow{std::nullopt}}), "+ Add copy", std::nullopt}});
  }
  return Section::new_(original ? "Positions" : "Copies", std::move(rows));
}

}  // namespace

// The page is built in a fixed order: the method, the picks, the table of copies and the options,
// with empty parts left out. Without a schema, its info or a design there is nothing to describe,
// and the page comes back empty.
Page Form::schema(const Form& form, const ombric_core::form::Form& core) {
  if (!core.schema || form.design == nullptr || core.schema->info == nullptr) return {};
  const ombric_core::schema_form::SchemaForm& schema = *core.schema;
  const ombric_part::schema::FeatureInfo& info = *schema.info;
  const ombric_part::part::Part& part = form.design->part();
  const PickLabels labels{form, form.design, part, schema};
  Page page;

  if (const auto* family = info.family()) {
    const auto methods = gen::methods(family->key);
    // A family with a single method gives no choice, so the popup is dropped.
    if (methods.size() >= 2) {
      std::vector<std::string> titles;
      std::size_t current = 0;
      for (std::size_t m = 0; m < methods.size(); ++m) {
        titles.emplace_back(methods[m].second);
        if (methods[m].first == schema.kind.key()) current = m;
      }
      std::vector<Row> rows;
      rows.push_back(choice_popup("Type", std::move(titles), current, "method", std::nullopt));
      page.sections.push_back(Section::new_("Type", std::move(rows)));
    }
  }

  std::vector<Row> slots;
  for (std::size_t i = 0; i < info.picks.size(); ++i) {
    // Hidden slots are skipped, but i still counts them. The actions made in slot_rows carry i as
    // the slot's index in info.picks, so a counter of the visible slots would address the wrong
    // one.
    if (!schema.shown(info.picks[i].shown_when)) continue;
    slot_rows(labels, core, i, info.picks[i], slots);
  }
  if (!slots.empty()) page.sections.push_back(Section::new_("Picks", std::move(slots)));

  if (auto table = table_section(part, core)) page.sections.push_back(std::move(*table));

  std::vector<Row> options;
  for (const auto& number : info.numbers) {
    if (!schema.shown(number.shown_when)) continue;
    std::optional<double> typed;
    for (const auto& n : schema.numbers) {
      if (n.name == number.name) {
        // The text is trimmed before it is parsed. When no number comes out of it, typed stays
        // empty and the default is used.
        typed = ombric_part::storage::finite(base::trim(n.text));
        break;
      }
    }
    // Angle fields work in degrees while a default may be given in radians, so only the default is
    // converted: π/4 becomes 45. The text entered for the number is taken as it stands.
    const double fallback =
        number.unit == ombric_part::feature::Unit::Radians ? number.default_ * 57.29577951308232 : number.default_;
    options.push_back(value_row(form, number.label, kind_of_unit(number.unit), typed.value_or(fallback)));
  }
  for (const auto& choice : info.choices) {
    if (!schema.shown(choice.shown_when)) continue;
    std::vector<std::string> titles;
    std::size_t current = 0;
    const auto now = schema.kind.choice(choice.name);
    for (std::size_t o = 0; o < choice.options.size(); ++o) {
      titles.emplace_back(choice.options[o].label);
      // The first option stays current when the feature holds no value for this choice or one that
      // is not listed.
      if (now && choice.options[o].value == *now && current == 0) current = o;
    }
    options.push_back(choice_popup(std::string(choice.label), std::move(titles), current, choice.name, std::nullopt));
  }
  for (const auto& toggle : info.toggles) {
    if (!schema.shown(toggle.shown_when)) continue;
    Row::Check check;
    // The feature's own value comes first and the schema's default fills in when it has none. The
    // action below sends the opposite of what is shown.
    check.on = schema.kind.toggle(toggle.name).value_or(toggle.default_);
    check.act = Act::app(ac::Action{ac::Choose{std::string(toggle.name), check.on ? 0u : 1u}});
    check.label = std::string(toggle.label);
    options.push_back(Row{std::move(check)});
  }
  if (!options.empty()) page.sections.push_back(Section::new_("Options", std::move(options)));
  if (!page.sections.empty()) page.hint = "\u23ce Done adds it \u00b7 a click on a well picks into it";
  return page;
}

}  // namespace tarnel_fe::props::forms

// ---- pattern, plane and mirror ----

namespace tarnel_fe::props::forms {

namespace {

using ombric_core::commands::NeedKind;
using ombric_part::schema::PickType;

// Whatever does not ask for a direction counts as seed, including slots whose need is not a pick
// at all. Together with not_seed it splits the fill in two, so no slot is shown in both wells or
// in neither.
bool seed_slot(const ombric_core::slots::Slot& slot) {
  return slot.need.kind.tag != NeedKind::Tag::Pick || slot.need.kind.pick != PickType::Direction;
}
bool not_seed(const ombric_core::slots::Slot& slot) { return !seed_slot(slot); }
// A plane can be asked for in two ways, as a need of its own or as a pick of the plane type. Both
// have to be recognised, or the mirror form would list the plane among the seeds.
bool plane_slot(const ombric_core::slots::Slot& slot) {
  return slot.need.kind.tag == NeedKind::Tag::Plane ||
         (slot.need.kind.tag == NeedKind::Tag::Pick && slot.need.kind.pick == PickType::Plane);
}
bool not_plane(const ombric_core::slots::Slot& slot) { return !plane_slot(slot); }

// The value row of the name: typed, else what the reopened feature holds, else the default.
Row held_row(const Form& form, std::string_view name, expr::Kind kind, double fallback, bool primary = false) {
  if (form.design != nullptr && form.armed.feature) {
    const auto& state = form.design->part().state;
    if (const auto at = state.find(*form.armed.feature)) {
      // The value built into the feature only replaces the fallback. A typed value still wins,
      // because value_row looks for that first.
      if (const auto got = engine::command::built(state.features[*at].kind, name)) fallback = *got;
    }
  }
  return value_row(form, name, kind, fallback, primary);
}

void set_active(Row& row, bool active) { std::get<Row::Well>(row.kind).active = active; }

}  // namespace

// Two layouts share this function. Without input slots, the wells read the selection and the type
// comes from the form's memory; with slots, the wells show what the fill holds and the type is the
// command's choice. The two lists of types differ, so a number from one must not be read as the
// other's: 2 is "Follow holes" in the first and "Grid" in the second.
Page Form::pattern(const Form& form) {
  Page page;
  const ombric_core::slots::Fill* fill = form.armed.inputs.get();
  const engine::command::Command* command = form.command.get();
  if (fill == nullptr) {
    static constexpr std::array<std::string_view, 3> kTypes = {"Linear", "Circular", "Follow holes"};
    const std::uint64_t t = Opts::local(form.mem, "type", 0);
    std::vector<Row> rows;
    rows.push_back(Opts::local_popup(form.mem, kTypes, 0, KeyHint{"P", std::nullopt}));
    rows.push_back(Form::well_of(form, Seed{edited_item(form)}));
    if (t == 0 || t == 1) {
      Row::Well w;
      w.label = t == 0 ? "Along" : "Axis";
      if (t == 0) {
        w.hints = {"Edge or axis"};
      } else {
        w.hints = {"Axis or round edge", "Axis or edge"};
      }
      // Once there is something to repeat, the next pick belongs to the direction or axis.
      w.active = Form::has(form, Test::FeatureOrBody);
      rows.push_back(Row{std::move(w)});
    }
    rows.push_back(value_row(form, "Count", expr::Kind::Count, 4, true));
    if (t == 1) rows.push_back(value_row(form, "Total angle", expr::Kind::Angle, 360));
    if (t == 0) rows.push_back(value_row(form, "Spacing", expr::Kind::Length, starting(20)));
    if (t != 2) rows.push_back(Opts::direction(form.opts, "Reverse", "Reverse", "Reversed", true));
    page.sections.push_back(Section::new_("Pattern", std::move(rows)));
    return page;
  }
  // Without a command the pattern counts as a line, the first of kKinds.
  const std::uint64_t kind = command != nullptr ? command->choice("pattern") : 0;
  std::string direction = "Direction";
  if (command != nullptr) {
    direction = std::string(
        engine::command::well_of(*command, 0, PickType::Direction).first);
    // The command's wording for the direction well may be empty. The fallback then names what is
    // needed: an axis for a circular pattern, a direction for the others.
    if (direction.empty()) direction = kind == 1 ? "Axis" : "Direction";
  }
  const auto active = fill->active();
  // The predicate given to slot_items names what to leave out, so not_seed yields the seeds here
  // and seed_slot yields the direction below.
  Row seed = Form::well_of(form, "Seed", {"Features or bodies", "Features"}, slot_items(*fill, not_seed));
  set_active(seed, active && seed_slot(fill->slots[*active]));
  Row along = Form::well_of(form, direction, {"Edge, face or axis", "Edge or axis"}, slot_items(*fill, seed_slot));
  set_active(along, active && !seed_slot(fill->slots[*active]));
  Section seeds = picks("Seed", std::move(seed));
  // An empty well would otherwise show a count of 0. The direction's count is cleared whatever it
  // holds.
  if (seeds.count == 0) seeds.count.reset();
  page.sections.push_back(std::move(seeds));
  Section dir = picks(direction, std::move(along));
  dir.count.reset();
  page.sections.push_back(std::move(dir));
  const bool complete = within_bounds(*fill);
  const bool grid = kind == 2 && command != nullptr;
  if (grid) {
    Row::Well second;
    second.label = "Direction 2";
    // A grid's second direction is the command's target, not an input slot. That is why it takes
    // its chip from extra_chips and is left out of what within_bounds checks.
    second.chips = Form::extra_chips(form, command->target);
    for (auto& chip : second.chips) chip.removable = false;
    second.hints = {"Edge, face or axis", "Edge or axis"};
    // The second direction takes picks only after the slots are satisfied and only while it is
    // still empty, so it does not compete with the first two wells.
    second.active = complete && !command->target;
    std::vector<Row> rows;
    rows.push_back(Row{std::move(second)});
    rows.push_back(held_row(form, "Count 2", expr::Kind::Count, 3));
    rows.push_back(held_row(form, "Spacing 2", expr::Kind::Length, starting(20)));
    page.sections.push_back(Section::new_("Direction 2", std::move(rows)));
  }
  std::vector<Row> rows;
  static constexpr std::array<std::string_view, 3> kKinds = {"Line", "Circular", "Grid"};
  rows.push_back(named_popup("Type", kKinds, kind, "pattern"));
  rows.push_back(held_row(form, "Count", expr::Kind::Count, 3, true));
  if (kind == 1) {
    rows.push_back(held_row(form, "Total angle", expr::Kind::Angle, 360));
  } else {
    // A grid takes this branch too: this spacing belongs to its first direction, and "Spacing 2"
    // above to its second.
    rows.push_back(held_row(form, "Spacing", expr::Kind::Length, starting(20)));
  }
  rows.push_back(Opts::direction(form.opts, "Reverse", "Reverse", "Reversed", true));
  if (command != nullptr) {
    rows.push_back(choice_check("Separate parts", "separate", command->choice("separate") == 1));
  }
  page.sections.push_back(Section::new_("Pattern", std::move(rows)));
  // A grid is ready only with its second direction as well, which the slot bounds alone do not
  // show.
  if (complete && (!grid || command->target)) page.hint = "Type a count, or **\u23ce** Done";
  return page;
}

// Without input slots, the type popup decides which value is asked for. With them, the kind of
// plane follows from what was picked: the alternative the fill has matched and, for an angled
// plane, the edge held as the command's target.
Page Form::plane(const Form& form) {
  Page page;
  const ombric_core::slots::Fill* fill = form.armed.inputs.get();
  if (fill == nullptr) {
    static constexpr std::array<std::string_view, 4> kTypes = {"Offset", "Angle", "Midplane", "Through 3 points"};
    const std::uint64_t t = Opts::local(form.mem, "type", 0);
    std::vector<Row> rows;
    rows.push_back(Opts::local_popup(form.mem, kTypes, 0, {}));
    rows.push_back(Form::well_of(form, "Reference", {"Face, or points and lines", "Face or points"},
                                 Faces{edited_item(form)}));
    // Only an offset and an angle need a number. A midplane and a plane through three points
    // follow from their references, so they get no value row.
    if (t == 0) rows.push_back(value_row(form, "Offset", expr::Kind::Length, starting(20), true));
    if (t == 1) rows.push_back(value_row(form, "Angle", expr::Kind::Angle, 45, true));
    rows.push_back(Opts::direction(form.opts, "Flip", "Flip", "Flipped", t <= 1));
    page.sections.push_back(Section::new_("Plane", std::move(rows)));
    if (Form::has(form, Test::Face)) page.hint = "Type a value, or **\u23ce** Done";
    return page;
  }
  static constexpr std::array<std::string_view, 4> kWays = {"Offset", "Square to an edge", "Midplane",
                                                            "Through 3 points"};
  const engine::command::Command* command = form.command.get();
  const std::optional<Item> about = command != nullptr ? command->target : std::nullopt;
  const std::size_t way = fill->alternative;
  // A target overrides the matched alternative. An alternative beyond the list is named "Offset",
  // in line with the way > 3 test below that gives it an offset field.
  const std::string type = about ? "At an angle" : std::string(way < kWays.size() ? kWays[way] : kWays[0]);
  Row reference = Form::well_of(form, "Reference", {"Face, or points and lines", "Face or points"},
                                slot_items(*fill, nullptr));
  set_active(reference, fill->active().has_value());
  std::vector<Row> rows;
  rows.push_back(Row::kv("Type", type));
  rows.push_back(std::move(reference));
  page.sections.push_back(Section::new_("Reference", std::move(rows)));
  std::string hint = "**\u23ce** Done";
  if (about) {
    Row::Well w;
    w.label = "About";
    w.chips.push_back({Form::chip(form.design, form.doc, *about), false, false});
    w.hints = {"Edge"};
    std::vector<Row> angled;
    angled.push_back(Row{std::move(w)});
    angled.push_back(value_row(form, "Angle", expr::Kind::Angle, 45, true));
    page.sections.push_back(Section::new_("At an angle", std::move(angled)));
    hint = "Type an angle, or **\u23ce** Done";
  } else if (way == 0 || way > 3) {
    std::vector<Row> offset;
    offset.push_back(value_row(form, "Offset", expr::Kind::Length, starting(20), true));
    page.sections.push_back(Section::new_("Offset", std::move(offset)));
    hint = "Type an offset, click an edge, or **\u23ce** Done";
  }
  // The hint is worked out for the kind of plane but shown only once the references are complete.
  if (within_bounds(*fill)) page.hint = std::move(hint);
  return page;
}

// The seed and the plane share one fill and are told apart by plane_slot. Without a fill, the seed
// is read from the selection and the plane well has no chips, only a prompt.
Page Form::mirror(const Form& form) {
  Page page;
  const ombric_core::slots::Fill* fill = form.armed.inputs.get();
  Row seed = fill != nullptr ? Form::well_of(form, "Seed", {"Features or bodies", "Features"}, slot_items(*fill, plane_slot))
                             : Form::well_of(form, Seed{edited_item(form)});
  Row plane = Row{Row::Well{}};
  if (fill != nullptr) {
    const auto active = fill->active();
    // The active slot belongs to exactly one of the two wells, so at most one is marked. With no
    // active slot, neither is, whatever the default in well() had set.
    set_active(seed, active && !plane_slot(fill->slots[*active]));
    plane = Form::well_of(form, "Plane", {"Plane or flat face", "Plane or face"}, slot_items(*fill, not_plane));
    set_active(plane, active && plane_slot(fill->slots[*active]));
  } else {
    Row::Well w;
    w.label = "Plane";
    w.hints = {"Plane or flat face", "Plane or face"};
    // The plane is asked for once something to mirror is selected. The feature being edited does
    // not count, as Form::has leaves it out.
    w.active = Form::has(form, Test::FeatureOrBody);
    plane = Row{std::move(w)};
  }
  Section seeds = picks("Seed", std::move(seed));
  if (seeds.count == 0) seeds.count.reset();
  page.sections.push_back(std::move(seeds));
  Section where = picks("Mirror plane", std::move(plane));
  where.count.reset();
  page.sections.push_back(std::move(where));
  // The hint needs a fill with its slots within bounds; the layout without slots never shows it.
  if (fill != nullptr && within_bounds(*fill)) page.hint = "**\u23ce** Done, or pick another plane";
  return page;
}

}  // namespace tarnel_fe::props::forms
