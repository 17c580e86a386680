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
#include <type_traits>
#include <utility>
#include <vector>

#include "ombric_assembly/files.hpp"
#include "ombric_assembly/kept.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/params.hpp"
#include "ombric_assembly/solver/solution.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_assembly::diff {
struct AsmDiff;
}

namespace ombric_assembly::preview {
struct Preview;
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

// Sets the placement of the first instance of each listed id, in order; "no instance {}" for an id no
// instance has (the entries before it are written).
std::expected<void, std::string> set_placements(std::vector<model::Instance>& instances,
                                                std::span<const std::pair<std::uint64_t, model::Frame>> placements);
// A solution's placements and flexible positions written into the instances.
std::expected<void, std::string> solved_into(std::vector<model::Instance>& instances, const solver::Solution& solution);

// The position of the first instance with the id, or "no instance {}".
std::expected<std::size_t, std::string> instance_index(const State& state, std::uint64_t id);
// 1 + the largest ordinal among the instances of the same source; 1 when there is none.
std::uint32_t next_ordinal(std::span<const model::Instance> instances, const model::Source& source);
// The instance's name, else its design file's stem.
std::string base_name(const model::Instance& instance);
// base_name, and " · " with the ordinal unless it is the first body of a design ("Bracket · 1", "Plate").
std::string display_label(const model::Instance& instance);

// What insert_design placed: one instance per part of the design, grouped when there are two or more.
struct InsertedDesign {
  std::vector<std::uint64_t> instances;
  std::optional<std::uint64_t> group;

  friend bool operator==(const InsertedDesign&, const InsertedDesign&) = default;
};

// What duplicate copied: (original, copy) per instance, the copied mates, and the mates left out.
struct Duplicated {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> copies;
  std::vector<std::uint64_t> mates;
  std::size_t left_out = 0;

  friend bool operator==(const Duplicated&, const Duplicated&) = default;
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

  // A new empty document with a fresh id.
  static Assembly new_();
  // A copy without the undo and redo lists, to edit freely.
  Assembly without_history() const;

  // Where the instance's design file was last found, when known.
  std::optional<std::string> last_path(std::uint64_t instance) const;
  // Records it (none forgets it); only for instances the assembly has, and only absolute paths on one line.
  // `revision` rises when the record changed.
  std::expected<void, std::string> set_last_path(std::uint64_t instance, std::optional<std::string> path);
  // A copy whose design paths, relative to `old_folder`, are made relative to `new_folder`; with every
  // instance that can't be reached from there or whose file is missing. This assembly is not changed.
  std::pair<Assembly, std::vector<files::RebaseIssue>> rebased(std::string_view old_folder,
                                                               std::string_view new_folder) const;

  // The "ASSEMBLY 4" text: the same assembly always gives the same bytes.
  std::string to_text() const;
  // The assembly of an "ASSEMBLY 4" text (versions 2 and 3 read too), completed and checked as an edit
  // would be, with no history; or the one sentence of the first problem.
  static std::expected<Assembly, std::string> from_text(std::string_view text);

  // The edit on a copy of the state, then the copy re-derived, checked and proved against every
  // configuration; committed as one undo step when it changed anything. An error leaves the document as
  // it was.
  template <class F>
  auto transact_as(F&& edit) -> std::invoke_result_t<F&, State&>;
  // The same on a scratch document (a copy of the state, `next`, `taken` and `check_results`), recording
  // the step with the texts; the scratch's `next` and `check_results` are kept on success.
  template <class F>
  auto transaction_as(std::optional<std::string> label, std::optional<std::string> detail, F&& edit)
      -> std::invoke_result_t<F&, Assembly&>;
  // Back to the state before the last recorded edit; false when there is none. (`undo` is the list.)
  bool undo_edit();
  // A solution written into the model as one undoable edit.
  std::expected<void, std::string> apply(const solver::Solution& solution);
  // A solution written into the model without an undo step; true when the state changed.
  bool settle(const solver::Solution& solution);
  std::uint64_t anchor(const model::ConnRef& end) const { return state.anchor(end); }

