// Feature kinds without a hand-built command, driven through the schema form of their kind: which kinds
// are offered as commands and how each is armed, the methods a form switches between, reopening, choosing,
// wrapping a form into a command and default names; picks routed into the form's slots, what it holds and
// asks; the tables of the table-driven patterns, list fields, labels of references and refusal sentences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::generic {

using ombric_core::selection::item::Item;
using ombric_part::form::Ref;

// How a schema kind is armed: by a verb with a form of its own, by a verb with one choice preset, as the
// kind's schema form, or not at all (the sentence says why).
struct Reach {
  struct Own {
    std::string_view verb;
    friend bool operator==(const Own&, const Own&) = default;
  };
  struct Preset {
    std::string_view verb;
    std::string_view choice;
    std::uint64_t index = 0;
    friend bool operator==(const Preset&, const Preset&) = default;
  };
  struct Schema {
    friend bool operator==(const Schema&, const Schema&) = default;
  };
  struct Refused {
    std::string_view sentence;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Own, Preset, Schema, Refused> value;
  friend bool operator==(const Reach&, const Reach&) = default;
};

// One schema kind offered as a command.
struct Row {
  std::string_view key;
  std::string_view title;
  std::string_view help;
  std::string_view group;  // "Sketch", "Features", … "Insert", else "More"
  Reach reach;
  friend bool operator==(const Row&, const Row&) = default;
};

// Commands. Every schema kind but "teardrop" and "print_split", in schema order.
std::span<const Row> rows();
// The verb that owns the key ("Fillet" for "blend.fillet"); none for other keys.
std::optional<std::string_view> own_verb(std::string_view key);
// The schema key a verb without a verb on the kernel arms ("move_body" for "Move/Copy body"); else none.
std::optional<std::string_view> key_for(std::string_view title);
// (method key, label) of the family's methods a schema form switches between; empty for other keys.
std::vector<std::pair<std::string_view, std::string_view>> methods(std::string_view family);
// Whether a feature of the kind reopens in a schema form: a schema kind without a verb of its own, neither
// a derived part nor an import.
bool reopens_kind(const ombric_part::feature::FeatureKind& kind);
// Sets the "method" (an index into `methods` of the form's family), a schema choice (its option at the
// index) or a toggle (index 1 true, any other false); anything else, an index out of range or a form
// without schema form does nothing.
void choose(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::string_view name,
            std::size_t index);
// The schema form editing the feature, its direction slots knowing the picks they came from; none for a
// missing feature or a kind that does not reopen here.
std::optional<ombric_core::form::Form> reopen(const ombric_part::part::Part& part, std::uint64_t id);
// The form as a command titled by its kind: a value per number that evaluates, and a formula beside it
// when the text is no plain number; none for a hand-built form.
std::optional<command::Command> command(const ombric_part::part::Part& part, ombric_core::form::Form form);
// A copy of the form whose numbers take a command's formulas by label, else its values written out.
ombric_core::form::Form with_values(const ombric_core::form::Form& form,
                                    std::span<const std::pair<std::string, double>> values,
                                    std::span<const std::pair<std::string, std::string>> formulas);
// The form's feature as the preview builds it; named only when the form edits a feature.
std::expected<ombric_part::feature::Feature, std::string> feature(const ombric_part::part::Part& part,
                                                                  const ombric_core::form::Form& form);
// "Fillet 3": the kind's display word and one more than the part's features of that word.
std::string name_for(const ombric_part::part::Part& part, const ombric_part::feature::FeatureKind& kind);
// The same for a schema key; the key and " 1" for a key without schema row.
std::string next_name(const ombric_part::part::Part& part, std::string_view key);
// (schema key, "feature." and the key) of every kind armed as a schema form but "sketch3d", without the
// agent's reserved call ids; built once.
std::span<const std::pair<std::string_view, std::string>> feature_calls();

// Picking. A new form of the key with the selected items taken in order; none without schema row.
std::optional<ombric_core::form::Form> start(const ombric_part::part::Part& part, std::string_view key,
                                             std::span<const Item> items);
// Routes the item into the first slot that takes it (the active slot, then open ones, then any shown one),
// toggling it; two plane-like or point-like picks make an Axis slot's axis. False when no slot took it.
bool take(const ombric_part::part::Part& part, ombric_core::form::Form& form, const Item& item);
// The reference a slot of the pick type holds for the item; none when it takes none.
std::optional<Ref> as_ref(const ombric_part::part::Part& part, const ombric_core::schema_form::SchemaForm& schema,
                          ombric_part::schema::PickType type, const Item& item);
// (slot index, pick index) of the pick that dropping the last one removes; the index past the slot's picks
// is its half-made axis.
std::optional<std::pair<std::size_t, std::size_t>> newest_pick(const ombric_core::form::Form& form);
// Everything the form holds, as selection items, half-made axis first.
std::vector<Item> held(const ombric_part::part::Part& part, const ombric_core::form::Form& form);
// The prompt line; it names the slot to click first while another slot is active.
std::optional<std::string> ask(const ombric_core::form::Form& form);
// "Offset face2" for "offset_face2": blanks for "_", the first letter in upper case.
std::string slot_label(std::string_view name);

// Tables of the table-driven patterns, as the inspector shows them.
struct Grid {
  std::vector<std::pair<std::string, ombric_part::feature::Unit>> columns;
  std::vector<std::vector<double>> cells;  // rows of cells in column order; Radians shown in degrees
  std::optional<std::string> note;
  bool position_table = false;  // the positions of a table pattern, not a variable pattern's copies
  friend bool operator==(const Grid&, const Grid&) = default;
};

// One column of a variable pattern: the field of one feature.
struct VariableColumn {
  std::uint64_t feature = 0;
  std::string field;
  ombric_part::feature::Unit unit = ombric_part::feature::Unit::Length;
  std::string title;
  friend bool operator==(const VariableColumn&, const VariableColumn&) = default;
};

// The table of a "table_pattern" or "variable_pattern" form; none for any other form.
std::optional<Grid> grid(const ombric_part::part::Part& part, const ombric_core::form::Form& form);
// The seeds' numeric fields, then those of the sketches they depend on (dimensions by name).
std::vector<VariableColumn> variable_columns(const ombric_part::part::Part& part, std::span<const std::uint64_t> seeds);
// Writes one cell as typed (angles in degrees); a variable pattern's cell typed at the feature's own value
// clears its override. Rows and columns out of range do nothing.
void set_cell(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::size_t row, std::size_t column,
              double value);
// A new position one step along x (10 mm, 1 cm, 0.01 m, 0.5 in in the thread's unit), or a copy with the
// seeds' values.
void add_row(ombric_core::form::Form& form);
// Removes the row; a table pattern keeps its last one.
void remove_row(ombric_core::form::Form& form, std::size_t row);
// What the slot can tick, features labelled by their display names; seeds only those that can be repeated.
std::vector<std::pair<Ref, std::string>> candidates(const ombric_part::part::Part& part,
                                                    const ombric_core::form::Form& form, std::size_t slot);
// Ticks or unticks the candidate in a slot of many picks; makes it the only one in a slot of one.
void choose_listed(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::size_t slot,
                   std::size_t candidate);
// A reference in words: features by display name, origin planes and axes between planes by their planes.
std::string ref_label(const ombric_part::part::Part& part, const Ref& ref);
// Why the form does not take the item, as one sentence beginning with the title.
std::string refusal(const ombric_part::part::Part& part, const ombric_core::form::Form& form, const Item& item,
                    std::string_view title, std::string_view name);

// The design engine's reopening while verbs do not reopen as their own commands yet: the schema form when
// the kind reopens in one, else the feature form of any kind; none when the feature is gone.
std::optional<ombric_core::form::Form> reopen(const design::DesignDoc& design, std::uint64_t feature);
// The form's command: a schema form's as above, a hand-built form's named as the feature it edits.
command::Command command(const design::DesignDoc& design, ombric_core::form::Form form);

}  // namespace tarnel_fe::engine::generic
