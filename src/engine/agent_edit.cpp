// The agent's "feature.edit": named values of a feature (its numeric fields, or a sketch's dimensions) set
// to numbers or formulas, one change sentence per value.
#include <cmath>
#include <utility>
#include <vector>

#include "base/decimal.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/model.hpp"
#include "params/units.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::agent {

namespace {

using ombric_core::commands::host::same_name;
using ombric_part::part::Part;
namespace fk = ombric_part::feature;

// Angles are typed and shown in degrees, while Unit::Radians fields hold radians: 30 typed is
// stored as 30 * 0.01745... = about 0.5236, and kToDegrees turns a stored value back for the
// change sentence.
constexpr double kToRadians = 0.017453292519943295;
constexpr double kToDegrees = 57.29577951308232;

// Tried only when no field has the key's name; the first match wins.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"radius", "size"}, {"distance", "size"}, {"depth", "distance"}, {"wall", "thickness"}, {"total_angle", "angle"},
};

// Radians and Degrees both give Angle, so the kind alone doesn't tell how a field stores its
// number; feature_edit looks at the unit again before it converts. Units without a case here are
// read as counts.
params::Kind quantity_of(fk::Unit unit) {
  switch (unit) {
    case fk::Unit::Length:
      return params::Kind::Length;
    case fk::Unit::Radians:
    case fk::Unit::Degrees:
      return params::Kind::Angle;
    default:
      return params::Kind::Count;
  }
}

// The N of "d" N, with an optional "+" after the "d".
std::optional<std::uint64_t> dimension_number(std::string_view name) {
  // "d12" and "d+12" both give 12; "d", "d-1" and "12" give nothing. The digit check also keeps
  // field names that merely begin with "d", such as "distance", from being taken for dimensions.
  if (!name.starts_with('d')) return std::nullopt;
  name.remove_prefix(1);
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  for (const char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  return base::parse_whole<std::uint64_t>(name);
}

const ombric_part::review::FieldValue* field_named(const std::vector<ombric_part::review::FieldValue>& fields,
                                                   std::string_view key) {
  // The result points into the caller's vector, which must outlive it. Own names come before
  // aliases: "distance" finds a "distance" field if there is one and is tried as "size" otherwise.
  for (const auto& f : fields)
    if (same_name(f.field.name, key)) return &f;
  for (const auto& [from, to] : kAliases) {
    if (!same_name(from, key)) continue;
    for (const auto& f : fields)
      if (same_name(f.field.name, to)) return &f;
    // The search ends at the first alias whose key matches, even when its target field is absent.
    // Aliases aren't chained: "depth" leads to "distance" but not on to "size".
    return nullptr;
  }
  return nullptr;
}

// "draft_angle" → "Draft angle".
std::string field_words(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '_') c = ' ';
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

}  // namespace

std::string values_of(const Part& part, std::uint64_t feature) {
  // The id is looked up first, so one that isn't in the state gives the fallback text without a
  // call to field_values.
  if (!part.state.find(feature)) return "none (ombric show lists what it has)";
  std::vector<std::string> names;
  for (const auto& f : part.field_values(feature)) names.push_back(f.field.name);
  if (names.empty()) return "none (ombric show lists what it has)";
  return joined(names);
}

