// The sync state of one shared design document: its replica, the name its own steps are signed with, the text
// last synced, peer changes waiting to be installed, sentences reported or waiting, and the designs as they were
// before each install. With the helpers the binding uses: a part's history as texts, the shape two designs are
// compared by, the reads-check, author labels and the readable names of records.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "ombric_sync/replica.hpp"

namespace tarnel_fe::engine::sync {

// Designs kept in `recent` at most.
inline constexpr std::size_t RECENT_MOST = 64;

struct Shared {
  ombric_sync::replica::Replica replica;
  std::string name;
  std::string last_text;
  std::vector<ombric_sync::replica::Applied> applied;
  std::set<std::string, std::less<>> reported;
  std::vector<std::string> messages;
  std::vector<ombric_part::part::Part> recent;  // oldest first
  bool pending = false;
  bool stuck = false;

  static Shared new_(ombric_sync::replica::Replica replica, std::string_view name, std::string text);
};

// One undo step of a part: its label, its author ("you" when it has none) and the design text right after it.
struct HistoryStep {
  std::string label;
  std::string author;
  std::string text;
  friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

struct History {
  std::string base;                // the design before its oldest step
  std::vector<HistoryStep> steps;  // oldest first
  friend bool operator==(const History&, const History&) = default;
};

History steps_of(const ombric_part::part::Part& part);
// The text's lines without the "NEXT " and "I " counter lines.
std::vector<std::string> shape(std::string_view text);
// Reads the text as a part design (whole) or a sketch text: none when it reads, else the reader's sentence.
std::optional<std::string> reads(bool whole, std::string_view text);
// The design text that is synced: the part's full text.
std::string text_of(const ombric_part::part::Part& part);
// "you" signs with the name itself; any other actor as "<actor> on <name>".
std::string author_label(std::string_view actor, std::string_view name);
// The readable name of a record: a parameter's name, the label of the feature the record (or its owner)
// is, else "A setting". The second part is asked when the first has no such feature.
std::string named(const ombric_part::part::Part& part, std::string_view natural,
                  const ombric_part::part::Part* also = nullptr);
// The sentence the user reads for a note.
std::string sentence(const ombric_sync::replica::Note& note, const ombric_part::part::Part& part,
                     const ombric_part::part::Part* also = nullptr);
// The authors of the changes in order, repeats next to each other reduced to one, joined by ", ".
std::string authors_of(const std::vector<ombric_sync::replica::Applied>& changes);

}  // namespace tarnel_fe::engine::sync
