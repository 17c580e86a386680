// What is wrong with a design: its problems (failed and warning features, sketches not fully defined,
// unused sketches, reference geometry and parameters, invalid and overlapping bodies, print issues; an
// assembly's failing mates), the check command that splits them into new and pre-existing, and the health
// line a write's answer carries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent_check {

struct Problem {
  // "<kind> <place>": the same problem in two lists has the same key.
  std::string key;
  std::string text;
  // build, refs, warn, sketch, orphan, valid, overlap, print (parts); refs, mates, overlap (assemblies).
  std::string kind;
  friend bool operator==(const Problem&, const Problem&) = default;
};

// The problems of a part design, in order, with or without its overlapping bodies.
std::vector<Problem> problems(const ombric_part::part::Part& part, bool overlaps);
// The part's print issues as problems.
std::vector<Problem> print_problems(const ombric_part::part::Part& part);
// " (build, orphan x2)": the kinds in order of first appearance with their counts; "" for none.
std::string counted(const std::vector<Problem>& problems);
// "health: +build f5 …: …; -2 cleared", or none when nothing is new and nothing cleared. Unused things
// and under-defined sketches are left out.
std::optional<std::string> health_delta(const ombric_part::part::Part& before, const ombric_part::part::Part& after);

// The check command on the call's design.
agent::Reply check(AppState& state, const agent::Call& call);

}  // namespace tarnel_fe::state::agent_check
