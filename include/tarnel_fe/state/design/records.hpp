// What an edit of a part design leaves for the per-frame intake to say once its rebuild lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tarnel_fe/box.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::state::design {

using document::DocId;

// What was hurt and what waited for repair before the first edit since the intake last looked.
struct Baseline {
  DocId doc;
  std::vector<std::uint64_t> hurt;
  std::vector<std::uint64_t> waiting;
  friend bool operator==(const Baseline&, const Baseline&) = default;
};

// A just-committed command, to be taken back when its feature cannot be made.
struct Committing {
  // The command and the selection as they were.
  Box<document::Armed> armed;
  std::vector<document::Item> selection;
  std::string label;
  DocId doc;
  std::uint64_t feature = 0;
  // The application undo step the commit made (its serial).
  std::uint64_t step = 0;
  std::string name;
};

// A typed value's notice, to be completed with the rebuild's time.
struct Timing {
  std::string text;
  DocId doc;
  double start = 0;
};

// Frame an imported part (the feature that made it), or fit everything.
struct Framing {
  std::optional<std::uint64_t> feature;
  friend bool operator==(const Framing&, const Framing&) = default;
};

// The inspector's editors of parameters, configurations and the design table, one set per window.
struct Editors {
  bool params_shown = false;
  bool new_param = false;
  // The parameter whose value is being typed.
  std::optional<std::string> editing_param;
  bool new_config = false;
  // The configuration whose name is being edited.
  std::optional<std::string> renaming_config;
  friend bool operator==(const Editors&, const Editors&) = default;
};

struct Records {
  std::optional<Baseline> baseline;
  std::optional<Committing> committing;
  std::optional<Timing> timing;
  // The tab whose design is checked for features still broken once a Repair lands.
  std::optional<DocId> after_repair;
  // The tab, the part's revision and the health revision when the Repair offers were last checked.
  std::optional<std::tuple<DocId, std::uint64_t, std::uint64_t>> repair_offer;
};

}  // namespace tarnel_fe::state::design
