// Typing values with no field open and scrubbing parameters: digits taken from the frame's input for the
// form's primary field, a hole size or the one selected parameter; ending typing before an action that needs
// it settled; the value field of a model parameter and its text; the parameter scrubs of the navigator and the
// parameter rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/props/act.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::props {

// Takes every text event of the frame's input that starts a value, and once one begins with "-" or "=" every
// text after it; their texts joined in order. Other events stay.
std::string take_digits(keys::Input& input);
// Takes every ⏎ pressed without ⌘ or ⌃; true when there was one.
bool take_enter_after_digits(keys::Input& input);

// Whether the card may take typed digits this frame: no overlay, no field open, no text field focused.
bool may_type(const state::AppState& app, const keys::Gui& gui, const Mem& mem);
// Digits typed with no field open: to the panel's primary field, a held end option, a hole size, or the one
// selected parameter; a bare ⏎ finishes the command. A value typed and entered in one frame is applied at once.
void type_values(keys::Gui& gui, state::AppState& app, const Panel& panel, Mem& mem);
// Digits typed with one parameter of a part design selected open its value editor holding them.
void type_to_param(keys::Gui& gui, state::AppState& app, Mem& mem);
// Digits typed into a Hole command with a type choose the standard size they name, a second apart at most.
void type_size(keys::Gui& gui, state::AppState& app, Mem& mem);

// The panel's primary field: the first Field row with a target whose spec is primary and not read-only.
struct Primary {
  const state::document::Target* target = nullptr;
  const fields::ValueSpec* spec = nullptr;
};
std::optional<Primary> primary_field(const Panel& panel);

// Ends typing in the open field (with `also_params`, a parameter edit too) by taking the keyboard focus from
// it, so that it commits on its next frame; true when one was open.
bool end_typing(ImGuiContext& ctx, bool also_params);
// The key router's hook: the current toolkit context's.
bool end_typing(keys::Gui& gui, bool also_params);

// The value field of parameter `index` of the model (an index past the list is a programming error).
fields::ValueSpec param_spec(std::span<const model::Param> params, std::size_t index, std::optional<std::string> note);
// The value with 6 decimals at most and its unit: "12.5 mm", "90°", "4".
std::string param_text(expr::Kind kind, double value);

// The action a parameter scrub's report asks for; `cancelled` is Escape pressed or the scrub cancelled.
std::optional<state::action::Action> param_scrubbed(const std::optional<fields::FieldOut>& out, bool cancelled,
                                                    std::string_view name, expr::Kind kind);
// Whether the scrub of "param:" + name is cancelled or Escape was pressed this frame.
bool scrub_cancelled(const keys::Gui& gui, const fields::FieldMem& fields, std::string_view name);

// Scrubbing a parameter from a navigator row: one frame of the drag over the row's rectangle, with the card's
// memory of the current toolkit context loaded and stored; the action to queue.
std::optional<state::action::Action> scrub_param(fields::Ui& ui, const fields::DragSense& drag, const layout::Rect& row,
                                                 std::string_view name, expr::Kind kind, double value);
// The scrub handle on the name of a `Param` row.
std::optional<Act> param_scrub(fields::Ui& ui, const layout::Rect& rect, std::string_view name, expr::Kind kind,
                               double value, Mem& mem);
// The value shown beside a navigator parameter while it is scrubbed.
std::optional<std::string> scrub_reading(ImGuiContext& ctx, std::string_view name);

// ---- read-only services for the rest of the window ----

// A value of that document is being dragged: its design previews a parameter scrub, or (for the front tab) a
// scrub of the card or the navigator has moved and was not cancelled.
bool value_drag(const state::AppState& app, state::document::DocId id);
// The prompt line the card's value fields wrote this frame; none before the card ran.
std::optional<std::string> prompt(ImGuiContext& ctx);
// What is wrong with the one selected thing of the front tab, without bold marks; none otherwise.
std::optional<std::string> problem(const state::AppState& app);
// "It removes nothing" from a build message naming one of the three empty results, else the message.
std::string problem_words(std::string_view message);

// The seams the card's services answer: what a model parameter drives, the selected thing's problem, a value
// being dragged.
void install(state::Seams& seams);

}  // namespace tarnel_fe::props
