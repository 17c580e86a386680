// The parameter table: what each parameter of a light model drives, counted once per change of the model's
// values and kept in a cache its owner holds, the sentence that says it, the table's entries for a search
// text, and the accent plus line with which rows offer to add something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::props::table {

// What one parameter drives: feature rows, and parts (meshes) that move when it changes.
struct Drive {
  std::uint64_t features = 0;
  std::uint64_t parts = 0;

  // The two counts of the named parameter; the parts cost a copy and a rebuild of the model.
  static Drive of(const model::Model& model, std::string_view name);
  // "drives 1 feature", "drives 2 features in 1 part".
  static std::string sentence(const Drive& drive);

  friend bool operator==(const Drive&, const Drive&) = default;
};

// The counts of the last computation and the key they were computed for: the tab's name, every parameter's
// value in order and the number of feature rows.
struct DrivesCache {
  std::string name;
  std::vector<double> values;
  std::uint64_t feature_rows = 0;
  std::vector<Drive> drives;
};

// One `Drive` per parameter of the model, from the cache while its key holds (values compared bit for bit),
// else computed anew and kept.
std::vector<Drive> drives(const model::Model& model, std::string_view tab_name, DrivesCache& cache);

// One entry of the table: its value field, the parameter's name, its index among all the model's parameters
// and the number of features it drives.
struct TRow {
  fields::ValueSpec spec;
  std::string name;
  std::size_t index = 0;
  std::size_t count = 0;
};

// The entries listed, in model order; the parameter index drawn as the focused one; all the parameters.
struct Table {
  std::optional<std::size_t> focus;
  std::vector<TRow> rows;
  std::size_t total = 0;
};

// The entries of the parameters whose lower-case names hold the trimmed, lower-cased filter, in order.
Table listed(std::span<const model::Param> params, std::span<const Drive> drives, std::string_view filter,
             std::optional<std::size_t> focus);
// The table of the front tab's model for this frame, with the inspector's cache and search text; empty
// without a tab.
Table build(const state::AppState& app, Mem& mem, std::optional<std::size_t> focus);

// The plus icon and label in the accent; true when clicked or activated from the keyboard.
bool plus_row(theme::Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view label,
              const viewport::renderer::Palette& palette);

}  // namespace tarnel_fe::props::table
