// Part records of the built bodies: the setters behind one shared edit, the queries that fall back on the
// part's metadata and the body's feature, the list of parts and the readable label of every body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/casemap.hpp"
#include "base/quote.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "part/finite.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

using feature::BodyKey;
using feature::FeatureKind;

// Keeps a record per body key and answers name, material and make from that record first, then
// from defaults worked out from the features and the part's metadata. The setters check their
// input and go through edit_part, which changes a copy of the state and commits it. The queries
// match keys against the last rebuild's results, whose key and body lists run in parallel. The
// `_at` helpers take positions already looked up, so parts() can label many bodies without
// searching the features for each one.
constexpr std::string_view SPLIT_NAME_MARK = " | ";

// The span looks into the last result, so it must not be kept across a change to `results`. With
// no results it is empty, and each key then counts as not found.
std::span<const BodyKey> last_body_keys(const std::vector<FeatureResult>& results) {
  if (results.empty()) return {};
  return results.back().body_keys;
}

std::optional<std::size_t> body_key_position(std::span<const BodyKey> keys, BodyKey key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  return std::nullopt;
}

// The split's name cut at its first mark: the kept piece's name before it, the new piece's after it.
std::optional<std::pair<std::string_view, std::string_view>> split_piece_names(const feature::Feature& f) {
  if (f.kind.as<FeatureKind::Split>() == nullptr) return std::nullopt;
  const std::string_view name = f.name;
  // Only the first mark cuts: "Lid | Base | old" gives "Lid" and "Base | old". Both views point
  // into the feature's name, so callers copy them into strings.
  const auto at = name.find(SPLIT_NAME_MARK);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{trim(name.substr(0, at)), trim(name.substr(at + SPLIT_NAME_MARK.size()))};
}

// For callers that have already found a line break; it does not test the text itself.
std::string record_single_line(std::string_view text) { return base::debug_quoted(text) + " must be a single line"; }

// Every edge used by at least one face and none by exactly one: no open boundary. `uses` is scratch.
bool record_body_closed(const cadkernel::topo::Solid& body, std::vector<std::uint32_t>& uses) {
  if (body.faces.empty()) return false;
  // Refilled with zeros for each body, so one buffer can serve a whole list without counts leaking
  // from one body to the next.
  uses.assign(body.edges.size(), 0);
  for (const auto& face : body.faces) {
    for (const auto& loop : face.loops) {
      for (const auto& c : loop) {
        // An edge index beyond the body's edge list is ignored rather than written out of bounds.
        if (c.edge < uses.size()) ++uses[c.edge];
      }
    }
  }
  for (const auto n : uses) {
    // One use marks an open border. A closed box has 12 edges used twice each; without one face,
    // four drop to a single use. A seam that one face uses twice counts as 2, and an edge with no
    // use passes.
    if (n == 1) return false;
  }
  return true;
}

// A position not found, for the helpers below.
constexpr std::size_t NO_BODY_POSITION = SIZE_MAX;

// Turns an optional position into the sentinel that the `_at` helpers test before indexing.
std::size_t body_position_or_none(std::optional<std::size_t> at) { return at ? *at : NO_BODY_POSITION; }

// The body's label with the position of its feature and of the key among the last bodies found.
std::string body_label_at(const Part& part, BodyKey key, std::size_t at, std::size_t position) {
  const auto& state = part.state;
  const auto& results = part.results;
  const feature::Feature* made_by = at != NO_BODY_POSITION ? &state.features[at] : nullptr;
  // Key indices count from 0 and labels from 1, so index 0 reads "1". Widening first keeps the
  // addition from wrapping in a narrower type.
  const std::string piece = std::to_string(static_cast<std::uint64_t>(key.index) + 1);
  // Comes before any feature name: a part named "Bracket" labels the piece with index 1 as
  // "Bracket – piece 2".
  if (made_by != nullptr && made_by->kind.as<FeatureKind::PrintSplit>() != nullptr) {
    return (state.meta.name.empty() ? std::string("Part") : state.meta.name) + " \u2013 piece " + piece;
  }
  if (made_by != nullptr) {
    // The key's own feature is the split, so this body is the new piece and takes the name after
    // the mark.
    if (const auto names = split_piece_names(*made_by)) return std::string(names->second);
  }
  // The kept piece still has its old key, so the split shows up only among the results that
  // changed it. Walking backwards lets the latest split with a marked name win.
  for (auto r = results.rbegin(); r != results.rend(); ++r) {
    if (!body_key_position(r->changed_keys, key)) continue;
    // A result can name a feature that the state no longer holds; it is passed over.
    const auto split_at = state.find(r->feature_id);
    if (!split_at) continue;
    if (const auto names = split_piece_names(state.features[*split_at])) return std::string(names->first);
  }
  if (made_by != nullptr && !made_by->name.empty()) {
    // The number is added only when the feature made more than one body, as in "Extrude (2)".
    // `results` may be shorter than the feature list, hence the bound.
    const bool several = at < results.size() && results[at].new_keys.size() > 1;
    return several ? made_by->name + " (" + piece + ")" : made_by->name;
  }
  // The last resort counts by place among the last bodies, or by the key's own index when the body
  // is not there.
  if (position != NO_BODY_POSITION) return "Part " + std::to_string(position + 1);
  return "Part " + piece;
}

