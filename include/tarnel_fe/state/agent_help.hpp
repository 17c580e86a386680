// The agent help: the general help, command usages, topics and verb help; the help search over the verbs,
// view words, commands and topics; the verb catalogue that do runs, with its help rows, examples and modes;
// the edit distance of words.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_agent/proto.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace tarnel_fe::state::agent_help {

using ombric_agent::proto::Reply;
// A verb's help row: its name, values text and example line.
using Row = engine::agent::Usage;

// Levenshtein distance over characters: insertion, deletion and substitution cost 1 each.
std::size_t distance(std::string_view a, std::string_view b);

// The words joined by single spaces.
std::string joined(std::span<const std::string_view> words);

// ---- help ----

// The help for the words: none, the general help; one, a command, topic, verb or the search; several, the
// search. Nothing found is refused "No help for <words>".
Reply help(std::span<const std::string_view> words);
// A help topic's text; none for other names.
std::optional<std::string_view> topic(std::string_view name);

// ---- the search ----

struct HelpEntry {
  std::vector<std::string> keys;
  std::vector<std::string> texts;
  std::string line;
  std::string description;
  unsigned weight = 2;
};

struct HelpHit {
  std::string line;
  std::string description;
  unsigned score = 0;
  friend bool operator==(const HelpHit&, const HelpHit&) = default;
};

// The query pieces read from the words: at most this many, each cut to at most this many bytes.
inline constexpr std::size_t QUERY_PIECES_MOST = 16;
inline constexpr std::size_t QUERY_PIECE_BYTES_MOST = 64;

// The word lower-cased, then "ches", "shes", "sses" and "xes" lose two bytes and a final single "s" one
// (words of four bytes or more; "xes" itself too).
std::string stem(std::string_view word);
// The stems of the text's runs of letters, digits and "-"; with `split_hyphens` a run holding "-" is
// followed by the stems of its pieces between hyphens, empty pieces included.
std::vector<std::string> tokens(std::string_view text, bool split_hyphens);
// The query terms of the words: stems of the pieces that are no stop word, with the words their synonyms
// and groups add, each once, in first-occurrence order.
std::vector<std::string> terms(std::span<const std::string_view> words);
// Every entry the search scores, in entry order; built once.
const std::vector<HelpEntry>& entries();
// At most six hits for the words, best first, ties in entry order; those under half the best score dropped.
std::vector<HelpHit> search(std::span<const std::string_view> words);
// The hits as lines "<line>  · <description>"; none when nothing is found.
std::optional<Reply> found(std::span<const std::string_view> words);
// The call word a hit's line runs: the verb of "ombric do '<verb> ...'" or "ombric help <verb>", else the
// command word.
std::string_view hit_verb(std::string_view line);

// ---- the verb catalogue ----

// Every verb do runs, in catalogue order: part verbs, value verbs, sketch calls, schema feature calls,
// "feature.sketch3d", assembly calls, look verbs.
std::span<const std::string_view> catalogue();
// The verb a spelling names ("body.color" is "body.colour"); else the word.
std::string_view spelled(std::string_view word);
// The help row of a value, sketch or look verb; none for the part verbs and any other word.
std::optional<Row> described(std::string_view verb);
// The help row of one of the 11 part verbs.
std::optional<Row> part_verb(std::string_view verb);
// The line an agent runs to use the verb: "ombric help <verb>" for schema feature calls and
// "feature.sketch3d", else "ombric do '<example>'"; none for words that are no verb.
std::optional<std::string> example(std::string_view verb);
// The catalogue verb a word names: exactly (after the spellings), else the one verb whose last or second
// dot-separated piece is the word's last piece; none when no verb or several do.
std::optional<std::string_view> resolve(std::string_view word);
// "sketch", "features", "assembly" or "look"; none for the part verbs, value verbs, part.sketch and
// sketch.edit.
std::optional<std::string_view> mode(std::string_view verb);
}  // namespace tarnel_fe::state::agent_help
