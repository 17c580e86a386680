// What a placed part's menu asks of one part of the front assembly.
#pragma once

#include <string>
#include <variant>

namespace tarnel_fe::state::asm_ {

struct PartAction {
  // True fixes, false frees.
  struct Fix {
    bool fix = true;
    friend bool operator==(const Fix&, const Fix&) = default;
  };
  // True shows, false hides.
  struct Show {
    bool show = true;
    friend bool operator==(const Show&, const Show&) = default;
  };
  struct Suppress {
    bool suppress = true;
    friend bool operator==(const Suppress&, const Suppress&) = default;
  };
  struct Delete {
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Duplicate {
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
  };
  struct Rename {
    std::string name;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct Open {
    friend bool operator==(const Open&, const Open&) = default;
  };
  using Kind = std::variant<Fix, Show, Suppress, Delete, Duplicate, Rename, Open>;
  Kind what;
  friend bool operator==(const PartAction&, const PartAction&) = default;
};

}  // namespace tarnel_fe::state::asm_
