// The inspector's rows and panels of the open part design: a parameter's row and panel, and the
// configurations section. Pure reads of the part and the state.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "ombric_part/params.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/rows.hpp"

namespace ombric_part::part {
struct Part;
}  // namespace ombric_part::part
namespace tarnel_fe::state {
class AppState;
}  // namespace tarnel_fe::state

namespace tarnel_fe::props::design {

// The row of the part's parameter `name` with its value.
Row::Param param_row(const ombric_part::part::Part& part, const state::AppState& app, std::string_view name,
                     const ombric_part::params::QuantityResult& value, bool highlight, KeyMark mark);
// The panel of one picked parameter; none when the part (with the open sketch's pending edits) has none
// of that name.
std::optional<Panel> parameter(const ombric_part::part::Part& part, const state::AppState& app,
                               std::string_view name);
// "Configurations": Default, each configuration in name order, the "+" entry; a count and "Design table".
Section configurations(const ombric_part::part::Part& part, const state::AppState& app);

// The part as the open sketch's pending parameter edits would leave it; none while nothing is pending.
std::shared_ptr<const ombric_part::part::Part> with_param_edits(const state::AppState& app);

}  // namespace tarnel_fe::props::design
