// The slot rows a form shows, and switching a form to another method of its command.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using K = FormKind;
using F = SlotField;
using Pick = selection::Pick;
using Ref = ombric_part::form::Ref;

// Indexed by the number units_of returns. The bound of 4 is written out again in fill_row, so a
// new unit needs a word here and a new bound there.
constexpr std::array<std::string_view, 4> UNIT_WORDS{"mm", "cm", "m", "in"};
constexpr std::array<std::string_view, 3> AXIS_TEXTS{"X axis", "Y axis", "Z axis"};

std::uint8_t units_of(const pp::Part& part) { return static_cast<std::uint8_t>(part.state.meta.units); }

// A picked axis wins over the world axis. It is named from the pick it came from, and if no pick
// was kept a fixed phrase is used, so the text is not empty in that case either.
std::string axis_text(const Form& form, const pp::Part& part) {
  std::string text;
  if (!form.picked_axis)
    text = AXIS_TEXTS[form.world_axis.value < 3 ? form.world_axis.value : 0];
  else if (!form.picked_axis->pick)
    text = "Axis from the model";
  else
    text = form.picked_axis->pick->label(part);
  // Only these three kinds say in the row that the direction is reversed; for the others flip
  // leaves the text unchanged.
  if (form.flip &&
      (form.kind.value == K::LinearPattern || form.kind.value == K::CircularPattern || form.kind.value == K::MoveFace))
    text += ", reversed";
  return text;
}

// Appends to row.fills (the text) and row.picks (what can be matched in the viewport). The two
// lists need not have the same length: features and positions add text without a pick, and an
// empty field adds nothing, which leaves the slot shown as unfilled.
void fill_row(command::Slot& row, const Form& form, const pp::Part& part, SlotField field) {
  switch (field) {
    case F::Plane:
    case F::DrillFace:
      if (form.plane) {
        // A plane without a name adds no text, yet if it lies on a face the pick below is still
        // recorded.
        if (std::string name = plane_name(part, *form.plane); !name.empty()) row.fills.push_back(std::move(name));
        if (const auto* face = std::get_if<fk::Placement::Face>(&form.plane->kind))
          row.picks.push_back(Pick::Face{face->face});
      }
      break;
    case F::Positions: {
      const std::uint8_t units = units_of(part);
      // A unit number of 4 or more reads as the last word: 7 becomes index 3, "in".
      const std::string_view word = UNIT_WORDS[units < 4 ? units : 3];
      for (const auto& [x, y] : form.positions)
        row.fills.push_back("X " + display_length(units, x) + ", Y " + display_length(units, y) + " " +
                            std::string(word));
      break;
    }
    case F::Faces:
      for (const auto& face : form.faces) {
        row.fills.push_back(part.face_label(face));
        row.picks.push_back(Pick::Face{face});
      }
      break;
    case F::Face:
      if (form.face) {
        row.fills.push_back(part.face_label(*form.face));
        row.picks.push_back(Pick::Face{*form.face});
      }
      break;
    case F::Edges:
      for (const auto& edge : form.edges) {
        row.fills.push_back(part.edge_label(edge));
        row.picks.push_back(Pick::Edge{edge});
      }
      break;
    case F::Ids:
      for (const std::uint64_t id : form.features) row.fills.push_back(part.feature_label(id));
      break;
    case F::Sections:
      for (const auto& section : form.sections) row.fills.push_back(part.feature_label(section.first));
      break;
    case F::Path:
      if (form.path) row.fills.push_back(part.feature_label(*form.path));
      break;
    case F::Sketch:
      if (form.sketch) row.fills.push_back(part.feature_label(*form.sketch));
      break;
    case F::Axis:
      // The axis row has text even when nothing was picked, since a world axis is in force by
      // then. The pick is added only when the axis came from one.
      row.fills.push_back(axis_text(form, part));
      if (form.picked_axis && form.picked_axis->pick) row.picks.push_back(*form.picked_axis->pick);
      break;
    case F::At:
      if (form.at) {
        row.fills.push_back(form.at->label(part));
        row.picks.push_back(*form.at);
      }
      break;
    case F::Regions:
    case F::SketchAndRegions:
      // Regions mean something only within their sketch, so both must be present. Two regions read
      // as the sketch's label plus " (2 regions)", one as " (1 region)".
      if (form.sketch && !form.regions.empty()) {
        const std::size_t n = form.regions.size();
        row.fills.push_back(part.feature_label(*form.sketch) + " (" + std::to_string(n) + " region" +
                            (n == 1 ? "" : "s") + ")");
      }
      break;
    case F::None: break;
  }
}

