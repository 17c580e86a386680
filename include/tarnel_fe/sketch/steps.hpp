// The open sketch's own history: named steps over the editor's finer undo record, and the name table the
// steps are worded from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// A parameter the step also set: its value text, and the pending text it had before (none: it had none).
// Undoing the step puts the previous text back, redoing it the value.
struct ParamSet {
  std::string name;
  std::string value;
  std::optional<std::string> previous;

  friend bool operator==(const ParamSet&, const ParamSet&) = default;
};

// One named step: how many editor changes it covers.
struct Step {
  std::string label;
  std::uint64_t count = 0;
  std::optional<ParamSet> param;

  friend bool operator==(const Step&, const Step&) = default;
};

// What the sketch's items are called at a step boundary, by sketch id: each curve's ordinal label; each
// constraint's words (a named dimension's reading, else the relation's sentence); the ids worded as
// relations.
struct Names {
  std::map<std::uint64_t, std::string> curves;
  std::map<std::uint64_t, std::string> entries;
  std::set<std::uint64_t> relations;

  static Names of(const ombric_sketch::editor::Editor& editor);

  // Step names from two tables.
  struct step {
    // The labels of the entries of `a` whose id `b` lacks, in ascending byte order.
    static std::vector<std::string> new_(const std::map<std::uint64_t, std::string>& a,
                                         const std::map<std::uint64_t, std::string>& b);
    // The labels as a step name says them: one label as it is; else a count per kind word (the text
    // before the label's last blank, in lower case), groups in the order of their first label, "s" after
    // a count above one, joined by ", " ("2 lines, 1 arc"); empty for none.
    static std::string words(std::span<const std::string> labels);
  };

  friend bool operator==(const Names&, const Names&) = default;
};

// The history of one document's open sketch: steps to undo (oldest first) and to redo (next last), the
// names and the editor's edit counter at the last step boundary, and the hold on recording while nudging.
struct Steps {
  std::vector<Step> undo;
  std::vector<Step> redo;
  Names names;
  std::uint64_t base = 0;
  bool hold = false;

  friend bool operator==(const Steps&, const Steps&) = default;
};

}  // namespace tarnel_fe::sketch
