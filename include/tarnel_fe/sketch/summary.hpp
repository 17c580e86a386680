// What the inspector and the model tree say about a sketch beside its dimension names: the definition
// chip, the dimension rows, the degrees of freedom left in the open sketch and the summary of a finished
// sketch. Pure reads; GUI thread for the ones taking the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch::props {

// How well a sketch is defined: fully, under-defined, a drawing under way, or over-defined or not solving.
enum class Tone : std::uint8_t { Defined = 0, Under = 1, Drawing = 2, Over = 3 };

// The consumer colours the chip by its tone.
struct Chip {
  Tone tone = Tone::Defined;
  std::string text;

  friend bool operator==(const Chip&, const Chip&) = default;
};

// None for an empty sketch; "Fully defined"; "Under-defined · 3 DOF" (no count with none left);
// "Over-defined · 1 conflict" / "· 2 conflicts"; "Doesn't solve".
std::optional<Chip> chip(const ombric_sketch::solver::Definition& definition);

// One row of the dimension list; the dimension being placed has no id.
struct Dimension {
  std::optional<std::uint64_t> id;
  std::string name;
  // The number without its unit, or "editing…" while its value is typed.
  std::string value_text;
  std::optional<std::string> formula;
  // "°" for angles, else the current length unit's word.
  std::string unit;
  // Degrees for angles.
  double value = 0.0;
  bool driven = false;
  bool editing = false;
  bool conflicting = false;
  bool focused = false;

  friend bool operator==(const Dimension&, const Dimension&) = default;
};

using Names = std::vector<std::pair<std::optional<std::uint64_t>, std::string>>;

// The names of the editor's dimension rows in row order, then of the dimension being placed when the open
// entry is for a new one.
Names dimension_names(const ombric_sketch::editor::Editor& editor);
// With `existing`, the name of the dimension `id`; otherwise the name the dimension being placed gets.
std::optional<std::string> dimension_name(const ombric_sketch::editor::Editor& editor, bool existing,
                                          std::uint64_t id);
// The rows of the named dimensions in row order, the one being placed last.
std::vector<Dimension> dimensions(const ombric_sketch::editor::Editor& editor, std::optional<std::uint64_t> focused);

// The degrees of freedom left in the front document's open sketch when it holds something and is
// under-defined with at least one; none otherwise.
std::optional<std::size_t> degrees_of_freedom(const state::AppState& app);

// "3 lines", "1 arc": the ordinal nouns of the sketch's entities, lower case, counted in first-seen order.
std::vector<std::string> kinds(const ombric_sketch::editor::Editor& editor);

// A finished sketch in words: the plane or face it lies on, "2 lines · 1 arc · 1 region", its dimension rows
// and its chip.
struct Finished {
  std::string plane;
  std::string summary;
  std::vector<Dimension> dimensions;
  std::optional<Chip> chip;

  friend bool operator==(const Finished&, const Finished&) = default;
};

// For a sketch feature of the front design, opened in a session of its own that is dropped afterwards;
// none without a front design, or when the sketch does not open or its placement is not found.
std::optional<Finished> finished(const state::AppState& app, std::uint64_t sketch);

// The value text of a dimension whose value is being typed.
inline constexpr std::string_view EDITING = "editing\u2026";

}  // namespace tarnel_fe::sketch::props
