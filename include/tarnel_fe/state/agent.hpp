// The agent command service's state inside the application state: the calls waiting for the interface
// thread, the held answer of a write, the token and picture folder the socket server hands over, one record
// per terminal session, the minted r ids and kept revisions of each design; the words of a call split into
// options and positional words, and the small helpers every command answers with.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_agent/proto.hpp"
#include "ombric_core/commands/event.hpp"
#include "ombric_core/commands/invoke.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/agent_see.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::agent {

using ombric_agent::proto::Reply;
using ombric_agent::proto::Request;
using Item = ombric_core::selection::item::Item;

// Delivers a call's answer to its connection thread, once; after the connection has gone it does nothing.
using Answer = std::move_only_function<void(Reply)>;

struct Queued {
  Request request;
  Answer answer;
  // The frame time at which the call was queued, in seconds.
  double queued_at = 0;
};

// A write whose answer waits until its design has rebuilt.
struct Landed {
  ombric_part::part::Part before;
  std::string text;
  Answer answer;
  document::DocId design;
  double at = 0;
  // The health line is added to the answer.
  bool health = true;
};

// What a command gives back: a reply now, the call put back for the next frame, or a write that landed
// (the held answer without its callback and time, which intake adds).
struct Outcome {
  struct Answer {
    Reply reply;
  };
  struct Park {};
  struct Landed {
    ombric_part::part::Part before;
    std::string text;
    document::DocId design;
    bool health = true;
  };
  std::variant<Answer, Park, Landed> value;
};

// The words of one call: option pairs (a flag has an empty value), positional words and the command word.
// The texts point into the call's words.
struct Args {
  using Option = std::pair<std::string_view, std::string_view>;
  std::vector<Option> options;
  std::vector<std::string_view> positional;
  std::string_view command;

  static Args of(std::span<const std::string> words);
  // The value of the first option, in word order, named `a` or `b`; a flag gives "", never none.
  static std::optional<std::string_view> flag(std::span<const Option> options, std::string_view a,
                                              std::string_view b = {});
  std::optional<std::string_view> flag(std::string_view a, std::string_view b = {}) const {
    return flag(options, a, b);
  }
};

// The option words that take the next word as their value, in table order.
std::span<const std::string_view> value_options();

// One terminal session's record; made with these defaults at the first use of its name.
struct Session {
  // The design revision after the session's newest own step, and how many of its own steps lie in a row at
  // the top of the design's history.
  struct Steps {
    std::uint64_t revision = 0;
    std::uint64_t run = 0;
    friend bool operator==(const Steps&, const Steps&) = default;
  };
  std::optional<document::DocId> target;
  std::optional<std::string> name;
  std::map<document::DocId, std::uint64_t> seen;
  std::map<document::DocId, Steps> steps;
  std::map<document::DocId, std::uint64_t> last_write;
  std::map<document::DocId, std::uint64_t> first_write;
  bool health_off = false;
  // "Agent May Save" is off.
  bool saving_off = false;
};

// One call as a command sees it: the request, its words and the design resolved for it (none for the
// commands that need none).
struct Call {
  const Request& request;
  const Args& args;
  std::optional<document::DocId> design;
  double queued_at = 0;
};

using Handler = std::function<Outcome(AppState&, const Call&)>;

// The services of commands built elsewhere; an empty one refuses its command as a later build's.
struct Services {
  // By command word: the commands this file does not run itself.
  std::map<std::string, Handler, std::less<>> commands;
  // The health line of a write: none when no problem is new and none was cleared.
  std::function<std::optional<std::string>(AppState&, const ombric_part::part::Part& before,
                                           const ombric_part::part::Part& after)>
      health_delta;
};

// One revision of a design kept for later comparisons.
struct Kept {
  std::uint64_t revision = 0;
  ombric_part::part::Part part;
};

// What one line of a do call made: the feature and its readout.
struct LineResult {
  std::optional<std::uint64_t> feature;
  std::string readout;
};

inline constexpr std::size_t KEPT_MOST = 16;

struct Bridge {
  std::optional<Landed> landed;
  // A copy of the agent folder's token; empty until the socket server runs. Never shown or logged.
  std::string token;
  // Where this window writes the pictures it hands to agents.
  std::string shots;
  // The pictures handed to agents, kept for at.
  agent_see::Shots pictures;
  std::deque<Queued> queue;
  ombric_core::commands::event::Events events;
  std::map<std::string, Session, std::less<>> sessions;
  std::map<document::DocId, std::vector<Kept>> revisions;
  std::map<std::pair<std::string, document::DocId>, std::vector<std::string>> check_baselines;
  std::map<document::DocId, std::vector<Item>> minted;
  Services services;

  // "r" and the item's number in the design's minted list, appended when new.
  std::string mint(document::DocId design, const Item& item);
  // Keeps a detached copy of the part at its revision in `revisions`, unless the newest kept entry has that
  // revision; the oldest beyond KEPT_MOST are dropped.
  void keep(document::DocId design, const ombric_part::part::Part& part);
  // The kept part of the revision the word names ("@12", "@@12" or "12").
  const ombric_part::part::Part* kept(document::DocId design, std::string_view word) const;
};

// The item an id word names: r ids from the minted list (faces, edges and vertices resolved against the
// part), $n the feature line n of the call made; else the sentence why not.
std::expected<Item, std::string> look_up(const ombric_part::part::Part& part, std::span<const Item> minted,
                                         std::span<const LineResult> results, std::string_view word);

// One line of a do call: its verb and its name=value pairs.
using Line = ombric_core::commands::invoke::Invocation;

// The refusal of a do line: the reason reworded for agents, " · nothing changed" unless it says so, and
// the next step (the message's own, find for a lost or unknown r id, else the help of the refused line).
Reply line_refused(std::string_view message, std::span<const Line> lines);
// The label of a do step: one piece per line, repeats left out, joined by ", ".
std::string label_of(std::span<const Line> lines);
// Joins the agent's open sketch into the part; the opening line's result becomes the sketch feature with
// the close's readout. The refusal reads "line <n> of <count>: ..." with n the opening line.
std::expected<void, std::string> close(ombric_part::part::Part& part, engine::agent_sketch::Open open,
                                       std::size_t count, std::vector<LineResult>& results);

// The path relative to the folder when it lies inside it (both as real paths where they resolve), else
// the real path; made safe for a terminal.
std::string shown_path(std::string_view path, std::string_view folder);
// The two paths name the same file: equal component by component ("." left out), else as real paths.
bool same_file(std::string_view a, std::string_view b);
// The text made safe for a terminal: bytes that are not UTF-8 and C0 and C1 control characters become
// U+FFFD.
std::string safe(std::string_view text);

// The command table: name, summary and usage (lines joined by line feeds), in table order.
struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view usage;
};
std::span<const Command> commands();
// The aliases and the command (one or two words) each refusal names, in table order.
std::span<const std::pair<std::string_view, std::string_view>> aliases();
// The command a mistyped word is nearest to: distance 1, or 2 with the same first byte for words of five
// bytes or more; the earliest row on ties.
std::optional<std::string_view> near_miss(std::string_view word);

// The value in fixed notation with the decimals, trailing zeros and then a bare point dropped.
std::string fixed_trimmed(double value, unsigned decimals);

// Byte-for-byte equality that takes as long whichever byte differs.
bool same_token(std::string_view a, std::string_view b);

}  // namespace tarnel_fe::state::agent