// The viewport pick a stored reference stands for: its face, edge or vertex, or what an axis was taken from.
std::optional<Pick> pick_for(const Ref& ref) {
  if (const auto* face = std::get_if<Ref::Face>(&ref.kind)) return Pick::Face{face->face};
  if (const auto* edge = std::get_if<Ref::Edge>(&ref.kind)) return Pick::Edge{edge->edge};
  if (const auto* vertex = std::get_if<Ref::Vertex>(&ref.kind)) return Pick::Vertex{vertex->vertex};
  // A placement counts as a pick only when it lies on a face; other planes have no face to match
  // and give none.
  if (const auto* placed = std::get_if<Ref::Placement>(&ref.kind)) {
    if (const auto* face = std::get_if<fk::Placement::Face>(&placed->placement.kind)) return Pick::Face{face->face};
    return std::nullopt;
  }
  if (const auto* axis = std::get_if<Ref::Axis>(&ref.kind)) {
    // An axis taken along a connector leads back to the pick behind that connector. Other axes,
    // and reference kinds not tested here, end at the nullopt below.
    if (const auto* along = std::get_if<fk::AxisRef::Along>(&axis->axis.kind)) return pick_of(along->connector);
  }
  return std::nullopt;
}

}  // namespace

// Builds the rows in two passes. The first fills them, from the schema or from the slot table; the
// second gives every row that has picks one state per pick, in the same order, so states[i]
// belongs to picks[i].
std::vector<command::Slot> Form::slots(const pp::Part& part) const {
  std::vector<command::Slot> rows;
  std::optional<std::vector<ombric_part::edit_refs::PickStatus>> status;
  // Stored pick states exist only for a feature being edited. Without them each pick keeps a
  // default PickState.
  if (editing) {
    if (auto listed = part.pick_status(*editing)) status = std::move(*listed);
  }
  if (schema) {
    rows = schema->slots(part);
  } else {
    std::vector<const SlotSpec*> shown;
    for (const SlotSpec& spec : slot_table(kind)) {
      // A sweep shows its axis row only while its orientation follows an axis.
      if (kind.value == K::Sweep && spec.field == F::Axis && orient != SweepOrient::Axis) continue;
      shown.push_back(&spec);
    }
    // Stable, so specs with equal order stay in table order. Pointers are sorted, leaving the
    // shared table untouched.
    std::ranges::stable_sort(shown, {}, &SlotSpec::order);
    for (const SlotSpec* spec : shown) {
      command::Slot shown_row;
      shown_row.label =
          kind.value == K::MoveBody && spec->field == F::Axis && rotate ? std::string_view("Axis") : spec->label;
      shown_row.order = spec->order;
      fill_row(shown_row, *this, part, spec->field);
      // Region rows carry no picks, so the pass below skips them and their state has to be set
      // here. The first stored region that is not ok and is still chosen in the form decides the
      // row; one the user has since dropped no longer counts.
      if (status && (spec->field == F::Regions || spec->field == F::SketchAndRegions)) {
        for (const auto& entry : *status) {
          const auto* region = std::get_if<Ref::Region>(&entry.value.kind);
          if (region == nullptr || entry.state.ok() || std::ranges::find(regions, region->key) == regions.end())
            continue;
          shown_row.states = {entry.state};
          break;
        }
      }
      rows.push_back(std::move(shown_row));
    }
  }
  for (auto& picked_row : rows) {
    // Rows without picks keep the states they already have, which is what preserves the region
    // state set above.
    if (picked_row.picks.empty()) continue;
    picked_row.states.clear();
    for (const Pick& pick : picked_row.picks) {
      ombric_part::edit_refs::PickState state;
      if (status) {
        for (const auto& entry : *status) {
          // Matching is by value, and the first stored reference standing for the same pick wins.
          // A pick added since the feature was stored finds no match and keeps the default state.
          if (const auto stands = pick_for(entry.value); stands && *stands == pick) {
            state = entry.state;
            break;
          }
        }
      }
      picked_row.states.push_back(std::move(state));
    }
  }
  return rows;
}

Form Form::switch_method(const pp::Part& part, const FormKind& target) const {
  // Within a schema the form is copied whole, so values outside the schema survive the switch. If
  // the schema has no such method, the general route below takes over.
  if (schema && target.value == K::Schema) {
    if (auto moved = schema->with_method(target.key)) {
      Form form = *this;
      form.kind = target;
      form.schema = std::move(*moved);
      return form;
    }
  }
  // The general route flattens the picks of all rows, in row order, and lets the new form sort
  // them into its own slots.
  std::vector<Pick> picks;
  for (const auto& shown_row : slots(part))
    picks.insert(picks.end(), shown_row.picks.begin(), shown_row.picks.end());
  Form form = new_(target, part, picks);
  // Sketch and regions never appear among the picks, so they are handed over separately, here as
  // fields and below as schema references.
  if (!form.schema) {
    if (sketch) form.sketch = sketch;
    if (!regions.empty()) form.regions = regions;
    form.distance = distance;
  } else if (sketch) {
    const std::array<Ref, 1> chosen{Ref{Ref::Feature{*sketch}}};
    // Regions belong to the sketch, so they are set only after the new schema has accepted it. A
    // refusal of the regions is ignored and leaves that slot as it was.
    if (form.schema->set("sketch", chosen) && !regions.empty()) {
      std::vector<Ref> keys;
      keys.reserve(regions.size());
      for (const auto& key : regions) keys.emplace_back(Ref::Region{key});
      (void)form.schema->set("regions", keys);
    }
  }
  return form;
}

}  // namespace ombric_core::form
