// The feature command being carried out, as the design engine sees it: its name, its hole choices and the
// maker that turns it into a feature for a part. The command engine supplies its own makers; a form's
// maker builds the form's feature.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/feature.hpp"

namespace ombric_part::part {
struct Part;
}

namespace tarnel_fe::engine::command {

// Turns the command's state into a feature; two makers are equal when they hold the same state.
struct Maker {
  Maker() = default;
  Maker(const Maker&) = default;
  Maker& operator=(const Maker&) = default;
  virtual ~Maker() = default;
  virtual std::expected<ombric_part::feature::Feature, std::string> feature(
      const ombric_part::part::Part& part) const = 0;
  virtual bool same(const Maker& other) const = 0;
};

struct Command {
  std::string name;  // "Hole" for the hole command
  std::vector<std::pair<std::string, std::uint64_t>> holes;  // (choice name, option index), holes only
  std::shared_ptr<const Maker> maker;

  // The feature the command would add, or why it cannot.
  std::expected<ombric_part::feature::Feature, std::string> feature(const ombric_part::part::Part& part) const;
  bool is_hole() const { return name == "Hole"; }

  friend bool operator==(const Command& a, const Command& b);
};

// The command of a feature form: its feature is the form's, built on a detached copy of the part.
Command of_form(std::string name, ombric_core::form::Form form);

}  // namespace tarnel_fe::engine::command
