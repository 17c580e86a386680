// A replica's records written back as a design that reads: one record per number, sketches checked and
// repaired by reviving used points and setting records aside newest first, then the whole design checked and
// repaired by writing a feature's newest whole line or setting the record a failure names aside.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "base/decimal.hpp"
#include "ombric_sync/replica.hpp"

namespace ombric_sync::replica {

namespace {

constexpr char sep = state::child_separator;
constexpr std::size_t set_aside_most = 8;
// Nine writes let eight repairs be checked; the repair after a ninth failure is never written.
constexpr std::size_t design_writes = 9;

using Entry = std::pair<std::string, const state::Record*>;

bool mt_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool mt_feature(bool assembly, const text::Rec& r) {
  return !assembly && r.path.size() == 1 && r.path[0].size() >= 2 && r.path[0].starts_with("F ");
}

std::string_view mt_parent(std::string_view id) {
  const auto at = id.rfind(sep);
  return at == std::string_view::npos ? std::string_view() : id.substr(0, at);
}

std::string_view mt_last(std::string_view id) {
  const auto at = id.rfind(sep);
  return at == std::string_view::npos ? id : id.substr(at + 1);
}

// Null for a missing field and a cleared one alike; otherwise it points into the record.
const std::string* mt_field(const state::Record& r, std::string_view key) {
  const auto f = r.fields.find(key);
  return f == r.fields.end() || !f->second.value ? nullptr : &*f->second.value;
}

// The decimal numbers among the space-separated words of a text.
void mt_numbers(std::string_view text, std::set<std::uint64_t>& out) {
  while (!text.empty()) {
    const auto sp = text.find(' ');
    if (const auto n = base::parse_whole<std::uint64_t>(text.substr(0, sp))) out.insert(*n);
    if (sp == std::string_view::npos) break;
    text.remove_prefix(sp + 1);
  }
}

// Carries one materialize call through its three steps. Entries point at records in the replica's
// state, so that state mustn't change while this lives. chosen is filled once and then left alone,
// which lets sketches hold pointers and views into it.
struct Mt {
  const Replica& r;
  const ReadsCheck& reads;
  std::vector<Note> notes;
  std::vector<Entry> chosen;  // in key order
  std::set<std::string, std::less<>> chosen_ids;
  // Ids of chosen records kept out of the text; chosen itself isn't shrunk.
  std::set<std::string, std::less<>> removed;
  std::vector<Entry> revived;
  std::set<std::string, std::less<>> verbatim;

  void note(std::string_view id, Note::Kind kind, std::string error = {}) {
    notes.push_back(Note{natural(id), kind, std::move(error)});
  }

  // Step A: the live records, one per number, whose parents are chosen too.
  void choose() {
    const state::State& s = r.state;
    std::map<std::string, Entry, std::less<>> holders;
    for (const auto& [id, rec] : s.records) {
      if (id == "~lanes") continue;
      if (!rec.presence || !s.live(id)) continue;
      const std::string_view parent = mt_parent(id);
      if (id.find(sep) != std::string::npos && !s.live(parent)) continue;
      // Live although its presence says deleted, which is worth a note.
      if (!rec.presence->alive) note(id, Note::Kind::Stayed);
      // The parent goes in by full id and the last component by natural name, so F 12@1a and F
      // 12@2b clash while equal names under different parents don't.
      std::string key(parent);
      key += sep;
      key += natural(mt_last(id));
      const auto held = holders.find(key);
      if (held == holders.end()) {
        holders.emplace(std::move(key), Entry{id, &rec});
        continue;
      }
      const Entry& other = held->second;
      // The older record keeps the number, with the smaller id deciding equal stamps, so the
      // winner doesn't depend on the order they are met.
      const bool older = rec.made < other.second->made || (rec.made == other.second->made && id < other.first);
      if (older) {
        note(other.first, Note::Kind::TwoMade);
        held->second = Entry{id, &rec};
      } else {
        note(id, Note::Kind::TwoMade);
      }
    }
    // A live parent may itself have lost its number to an older record, so children are kept only
    // under a winner. This needs all holders settled first.
    std::set<std::string, std::less<>> ids;
    for (const auto& [key, e] : holders) ids.insert(e.first);
    for (auto& [key, e] : holders) {
      if (e.first.find(sep) != std::string::npos && !ids.contains(mt_parent(e.first))) continue;
      chosen.push_back(e);
    }
    for (const Entry& e : chosen) chosen_ids.insert(e.first);
  }

