// The actions panels queue and notice buttons carry. The dispatcher runs them at the end of the frame.
#pragma once

#include <cstddef>
#include <variant>

#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::action {

struct SelectTab {
  std::size_t index = 0;
  friend bool operator==(const SelectTab&, const SelectTab&) = default;
};
struct File {
  files::FileAction action;
  friend bool operator==(const File&, const File&) = default;
};
struct Nav {
  navigator::actions::NavAction action{};
  friend bool operator==(const Nav&, const Nav&) = default;
};
struct Undo {
  friend bool operator==(const Undo&, const Undo&) = default;
};
struct Redo {
  friend bool operator==(const Redo&, const Redo&) = default;
};

using Action = std::variant<SelectTab, File, Nav, Undo, Redo>;

}  // namespace tarnel_fe::state::action
