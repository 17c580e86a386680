// Feature labels, row names numbered by kind, generated hole names and the rule that keeps them in step,
// and the one-line summaries of features.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/numtext.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part {

namespace {

// Two decimals, half away from zero, without a negative zero, in the shortest form.
std::string name_number(double v) {
  // 3.14159 becomes 314.159, then 314, then 3.14.
  double rounded = std::round(v * 100.0) / 100.0;
  // -0.001 rounds to -0.0, which compares equal to 0.0, so the assignment swaps it for the
  // positive zero and no "-0" is shown.
  if (rounded == 0.0) rounded = 0.0;
  return base::display(rounded);
}

// A blind hole of diameter 6 and depth 10 made four times reads "⌀6 ↧10 ×4". Other depths leave
// out the ↧ part, and a count below 2 is not shown. The numbers carry no unit.
std::string hole_name(const cadkernel::ops::features::HoleSpec& spec, std::uint64_t count) {
  std::string out = "\u2300" + name_number(spec.diameter);
  if (const auto* blind = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec.depth.kind)) {
    out += " \u21a7" + name_number(blind->depth);
  }
  if (count >= 2) out += " \u00d7" + std::to_string(count);
  return out;
}

// The count and the word, with "s" unless the count is 1.
std::string summary_counted(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

// No value means that the kind does not generate names. A sketch hole without a row counts as one
// hole.
std::optional<std::string> feature::FeatureKind::generated_name() const {
  if (const auto* hole = as<Hole>()) return hole_name(hole->spec, hole->centers.size());
  if (const auto* hole = as<SketchHole>()) return hole_name(hole->spec, hole->row ? hole->row->count : 1);
  return std::nullopt;
}

// `before` is the feature as it was before the edit, or null when there is none. The order of the
// cases matters: an empty name asks for a generated one, a changed name is taken as the user's
// own, and only then is a generated name brought up to date.
void feature::Feature::settle_name_after(const Feature* before) {
  const auto generated = kind.generated_name();
  if (name.empty()) {
    if (generated) name = *generated;
    // A kind that generates nothing keeps its empty name, and the flag goes off.
    name_generated = generated.has_value();
    return;
  }
  // The name changed but the flag did not, so the new name was chosen by hand. From here on the
  // size of the hole no longer alters it.
  if (before != nullptr && before->name != name && before->name_generated == name_generated) {
    name_generated = false;
    return;
  }
  // Keeps the name in step with the sizes: after an edit from diameter 6 to 8, "⌀6" becomes "⌀8".
  if (name_generated && generated) name = *generated;
}

// Tells whether settle_name_after would change the name or the flag, without changing them. Its
// cases mirror that method one by one and in the same order, so a change to either must be made in
// both.
bool feature::Feature::name_unsettled(const Feature* before) const {
  const auto generated = kind.generated_name();
  if (name.empty()) return generated ? !generated->empty() || !name_generated : name_generated;
  if (before != nullptr && before->name != name && before->name_generated == name_generated) return name_generated;
  return name_generated && generated && name != *generated;
}

std::string part::Part::feature_label(std::uint64_t id) const {
  if (const auto at = state.find(id)) {
    const auto& f = state.features[*at];
    return f.name.empty() ? std::string(f.kind.info().label) : f.name;
  }
  // Names kept from deletion let a message still say which feature is gone; without one the
  // general wording below is used.
  if (const auto it = state.deleted_names.find(id); it != state.deleted_names.end()) return "deleted " + it->second;
  return "a deleted feature";
}

// Unnamed features are told apart by a number. Named and deleted ones are left to feature_label.
std::string part::Part::row_name(std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at || !state.features[*at].name.empty()) return feature_label(id);
  const auto key = state.features[*at].kind.key();
  std::size_t count = 0;
  // Counts features of the same kind up to and including this one, named ones too. With three of a
  // kind and the second named, the third is still number 3, so naming a feature does not renumber
  // the others.
  for (std::size_t i = 0; i <= *at; ++i) {
    if (state.features[i].kind.key() == key) ++count;
  }
  return std::string(state.features[*at].kind.info().label) + " " + std::to_string(count);
}

}  // namespace ombric_part

namespace ombric_part::part {

// No value is returned for an unknown id and for kinds that have no summary here.
std::optional<std::string> Part::feature_meta(std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at) return std::nullopt;
  using K = feature::FeatureKind;
  const auto& kind = state.features[*at].kind;
  // Lengths are in the part's unit.
  const std::string unit = " " + std::string(feature::name(state.meta.units));
  const auto length = [&unit](double v) { return name_number(v) + unit; };
  if (const auto* d = kind.as<K::Datum>()) return "at " + length(d->offset);
  if (const auto* e = kind.as<K::ExtrudeEnds>()) {
    using E = feature::Extent;
    // The summary describes the forward end alone.
    return std::visit(
        [&](const auto& end) -> std::string {
          using T = std::decay_t<decltype(end)>;
          if constexpr (std::is_same_v<T, E::Blind>) {
            // The sign is dropped, so a distance of -5 reads as 5.
            return length(std::fabs(end.distance)) + (e->symmetric ? " mid" : "");
          } else if constexpr (std::is_same_v<T, E::ThroughAll>) {
            return "through";
          } else if constexpr (std::is_same_v<T, E::UpToNext>) {
            return "up to next";
          } else if constexpr (std::is_same_v<T, E::UpToVertex>) {
            // A vertex is known by the faces that meet there; the feature of the first one stands
            // for it.
            return "up to " + row_name(end.vertex.faces[0].feature);
          } else if constexpr (std::is_same_v<T, E::OffsetFrom>) {
            return length(end.offset) + " from " + row_name(end.face.feature);
          } else {
            // Takes all remaining extents, so a new one must have a `face` member or get its own
            // branch above, or this will not compile.
            return "up to " + row_name(end.face.feature);
          }
        },
        e->forward.kind);
  }
  if (const auto* b = kind.as<K::Blend>()) {
    const std::string edges = " \u00b7 " + summary_counted(b->edges.size(), "edge");
    // A fillet reads "R2 · 3 edges", without a unit; the other blends show the size with its unit.
    if (b->kind == feature::BlendKind::Fillet) return "R" + name_number(b->size) + edges;
    return length(b->size) + edges;
  }
  const cadkernel::ops::features::HoleSpec* spec = nullptr;
  if (const auto* h = kind.as<K::Hole>()) spec = &h->spec;
  if (const auto* h = kind.as<K::SketchHole>()) spec = &h->spec;
  if (spec != nullptr) {
    if (const auto* blind = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec->depth.kind)) {
      return length(blind->depth);
    }
    return "through";
  }
  if (const auto* split = kind.as<K::Split>()) {
    const auto* fixed = std::get_if<feature::Placement::Plane>(&split->plane.kind);
    // Only a fixed plane has a position that can be read off here.
    if (fixed == nullptr) return std::nullopt;
    const auto& p = fixed->plane;
    const double size = std::sqrt(p.normal.dot(p.normal));
    // Distance of the plane from the origin along its normal, which need not have length 1: origin
    // (0, 0, 10) with normal (0, 0, 2) gives 20 / 2 = 10. A zero normal gives 0 instead of a
    // division by zero.
    return "at " + length(size > 0.0 ? p.origin.dot(p.normal) / size : 0.0);
  }
  if (const auto* shell = kind.as<K::Shell>()) {
    return length(shell->thickness) + " \u00b7 " +
           (shell->open.empty() ? std::string("closed") : std::to_string(shell->open.size()) + " open");
  }
  return std::nullopt;
}

}  // namespace ombric_part::part
