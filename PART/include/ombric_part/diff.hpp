// The differences between two versions of a part design: features added, removed, moved and edited in the
// words of their forms, and parameters whose expression changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/form.hpp"

namespace ombric_part::feature {
struct Feature;
}

namespace ombric_part::diff {

// One value a reviewer sees in a feature's form.
struct Value {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Toggle {
    bool on = false;
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  struct Choice {
    std::string word;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Number {
    double value = 0.0;
    feature::Unit unit = feature::Unit::Length;
    // Exactly the same value (two NaNs alike) and unit.
    friend bool operator==(const Number& a, const Number& b) {
      return a.unit == b.unit && (a.value == b.value || (a.value != a.value && b.value != b.value));
    }
  };
  struct Expression {
    std::string text;
    friend bool operator==(const Expression&, const Expression&) = default;
  };
  struct Picks {
    std::vector<form::Ref> refs;
    friend bool operator==(const Picks&, const Picks&) = default;
  };

  using Kind = std::variant<Text, Toggle, Choice, Number, Expression, Picks>;
  Kind kind;

  Value(Text v) : kind(std::move(v)) {}        // NOLINT: a value is one of its kinds
  Value(Toggle v) : kind(v) {}                 // NOLINT
  Value(Choice v) : kind(std::move(v)) {}      // NOLINT
  Value(Number v) : kind(v) {}                 // NOLINT
  Value(Expression v) : kind(std::move(v)) {}  // NOLINT
  Value(Picks v) : kind(std::move(v)) {}       // NOLINT

  friend bool operator==(const Value&, const Value&) = default;
};

struct FormValue {
  std::string key;
  std::string label;
  Value value;
  friend bool operator==(const FormValue&, const FormValue&) = default;
};

// Everything of the feature a reviewer can see, in form order: name, suppression, shown toggles and
// choices, numbers (their bound expressions where bound), then pick slots.
std::vector<FormValue> form_values(const feature::Feature& feature);

struct FieldChange {
  std::string key;
  std::string label;
  std::optional<Value> old;
  std::optional<Value> new_;

  friend bool operator==(const FieldChange&, const FieldChange&) = default;

  // "Depth 10 → 12 mm": lengths carry the word of the part's unit, angles are shown in degrees, and an
  // absent value reads "–".
  std::string text(feature::LengthUnit unit = feature::LengthUnit::Millimeter) const;
};

struct FeatureChange {
  struct Added {
    std::uint64_t id = 0;
    std::size_t index = 0;  // in the later list
    friend bool operator==(const Added&, const Added&) = default;
  };
  struct Removed {
    std::uint64_t id = 0;
    std::size_t index = 0;  // in the earlier list
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Moved {
    std::uint64_t id = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Changed {
    std::vector<FieldChange> changes;
    std::uint64_t id = 0;
    friend bool operator==(const Changed&, const Changed&) = default;
  };

  using Kind = std::variant<Added, Removed, Moved, Changed>;
  Kind kind;

  FeatureChange(Added v) : kind(v) {}               // NOLINT: a change is one of its kinds
  FeatureChange(Removed v) : kind(v) {}             // NOLINT
  FeatureChange(Moved v) : kind(v) {}               // NOLINT
  FeatureChange(Changed v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const FeatureChange&, const FeatureChange&) = default;
};

struct ParamChange {
  std::string name;
  std::optional<std::string> old;
  std::optional<std::string> new_;
  friend bool operator==(const ParamChange&, const ParamChange&) = default;
};

struct PartDiff {
  std::vector<FeatureChange> features;
  std::vector<ParamChange> params;
  friend bool operator==(const PartDiff&, const PartDiff&) = default;
};

}  // namespace ombric_part::diff
