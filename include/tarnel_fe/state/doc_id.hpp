// The identity of one open document: a number from one process-wide counter, never reused while the program
// runs. Undo steps, notices and engines are keyed by it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tarnel_fe::state::document {

struct DocId {
  std::uint64_t value = 0;

  // The next value of the process-wide counter (starts at 0).
  static DocId next();
  // The id in decimal: the name agent sessions give a tab.
  std::string slot() const;

  friend bool operator==(const DocId&, const DocId&) = default;
  friend auto operator<=>(const DocId&, const DocId&) = default;
};

}  // namespace tarnel_fe::state::document
