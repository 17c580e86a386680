// The operation bar's row for the front document: a symbol, a title and the row's slots.
#pragma once

#include <span>
#include <string>

#include "tarnel_fe/commands.hpp"

namespace tarnel_fe::state {

struct BarRow {
  // A glyph ("▢") or an icon id ("i24-chamfer").
  std::string symbol;
  // Upper case for mode and command rows; a schema-driven feature's display name.
  std::string title;
  // Into the static tables; empty for a schema-driven feature.
  std::span<const commands::VerbDef> slots;
  std::span<const commands::Divider> dividers;
  // A command's row (or Repair, Print, Inspect); false for an ordinary mode row.
  bool command_row = false;
};

}  // namespace tarnel_fe::state
