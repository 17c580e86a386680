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
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::asm_import {

using document::DocId;

// A unit a STEP file can declare, numbered as the import library's unit codes; `None` when it declares none.
enum class ImportUnit : std::uint8_t {
  Millimeter = 0,
  Centimeter = 1,
  Micrometer = 2,
  Meter = 3,
  Inch = 4,
  Foot = 5,
  None = 6,
};
// One of the six units: not `None`, nor a byte past it.
constexpr bool known(ImportUnit unit) { return static_cast<std::uint8_t>(unit) < 6; }
// The unit a read declares; `None` when it declares none.
inline ImportUnit unit_of(const ombric_part::import::StepRead& read) { return static_cast<ImportUnit>(read.unit); }
// "Millimetres" … "Feet"; "" for none.
std::string_view unit_name(ImportUnit unit);
double unit_mm(ImportUnit unit);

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
  std::optional<std::tuple<std::string, std::uint64_t, ImportUnit>> pending;
  DocId doc{};
  double reference_size = 0;
  bool keep_copy = true;
  bool bought = true;
  bool shown = true;
  ImportUnit unit = ImportUnit::Millimeter;
  ImportUnit guard = ImportUnit::None;

  // "Import Bracket.step".
  std::string title() const;
  // "from file: Bracket".
  std::string from_file() const;
  // "40 mm × 20 mm × 10 mm" if read in the unit (`None`: the one in use).
  std::string size(ImportUnit unit) const;
  // "Keep metres" while a warning shows.
  std::optional<std::string> keep_declared() const;
  std::optional<std::string> guard_sentence() const;
  std::vector<Stage> stages() const;
  // The pass running: its line and fraction done.
  std::optional<std::pair<std::string, float>> running() const;
  // The unit the file declares, millimetres when none.
  ImportUnit declared() const;
};

// The sheet is up on the front tab.
bool import_sheet(const AppState& state);
void import_action(AppState& state, const ImportAction& action);
// The record for the assembly tab, replacing any other.
void open_sheet(AppState& state, Importing importing);
// The frame's intake of the check: notices, the import's end, the better read settled where it went.
void poll_import(AppState& state);

}  // namespace tarnel_fe::state::asm_import