  std::string sketch_text(std::string_view prefix, const std::vector<const Entry*>& children) const {
    std::vector<text::Rec> texts;
    for (const Entry* e : children)
      if (!removed.contains(e->first)) texts.push_back(rec(e->first, *e->second));
    for (const Entry& e : revived)
      if (e.first.starts_with(prefix)) texts.push_back(rec(e.first, *e.second));
    std::vector<const text::Rec*> ptrs;
    ptrs.reserve(texts.size());
    for (const text::Rec& t : texts) ptrs.push_back(&t);
    return text::write_sketch(ptrs, r.sketch_next(prefix.substr(0, prefix.size() - 1)));
  }

  // Step B: each sketch reads, with used points revived and then records set aside newest first.
  void sketches() {
    // Every record under a top-level one, in chosen order, grouped once.
    std::map<std::string_view, std::vector<const Entry*>, std::less<>> under;
    for (const Entry& e : chosen)
      if (const auto at = e.first.find(sep); at != std::string::npos)
        under[std::string_view(e.first).substr(0, at)].push_back(&e);
    for (const Entry& owner : chosen) {
      if (owner.first.find(sep) != std::string::npos) continue;
      const auto group = under.find(owner.first);
      if (group == under.end()) continue;
      const std::string prefix = owner.first + sep;
      const std::vector<const Entry*>& children = group->second;
      if (!reads(false, sketch_text(prefix, children))) continue;

      std::set<std::uint64_t> numbers;
      for (const Entry* e : children)
        for (const auto& [key, value] : rec(e->first, *e->second).fields) mt_numbers(value, numbers);
      const state::State& s = r.state;
      // Dead records come back when a chosen child still names their number: with a field holding
      // the word 4, a dead P 4 is revived.
      for (auto it = s.records.lower_bound(prefix); it != s.records.end() && it->first.starts_with(prefix); ++it) {
        const bool dead = !it->second.presence || (!it->second.presence->alive && !s.live(it->first));
        if (!dead) continue;
        const std::string name = natural(mt_last(it->first));
        const auto n = text::seg_id(name);
        if (!n || !numbers.contains(*n)) continue;
        note(it->first, Note::Kind::KeptPoint);
        revived.emplace_back(it->first, &it->second);
      }

      std::vector<const Entry*> candidates = children;
      // Newest made first, so the oldest records are the last to go; equal stamps stay in key
      // order.
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const Entry* a, const Entry* b) { return b->second->made < a->second->made; });
      std::size_t aside = 0;
      for (auto next = candidates.begin();;) {
        // Checked again before anything is set aside, since the revived records may be enough.
        // When the limit is reached or the candidates run out, the sketch stays as it is and the
        // check of the whole design deals with it.
        const auto error = reads(false, sketch_text(prefix, children));
        if (!error || aside == set_aside_most || next == candidates.end()) break;
        note((*next)->first, Note::Kind::SetAside, *error);
        removed.insert((*next)->first);
        ++aside;
        ++next;
      }
    }
  }

