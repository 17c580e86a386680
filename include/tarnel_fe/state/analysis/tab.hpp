// What a tab keeps of its analyses: the section it cuts by, its Inspect state and its print-check flags.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarnel_fe::state::analysis {

// A tab's section: the plane it cuts by (a point and the normal as computed), how far it is moved along the
// unit normal, and whether the other side is cut away.
struct Section {
  std::string label;
  std::array<double, 3> origin{};
  std::array<double, 3> normal{};
  double offset = 0;
  bool flipped = false;
  friend bool operator==(const Section&, const Section&) = default;
};

// The Inspect state of a tab.
struct Inspect {
  // Degrees; none reads as 1°.
  std::optional<double> draft_deg;
  // The analyses turned on, each once, in the order they were.
  std::vector<std::string> overlays;
  // The section that showed when Inspect opened; Esc puts it back.
  std::optional<Section> kept;
  // The next viewport pick is the plane to cut by.
  bool section_pick = false;
  friend bool operator==(const Inspect&, const Inspect&) = default;
};

// The print check's flags of a tab.
struct Print {
  bool on = false;
  bool overhangs = false;
  bool down_face = false;
  friend bool operator==(const Print&, const Print&) = default;
};

}  // namespace tarnel_fe::state::analysis
