// The helpers of the design document's sync binding: history as texts, shapes, the reads-check, author labels
// and readable record names.
#include "tarnel_fe/engine/sync/shared.hpp"

#include <algorithm>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace tarnel_fe::engine::sync {

namespace rp = ombric_sync::replica;
using ombric_part::part::Part;

// Turns parts, undo steps and replica notes into the texts and sentences the sync binding works
// with. steps_of gives the history that share_with replays, and shape decides whether the replay
// matches the design. reads is the check handed to materialize, and named and sentence put record
// names into words. The functions keep no state between calls.
Shared Shared::new_(rp::Replica replica, std::string_view name, std::string text) {
  Shared out;
  out.replica = std::move(replica);
  out.name = std::string(name);
  out.last_text = std::move(text);
  return out;
}

std::string text_of(const Part& part) { return part.text(true); }

// Unwinds a copy, so the part itself is untouched. Each text is taken before stepping back and so
// shows the design after that step: undo steps A and B give the text before A as base, then the
// texts after A and after B.
History steps_of(const Part& part) {
  Part copy = part;
  std::vector<HistoryStep> kept;
  while (!copy.undo.empty()) {
    const ombric_part::part::Step& newest = copy.undo.back();
    HistoryStep step{newest.label.value_or(""), newest.detail.value_or("you"), text_of(copy)};
    // If a step cannot be undone, the history starts there, and the text reached so far becomes
    // the base.
    if (!copy.step(false)) break;
    kept.push_back(std::move(step));
  }
  std::reverse(kept.begin(), kept.end());
  return History{text_of(copy), std::move(kept)};
}

// Splits into lines without those starting with "NEXT " or "I ", so texts differing only there
// compare equal: "a\r\nNEXT 5\nb" gives a and b. A final line feed adds no empty line.
std::vector<std::string> shape(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("NEXT ") && !line.starts_with("I ")) out.emplace_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

// An empty result means the text parses, as a whole part or as a single sketch.
std::optional<std::string> reads(bool whole, std::string_view text) {
  if (whole) {
    auto part = Part::from_text(text);
    if (!part) return std::move(part.error());
    return std::nullopt;
  }
  auto sketch = ombric_sketch::model::Sketch::from_text(text);
  if (!sketch) return std::move(sketch.error());
  return std::nullopt;
}

// With the name Desk, "you" becomes "Desk" and "agent" becomes "agent on Desk".
std::string author_label(std::string_view actor, std::string_view name) {
  if (actor == "you") return std::string(name);
  std::string out(actor);
  out += " on ";
  out += name;
  return out;
}

std::string named(const Part& part, std::string_view natural, const Part* also) {
  // Only the first path segment counts, so a nested record is named after the feature holding it.
  const std::string_view top = natural.substr(0, natural.find(ombric_sync::text::path_separator));
  if (top.starts_with("V ")) return std::string(top.substr(2));
  if (const auto id = ombric_sync::text::seg_id(top)) {
    if (part.state.find(*id)) return part.feature_label(*id);
    if (also != nullptr && also->state.find(*id)) return also->feature_label(*id);
  }
  return "A setting";
}

std::string sentence(const rp::Note& note, const Part& part, const Part* also) {
  std::string out = named(part, note.name, also);
  switch (note.kind) {
    case rp::Note::Kind::Stayed:
      out += " stayed: another side changed it as it was deleted";
      break;
    case rp::Note::Kind::KeptPoint:
      out += " kept a point another side deleted: a line drawn on it uses it";
      break;
    case rp::Note::Kind::TwoMade:
      out += " was made on two sides at once under one number: the second is set aside";
      break;
    case rp::Note::Kind::SetAside:
      out += " is set aside: " + note.error;
      break;
    case rp::Note::Kind::Newest:
      out += ": changes to it from two sides didn't read together \u00b7 the newest whole one stands";
      break;
  }
  return out;
}

std::string authors_of(const std::vector<rp::Applied>& changes) {
  std::string out;
  const std::string* last = nullptr;
  for (const rp::Applied& a : changes) {
    // Only neighbours are merged: changes by A, A, B, A give "A, B, A".
    if (last != nullptr && *last == a.who) continue;
    if (last != nullptr) out += ", ";
    out += a.who;
    last = &a.who;
  }
  return out;
}

}  // namespace tarnel_fe::engine::sync
