// What a row of the inspector card does when it is used: an `Act`, a plain value the row owns and the card
// applies after the frame's rows are drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::props {

struct Act;

// One Act held by value behind a pointer, copied deeply.
class ActBox {
 public:
  ActBox();
  explicit ActBox(Act act);
  ActBox(const ActBox& other);
  ActBox(ActBox&&) noexcept = default;
  ActBox& operator=(const ActBox& other);
  ActBox& operator=(ActBox&&) noexcept = default;
  ~ActBox();

  const Act& get() const { return *held; }
  Act& get() { return *held; }

  friend bool operator==(const ActBox& a, const ActBox& b);

 private:
  std::unique_ptr<Act> held;
};

// Seven kinds, in this order.
struct Act {
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };
  // Pushed in order onto the application's action queue.
  struct App {
    std::vector<state::action::Action> actions;
    friend bool operator==(const App&, const App&) = default;
  };
  // Sets the card's local choice of the key.
  struct Choose {
    std::string key;
    std::uint64_t index = 0;
    friend bool operator==(const Choose&, const Choose&) = default;
  };
  // Folds the key, or unfolds it when folded.
  struct Fold {
    std::string key;
    friend bool operator==(const Fold&, const Fold&) = default;
  };
  struct Each {
    std::vector<Act> acts;
    friend bool operator==(const Each&, const Each&) = default;
  };
  // Marks the item hovered for the frame.
  struct Hover {
    ombric_core::selection::item::Item item;
    friend bool operator==(const Hover&, const Hover&) = default;
  };
  // The inner Act, for a row that stands for the item (hovered while the pointer is over it).
  struct OnItem {
    ombric_core::selection::item::Item item;
    ActBox act;
    friend bool operator==(const OnItem&, const OnItem&) = default;
  };

  std::variant<Nothing, App, Choose, Fold, Each, Hover, OnItem> what;

  // `App` with one action.
  static Act app(state::action::Action action);

  friend bool operator==(const Act&, const Act&) = default;
};

}  // namespace tarnel_fe::props
