// Colours of bodies, faces and features and the shown flags of features and bodies, kept in the State.
#include <string>

#include "ombric_part/part.hpp"

namespace ombric_part::part {

namespace {

using feature::BodyKey;

// Success is an empty Done. The error text names the key, and the setters below return it
// unchanged.
Done colour_body_known(const Part& part, BodyKey key) {
  if (part.body_index(key)) return {};
  return std::unexpected("no body " + key.display() + " in the last rebuild");
}

}  // namespace

Done Part::set_body_color(BodyKey key, std::optional<Rgb> colour) {
  // The check runs before the State is copied, so an unknown key commits nothing, even when the
  // colour is only being removed.
  if (auto known = colour_body_known(*this, key); !known) return known;
  State next = state;
  if (colour) {
    next.body_colours.insert_or_assign(key, *colour);
  } else {
    next.body_colours.erase(key);
  }
  commit(std::move(next));
  return {};
}

Done Part::set_face_color(const feature::FaceRef& face, std::optional<Rgb> colour) {
  if (auto found = resolve(face); !found) return std::unexpected(std::move(found.error()));
  State next = state;
  // The colour is stored under the feature id and face tag, not under a body or a face index.
  const std::pair<std::uint64_t, std::uint64_t> at{face.feature, face.tag};
  if (colour) {
    next.face_colours.insert_or_assign(at, *colour);
  } else {
    next.face_colours.erase(at);
  }
  commit(std::move(next));
  return {};
}

Done Part::set_feature_color(std::uint64_t id, std::optional<Rgb> colour) {
  const auto at = index(id);
  if (!at) return std::unexpected(std::move(at.error()));
  // Setting the colour a feature already has succeeds without a commit.
  if (state.features[*at].colour == colour) return {};
  State next = state;
  next.features.edit(*at).colour = colour;
  commit(std::move(next));
  return {};
}

Done Part::set_visible_many(std::span<const std::pair<std::uint64_t, bool>> flags) {
  // Every id is checked before anything is written, so one unknown id leaves all flags as they
  // were.
  for (const auto& [id, shown] : flags) {
    if (auto at = index(id); !at) return std::unexpected(std::move(at.error()));
  }
  State next = state;
  if (!flags.empty()) {
    auto& visible = next.feature_visible.edit();
    for (const auto& [id, shown] : flags) visible.insert_or_assign(id, shown);
  }
  commit(std::move(next));
  return {};
}

Done Part::set_bodies_visible(std::span<const std::pair<BodyKey, bool>> flags) {
  for (const auto& [key, shown] : flags) {
    if (auto known = colour_body_known(*this, key); !known) return known;
  }
  State next = state;
  // When a key occurs twice in the list, its last flag wins.
  for (const auto& [key, shown] : flags) next.body_visible.insert_or_assign(key, shown);
  commit(std::move(next));
  return {};
}

// A body's own colour wins; without one, the colour comes from the body it was made from. If C
// came from B and B from A, and only A has a colour, the walk looks up C, B and A and returns A's.
std::optional<Rgb> Part::body_color(BodyKey key) const {
  // Each step goes one body back; as many steps as results bound a walk through recorded cycles.
  for (std::size_t step = 0;; ++step) {
    if (const auto it = state.body_colours.find(key); it != state.body_colours.end()) return it->second;
    if (step >= results.size()) return std::nullopt;
    // The first result that records the key decides its origin; later records of the same key are
    // not read.
    const BodyKey* from = nullptr;
    for (const auto& r : results) {
      for (const auto& [made, origin] : r.key_origins) {
        if (made == key) {
          from = &origin;
          break;
        }
      }
      if (from != nullptr) break;
    }
    if (from == nullptr) return std::nullopt;
    key = *from;
  }
}

bool Part::is_body_visible(BodyKey key) const {
  const auto it = state.body_visible.find(key);
  // A body without an entry is shown; only a stored false hides it.
  return it == state.body_visible.end() || it->second;
}

}  // namespace ombric_part::part
