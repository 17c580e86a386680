// What a built feature reads back as in its verb's command: the option choices of an extrude or revolve
// form, and the values the feature stores for the form's field labels.
#include <algorithm>

#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_readback {

namespace fk = ombric_part::feature;

// The side's enum value doubles as the choice index, so a form without a thin wall reads 0, the
// same as one on the side numbered 0.
std::uint64_t wall_side(const ombric_core::form::Form& form) {
  return form.thin ? static_cast<std::uint64_t>(form.thin->side) : 0;
}

// Only a Blind extent holds a plain distance; another kind gives nullopt, and the label then gets
// no value.
std::optional<double> blind(const fk::Extent& extent) {
  const auto* b = std::get_if<fk::Extent::Blind>(&extent.kind);
  return b != nullptr ? std::optional(b->distance) : std::nullopt;
}

}  // namespace command_readback

// Pairs a choice name with the index of its selected entry. A form with a taper whose flag is
// false and a through-all second side reads draft 1 and second side 2.
std::vector<std::pair<std::string, std::uint64_t>> extrude_choices(const ombric_core::form::Form& form,
                                                                   const ombric_part::feature::FeatureKind& kind,
                                                                   std::uint64_t start) {
  // The caller's start counts only when the kind folds to ExtrudeEnds; otherwise 0 is reported
  // whatever was passed.
  const bool plain = kind.canonical().as<ombric_part::feature::FeatureKind::ExtrudeEnds>() != nullptr;
  return {{"draft", !form.taper ? 0 : (form.taper->second ? 2 : 1)},
          {"second side", !form.second ? 0 : (form.second->through_all ? 2 : 1)},
          {"wall side", command_readback::wall_side(form)},
          {"start", plain ? start : 0}};
}

std::vector<std::pair<std::string, std::uint64_t>> revolve_choices(const ombric_core::form::Form& form) {
  return {{"two angles", form.angle2 ? 1 : 0},
          {"revolve thin", form.thin ? 1 : 0},
          {"wall side", command_readback::wall_side(form)}};
}

// Extrudes and revolves are matched on their canonical form, chamfers and patterns on the kind as
// stored, and other kinds through the verb_values table. Nullopt means the feature stores nothing
// under that label.
std::optional<double> built(const ombric_part::feature::FeatureKind& kind, std::string_view label) {
  namespace fk = ombric_part::feature;
  using command_readback::blind;
  const fk::FeatureKind folded = kind.canonical();
  // This branch returns for unmatched labels too, so an extrude's label never reaches the table
  // lookup at the end.
  if (const auto* e = folded.as<fk::FeatureKind::ExtrudeEnds>()) {
    if (label == "Depth") return blind(e->forward);
    if (label == "Offset") {
      const auto* o = std::get_if<fk::Extent::OffsetFrom>(&e->forward.kind);
      return o != nullptr ? std::optional(o->offset) : std::nullopt;
    }
    if (label == "Wall" && e->thin) return e->thin->thickness;
    if (label == "Draft angle" && e->taper) return e->taper->angle;
    if (label == "Depth 2" && e->backward) return blind(*e->backward);
    if (label == "Start distance") return e->start_offset;
    return std::nullopt;
  }
  if (const auto* r = folded.as<fk::FeatureKind::RevolveEnds>()) {
    if (label == "Angle") return r->angle;
    if (label == "Angle 2") return r->angle2;
    if (label == "Wall" && r->thin) return r->thin->thickness;
    return std::nullopt;
  }
  if (const auto* c = kind.as<fk::FeatureKind::Chamfer>()) {
    if (label == "Distance") return c->distance;
    // The variant holds one alternative, so at most one of these pointers is set: "Distance 2" on
    // a distance-and-angle chamfer reads nullopt.
    const auto* d = std::get_if<fk::ChamferOther::Distance>(&c->other.kind);
    const auto* a = std::get_if<fk::ChamferOther::Angle>(&c->other.kind);
    if (label == "Distance 2" && d != nullptr) return d->distance;
    if (label == "Angle" && a != nullptr) return a->angle;
    return std::nullopt;
  }
  // Unlike the branches above, this one falls through, so a pattern's other labels are still
  // looked up in the table.
  if (const auto* p = kind.as<fk::FeatureKind::Pattern>()) {
    if (const auto* round = std::get_if<fk::Pattern::Circular>(&p->pattern.kind)) {
      if (label == "Total angle") return round->angle;
    }
  }
  const auto values = verb_values();
  // The first row with the label supplies the key that is then searched for among the kind's named
  // fields.
  const auto row = std::find_if(values.begin(), values.end(), [&](const VerbValue& v) { return v.label == label; });
  if (row == values.end()) return std::nullopt;
  for (const auto& field : kind.fields())
    if (field.name == row->key) return field.value;
  return std::nullopt;
}

}  // namespace tarnel_fe::engine::command
