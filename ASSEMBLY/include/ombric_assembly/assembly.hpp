// The saved content of an assembly, the undo entry that holds a former one, and the in-memory document.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_assembly/kept.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/params.hpp"

namespace ombric_assembly::assembly {

using Texts = std::map<std::string, std::string, std::less<>>;

// Everything an assembly file saves. Items carry ids from one counter of the document; == compares every
// field in order.
struct State {
  std::string id;  // 16 lower-case hexadecimal digits
  std::string name;
  std::vector<model::Instance> instances;
  std::vector<model::Mate> mates;
  std::vector<model::ExplodeStep> explode_steps;
  std::vector<model::ComponentPattern> patterns;
  std::vector<model::AsmCut> cuts;
  std::vector<model::MotionStudy> motion_studies;
  std::map<std::string, std::uint32_t, std::less<>> item_numbers;
  std::set<model::Path> hidden;
  std::map<std::string, std::vector<model::Override>, std::less<>> configurations;
  std::optional<std::string> active_configuration;
  std::map<std::string, model::DisplayState, std::less<>> display_states;
  std::optional<std::string> active_display_state;
  std::set<std::uint64_t> envelopes;
  std::vector<model::Group> groups;
  Texts params;                                     // name -> formula
  std::set<std::string, std::less<>> key_params;    // each a key of params
  std::map<std::uint64_t, std::string> mate_exprs;  // mate id -> the formula its value is bound to
  Texts named_designs;                              // design name -> design file
  std::map<std::string, Texts, std::less<>> config_params;
  std::vector<kept::KeptCheck> kept_checks;

  // The design files of part and design-part sources, each once, in instance order.
  static std::vector<std::string> placed_designs(std::span<const model::Instance> instances);
  // (file, name) per placed design file, in placed order; names kept by `named_designs` stay while they fit.
  std::vector<std::pair<std::string, std::string>> design_names() const;
  // The assembly's parameters evaluated, with a configuration's parameter values over them when named.
  params::Quantities param_quantities(const std::optional<std::string>& configuration) const;

  friend bool operator==(const State&, const State&) = default;
};

// One undo or redo entry.
struct Step {
  State state;
  std::optional<std::string> label;
  std::optional<std::string> detail;

  friend bool operator==(const Step&, const Step&) = default;
};

struct Assembly {
  State state;
  std::vector<Step> undo;  // oldest first
  std::vector<Step> redo;
  std::map<std::uint64_t, std::string> last_paths;  // instance id -> where its design file was last found
  std::map<std::uint64_t, kept::CheckResult> check_results;
  std::optional<params::Taken> taken;
  std::uint64_t next = 1;
  std::uint64_t revision = 0;
  bool old_names = false;  // the text form omits its "NAMES 2" line

  // The taken parameters, named as in the given state.
  std::vector<params::DesignParam> design_params_in(const State& state) const;
  // Design.Parameter -> value.
  params::Quantities design_values_in(const State& state) const;
  // Why a reference names no design parameter.
  std::string no_design_param(std::string_view reference) const;
  // A value typed for the mates, read as value kind `kind` (0 length, 1 angle, 2 ratio).
  std::expected<params::ValueEntry, std::string> read_typed(std::uint8_t kind, std::span<const std::uint64_t> mates,
                                                            std::string_view text) const;
  // Checks that the mates take values of one kind, then read_typed with it.
  std::expected<params::ValueEntry, std::string> read_mate_value(std::span<const std::uint64_t> mates,
                                                                 std::string_view text) const;
};

}  // namespace ombric_assembly::assembly
