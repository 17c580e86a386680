// The palette's search: spelling folds, tiers, the fuzzy score with its run placement, ranking with
// synonyms, and the short ordered result list.
#include <algorithm>
#include <array>
#include <climits>
#include <numeric>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/commands/host.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "shared.hpp"

namespace tarnel_fe::chrome::palette {

namespace {

// The left side is what someone may type, the right side the command it leads to. The right side
// is compared byte for byte with an entry's name, in rank and in search, so it needs the same
// capitals and the same closing ellipsis; a command renamed without its rows here loses these
// words. Order counts too, as search stops at the first row that matches for a target.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> kSynonyms = {{
    {"Units", "Document Properties\u2026"},
    {"Appearance", "Colour by Component"},
    {"Revolute", "Mate"},
    {"Hinge", "Mate"},
    {"Concentric", "Mate"},
    {"Joint", "Mate"},
    {"Axle", "Mate"},
    {"Smart Dimension", "Dimension"},
    {"Extruded Boss", "Extrude"},
    {"Extruded Cut", "Cut"},
    {"Revolved Boss", "Revolve"},
    {"Revolved Cut", "Revolve cut"},
    {"Hole Wizard", "Hole"},
    {"Counterbore", "Hole"},
    {"Countersink", "Hole"},
    {"Convert Entities", "Project"},
    {"Offset Entities", "Offset"},
    {"Trim Entities", "Trim"},
    {"Extend Entities", "Extend"},
    {"Reference Plane", "Plane"},
    {"Exit Sketch", "Finish Sketch"},
    {"Zoom to Fit", "Fit"},
    {"Equations", "Parameters"},
    {"Global Variables", "Parameters"},
    {"Help", "Keys for This Mode"},
    {"Shortcuts", "Keys for This Mode"},
    {"Keyboard Shortcuts", "Keys for This Mode"},
    {"Hotkeys", "Keys for This Mode"},
    {"Preferences", "Settings\u2026"},
    {"Options", "Settings\u2026"},
    {"Theme", "Settings\u2026"},
    {"Dark Mode", "Settings\u2026"},
    {"Press Pull", "Extrude"},
    {"Pad", "Extrude"},
    {"Pocket", "Cut"},
    {"New Part", "New Design"},
    {"New File", "New Design"},
    {"New Document", "New Design"},
    {"Blank", "New Design"},
    {"Move", "Save As\u2026"},
    {"Rename", "Save As\u2026"},
    {"Duplicate", "Save a Copy\u2026"},
    {"Copy", "Save a Copy\u2026"},
    {"Download", "Save a Copy\u2026"},
}};

// Marks a placement that cannot be made. It has to be tested for before points are added: kNone +
// 9 no longer equals kNone and would pass for a real, very low score.
constexpr std::int32_t kNone = INT_MIN;

// The next look starts behind the text just put in, so a replacement holding its own pattern is
// not replaced again. The pattern must not be empty: an empty one is found at any position and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The characters of a text; bytes that are not well formed stand for themselves.
void chars_of(std::string_view text, std::u32string& out, bool drop_white) {
  out.clear();
  for (std::size_t at = 0; at < text.size();) {
    const auto c = base::utf8_decode(text, at);
    const char32_t cp = c ? c->cp : static_cast<char32_t>(static_cast<unsigned char>(text[at]));
    at += c ? c->length : 1;
    if (drop_white && base::is_white_space(cp)) continue;
    out.push_back(cp);
  }
}

bool alnum(char32_t c) { return ombric_core::commands::host::letter_or_digit(c); }

bool word_start(std::span<const char32_t> n, std::size_t p) { return p == 0 || !alnum(n[p - 1]); }

