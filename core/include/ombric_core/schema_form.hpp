// The schema-driven form of a part feature kind without a hand-made form: the kind being edited with its
// schema row, the numbers as typed, the slot that takes the next pick, guessed slots, the first half of a
// two-pick axis, the picks behind direction references, and picks a change of choice hid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/command.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::schema_form {

// A feature's bound expressions, number name to expression text (the form's own `Bindings`).
using Bindings = std::map<std::string, std::string>;
// A reference a list-chosen slot offers, with its label.
using Candidate = std::pair<ombric_part::form::Ref, std::string>;
// A direction or line slot and the model face or edge it follows, if any.
using Link = std::pair<std::string_view, std::optional<ombric_part::interface::Connector>>;

// The first half of an axis made from two picks: a plane or flat face, or a point.
struct Half {
  struct Plane {
    ombric_part::feature::Placement plane;
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  struct Point {
    ombric_part::feature::VertexRef point;
    friend bool operator==(const Point&, const Point&) = default;
  };

  using Value = std::variant<Plane, Point>;
  Value value;

  Half() = default;
  Half(Plane v) : value(std::move(v)) {}  // NOLINT: a half is one of its kinds
  Half(Point v) : value(std::move(v)) {}  // NOLINT

  friend bool operator==(const Half&, const Half&) = default;
};

// Slot names are the schema's own static strings, compared by content.
struct SchemaForm {
  const ombric_part::schema::FeatureInfo* info = nullptr;  // the static schema row of `kind`; never owned
  ombric_part::feature::FeatureKind kind;                  // owns every pick, choice, toggle and value
  std::vector<form::Number> numbers;                       // one per numeric field of `kind`, in field order
  std::size_t open = 0;                                    // the pick slot that takes the next pick
  std::vector<std::string_view> guessed;                   // slots holding only a guess; no name twice
  std::optional<std::pair<std::string_view, Half>> half;
  // The viewport pick behind each direction or line reference; one entry per equal reference.
  std::vector<std::pair<ombric_part::form::Ref, selection::Pick>> sources;
  // Picks a change of choice or toggle hid, by slot; one entry per slot.
  std::vector<std::pair<std::string_view, std::vector<ombric_part::form::Ref>>> stash;

  // Whether a slot or number with the condition is shown: no condition is; else the named choice, itself
  // shown and set to a listed option, or the named shown toggle ("true"/"false"), has one of the
  // "|"-separated values. A field that is neither fails the condition.
  bool shown(const std::optional<ombric_part::schema::ShownWhen>& condition) const;

  // Starting. A form for a new feature of the key: the template's numbers in the part's unit, the newest
  // sketch, first region and first section guessed into single slots, then the picks taken in order.
  static std::optional<SchemaForm> new_(std::string_view key, const ombric_part::part::Part& part,
                                        std::span<const selection::Pick> picks);
  // A form holding a copy of the kind, its numbers read with the bindings; none without a schema row.
  static std::optional<SchemaForm> edit(const ombric_part::feature::FeatureKind& kind, const Bindings& bound);
  // Required plane, axis, line and point slots still holding the template's picks become guesses.
  void guess_nothing();
  // Length texts rewritten from millimetres into the unit; texts that are no plain number stay.
  void start_in(ombric_part::feature::LengthUnit unit);
  // The same feature as another method of its family, keeping what still fits; none for a non-member.
  std::optional<SchemaForm> with_method(std::string_view key) const;

  // Slots. The first shown slot that is guessed or empty; else the first shown slot; else 0.
  std::size_t first_open() const;
  // The half-axis prompt, else the prompt of the first shown required slot that is guessed or empty.
  std::optional<std::string_view> prompt() const;
  // Whether a shown plane slot is guessed or empty.
  bool wants_plane() const;
  // The pick turned into the open slot's reference and toggled in; false leaves the form unchanged.
  bool take_pick(const ombric_part::part::Part& part, const selection::Pick& pick);
  // Adds or removes the reference in a Many slot, replaces a One slot's and moves on; "no such pick" for a
  // slot the row lacks. A refusal leaves the form unchanged.
  std::expected<void, std::string> toggle(std::string_view slot, const ombric_part::form::Ref& ref);
  // Writes the slot's references, which then are no guess; the part library's refusal otherwise.
  std::expected<void, std::string> set(std::string_view slot, std::span<const ombric_part::form::Ref> refs);
  // Removes the reference at the index, or at the list's end the slot's half-made axis; a slot that cannot
  // be emptied keeps its reference and becomes a guess.
  void unpick(std::string_view slot, std::size_t index);
  // Remembers the pick behind a direction or line reference, replacing an older one.
  void note_source(const ombric_part::form::Ref& ref, const selection::Pick& pick);
  // Sets a choice or a toggle, keeps numbers by name, stashes picks of slots it hides and restores those of
  // slots it shows again.
  std::expected<void, std::string> choose(std::string_view name, std::string_view value);
  // The finished kind and the bound expressions of the numbers typed as expressions; the prompt while a
  // required slot is open.
  std::expected<std::pair<ombric_part::feature::FeatureKind, Bindings>, std::string> build(
      const ombric_part::part::Part& part) const;

  // References and labels. The viewport pick a reference stands for: its own face, edge or vertex, else
  // the remembered source.
  std::optional<selection::Pick> source(const ombric_part::form::Ref& ref) const;
  // The remembered pick's label, else the reference's.
  std::string words(const ombric_part::part::Part& part, const ombric_part::form::Ref& ref) const;
  // What a list-chosen slot of the pick type offers from the features before `before` (all when none has it).
  std::vector<Candidate> candidates(const ombric_part::part::Part& part, std::optional<std::uint64_t> before,
                                    ombric_part::schema::PickType type) const;
  // One row per shown slot picked in the viewport, in schema order.
  std::vector<command::Slot> slots(const ombric_part::part::Part& part) const;
  // Every shown direction or line slot with the face or edge its one reference was picked from.
  std::vector<Link> links() const;

  // Every field; the schema rows by content.
  friend bool operator==(const SchemaForm& a, const SchemaForm& b);
};

// The reference a slot of the pick type takes for a viewport pick, in the part's last bodies; none when it
// takes none. `thickness` goes into a face-with-thickness reference.
std::optional<ombric_part::form::Ref> to_ref(const ombric_part::part::Part& part, ombric_part::schema::PickType type,
                                             const selection::Pick& pick, double thickness);
// A reference in plain words.
std::string label(const ombric_part::part::Part& part, const ombric_part::form::Ref& ref);
// The sketch's X and Y axes and its lines, labelled; empty when the id names no sketch.
std::vector<std::pair<ombric_part::feature::Axis, std::string>> sketch_axes(const ombric_part::part::Part& part,
                                                                            std::uint64_t sketch);

// Number texts of a kind: a bound expression (an angle's unwrapped), else the value rounded for display in
// the current length unit (angles in degrees, three decimals). Null: no bindings.
std::vector<form::Number> numbers_of(const ombric_part::feature::FeatureKind& kind, const Bindings* bound);
// The kind's numbers, each taking the old number of the same name whole.
std::vector<form::Number> kept_numbers(const ombric_part::feature::FeatureKind& kind,
                                       std::span<const form::Number> old);

}  // namespace ombric_core::schema_form