// The pointer goes into the state's map and holds only while that record stays there.
const parts::PartRecord* part_record_of(const State& state, BodyKey key) {
  const auto it = state.part_records.find(key);
  return it == state.part_records.end() ? nullptr : &it->second;
}

std::string part_name_at(const Part& part, BodyKey key, std::size_t at, std::size_t position) {
  const auto* record = part_record_of(part.state, key);
  if (record != nullptr && record->name) return *record->name;
  return body_label_at(part, key, at, position);
}

// A make set by the user wins; otherwise an imported body is taken as bought and any other as
// printed.
parts::Make part_make_at(const Part& part, BodyKey key, std::size_t at) {
  const auto* record = part_record_of(part.state, key);
  if (record != nullptr && record->make) return *record->make;
  if (at != NO_BODY_POSITION && part.state.features[at].kind.as<FeatureKind::Import>() != nullptr)
    return parts::Make::Buy;
  return parts::Make::Print;
}

}  // namespace

// The one way the setters here write records. It calls `change` at most once, after the key check,
// which is why they can move their captured values into the record.
Done Part::edit_part(BodyKey key, const std::function<void(parts::PartRecord&)>& change) {
  if (!body_key_position(last_body_keys(results), key)) {
    return std::unexpected("no body " + key.display() + " in the last rebuild");
  }
  // The edit is made on a copy, so the current state stays untouched until commit takes the
  // finished one.
  State next = state;
  parts::PartRecord record;
  if (const auto it = next.part_records.find(key); it != next.part_records.end()) record = it->second;
  change(record);
  // A record with every field back at its default is erased, so clearing the last setting leaves
  // no empty entry behind.
  if (record == parts::PartRecord{}) {
    next.part_records.erase(key);
  } else {
    next.part_records.insert_or_assign(key, std::move(record));
  }
  commit(std::move(next));
  return {};
}

// No name, or one that is blank after trimming, clears the stored name and lets the derived label
// show again.
Done Part::set_part_name(BodyKey key, std::optional<std::string_view> name) {
  std::optional<std::string> clean;
  if (name) {
    // Tested before trimming, so a name with a trailing line break is refused rather than quietly
    // shortened.
    if (has_line_break(*name)) return std::unexpected("a part's name must be a single line");
    const auto trimmed = trim(*name);
    if (!trimmed.empty()) clean = std::string(trimmed);
  }
  if (clean) {
    const std::string folded = base::lower(*clean);
    // Compares without regard to case and against derived labels too: "lid" is refused if another
    // part shows as "Lid". Skipping its own key lets a part change only the case of its name.
    for (const auto& other : parts()) {
      if (other.key != key && base::lower(other.name) == folded) {
        return std::unexpected(*clean + " is taken by another part; pick another name");
      }
    }
  }
  return edit_part(key, [&clean](parts::PartRecord& r) { r.name = std::move(clean); });
}

// Passing nothing returns the part to the make derived from its feature.
Done Part::set_part_make(BodyKey key, std::optional<parts::Make> make) {
  return edit_part(key, [make](parts::PartRecord& r) { r.make = make; });
}

Done Part::set_part_material(BodyKey key, std::optional<parts::Material> material) {
  if (material) {
    if (has_line_break(material->name)) return std::unexpected(record_single_line(material->name));
    // Turns away NaN and infinities before they reach the record that part_density reads.
    if (!std::isfinite(material->density)) return std::unexpected("a material's density must be a finite number");
  }
  return edit_part(key, [&material](parts::PartRecord& r) { r.material = std::move(material); });
}