// Scratch of the score, kept per thread so a frame's many scores allocate nothing once warm.
struct Scratch {
  std::u32string q, n;
  std::vector<std::int32_t> best, words;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> synonyms() { return kSynonyms; }

// Lower case comes first because the patterns are in lower case. score and tier apply this to the
// name but only lower the query, so rank and search fold the query themselves; that is how "color"
// finds "Colour by Component".
std::string spelled(std::string_view text) {
  std::string out = base::lower(text);
  replace_all(out, "center", "centre");
  replace_all(out, "color", "colour");
  replace_all(out, "license", "licence");
  return out;
}

Tier tier(std::string_view query, std::string_view name) {
  const std::string q = base::lower(base::trim(query));
  const std::string n = spelled(name);
  if (n == q) return Tier::Exact;
  if (std::string_view(n).starts_with(q)) return Tier::Begins;
  // Words: runs of letters and digits.
  std::size_t word = std::string::npos;
  // The range includes n.size() so that one more pass, without a character, closes a word that
  // ends the name. For "cut" in "Revolve cut" the word opens at byte 8, closes at 11 and gives
  // Begins. A word holds no spaces, so a query with a space inside can only begin the name as a
  // whole.
  for (std::size_t at = 0; at <= n.size();) {
    const auto c = at < n.size() ? base::utf8_decode(n, at) : std::nullopt;
    const bool inside = c && alnum(c->cp);
    if (inside && word == std::string::npos) word = at;
    if (!inside && word != std::string::npos) {
      if (std::string_view(n).substr(word, at - word).starts_with(q)) return Tier::Begins;
      word = std::string::npos;
    }
    at += c ? c->length : 1;
  }
  return Tier::Other;
}

// The placement, worked backwards from the last query character. For the character q[i]:
//   cont(i, prev): q[i] on prev + 1, continuing the run (earns 5, or 13 on a word start);
//   words(i, s):   the best q[i] on a word start at s or later (earns 9);
//   best(i, prev): what placing q[i…] after a match at prev gives: the larger of cont(i, prev) and
//                  words(i, prev + 2) (a word start at prev + 1 earns more as a continuation).
std::optional<std::int32_t> runs_score(std::span<const char32_t> q, std::span<const char32_t> n, std::size_t i,
                                       std::size_t start, std::optional<std::size_t> previous) {
  if (i >= q.size()) return 0;
  const std::size_t len = n.size();
  if (start >= len) return std::nullopt;
  // Only best and words of the scratch are used here; score has moved q and n out of it, so the
  // two spans do not point into the shared object.
  auto& s = scratch();
  // best[k * (len + 1) + p]: best(k, p) for a previous match at p, with p = len standing for "after the end".
  const std::size_t width = len + 1, rows = q.size() - i + 1;
  s.best.assign(rows * width, kNone);
  s.words.assign(len + 2, kNone);
  const auto best = [&](std::size_t k, std::size_t p) -> std::int32_t& { return s.best[(k - i) * width + p]; };
  // With the whole query placed nothing more can be earned, wherever the last match was. The later
  // rows build on this one.
  for (std::size_t p = 0; p < width; ++p) best(q.size(), p) = 0;
  std::int32_t answer = kNone;
  for (std::size_t k = q.size(); k-- > i;) {
    // words(k, ·) from the right.
    s.words[len] = s.words[len + 1] = kNone;
    // A running maximum from the right: words[p] is the better of starting a run at p and of what
    // p + 1 already offers. For "fs" in "finish sketch", s earns 9 at position 7, then f earns 9
    // at position 0 on top of it, 18 in all.
    for (std::size_t p = len; p-- > 0;) {
      std::int32_t w = s.words[p + 1];
      if (n[p] == q[k] && word_start(n, p)) {
        const std::int32_t rest = best(k + 1, p);
        if (rest != kNone) w = std::max(w, 9 + rest);
      }
      s.words[p] = w;
    }
    // The first character needs one answer instead of a row for each previous match, so start and
    // previous are applied here and the loop ends.
    if (k == i) {
      answer = s.words[std::min(start, len)];
      if (previous && *previous + 1 >= start && *previous + 1 < len && n[*previous + 1] == q[k]) {
        const std::int32_t rest = best(k + 1, *previous + 1);
        if (rest != kNone) answer = std::max(answer, (word_start(n, *previous + 1) ? 13 : 5) + rest);
      }
      break;
    }
    // The column p = len is left at kNone, since with characters still to place there is nothing
    // behind the end of the name.
    for (std::size_t prev = 0; prev < len; ++prev) {
      std::int32_t b = s.words[std::min(prev + 2, len)];
      if (prev + 1 < len && n[prev + 1] == q[k]) {
        const std::int32_t rest = best(k + 1, prev + 1);
        if (rest != kNone) b = std::max(b, (word_start(n, prev + 1) ? 13 : 5) + rest);
      }
      best(k, prev) = b;
    }
  }
  if (answer == kNone) return std::nullopt;
  return answer;
}

// Takes the two strings out of the scratch and puts them back at the end, so their memory is
// reused by the next call on this thread. White space is dropped from the query but kept in the
// name, so "fin sk" is placed as two runs, on "fin" and on "sk".
std::optional<std::int32_t> score(std::string_view query, std::string_view name) {
  auto& s = scratch();
  std::u32string q, n;
  q.swap(s.q);
  n.swap(s.n);
  chars_of(base::lower(query), q, true);
  chars_of(spelled(name), n, false);
  std::optional<std::int32_t> out;
  // A query without characters matches any name with 0, and no points are taken off for length.
  if (q.empty()) {
    out = 0;
  } else {
    std::optional<std::int32_t> c = runs_score(q, n, 0, 0, std::nullopt);
    const auto size = static_cast<std::int32_t>(q.size());
    // Lets a piece from the middle of a word match, which runs_score refuses because a run must
    // open on a word start. "tch" in "Sketch" has no placement but earns 5 * 3 - 4 = 11. Below
    // three characters such hits are not accepted.
    if (q.size() >= 3 && n.find(q) != std::u32string::npos) c = std::max(c.value_or(kNone), 5 * size - 4);
    if (c) {
      // "fin" on "Finish Sketch" earns 9 + 5 + 5 for its run and 24 for opening the name; the
      // length of 13 then takes off 13 / 8 = 1, which leaves 42.
      if (n.starts_with(q)) *c += 24;
      *c -= static_cast<std::int32_t>(n.size() / 8);
      out = c;
    }
  }
  q.swap(s.q);
  n.swap(s.n);
  return out;
}

// Gives the best rank among the name, the extra words and the synonyms that lead to this name, or
// nothing if none of them scores. Tier is compared before score. A synonym is ranked by its own
// spelling, so "hinge" is Exact for "Mate" here, while search takes the tier from the entry's
// name.
std::optional<Rank> rank(std::string_view query, std::string_view name, std::span<const std::string_view> extra) {
  const std::string q = spelled(query);
  std::optional<Rank> kept;
  const auto consider = [&](std::string_view candidate) {
    const auto sc = score(q, candidate);
    if (!sc) return;
    const Rank r{tier(q, candidate), *sc};
    if (!kept || r.tier > kept->tier || (r.tier == kept->tier && r.score >= kept->score)) kept = r;
  };
  consider(name);
  for (const std::string_view e : extra) consider(e);
  for (const auto& [synonym, target] : kSynonyms) {
    if (target == name) consider(synonym);
  }
  return kept;
}

std::vector<Entry> search(std::span<const Entry> entries, std::string_view query, Mode mode) {
  constexpr std::size_t kShown = 7;
  const std::string q = spelled(base::trim(query));
  std::vector<Entry> out;
  std::string here_prefix(mode_name(mode));
  // The arrow is part of the prefix so that a section whose title merely begins with the mode's
  // name does not count as belonging to it.
  here_prefix += " \u25b8";
  if (q.empty()) {
    std::vector<Entry> more = more_rows(entries, mode);
    std::erase_if(more, [](const Entry& e) { return !e.action; });
    if (more.size() > 4) more.resize(4);
    // These views point into the strings of more, so the rows are copied to the result below and
    // not moved.
    std::vector<std::string_view> taken;
    for (const Entry& e : more) taken.push_back(e.name);
    out.reserve(kShown);
    for (const Entry& e : more) out.push_back(e);
    for (const Entry& e : entries) {
      if (out.size() >= kShown) break;
      if (!e.action || !std::string_view(e.section).starts_with(here_prefix)) continue;
      if (std::ranges::find(taken, std::string_view(e.name)) != taken.end()) continue;
      out.push_back(e);
    }
    return out;
  }
  struct Scored {
    std::size_t index;
    std::int32_t value;
    Tier tier;
    bool exact, away, runs, here;
  };
  std::vector<Scored> scored;
  scored.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    const bool cap = e.keycap && shared::ascii_same(*e.keycap, q);
    const std::int32_t bonus = (e.action ? 6 : 0) + (cap ? 30 : 0);
    std::optional<std::int32_t> value;
    if (const auto s = score(q, e.name)) {
      value = *s + bonus;
    } else {
      // Synonyms are tried only when the name itself does not match. "hinge" fails on "Mate" and
      // on "Revolute", then scores 53 on "Hinge". The tier below still comes from the name, so
      // such a row usually sorts under direct hits.
      for (const auto& [synonym, target] : kSynonyms) {
        if (target != e.name) continue;
        if (const auto s2 = score(q, synonym)) {
          value = *s2 + bonus;
          break;
        }
      }
    }
    // A key alone is enough to list an entry, even if its name has nothing in common with the
    // query.
    if (!value && cap) value = bonus;
    if (!value) continue;
    const Tier t = tier(q, e.name);
    const bool runs = e.action.has_value();
    scored.push_back({k, *value, t, t == Tier::Exact && runs, elsewhere(e.section, mode), runs,
                      runs || std::string_view(e.section).starts_with(here_prefix)});
  }
  // The score decides last. An exact name that can run comes before the test for other modes, so
  // it leads even from elsewhere; an exact name that cannot run gets no such lead. The test of
  // here only separates rows that cannot run, as it is true for those that can. Full ties keep the
  // order of the entries.
  std::ranges::stable_sort(scored, [](const Scored& a, const Scored& b) {
    if (a.exact != b.exact) return a.exact;
    if (a.away != b.away) return !a.away;
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.runs != b.runs) return a.runs;
    if (a.here != b.here) return a.here;
    return a.value > b.value;
  });
  for (std::size_t k = 0; k < scored.size() && k < kShown; ++k) out.push_back(entries[scored[k].index]);
  return out;
}

}  // namespace tarnel_fe::chrome::palette
