// The action type alone: every kind declared, none defined, for the headers that hold, pass or return actions
// without building one. Building one from a kind, or reading a kind's fields, takes `action.hpp`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::ui {
// What the command palette lists: the feature catalogue, the sketch tools, Export One Part, or all commands.
enum class PaletteList : std::uint8_t { Features = 0, SketchTools = 1, ExportPart = 2, All = 3 };
}  // namespace tarnel_fe::state::ui

namespace tarnel_fe::state::asm_insert {
// Which list the Insert popover shows, in display order.
enum class Segment : std::uint8_t { Designs = 0, Recent = 1, Folder = 2, Standard = 3, File = 4 };
}  // namespace tarnel_fe::state::asm_insert

namespace tarnel_fe::state::asm_import {
struct ImportAction;
}  // namespace tarnel_fe::state::asm_import
namespace tarnel_fe::state::asm_mate {
struct MateAction;
}  // namespace tarnel_fe::state::asm_mate
namespace tarnel_fe::state::command {
struct Aside;
}  // namespace tarnel_fe::state::command

namespace tarnel_fe::state::action {

using ombric_core::selection::item::Item;
using P3 = std::array<double, 3>;
// A fixed verb text: a command id or a verb's name.
using Verb = std::string_view;
// An sRGB colour, red, green, blue, alpha.
using Rgba = std::array<std::uint8_t, 4>;
enum class NavSegment : std::uint8_t { Model = 0, Notes = 1 };

struct PartDragStep;
struct PartSet;

#define TNFE_ACTION_KIND(name) struct name;
#include "tarnel_fe/state/action_kinds.def"
#undef TNFE_ACTION_KIND

// Every kind, in the order of their indices.
template <class... Ts>
struct KindList {};
template <class Head, class... Ts>
struct KindsAfter {
  using type = KindList<Ts...>;
};
#define TNFE_ACTION_KIND(name) , name
using ActionKinds = KindsAfter<void
#include "tarnel_fe/state/action_kinds.def"
                               >::type;
#undef TNFE_ACTION_KIND

template <class K, class L>
struct ActionIndex;
template <class K, class... Ts>
struct ActionIndex<K, KindList<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr bool same[] = {std::is_same_v<K, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (same[i]) return i;
    }
    return sizeof...(Ts);
  }();
};

// The index of kind `K` (the count of kinds for a type that is none).
template <class K>
inline constexpr std::size_t kind_index = ActionIndex<K, ActionKinds>::value;
inline constexpr std::size_t kind_count = ActionIndex<void, ActionKinds>::value;

// The size and alignment of the largest kind (action.hpp checks them against the kinds).
inline constexpr std::size_t kActionBytes = 256;
inline constexpr std::size_t kActionAlign = 8;

// One action: a tagged union of every kind. A kind converts to it by its exact type alone. Building one is a
// placement of the kind; copies, moves, the destructor and `==` go through per-kind tables compiled once, in
// action.cpp. (A std::variant of this many kinds costs every file that builds one a great deal to compile.)
class Action {
 public:
  // A `PressSlot` of slot 0.
  Action();
  template <class K>
  requires(kind_index<std::remove_cvref_t<K>> < kind_count) Action(K&& kind)  // NOLINT: a kind is an action
      : index_(static_cast<std::uint8_t>(kind_index<std::remove_cvref_t<K>>)) {
    ::new (static_cast<void*>(bytes_)) std::remove_cvref_t<K>(std::forward<K>(kind));
  }
  Action(const Action& other);
  Action(Action&& other) noexcept;
  Action& operator=(const Action& other);
  Action& operator=(Action&& other) noexcept;
  ~Action();

  // The kind's index, as `kind_index` gives it.
  std::size_t index() const { return index_; }
  friend bool operator==(const Action& a, const Action& b);

  // The payload's storage; use `get_if`.
  const void* data() const { return bytes_; }
  void* data() { return bytes_; }

 private:
  alignas(kActionAlign) std::byte bytes_[kActionBytes];
  std::uint8_t index_ = 0;
};
static_assert(kind_count <= 256);

// The kind held, when it is `K`; else none. Named as for std::variant.
template <class K>
const K* get_if(const Action* action) {
  return action != nullptr && action->index() == kind_index<K> ? std::launder(static_cast<const K*>(action->data()))
                                                                : nullptr;
}
template <class K>
K* get_if(Action* action) {
  return action != nullptr && action->index() == kind_index<K> ? std::launder(static_cast<K*>(action->data()))
                                                                : nullptr;
}
template <class K>
bool holds_alternative(const Action& action) {
  static_assert(kind_index<K> < kind_count, "not an action kind");
  return action.index() == kind_index<K>;
}

// The kind's name, as the debug text of the action begins.
std::string_view kind_name(const Action& action);

// One selection item boxed into a `Select`.
Action select(Item item);

}  // namespace tarnel_fe::state::action
