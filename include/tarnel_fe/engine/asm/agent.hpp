// The call words of an agent's assembly lines, the mate kind words they take, and the readers of a line's
// words: references to parts, mates, picks and explode steps, numbers with units, coordinates, directions,
// plane names, counts, switches and a mate's value, flip and limits. Every reader gives its value or a
// finished refusal sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/measure.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_core/commands/invoke.hpp"
#include "ombric_part/interface/connector.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/asm/mate.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::asm_::agent {

using Invocation = ombric_core::commands::invoke::Invocation;

// The 17 assembly call words, in table order.
std::span<const std::string_view> calls();
// Whether the word is one of them.
bool runs(std::string_view call);
// What the call takes and an example line; none for other words.
std::optional<engine::agent::Usage> usage(std::string_view call);
// The mate kinds' titles lower-cased, spaces as "_", in kind order.
std::vector<std::string> kinds();

struct Context;

// What one reference word names.
struct Call {
  struct Placed {
    std::uint64_t id = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
  };
  struct Mate {
    std::uint64_t id = 0;
    friend bool operator==(const Mate&, const Mate&) = default;
  };
  // A face, edge or point of a placed part.
  struct Pick {
    mate::Pick pick;
    friend bool operator==(const Pick&, const Pick&) = default;
  };
  struct Step {
    std::uint64_t id = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  std::variant<Placed, Mate, Pick, Step> kind;

  // One reference word: "$N" for what line N made, anything else through the caller's resolver.
  static std::expected<Call, std::string> of(const Context& context, std::string_view text);
  // The comma-separated words of the key; "$N" of a line that made several parts is all of them.
  static std::expected<std::vector<Call>, std::string> list(const Context& context, const Invocation& line,
                                                            std::string_view key);
  // The list as placed-part ids, in written order.
  static std::expected<std::vector<std::uint64_t>, std::string> parts(const Context& context, const Invocation& line,
                                                                      std::string_view key);
  // The key's word as a pick (keys a, b, c, d).
  static std::expected<mate::Pick, std::string> pick(const Context& context, const Invocation& line,
                                                     std::string_view key);
  // The design the line's design= names among those the caller resolved.
  static std::expected<const Placing*, std::string> placing(std::span<const std::pair<std::string, Placing>> designs,
                                                            const Invocation& line);

  friend bool operator==(const Call&, const Call&) = default;
};

// The caller's reading of one id word (c, m, r, x ids).
using Resolver = std::function<std::expected<Call, std::string>(std::string_view word)>;

// What a line made, for "$N" of the lines after it.
struct Made {
  std::optional<std::uint64_t> mate;
  std::optional<std::uint64_t> group;
  std::vector<std::uint64_t> parts;
  friend bool operator==(const Made&, const Made&) = default;
};

// What every line of one call is read against.
struct Context {
  std::string folder;
  std::vector<Made> made;
  ombric_assembly::resolve::Library* library = nullptr;
  std::span<const std::pair<std::string, Placing>> designs;
  const Resolver* resolver = nullptr;
};

enum class Quantity : std::uint8_t { Length, Angle, Plain };

// The value of the first occurrence of the key.
std::optional<std::string_view> arg(std::span<const std::pair<std::string, std::string>> args, std::string_view key);
// The key's value, or "<call> needs <key>=".
std::expected<std::string_view, std::string> need(const Invocation& line, std::string_view key);
// Absent (none), false (exactly "false") or true (anything else).
std::optional<bool> switch_of(const Invocation& line, std::string_view key);
// A number with its unit: millimetres, radians, or a plain number.
std::expected<double, std::string> value(std::string_view text, Quantity quantity);
// Three comma-separated millimetre numbers.
std::expected<cadkernel::math::Vec3, std::string> xyz(std::string_view text);
// "X", "-z", or x,y,z made unit length.
std::expected<cadkernel::math::Vec3, std::string> direction(std::string_view text);
// "Top", "Front" or "Right".
std::expected<cadkernel::math::Vec3, std::string> plane_normal(std::string_view text);
// count=: a whole number from 1 up to the most copies a pattern makes.
std::expected<std::uint64_t, std::string> count(const Invocation& line);
// The mate kind a word names, by the loose name comparison.
std::expected<ombric_assembly::model::MateKind, std::string> kind_of(std::string_view word);
// value=, flip= and limits= set on the mate as its kind allows.
std::expected<void, std::string> shape(ombric_assembly::model::Mate& mate,
                                       std::span<const std::pair<std::string, std::string>> args);
// How a Call is named in refusals: "c2", "mate m3", "a face", "explode step x1".
std::string said(const Call& call);
// The lower-case title of the mate's kind; "" when no mate has the id.
std::string label_of_mate(std::span<const ombric_assembly::model::Mate> mates, std::uint64_t id);
// "c2,c3".
std::string ids_text(std::span<const std::uint64_t> ids);

// One line run on the scratch assembly: its answer and what it made, or the refusal.
std::expected<std::pair<std::string, Made>, std::string> line(ombric_assembly::assembly::Assembly& scratch,
                                                              const Context& context, const Invocation& parsed);

// A face or edge of a placed part, as the agent's find lists it.
struct FindRow {
  ombric_assembly::measure::AsmPick pick;
  ombric_part::interface::Connector reference;
  std::string readout;
  friend bool operator==(const FindRow&, const FindRow&) = default;
};

// Two placed parts that share material.
struct ClashRow {
  std::string first;
  std::string second;
  double volume = 0.0;
  std::optional<std::string> note;
  friend bool operator==(const ClashRow&, const ClashRow&) = default;
};

}  // namespace tarnel_fe::engine::asm_::agent
