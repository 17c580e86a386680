// Editing what a part design holds besides its features: parameters (list, entry, value editor, scrubbing,
// keys, deleting), configurations and the design table, part settings, face and feature colours, and the
// design's units. Each handler checks, words one design edit step and leaves the editors as the user expects.
// GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/rgb.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::state::design {

// Parameters.
void toggle_params(AppState& state);
void new_param(AppState& state, bool open);
void add_part_param(AppState& state, const std::string& name, const std::string& text);
void edit_param(AppState& state, const std::optional<std::string>& name);
void set_part_param(AppState& state, const std::string& name, const std::string& text);
// A value while the drag goes on; none when the scrub is abandoned.
void scrub_part_param(AppState& state, const std::string& name, std::optional<double> value);
void set_param_key(AppState& state, const std::string& name, bool key);
void delete_part_param(AppState& state, const std::string& name);
void delete_unused_params(AppState& state);
// "w is a key parameter", "w is no longer a key parameter".
std::string key_label(std::string_view name, bool key);

// Configurations and the design table.
void new_config(AppState& state, bool open);
void edit_config_name(AppState& state, const std::optional<std::string>& name);
void add_config(AppState& state, const std::string& name);
void rename_config(AppState& state, const std::string& from, const std::string& to);
void activate_config(AppState& state, const std::optional<std::string>& name);
void open_design_table(AppState& state);
void apply_design_table(AppState& state, const std::string& text);

// Part settings, colours and units.
// The refusal of a rename to a name another part bears (letters A–Z folded); none for anything else.
std::optional<std::string> name_free(const ombric_part::part::Part& part, ombric_part::feature::BodyKey key,
                                     const action::PartSet& change);
std::optional<std::string> part_set(ombric_part::part::Part& part, ombric_part::feature::BodyKey key,
                                    const action::PartSet& change);
// (step label, notice).
std::pair<std::string, std::string> part_set_words(const ombric_part::part::Part& part,
                                                   ombric_part::feature::BodyKey key, const action::PartSet& change);
void set_part(AppState& state, ombric_part::feature::BodyKey key, const action::PartSet& change);
void set_face_colour(AppState& state, const ombric_part::feature::FaceRef& face,
                     std::optional<ombric_part::part::Rgb> colour);
void set_feature_colour(AppState& state, std::uint64_t feature, std::optional<ombric_part::part::Rgb> colour);
void show_appearance(AppState& state, const action::Item& item);
void set_units(AppState& state, ombric_part::feature::LengthUnit unit);

// The design's handler of actions: runs the action when it is one of the above; false otherwise.
bool handle(AppState& state, const action::Action& action);

}  // namespace tarnel_fe::state::design
