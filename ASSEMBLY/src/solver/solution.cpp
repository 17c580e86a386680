/*
 * Turns a mate verdict into debug text, with the message included for errors.
 */
#include "ombric_assembly/solver/solution.hpp"

#include "ombric_assembly/debug.hpp"

namespace ombric_assembly::solver {

std::string MateState::debug() const {
  // The order must match the alternatives of kind, because index() picks the name.
  static constexpr std::string_view NAMES[] = {"Satisfied", "Redundant", "Conflicting", "Unsatisfied",
                                               "Unsolved",  "Inactive",  "Driven",      "Error"};
  if (const auto* e = std::get_if<Error>(&kind)) return debug::tuple("Error", debug::text(e->message));
  return std::string(NAMES[kind.index()]);
}

}  // namespace ombric_assembly::solver