Outcome feature_edit(Part& part, const Invocation& line) {
  const auto id = feature_arg(part.state.features, line);
  if (!id) return std::unexpected(id.error());
  const std::string label = part.feature_label(*id);
  const std::string f_id = "f" + std::to_string(*id);
  bool unlink = false;
  std::vector<std::pair<std::string, std::string>> edits;
  for (const auto& [key, value] : line.args) {
    if (key == "unlink") {
      // One unlink=true switches unlinking on for every edit of the call, wherever it stands among
      // the arguments; a later unlink=false doesn't switch it off.
      unlink = unlink || value == "true";
    } else if (key != "id") {
      edits.emplace_back(key, value);
    }
  }
  if (edits.empty()) return std::unexpected("feature.edit needs a value: " + values_of(part, *id));
  const double factor = params::units::factor_of(part);
  std::vector<std::string> sentences;
  for (const auto& [key, value] : edits) {
    // The feature and its fields are read again for each value, because an earlier edit in the
    // same call may have committed a new state. kind and sketch refer into that state, so don't
    // read through them after this round's edit.
    const auto at = part.state.find(*id);
    if (!at) return std::unexpected("no feature " + f_id + " on this design");
    const fk::FeatureKind& kind = part.state.features[*at].kind;
    const auto* sketch = kind.as<fk::FeatureKind::Sketch>();
    const auto fields = part.field_values(*id);
    const auto* found = field_named(fields, key);
    if (found == nullptr) {
      if (sketch != nullptr) {
        // Driven dimensions get their own message, since the list of settable values wouldn't tell
        // the user why this one is refused.
        if (const auto n = dimension_number(key); n && sketch->sketch->driven.contains(*n))
          return std::unexpected(key + " of " + label + " is a driven dimension: it reads the drawing, nothing sets it");
      }
      return std::unexpected(label + " has no value " + key + " \u00b7 its values: " + values_of(part, *id) +
                             " \u00b7 next: ombric show " + f_id);
    }
    const std::string field = found->field.name;
    const double old_value = found->field.value;
    const fk::Unit unit = found->field.unit;
    // A plain number and a flag: GCC 12's release build misreads an optional here as maybe unset.
    const std::optional<std::uint64_t> numbered = sketch != nullptr ? dimension_number(field) : std::nullopt;
    const bool is_dimension = numbered.has_value();
    const std::uint64_t dimension = numbered.value_or(0);
    std::optional<std::string> formula = found->expression;
    // For a sketch the formula comes from the sketch's own expressions, keyed by dimension number,
    // and not from the field's expression.
    if (sketch != nullptr) {
      formula.reset();
      if (is_dimension)
        if (const auto* held = sketch->sketch->expressions.get(dimension)) formula = *held;
    }
    const params::Kind quantity = quantity_of(unit);
    const auto read = params::field_entry(part, value, quantity);
    if (!read) return std::unexpected(read.error());
    // A plain number over a formula would cut the link, so it needs unlink=true. A new formula
    // passes without it, because the value still follows one afterwards.
    if (formula && !read->formula && !unlink) {
      return std::unexpected(field + " of " + label + " follows " + params::shown_formula(*formula) +
                             " \u00b7 next: ombric set '" + joined(ombric_part::params::names(*formula)) +
                             "=...' (moves all it drives), or add unlink=true to set " + field + " alone");
    }

    // The change sentence.
    std::string words;
    // A dimension is called by its given name if it has one, else by what its constraint measures,
    // else by its field name such as "d3".
    if (sketch != nullptr && is_dimension) {
      if (const auto* name = sketch->sketch->dimension_names.get(dimension)) {
        words = *name;
      } else if (const auto* constraint = sketch->sketch->constraints.get(dimension)) {
        words = std::string(ombric_core::sketch_mode::quantity(*sketch->sketch, *constraint));
      } else {
        words = field;
      }
    } else if (field == "size" && (kind.key() == "blend.fillet" || kind.key() == "blend.chamfer")) {
      words = kind.key() == "blend.chamfer" ? "Distance" : "Radius";
    } else if (field == "distance" &&
               (kind.as<fk::FeatureKind::Extrude>() != nullptr || kind.as<fk::FeatureKind::ExtrudeEnds>() != nullptr)) {
      words = "Depth";
    } else {
      words = field_words(field);
    }
    // Only the old value of a radians field is converted: the entry reader already gives the new
    // one in degrees. Lengths need the design's unit factor on both.
    double shown_old = old_value, shown_new = read->value;
    if (unit == fk::Unit::Length) {
      shown_old *= factor;
      shown_new *= factor;
    } else if (unit == fk::Unit::Radians) {
      shown_old *= kToDegrees;
    }
    std::optional<std::string_view> typed;
    if (read->formula) typed = *read->formula;
    // The sentence is made before the edit, while part still holds the old value. It reaches the
    // caller only if the whole call succeeds.
    sentences.push_back(params::change(part, label + " " + words, typed, quantity, shown_old, shown_new));

    // The edit itself.
    if (sketch == nullptr) {
      if (read->formula) {
        if (const auto bound = part.bind(*id, field, *read->formula); !bound) return std::unexpected(bound.error());
        continue;
      }
      // Unbinding has to come before the state is copied below. A copy taken earlier would miss
      // that change, and committing it would bring the earlier state back.
      if (found->expression)
        if (const auto freed = part.unbind(*id, field); !freed) return std::unexpected(freed.error());
      const auto index = part.index(*id);
      if (!index) return std::unexpected(index.error());
      auto next = part.state;
      const double stored = unit == fk::Unit::Radians ? read->value * kToRadians : read->value;
      if (const auto refused = next.features.edit(*index).kind.set_field(field, stored))
        return std::unexpected(*refused);
      // A number equal to the stored one leaves the copy equal to the current state, and then
      // nothing is committed.
      if (!(next == part.state)) part.commit(std::move(next));
      continue;
    }
    if (!is_dimension) return std::unexpected(field + " is not a dimension of " + label);
    std::optional<std::string_view> typed_formula;
    if (read->formula) typed_formula = *read->formula;
    if (const auto set = params::set_dimension(part, *id, dimension, typed_formula, read->value); !set) {
      // The test compares the whole error text of params::set_dimension, so the two wordings must
      // stay identical. If they drift apart, the user gets the general message further down
      // instead of the one with an example.
      if (set.error() == "Enter a finite positive value (angles may be signed).") {
        if (unit == fk::Unit::Length)
          return std::unexpected(field + " of " + label + " takes a length above 0, not " + value +
                                 " \u00b7 next: ombric do 'feature.edit id=" + f_id + " " + field + "=10 mm'");
        return std::unexpected(field + " of " + label + " takes a finite angle, not " + value +
                               " \u00b7 next: ombric do 'feature.edit id=" + f_id + " " + field + "=30 deg'");
      }
      return std::unexpected(label + " can't take " + field + "=" + value + ": " + set.error());
    }
  }
  return Done{*id, joined(sentences)};
}

}  // namespace tarnel_fe::engine::agent
