// The state of a feature's picks against the bodies before it, worded for the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ombric_part/form.hpp"

namespace ombric_part::edit_refs {

// The variant index is the state's code: 0 ok, 1 lost, 2 ambiguous, 3 changed.
struct PickState {
  struct Ok {
    friend bool operator==(const Ok&, const Ok&) = default;
  };
  // Cannot be found, or names a feature that is deleted or not earlier in the tree.
  struct Lost {
    std::string text;
    friend bool operator==(const Lost&, const Lost&) = default;
  };
  struct Ambiguous {
    std::string text;
    friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
  };
  // A sketch profile replaced by one of the same shape.
  struct Changed {
    std::string text;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  using Kind = std::variant<Ok, Lost, Ambiguous, Changed>;
  Kind kind;

  PickState() = default;
  PickState(Ok v) : kind(v) {}                    // NOLINT: a state is one of its kinds
  PickState(Lost v) : kind(std::move(v)) {}       // NOLINT
  PickState(Ambiguous v) : kind(std::move(v)) {}  // NOLINT
  PickState(Changed v) : kind(std::move(v)) {}    // NOLINT

  bool ok() const { return std::holds_alternative<Ok>(kind); }
  // The sentence of any state but Ok; empty for Ok.
  const std::string& text() const;
  friend bool operator==(const PickState&, const PickState&) = default;
};

// One pick value of a feature: its state, a copy of it, its slot and its position in the slot.
struct PickStatus {
  PickState state;
  form::Ref value;
  std::string_view slot;
  std::size_t index = 0;
  friend bool operator==(const PickStatus&, const PickStatus&) = default;
};

}  // namespace ombric_part::edit_refs