Done Part::set_print_orientation(BodyKey key, std::optional<feature::FaceRef> down) {
  if (down && !finite::hint(down->hint)) return std::unexpected("the print face's hint point must be a finite number");
  return edit_part(key, [&down](parts::PartRecord& r) { r.down = std::move(down); });
}

// Replaces the whole set instead of merging, so an empty map removes all properties. Every name is
// checked before any value, and one bad entry leaves the record unchanged.
Done Part::set_part_props(BodyKey key, std::map<std::string, std::string> props) {
  for (const auto& [name, value] : props) {
    if (!params::is_name(name)) {
      return std::unexpected("property \u2018" + name + "\u2019 needs a one-word name (letters, digits and _)");
    }
  }
  for (const auto& [name, value] : props) {
    if (has_line_break(value)) return std::unexpected(record_single_line(value));
  }
  return edit_part(key, [&props](parts::PartRecord& r) { r.props = std::move(props); });
}

std::string Part::part_name(BodyKey key) const {
  return part_name_at(*this, key, body_position_or_none(state.find(key.feature)),
                      body_position_or_none(body_key_position(last_body_keys(results), key)));
}

// The body's own material comes first, then the part's; the result is empty when neither is set.
std::optional<parts::Material> Part::part_material(BodyKey key) const {
  if (const auto it = state.part_records.find(key); it != state.part_records.end() && it->second.material) {
    return it->second.material;
  }
  return state.meta.material;
}

double Part::part_density(BodyKey key) const {
  const auto material = part_material(key);
  // Without a material the density is 1.0, so callers get a usable number.
  return material ? material->density : 1.0;
}

parts::Make Part::part_make(BodyKey key) const {
  return part_make_at(*this, key, body_position_or_none(state.find(key.feature)));
}

// The pointer refers to a body held by the last result and must not be kept past a rebuild. It is
// null when there are no bodies, the key is gone, or the key has no matching body.
const cadkernel::topo::Solid* Part::part_body(BodyKey key) const {
  if (results.empty() || !results.back().bodies) return nullptr;
  const auto at = body_key_position(results.back().body_keys, key);
  if (!at || *at >= results.back().bodies->size()) return nullptr;
  return &(*results.back().bodies)[*at];
}

std::optional<std::size_t> Part::body_index(BodyKey key) const {
  return body_key_position(last_body_keys(results), key);
}

std::vector<parts::PartInfo> Part::parts() const {
  std::vector<parts::PartInfo> out;
  if (results.empty() || !results.back().bodies) return out;
  const auto& keys = results.back().body_keys;
  const auto& bodies = *results.back().bodies;
  // Each feature's first position, found once.
  std::unordered_map<std::uint64_t, std::size_t> first_at;
  first_at.reserve(state.features.size());
  std::size_t index = 0;
  // emplace keeps the first position if an id occurs twice, while the index still advances for
  // each feature.
  for (const auto& f : state.features) first_at.emplace(f.id, index++);
  std::vector<std::uint32_t> uses;
  for (std::size_t i = 0; i < keys.size() && i < bodies.size(); ++i) {
    const auto* record = part_record_of(state, keys[i]);
    // Reference bodies and bodies with an open boundary, such as swept sheets, are not listed as
    // parts.
    if (record != nullptr && record->reference) continue;
    if (!record_body_closed(bodies[i], uses)) continue;
    const auto found = first_at.find(keys[i].feature);
    const std::size_t at = found == first_at.end() ? NO_BODY_POSITION : found->second;
    // `i` counts skipped bodies too, so fallback numbers follow the body list: if the second of
    // three unnamed bodies is open, the others read "Part 1" and "Part 3".
    out.push_back(
        {part_name_at(*this, keys[i], at, i), part_material(keys[i]), keys[i], part_make_at(*this, keys[i], at)});
  }
  return out;
}

// Leaves out the name stored in the record, which part_name would put first.
std::string Part::body_label(BodyKey key) const {
  return body_label_at(*this, key, body_position_or_none(state.find(key.feature)),
                       body_position_or_none(body_key_position(last_body_keys(results), key)));
}

}  // namespace ombric_part::part
