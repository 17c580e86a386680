/*
 * Holds one of a fixed list of action kinds by value in a byte buffer, with index_ telling which
 * kind lives there. Copying, moving, destroying and comparing go through the function table at
 * that index, so index_ and the bytes have to change together. A moved-from action keeps its index
 * and a live object, which its destructor still ends.
 */
#include "tarnel_fe/state/action.hpp"

#include <array>
#include <new>
#include <type_traits>
#include <utility>

namespace tarnel_fe::state::action {

namespace {
#define TNFE_ACTION_KIND(name) #name,
// One index reads both these names and kActionOps, so the .def file and ActionKinds must list the
// kinds in the same order.
constexpr std::array<std::string_view, kind_count> kActionKindNames = {
#include "tarnel_fe/state/action_kinds.def"
};
#undef TNFE_ACTION_KIND

// What the action does with the kind at one index.
struct ActionKindOps {
  void (*copy)(void* to, const void* from);
  void (*move)(void* to, void* from) noexcept;
  void (*destroy)(void* at) noexcept;
  bool (*equal)(const void* a, const void* b);
};

template <class K>
constexpr ActionKindOps kActionOpsOf = {
    [](void* to, const void* from) { ::new (to) K(*static_cast<const K*>(from)); },
    [](void* to, void* from) noexcept { ::new (to) K(std::move(*static_cast<K*>(from))); },
    [](void* at) noexcept { static_cast<K*>(at)->~K(); },
    [](const void* a, const void* b) { return *static_cast<const K*>(a) == *static_cast<const K*>(b); },
};

template <class... Ts>
constexpr std::array<ActionKindOps, sizeof...(Ts)> action_ops_table(KindList<Ts...>) {
  static_assert((std::is_nothrow_move_constructible_v<Ts> && ...), "an action moves without throwing");
  return {kActionOpsOf<Ts>...};
}

constexpr auto kActionOps = action_ops_table(ActionKinds{});

}  // namespace

Action::Action() : Action(PressSlot{}) {}

Action::Action(const Action& other) : index_(other.index_) { kActionOps[index_].copy(bytes_, other.bytes_); }

Action::Action(Action&& other) noexcept : index_(other.index_) { kActionOps[index_].move(bytes_, other.bytes_); }

Action& Action::operator=(const Action& other) {
  // The copy is made in a temporary first, so if it throws this action is unchanged.
  if (this != &other) *this = Action(other);
  return *this;
}

Action& Action::operator=(Action&& other) noexcept {
  if (this == &other) return *this;
  // Must run before index_ changes, or another kind's destructor would meet these bytes.
  kActionOps[index_].destroy(bytes_);
  index_ = other.index_;
  kActionOps[index_].move(bytes_, other.bytes_);
  return *this;
}

Action::~Action() { kActionOps[index_].destroy(bytes_); }

bool operator==(const Action& a, const Action& b) {
  return a.index_ == b.index_ && kActionOps[a.index_].equal(a.bytes_, b.bytes_);
}

std::string_view kind_name(const Action& action) { return kActionKindNames[action.index()]; }

Action select(Item item) { return Select{std::move(item)}; }

}  // namespace tarnel_fe::state::action