  // Edits: each one transaction, refused with a sentence and the document unchanged.
  std::expected<std::uint64_t, std::string> insert(std::string_view name, model::Source source,
                                                   const model::Frame& placement);
  std::expected<InsertedDesign, std::string> insert_design(const ombric_part::part::Part& design,
                                                           std::string_view path, const model::Frame& placement);
  std::expected<Duplicated, std::string> duplicate(std::span<const std::uint64_t> ids, const model::Vec3& offset);
  std::expected<void, std::string> remove(std::uint64_t id);
  std::expected<void, std::string> replace_component(std::span<const std::uint64_t> ids, const model::Source& source);
  // The instance's placement, or that of every member of the first group holding it.
  std::expected<void, std::string> set_placement(std::uint64_t id, const model::Frame& placement);
  std::expected<void, std::string> set_placements(std::span<const std::pair<std::uint64_t, model::Frame>> placements);
  std::expected<void, std::string> set_fixed(std::uint64_t id, bool fixed);
  std::expected<void, std::string> set_suppressed(std::uint64_t id, bool suppressed);
  std::expected<void, std::string> set_hidden(const model::Path& path, bool hidden);
  std::expected<void, std::string> set_name(std::string_view name);
  std::expected<std::uint64_t, std::string> add_mate(const model::Mate& mate);
  std::expected<void, std::string> remove_mate(std::uint64_t id);
  std::expected<std::uint64_t, std::string> add_pattern(std::span<const std::uint64_t> seeds,
                                                        const model::PatternKind& kind);
  std::expected<std::uint64_t, std::string> add_explode_step(std::span<const std::uint64_t> instances,
                                                             const model::Vec3& direction, double distance);
  std::expected<void, std::string> remove_explode_step(std::uint64_t id);
  std::expected<std::uint64_t, std::string> group_as_designed(std::string_view name,
                                                              std::span<const std::uint64_t> members);
  std::expected<std::vector<std::uint64_t>, std::string> ungroup(std::uint64_t id);
  // A value typed for the mates stored as a number or a binding; what was read.
  std::expected<params::ValueEntry, std::string> set_mate_values(std::span<const std::uint64_t> mates,
                                                                 std::string_view text);

  // The preview committed as one undo step when the assembly is as it was made from and nothing in it
  // fails: the new mates' ids, then the edited one's (ombric_assembly/preview.hpp).
  std::expected<std::vector<std::uint64_t>, std::string> apply_preview(const preview::Preview& preview);

  // The way from this assembly to `other` (ombric_assembly/diff.hpp).
  ::ombric_assembly::diff::AsmDiff diff(const Assembly& other) const;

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

 private:
  // The stages after an edit of a copy, up to committing it (or dropping it as a no-op).
  std::expected<void, std::string> commit_copy(State copy, std::optional<std::string> label,
                                               std::optional<std::string> detail);
  // transact_as for the edits here: the edit also takes ids from a counter stored only on success.
  template <class F>
  auto edit(F&& change) -> std::invoke_result_t<F&, State&, std::uint64_t&>;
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

template <class F>
auto Assembly::transact_as(F&& edit) -> std::invoke_result_t<F&, State&> {
  State copy = state;
  auto result = edit(copy);
  if (!result) return result;
  if (auto ok = commit_copy(std::move(copy), std::nullopt, std::nullopt); !ok) return std::unexpected(ok.error());
  return result;
}

template <class F>
auto Assembly::transaction_as(std::optional<std::string> label, std::optional<std::string> detail, F&& edit)
    -> std::invoke_result_t<F&, Assembly&> {
  Assembly scratch;
  scratch.state = state;
  scratch.next = next;
  scratch.taken = taken;
  scratch.check_results = check_results;
  auto result = edit(scratch);
  if (!result) return result;
  if (auto ok = commit_copy(std::move(scratch.state), std::move(label), std::move(detail)); !ok)
    return std::unexpected(ok.error());
  next = scratch.next;
  check_results = std::move(scratch.check_results);
  return result;
}

template <class F>
auto Assembly::edit(F&& change) -> std::invoke_result_t<F&, State&, std::uint64_t&> {
  State copy = state;
  std::uint64_t ids = next;
  auto result = change(copy, ids);
  if (!result) return result;
  if (auto ok = commit_copy(std::move(copy), std::nullopt, std::nullopt); !ok) return std::unexpected(ok.error());
  next = ids;
  return result;
}

}  // namespace ombric_assembly::assembly
