// What the form builders share about selected items: the model's bodies and faces an item names, and the
// selection tests.
#pragma once

#include <cstddef>
#include <optional>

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

}  // namespace tarnel_fe::props::forms
