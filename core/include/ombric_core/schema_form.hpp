// The schema-driven form of a part feature kind without a hand-made form: the kind being edited with its
// schema row, the numbers as typed, the slot that takes the next pick, guessed slots, the first half of a
// two-pick axis, the picks behind direction references, and picks a change of choice hid.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_core::schema_form {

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

  // Every field; the schema rows by content.
  friend bool operator==(const SchemaForm& a, const SchemaForm& b);
};

}  // namespace ombric_core::schema_form
