// The saved content of an assembly, the undo entry that holds a former one, and the in-memory document.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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

namespace ombric_part::part {
struct Part;
}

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

  // The top-level instance the end moves with: the seed of a pattern copy, else the path's first id (0 for
  // an empty path).
  std::uint64_t anchor(const model::ConnRef& end) const;
  std::uint64_t anchor(std::span<const std::uint64_t> path) const;

  // Keeps `named_designs` and the bound formulas in step with the placed design files; `before` is the
  // state before the edit, null when read from a file.
  void follow_design_files(const State* before);
  // Drops the bindings of mates whose value the edit set to something other than what the binding gives.
  void follow_set_values(const State& before, const params::Quantities& designs);
  // Writes the number of every binding into its mate; the sentence of the first binding that fails.
  std::expected<void, std::string> hold_bound_values(const params::Quantities& designs);

  // The state the named configuration describes, with no active configuration; a copy without a name.
  std::expected<State, std::string> configured(const std::optional<std::string>& configuration,
                                               const params::Quantities& designs) const;

  friend bool operator==(const State&, const State&) = default;
};

// Derived values derived again, unused values cleared and references to missing items dropped. In place;
// a second run changes nothing.
void canonical(State& state);
// The sentence of the first structural fault, or success.
std::expected<void, std::string> check(const State& state);
// Non-empty and without Unicode white space.
bool valid_token(std::string_view text);

// The part document of a design file as an instance's source names it, or null when the file can't be
// read as a part design.
using PartDocs = std::function<const ombric_part::part::Part*(std::string_view path)>;

class Effective;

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

  // Takes the placed designs' parameters into `taken` and holds the bound values again; true when the
  // state changed (no undo step, `revision` up by one).
  bool follow_designs(const PartDocs& docs);
  // (mate id, sentence) for each binding over design parameters that can't be worked out now, by mate id.
  std::vector<std::pair<std::uint64_t, std::string>> stale_bindings() const;

  // A new assembly holding the configured state, with this one's `next`, `taken`, `last_paths` and
  // `old_names` and no history.
  std::expected<Assembly, std::string> configured(const std::optional<std::string>& configuration) const;
  // This assembly when no configuration is active, else the active one applied, or the sentence of why it
  // no longer applies.
  std::expected<Effective, std::string> effective() const;
};

// An assembly borrowed as it is, or a configured copy owned here.
class Effective {
 public:
  static Effective borrow(const Assembly& assembly) { return Effective(&assembly, std::nullopt); }
  static Effective own(Assembly assembly) { return Effective(nullptr, std::move(assembly)); }

  const Assembly& operator*() const { return borrowed_ != nullptr ? *borrowed_ : *owned_; }
  const Assembly* operator->() const { return &**this; }
  bool borrowed() const { return borrowed_ != nullptr; }

 private:
  Effective(const Assembly* borrowed, std::optional<Assembly> owned)
      : borrowed_(borrowed), owned_(std::move(owned)) {}
  const Assembly* borrowed_;
  std::optional<Assembly> owned_;
};

}  // namespace ombric_assembly::assembly
