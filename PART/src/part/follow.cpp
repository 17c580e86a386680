// Body following: new bodies keep the keys of the earlier bodies whose faces they share most.
#include "ombric_part/part/follow.hpp"

#include <algorithm>

#include "base/panic.hpp"
#include "cadkernel/topo.hpp"

namespace ombric_part::part {

namespace {

using Tags = std::vector<std::uint64_t>;  // ascending, distinct

// Sorted, distinct tags let two bodies be compared with != and make a tag count once per body,
// however many of its faces carry it.
Tags tags_of(const cadkernel::topo::Solid& body) {
  Tags tags;
  tags.reserve(body.faces.size());
  for (const auto& face : body.faces) tags.push_back(face.tag);
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

struct Shared {
  std::size_t before = 0;  // earlier body
  std::size_t count = 0;   // faces shared with it
};

// For each new body, the earlier bodies sharing faces with it, ascending, with the shared counts. Each
// earlier tag is indexed once, so only pairs that share a face are ever met.
std::vector<std::vector<Shared>> sharing(const std::vector<Tags>& before, const std::vector<Tags>& after) {
  std::vector<std::pair<std::uint64_t, std::size_t>> index;  // (tag, earlier body)
  for (std::size_t j = 0; j < before.size(); ++j) {
    for (const std::uint64_t t : before[j]) index.emplace_back(t, j);
  }
  std::sort(index.begin(), index.end());
  std::vector<std::vector<Shared>> out(after.size());
  std::vector<std::size_t> hits;
  for (std::size_t i = 0; i < after.size(); ++i) {
    hits.clear();
    for (const std::uint64_t t : after[i]) {
      // {t, 0} sorts no later than any entry for t, so the loop meets every earlier body that has
      // the tag; there may be several.
      auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::size_t>{t, 0});
      for (; it != index.end() && it->first == t; ++it) hits.push_back(it->second);
    }
    // Sorting puts equal bodies side by side, so a run's length is the shared count: hits 2, 0, 2
    // become {0, 1} and {2, 2}.
    std::sort(hits.begin(), hits.end());
    for (std::size_t k = 0; k < hits.size();) {
      std::size_t e = k;
      while (e < hits.size() && hits[e] == hits[k]) ++e;
      out[i].push_back({hits[k], e - k});
      k = e;
    }
  }
  return out;
}

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Gives each new body, in order, the key of the earlier body it is matched to, or a fresh one
// under feature_id. The match comes from explicit_ when given, otherwise from shared face tags and
// then position; notes are appended in that second case alone.
Followed follow_bodies(std::uint64_t feature_id, std::span<const feature::BodyKey> keys_before,
                       std::span<const cadkernel::topo::Solid> before, std::span<const cadkernel::topo::Solid> after,
                       const std::optional<Correspondence>& explicit_, std::vector<std::string>& notes) {
  if (keys_before.size() != before.size()) base::panic("one key per body before");
  if (explicit_ && explicit_->size() != after.size()) base::panic("one correspondence entry per new body");

  std::vector<Tags> tags_before;
  tags_before.reserve(before.size());
  for (const auto& b : before) tags_before.push_back(tags_of(b));
  std::vector<Tags> tags_after;
  tags_after.reserve(after.size());
  for (const auto& b : after) tags_after.push_back(tags_of(b));
  const auto shared = sharing(tags_before, tags_after);

  Correspondence entries(after.size());
  if (explicit_) {
    for (std::size_t i = 0; i < after.size(); ++i) {
      const auto& e = (*explicit_)[i];
      if (e && *e < before.size()) entries[i] = e;  // an entry past the bodies before names nothing
    }
  } else {
    std::vector<bool> taken(before.size(), false);
    struct Candidate {
      std::size_t after, before, count;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < after.size(); ++i) {
      for (const Shared& s : shared[i]) candidates.push_back({i, s.before, s.count});
    }
    // If new bodies 0 and 1 share 4 and 2 faces with earlier body 0, new body 0 takes its key and
    // 1 goes without. The stable sort settles what the comparison leaves tied: new body 1, with
    // equal counts for earlier bodies 0 and 2, tries 0 first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.count != b.count) return a.count > b.count;
      const std::size_t da = distance(a.after, a.before);
      const std::size_t db = distance(b.after, b.before);
      if (da != db) return da < db;
      return a.after < b.after;
    });
    for (const Candidate& c : candidates) {
      if (entries[c.after] || taken[c.before]) continue;
      entries[c.after] = c.before;
      taken[c.before] = true;
    }

    for (std::size_t i = 0; i < after.size(); ++i) {
      const std::size_t count = shared[i].size();
      if (entries[i] && count >= 2) {
        notes.push_back("body " + std::to_string(i) + " merges " + std::to_string(count) +
                        " bodies and keeps the id " + keys_before[*entries[i]].display());
      } else if (!entries[i] && count >= 1) {
        notes.push_back("body " + std::to_string(i) + " is a new piece of a split body and gets a new id");
      }
    }

    // With equal body counts, a body that shares no face keeps the key at its own position if that
    // is still free. A piece of a split body is left out because it does share faces. This runs
    // after the notes, so it adds none.
    if (before.size() == after.size()) {
      for (std::size_t p = 0; p < after.size(); ++p) {
        if (entries[p] || taken[p] || !shared[p].empty()) continue;
        entries[p] = p;
        taken[p] = true;
      }
    }
  }

  Followed out;
  out.new_keys.reserve(after.size());
  std::uint32_t fresh = 0;
  for (const auto& e : entries) {
    // fresh advances only when used: entries {1, none, none} give the key of earlier body 1, then
    // {feature_id, 0} and {feature_id, 1}.
    out.new_keys.push_back(e ? keys_before[*e] : feature::BodyKey{feature_id, fresh++});
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (!entries[i]) continue;
    const std::size_t j = *entries[i];
    // Distinct tags alone would miss a changed face count: faces tagged 5, 5, 7 and faces tagged
    // 5, 7 have equal Tags.
    if (tags_before[j] != tags_after[i] || before[j].faces.size() != after[i].faces.size()) {
      out.changed_keys.push_back(keys_before[j]);
    }
  }
  if (!before.empty()) {
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (entries[i]) continue;
      // The last earlier body is the origin of a body that shares no face. Otherwise the largest
      // count wins and a tie goes to the later body: 3 shared with each of bodies 0 and 2 gives 2.
      std::size_t best = before.size() - 1;
      std::size_t most = 0;
      for (const Shared& s : shared[i]) {
        if (s.count > most || (s.count == most && s.before > best)) {
          most = s.count;
          best = s.before;
        }
      }
      out.key_origins.emplace_back(out.new_keys[i], keys_before[best]);
    }
  }
  return out;
}

// Earlier keys keep their places, so the added bodies must come after them. Each new key has the
// last earlier key as its origin, or none when there were no bodies.
Followed follow_appended(std::uint64_t feature_id, std::span<const feature::BodyKey> keys_before, std::size_t added) {
  Followed out;
  out.new_keys.reserve(keys_before.size() + added);
  out.new_keys.assign(keys_before.begin(), keys_before.end());
  for (std::uint32_t fresh = 0; fresh < added; ++fresh) {
    out.new_keys.push_back(feature::BodyKey{feature_id, fresh});
    if (!keys_before.empty()) out.key_origins.emplace_back(out.new_keys.back(), keys_before.back());
  }
  return out;
}

}  // namespace ombric_part::part
