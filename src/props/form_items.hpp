// What the form builders share about selected items: the model's bodies and faces an item names, the
// selection tests, the pick slots' tests and the value rows with their starting lengths.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/slots.hpp"
#include "ombric_sketch/plane.hpp"

#include "tarnel_fe/props/forms.hpp"

namespace tarnel_fe::props::forms {

// The model mesh a body item names (by the tree's whole-mesh key or the canvas's mesh key), in range.
std::optional<std::size_t> model_body(const model::Model& model, const ombric_part::feature::BodyKey& key);
// The face of a face pick; null for any other item.
const ombric_part::feature::FaceRef* face_of(const Item& item);
// A face pick on a mesh of the model with a face number below 2^32.
bool model_face(const model::Model& model, const Item& item);
// Whether the item passes the selection test of the form.
bool passes(const Form& form, Form::Test test, const Item& item);

// A slot that takes an axis pick.
bool axis_slot(const ombric_core::slots::Slot& slot);
// Every slot holds at least its least count and no more than its most.
bool within_bounds(const ombric_core::slots::Fill& fill);
// Every picked item, slot by slot; slots passing `skip` left out.
std::vector<Item> slot_items(const ombric_core::slots::Fill& fill, bool (*skip)(const ombric_core::slots::Slot&));

// N millimetres in the length unit in front, rounded on the 1, 2, 2.5, 5 series.
double starting(double mm);
// The value row of the command's value `name`.
Row value_row(const Form& form, std::string_view name, expr::Kind kind, double fallback, bool primary = false);
// The number in the length unit's decimals, more for a small one.
std::string length_text(double value);
// The Positions rows of the command's holes on their plane: a row per shown axis of each hole, the typed
// coordinates as fields of the armed command's places, or of the feature's positions when one is given.
std::vector<Row> hole_position_rows(const ombric_sketch::plane::SketchPlane& plane,
                                    const engine::command::Command& command, std::optional<std::uint64_t> feature);
// A check that flips the command's choice `key` between 0 and 1.
Row choice_check(std::string label, std::string_view key, bool on);
// A choice popup over all the options, with no keycap.
Row named_popup(std::string label, std::span<const std::string_view> options, std::uint64_t current,
                std::string_view key);

}  // namespace tarnel_fe::props::forms
