// The STEP import sheet's record: the file read, the unit it is taken in with its warning, the texts and
// switches the user edits, the background check; and importing it as a design handed to Insert.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ombric_part/import.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::asm_import {

using document::DocId;

// Unit indices: 0 mm, 1 cm, 2 µm, 3 m, 4 in, 5 ft; 6 none.
inline constexpr std::uint8_t kNoUnit = 6;
// "Millimetres" … "Feet"; "" for none.
std::string_view unit_name(std::uint8_t unit);
double unit_mm(std::uint8_t unit);

struct Stage {
  bool done = false;
  std::string text;
  std::optional<std::string> note;
  friend bool operator==(const Stage&, const Stage&) = default;
};

struct Importing {
  engine::import::StepCheck check;
  std::string path;
  std::string name;
  ombric_part::import::StepRead read;
  // The extents as read (mm, in the declared unit).
  std::array<double, 3> extents{};
  std::string reference;
  std::string vendor;
  std::string part_number;
  // Left for the intake while the check runs: the design path, the import feature, the unit.
  std::optional<std::tuple<std::string, std::uint64_t, std::uint8_t>> pending;
  DocId doc{};
  double reference_size = 0;
  bool keep_copy = true;
  bool bought = true;
  bool shown = true;
  std::uint8_t unit = 0;
  std::uint8_t guard = kNoUnit;

  // "Import Bracket.step".
  std::string title() const;
  // "from file: Bracket".
  std::string from_file() const;
  // "40 mm × 20 mm × 10 mm" if read in the unit (kNoUnit: the one in use).
  std::string size(std::uint8_t unit) const;
  // "Keep metres" while a warning shows.
  std::optional<std::string> keep_declared() const;
  std::optional<std::string> guard_sentence() const;
  std::vector<Stage> stages() const;
  // The pass running: its line and fraction done.
  std::optional<std::pair<std::string, float>> running() const;
  // The unit the file declares, millimetres when none.
  std::uint8_t declared() const;
};

// The sheet is up on the front tab.
bool import_sheet(const AppState& state);
void import_action(AppState& state, const ImportAction& action);
// The record for the assembly tab, replacing any other.
void open_sheet(AppState& state, Importing importing);
// The frame's intake of the check: notices, the import's end, the better read settled where it went.
void poll_import(AppState& state);

}  // namespace tarnel_fe::state::asm_import
