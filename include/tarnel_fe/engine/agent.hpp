// The part lines of an agent's do call: the dispatcher and its small calls (parameters, renaming,
// deleting and suppressing features), the id words agents name things with, and the usage rows of the
// fixed calls.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/commands/invoke.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::agent {

using Item = ombric_core::selection::item::Item;
using Invocation = ombric_core::commands::invoke::Invocation;

// What a line made or changed (none for some calls) and its one reply line.
struct Done {
  std::optional<std::uint64_t> feature;
  std::string reply;
  friend bool operator==(const Done&, const Done&) = default;
};
// A line's outcome: what it did, or the refusal sentence (a second clause after " · next: ").
using Outcome = std::expected<Done, std::string>;

// The caller's reading of every id word this engine doesn't read itself.
using Resolver = std::function<std::expected<Item, std::string>(const ombric_part::part::Part&, std::string_view)>;

// Runs one part line on the part, committing its change; a refused small call writes nothing.
Outcome apply(ombric_part::part::Part& part, const Invocation& line, const Resolver& resolve);

// The command title of a part verb word: "part.extrude.cut" is a removing "Extrude"; none for other words.
std::optional<std::string_view> verb_of(std::string_view call);
// Runs a part verb line as the user's Done of its command: the new feature and its name.
Outcome verb(ombric_part::part::Part& part, const Invocation& line, const Resolver& resolve);

// "feature.edit": the feature's named values set to numbers or formulas, one change sentence each.
Outcome feature_edit(ombric_part::part::Part& part, const Invocation& line);
// The names of the feature's values in order, joined with ", ".
std::string values_of(const ombric_part::part::Part& part, std::uint64_t feature);

// The call words this engine carries out.
bool runs(std::string_view call);

// The feature the line's id= names.
std::expected<std::uint64_t, std::string> feature_arg(const ombric_part::part::FeatureList& features,
                                                      const Invocation& line);

// A sentence of the user interface reworded for an agent.
std::string agents_words(std::string_view text);

// The ids of a list value: split at every ",", each piece trimmed of white space, empty pieces skipped.
std::vector<std::string_view> id_pieces(std::string_view value);

// The item an id word names: origin axes and planes, f and b ids; every other word goes to the resolver.
std::expected<Item, std::string> item(const ombric_part::part::Part& part, std::string_view word,
                                      const Resolver& resolve);

// A call's usage and example, as the agent help prints them.
struct Usage {
  std::string_view call;
  std::string_view usage;
  std::string_view example;
  friend bool operator==(const Usage&, const Usage&) = default;
};
std::optional<Usage> described(std::string_view call);

}  // namespace tarnel_fe::engine::agent
