// The parameter rows' drawers, called by the row renderer.
#pragma once

#include <vector>

#include "tarnel_fe/props/rows.hpp"

namespace tarnel_fe::props {

// Each drawer paints its row from the y given in `top`, keeps half-typed text in `mem` between
// frames, pushes what the user asked for onto `acts`, and returns the y where the row ends.
float draw_param(RowUi& ui, const Row::Param& p, const Columns& c, Mem& mem, std::vector<Act>& acts, float top);
float draw_add_param(RowUi& ui, const Row::AddParam& a, const Columns& c, Mem& mem, std::vector<Act>& acts, float top);
float draw_add_config(RowUi& ui, const Row::AddConfig& a, const Columns& c, Mem& mem, std::vector<Act>& acts, float top);
float draw_param_table(RowUi& ui, const Row::ParamTable& t, const Columns& c, Mem& mem, std::vector<Act>& acts,
                       float top);

}  // namespace tarnel_fe::props
