// Following the design's parameters in an open sketch, the session's own parameter edits, and stored
// sketches evaluated against the current parameters.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/expression.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_core::sketch_mode {

namespace {

namespace fk = ombric_part::feature;
using ombric_sketch::model::Sketch;
using Values = std::map<std::string, double, std::less<>>;

// A parameter that failed to evaluate is left out, so a formula that names it finds no value
// instead of a wrong one.
Values values_of(const ombric_part::params::Quantities& quantities) {
  Values out;
  for (const auto& [name, result] : quantities)
    if (result) out.emplace(name, result->value);
  return out;
}

// The value reader of a design in the unit, resolving names from the values.
std::shared_ptr<const ombric_sketch::value::Evaluator> reader_of(fk::LengthUnit unit, Values values) {
  // The reader owns its copy of the values, so it can outlive this call but does not see later
  // parameter changes; `follow_params` makes a new one for those.
  return std::make_shared<const ombric_sketch::value::Evaluator>(
      [unit, values = std::move(values)](std::string_view text, ombric_sketch::value::DimensionKind kind) {
        const ombric_sketch::value::ParameterLookup lookup = [&values](std::string_view name) -> std::optional<double> {
          const auto found = values.find(name);
          if (found == values.end()) return std::nullopt;
          return found->second;
        };
        return ombric_part::interface::Units::sketch_value(unit, text, kind == ombric_sketch::value::DimensionKind::Angle,
                                                          lookup);
      });
}

}  // namespace

// The design's own values only; edits held in a session are not included.
std::map<std::string, double, std::less<>> param_values(const ombric_part::part::Part& part) {
  return values_of(part.param_quantities());
}

Sketch as_rebuilt(const ombric_part::part::Part& part, const Sketch& sketch) {
  Sketch out = sketch;
  const auto reader = reader_of(part.state.meta.units, param_values(part));
  // Walks the untouched input while `out` changes, so the loop cannot be upset by its own edits.
  // Nothing is solved here: the expressions are set, but the geometry is not settled.
  for (std::size_t k = 0; k < sketch.expressions.ids.size(); ++k) {
    // A formula that cannot be evaluated keeps the value it had.
    static_cast<void>(out.set_expression_with(sketch.expressions.ids[k], sketch.expressions.values[k], *reader));
  }
  return out;
}

// Brings the sketch up to the current parameters on a copy and returns the reason when that fails.
// A failure leaves the sketch as it was, apart from a cancelled gesture.
std::optional<std::string> SketchSession::follow_params(const ombric_part::part::Part& part) {
  // Also returns a failure already known for this state, so the same attempt is not repeated on
  // each call.
  if (follows(part)) return follow_note;
  ombric_part::params::Params next_followed = merged(part);
  const fk::LengthUnit unit = part.state.meta.units;
  // Without session edits the part's evaluated values serve as they are; with them, the merged set
  // has to be evaluated anew, since one edit can change other parameters that refer to it.
  Values values = params.empty() ? param_values(part)
                                 : values_of(ombric_part::params::evaluate_quantities(next_followed, fk::mm_per_unit(unit)));
  auto reader = reader_of(unit, std::move(values));

  editor.cancel_gesture();
  const Sketch before = editor.sketch;
  Sketch after = before;
  std::optional<std::string> failure;
  ombric_sketch::solver::SolveReport report;
  if (auto evaluated = after.reevaluate_with(*reader, SESSION_ITERATIONS, SESSION_TOLERANCE); !evaluated) {
    failure = evaluated.error().text();
  } else if (auto settled = detail::settle_copy(before, after); !settled) {
    failure = std::move(settled.error());
  } else {
    report = std::move(*settled);
  }
  // The session's fields change only here, once nothing more can fail.
  followed = std::move(next_followed);
  // The parameters count as followed even now, with the note and the revision beside them.
  // `follows` then holds until a parameter or the sketch changes, and only that leads to another
  // try. The editor keeps its earlier value reader.
  if (failure) {
    follow_note = failure;
    followed_revision = editor.revision;
    return failure;
  }
  detail::take_edit(editor, std::move(after), std::move(report));
  editor.evaluator = std::move(reader);
  follow_note.reset();
  // Read after `take_edit`, which may have changed the revision.
  followed_revision = editor.revision;
  return std::nullopt;
}

// Sets the session's own text for a parameter, or with no text removes it so that the design's
// shows through again. The edit is kept only if the sketch can follow it.
std::expected<void, std::string> SketchSession::set_param(const ombric_part::part::Part& part, const std::string& name,
                                                          std::optional<std::string> text) {
  // Empty when the session had no entry of this name, so undoing erases the entry and does not
  // leave a blank one.
  std::optional<std::string> old;
  if (const auto found = params.find(name); found != params.end()) old = found->second;
  const auto restore = [this, &name, &old] {
    if (old) params.insert_or_assign(name, *old);
    else params.erase(name);
  };
  if (text) params.insert_or_assign(name, std::move(*text));
  else params.erase(name);
  std::optional<std::string> failed;
  try {
    failed = follow_params(part);
  } catch (...) {
    // An exception must not leave the untried edit in the session, so it is undone before being
    // passed on.
    restore();
    throw;
  }
  if (!failed) return {};
  restore();
  // Runs again with the old entry back, so that the followed set and the note match it. Its result
  // is dropped, because the caller needs the reason of the first attempt.
  static_cast<void>(follow_params(part));
  return std::unexpected(std::move(*failed));
}

}  // namespace ombric_core::sketch_mode
