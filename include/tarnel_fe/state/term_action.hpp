// The terminal and markup requests the window raises, one kind each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/markup.hpp"

namespace tarnel_fe::state::terminal {
using P3d = std::array<double, 3>;
// The terminal and markup requests of the window, in their codes' order.
struct Toggle {
  // With no fields, any two of these compare equal; as the variant's first alternative, this is
  // also what a default-constructed TermAction holds.
  friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct Focus {
  bool on = false;
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct Dock {
  bool bottom = false;
  friend bool operator==(const Dock&, const Dock&) = default;
};
struct Resize {
  // Compared exactly, with no tolerance, and a NaN size makes a request unequal even to itself.
  float size = 0;
  // Takes part in equality: size 300 with save off and size 300 with save on are different
  // requests.
  bool save = false;
  friend bool operator==(const Resize&, const Resize&) = default;
};
struct New {
  friend bool operator==(const New&, const New&) = default;
};
struct Select {
  std::uint64_t session = 0;
  friend bool operator==(const Select&, const Select&) = default;
};
// Has the same field as Select, so only the variant's alternative tells them apart: Select of
// session 3 never equals Close of session 3 in a TermAction.
struct Close {
  std::uint64_t session = 0;
  friend bool operator==(const Close&, const Close&) = default;
};
struct Target {
  std::uint64_t session = 0;
  document::DocId doc;
  friend bool operator==(const Target&, const Target&) = default;
};
struct MaySave {
  std::uint64_t session = 0;
  bool on = false;
  friend bool operator==(const MaySave&, const MaySave&) = default;
};
struct Send {
  std::string text;
  friend bool operator==(const Send&, const Send&) = default;
};
struct Clear {
  friend bool operator==(const Clear&, const Clear&) = default;
};
struct Markup {
  friend bool operator==(const Markup&, const Markup&) = default;
};
struct MarkTool {
  // Needs the markup:: prefix, since plain MarkTool here names this struct. None stays distinct
  // from every tool, Pen included.
  std::optional<markup::MarkTool> tool;
  friend bool operator==(const MarkTool&, const MarkTool&) = default;
};
struct Mark {
  // Equality follows order: the same points listed in reverse make a different mark.
  std::vector<P3d> points;
  markup::MarkTool tool = markup::MarkTool::Pen;
  friend bool operator==(const Mark&, const Mark&) = default;
};
struct ClearMarks {
  friend bool operator==(const ClearMarks&, const ClearMarks&) = default;
};
using TermAction = std::variant<Toggle, Focus, Dock, Resize, New, Select, Close, Target, MaySave, Send, Clear, Markup,
                                MarkTool, Mark, ClearMarks>;
}  // namespace tarnel_fe::state::terminal
