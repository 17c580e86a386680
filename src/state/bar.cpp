// Which operation-bar row the front document shows: a special state's mode row, the held move, the 3D sketch
// row, a schema-driven feature's bare title, the armed command's row, or the mode's own row.
#include <array>

#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::state {

namespace {

constexpr std::array<std::string_view, 4> kBarModeNames = {"Part", "Sketch", "Assembly", "Drawing"};

// The Inspect row's slots through `without_removed`, made once.
const std::vector<commands::VerbDef>& inspect_bar_slots() {
  static const std::vector<commands::VerbDef> slots = [] {
    const auto* row = commands::mode("Inspect");
    return row != nullptr ? commands::without_removed(row->slots) : std::vector<commands::VerbDef>{};
  }();
  return slots;
}

BarRow row_of_mode(const commands::ModeRow& row, bool command_row) {
  return BarRow{row.glyph, row.upper, row.slots, row.dividers, command_row};
}

BarRow row_of_command(const commands::CommandRow& row) {
  return BarRow{row.glyph, row.title, row.slots, row.dividers, true};
}

// Commands without a command-bar row that show their own symbol and title over their mode's slots.
struct BarRetitle {
  std::string_view command;
  std::string_view title;
  std::string_view icon;
};
constexpr std::array<BarRetitle, 3> kBarRetitles = {{
    {"Chamfer", "CHAMFER", "i24-chamfer"},
    {"Plane", "PLANE", "i36-plane"},
    {"Mirror", "MIRROR", "i32-mirror"},
}};

}  // namespace

std::optional<BarRow> AppState::bar() const {
  const auto* doc = front_doc();
  if (doc == nullptr) return std::nullopt;
  const auto* armed = doc->armed ? &*doc->armed : nullptr;
  const auto mode_row = std::to_underlying(doc->mode);
  const std::string_view mode_name = mode_row < kBarModeNames.size() ? kBarModeNames[mode_row] : "";

  // 1. Repair, Print or Inspect over a Part document with nothing armed.
  const auto overlay = seams.part.overlay_mode ? seams.part.overlay_mode(*this) : std::nullopt;
  std::string_view special;
  if (doc->repairing || overlay == "Repair") {
    special = "Repair";
  } else if (overlay == "Print") {
    special = "Print";
  } else if (doc->inspect || overlay == "Inspect") {
    special = "Inspect";
  }
  if (!special.empty() && armed == nullptr && mode_name == "Part") {
    if (const auto* row = commands::mode(special)) {
      auto out = row_of_mode(*row, true);
      if (special == "Inspect") out.slots = inspect_bar_slots();
      return out;
    }
  }

  // 2. A part held and moved in an assembly.
  if (doc->model.kind == model::ModelKind::Assembly && seams.assembly.part_drag &&
      seams.assembly.part_drag(*this, doc->id)) {
    if (const auto* row = command::tool_bar("Move")) return row_of_command(*row);
  }

  // 3. The 3D sketch.
  if (armed != nullptr && armed->command == "3D Sketch" && sketches.three_of(doc->id)) {
    return row_of_command(commands::sketch3_row());
  }

  // 4. A feature whose form the feature schema drives.
  if (armed != nullptr && armed->generic && armed->generic->schema) {
    BarRow out;
    const auto icon = icons::glyph(armed->command);
    out.symbol = icon ? std::string(icon->name) : "m-part";
    const auto* info = armed->generic->schema->info;
    const auto* entry = info != nullptr ? ombric_part::schema::feature(info->key) : nullptr;
    out.title = entry != nullptr ? std::string(entry->label) : "FEATURE";
    out.command_row = true;
    return out;
  }

  // 5. The armed command's row, else the mode's.
  if (armed != nullptr) {
    if (const auto* row = command::tool_bar(armed->command)) return row_of_command(*row);
  }
  const auto* row = commands::mode(mode_name);
  if (row == nullptr) return std::nullopt;
  auto out = row_of_mode(*row, false);
  if (armed != nullptr) {
    for (const auto& retitle : kBarRetitles) {
      if (armed->command == retitle.command) {
        out.title = retitle.title;
        out.symbol = retitle.icon;
      }
    }
  }
  return out;
}

}  // namespace tarnel_fe::state
