// Values committed into the open sketch: a typed value ended with ⏎, the inspector's value rows for picked
// curves, and design parameters set or added while the sketch is open (pending edits of the session,
// written into the part when the sketch is finished), each one named step of the sketch's history.
// GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/sketch/steps.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::sketch {

// Ends the value being typed: true when nothing is left typed, false (with a notice saying why) when the
// value is still open.
bool set_typed(state::AppState& app);
// A value row of the picked curves set to the value: a group's count, a turn, a scale, a text's height, a
// picture's opacity or a conic's rho.
void set_value(state::AppState& app, const state::document::SketchValue& row, double value);
// The open entry is on the re-opened dimension whose value follows the parameter.
bool param_typed(const ombric_core::sketch_mode::SketchSession& session, const std::optional<std::string>& followed);
bool param_typed(const state::AppState& app);
// Sets the followed parameter to the typed value, as a pending edit of the session.
void enter_param(state::AppState& app);
// Adds the parameter to the open sketch's pending edits; false (with a notice) when refused.
bool add_param(state::AppState& app, const std::string& name, const std::string& text);
// The front design with the open session's pending parameter edits; none without a session, edits or design.
std::optional<ombric_part::part::Part> with_param_edits(const state::AppState& app);
// Records a step that set a pending parameter in the document's sketch history.
void param_step(state::AppState& app, state::document::DocId doc, std::string name, ParamSet edit);
// The value rounded half away from zero to three decimals in its shortest form ("45", "0.3", "-0" is "0").
std::string step_number(double value);

}  // namespace tarnel_fe::sketch