  std::expected<Materialized, std::string> design() {
    const state::State& s = r.state;
    std::string header;
    std::uint64_t floor = 1;
    if (const auto l = s.records.find("~lanes"); l != s.records.end()) {
      if (const std::string* h = mt_field(l->second, "header")) header = *h;
      if (const std::string* f = mt_field(l->second, "floor")) floor = base::parse_whole<std::uint64_t>(*f).value_or(1);
    }
    if (floor == 0) floor = 1;
    // With an empty prefix only top-level records count, as max_made skips ids that hold a
    // separator.
    const std::uint64_t made = max_made(s, "");
    const std::uint64_t wanted = made == std::numeric_limits<std::uint64_t>::max() ? made : made + 1;
    const std::uint64_t next = lane_next(floor, r.lane, std::max(wanted, floor));

    // Every pass writes and checks the whole design anew, since a repair can shift lines and
    // uncover the next error.
    for (std::size_t attempt = 0; attempt < design_writes; ++attempt) {
      std::vector<std::pair<std::string, Entry>> keyed;
      for (const Entry& e : chosen)
        if (!removed.contains(e.first)) keyed.emplace_back(std::string(), e);
      for (const Entry& e : revived) keyed.emplace_back(std::string(), e);
      for (auto& [key, e] : keyed) {
        if (const std::string* p = mt_field(*e.second, "pos")) key = *p;
        // The NUL sorts below all other characters, so a position comes before its own extensions:
        // without it, 80 followed by F 1 would land after 8080. Equal positions fall back to the
        // id, and records without pos come first.
        key += '\0';
        key += e.first;
      }
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<text::Rec> texts;
      texts.reserve(keyed.size());
      Names names;
      for (const auto& [key, e] : keyed) {
        // texts and keyed share positions, which the line table and the verbatim callback rely on.
        texts.push_back(rec(e.first, *e.second));
        names.insert_or_assign(natural(e.first), e.first);
      }
      const text::Written w = text::write(
          r.assembly, header, texts, next,
          [&](const text::Rec& owner) {
            const auto id = names.find(text::join(owner.path));
            return id == names.end() ? std::uint64_t{1} : r.sketch_next(id->second);
          },
          [&](std::size_t at) { return at < keyed.size() && verbatim.contains(keyed[at].second.first); });
      const auto error = reads(true, w.text);
      if (!error) return Materialized{w.text, std::move(notes), std::move(names)};

      const auto n = line_named(*error);
      if (!n) return std::unexpected(*error);
      const std::size_t line = *n == 0 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(*n - 1, w.lines.size()));
      // Head and NEXT lines belong to no record, so an error there goes back to the caller
      // unrepaired.
      if (line >= w.lines.size() || !w.lines[line] || *w.lines[line] >= keyed.size()) return std::unexpected(*error);
      const std::size_t i = *w.lines[line];
      const std::string id = keyed[i].second.first;
      // A feature gets a second chance: its line field is written as it stands, and only a further
      // failure sets it aside.
      if (mt_feature(r.assembly, texts[i]) && !verbatim.contains(id)) {
        verbatim.insert(id);
        note(id, Note::Kind::Newest);
        continue;
      }
      note(id, Note::Kind::SetAside, *error);
      removed.insert(id);
      // Descendants go too, as they would have no owner left. The separator in the prefix keeps F
      // 1 from taking the children of F 12 along.
      const std::string prefix = id + sep;
      for (auto c = chosen_ids.lower_bound(prefix); c != chosen_ids.end() && c->starts_with(prefix); ++c)
        removed.insert(*c);
      // Revived records aren't in chosen_ids, so they need a pass of their own.
      std::erase_if(revived, [&](const Entry& e) { return e.first.starts_with(prefix); });
    }
    return std::unexpected(std::string(unreadable));
  }
};

}  // namespace

std::optional<std::uint64_t> line_named(std::string_view error) {
  for (std::size_t at = 0; (at = error.find("ine ", at)) != std::string_view::npos; ++at) {
    if (at == 0 || (error[at - 1] != 'l' && error[at - 1] != 'L')) continue;
    // Skips longer words that merely end in line, such as "spline 4".
    if (at >= 2 && mt_word_char(error[at - 2])) continue;
    std::size_t end = at + 4;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
    if (end == at + 4) continue;
    return base::parse_whole<std::uint64_t>(error.substr(at + 4, end - at - 4))
        .value_or(std::numeric_limits<std::uint64_t>::max());
  }
  return std::nullopt;
}

// The order matters: sketches and design work on what choose picked, and design leaves out or adds
// what sketches removed or revived. The replica itself isn't changed.
std::expected<Materialized, std::string> Replica::materialize(const ReadsCheck& reads) const {
  Mt mt{*this, reads, {}, {}, {}, {}, {}, {}};
  mt.choose();
  mt.sketches();
  return mt.design();
}

}  // namespace ombric_sync::replica
