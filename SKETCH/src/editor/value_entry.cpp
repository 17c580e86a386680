// The open value entry as the host shows it, and giving it up.
#include <optional>
#include <string>
#include <utility>

#include "ombric_sketch/editor.hpp"
#include "typed_value.hpp"

namespace ombric_sketch::editor {

using host::DimensionEntry;
using host::DimensionFailure;

// Emptying value_edit before the test means that cancelling with no entry open changes neither the
// selection nor the status.
void Editor::cancel_value() {
  std::optional<ValueEdit> taken = std::exchange(value_edit, std::nullopt);
  if (!taken) return;
  // The selection survives only when an existing dimension was being edited with a tool other than
  // SmartDimension.
  if (!taken->existing || tool == Tool::SmartDimension) selection.clear();
  status = "Dimension cancelled.";
}

std::optional<DimensionEntry> Editor::dimension_entry() const {
  if (!value_edit) return std::nullopt;
  const ValueEdit& v = *value_edit;
  const bool angle = v.constraint.as<model::Constraint::Angle>() != nullptr;
  DimensionEntry out;
  out.existing = v.existing;
  out.label_position = v.label_at;
  out.failure = v.failure;
  out.text = v.text;
  out.picks = v.failure_items;
  // A Rejected failure still goes out in out.failure, but without message text.
  if (v.failure && !std::holds_alternative<DimensionFailure::Rejected>(v.failure->kind)) {
    out.message = v.failure->message();
  }
  // While the text is the committed one, the stored value is used as it is; any other text is
  // evaluated afresh.
  if (v.committed && *v.committed == v.text) {
    out.value = v.value;
  } else {
    out.value = typed_value_of(*this, v.text, angle);
  }
  out.dimension = v.constraint;
  out.name = std::string(sketch.constraint_name(v.constraint));
  out.unit = angle ? std::string("°") : std::string(value::unit_word(dimension_unit));
  out.fresh = v.fresh;
  out.angle = angle;
  // Only an existing dimension has an id under which a driven mark or a formula can be looked up.
  if (v.existing) {
    out.driven = sketch.driven.contains(*v.existing);
    if (const std::string* formula = sketch.expressions.get(*v.existing)) out.formula = *formula;
  }
  return out;
}

}  // namespace ombric_sketch::editor
