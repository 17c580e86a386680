// The problems of a design, the check command and the health line of a write.
#include "tarnel_fe/state/agent_check.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "agent_small.hpp"
#include "ombric_part/measure/interference.hpp"
#include "ombric_part/query.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_asm.hpp"
#include "tarnel_fe/state/agent_reads.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::agent_check {

namespace {

using ombric_part::part::FailureKind;
using ombric_part::part::Part;

constexpr std::size_t kShownMost = 20;
// The limits given to the sketch solver in problems.
constexpr std::size_t kIterations = 100;
constexpr double kTolerance = 1e-7;

// Kinds of feature that are there for others to refer to. One of these with no children is
// reported as an orphan; other kinds without children are not. The array size is fixed, so a new
// kind needs the count raised too.
constexpr std::array<std::string_view, 10> kReferenceKinds = {
    "plane_angled", "plane_mid", "plane_tangent", "coordinate_system", "path_plane", "plane_normal", "plane_parallel",
    "axis",         "point",     "datum"};

// The key, such as "refs f3", is what tells one problem from another between two checks; the text
// is only for reading. The key must be built before kind is moved into the result.
Problem problem(std::string kind, std::string_view place, std::string text) {
  std::string key = kind + " " + std::string(place);
  return Problem{std::move(key), std::move(text), std::move(kind)};
}

std::string f(std::uint64_t id) { return "f" + std::to_string(id); }

// The words of a key, cut at single spaces.
bool key_holds(std::string_view key, std::string_view word) {
  // Only whole words count: "refs f3" holds "f3" and "refs", while "refs f30" does not hold "f3".
  while (true) {
    const std::size_t space = key.find(' ');
    if (key.substr(0, space) == word) return true;
    if (space == std::string_view::npos) return false;
    key.remove_prefix(space + 1);
  }
}

// Gives at most one problem for each mate. A broken reference comes before a failed mate, and a
// failed mate before a waiting one; suppressed mates are left out.
std::vector<Problem> assembly_problems(const engine::asm_::AsmDoc& engine) {
  std::vector<Problem> out;
  for (const auto& mate : engine.facts.mates) {
    if (mate.suppressed) continue;
    const std::string place = "m" + std::to_string(mate.id);
    const std::string head = place + " " + mate.words + ": ";
    if (mate.broken) {
      out.push_back(problem("refs", place, head + *mate.broken));
    } else if (mate.problem || mate.waiting) {
      out.push_back(problem("mates", place, head + (mate.problem ? *mate.problem : *mate.waiting)));
    }
  }
  return out;
}

// Reads a step as it may be typed: "12", "@12" and "@+12" all give 12. Nothing left after the
// signs, or any character that is not a digit, gives none.
std::optional<std::uint64_t> revision_word(std::string_view word) {
  while (word.starts_with('@')) word.remove_prefix(1);
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t out = 0;
  for (const char c : word) {
    // Tests before multiplying, since unsigned overflow would wrap without notice. With
    // 1844674407370955161 so far, a last digit 5 still fits as the largest value, and a 6 is
    // refused.
    if (out > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out;
}

// The bridge looks up kept parts by the revision as text. Callers must be ready for null.
const Part* kept_at(const agent::Bridge& bridge, document::DocId design, std::uint64_t revision) {
  return bridge.kept(design, std::to_string(revision));
}

}  // namespace

// Collects what is wrong with a part in a fixed order: each feature's own trouble, unused things,
// faulty bodies, then overlaps if asked. The part is not changed. health_delta and check compare
// two such lists by key.
std::vector<Problem> problems(const Part& part, bool overlaps) {
  std::vector<Problem> out;
  const auto& features = part.state.features;
  // Features and results run side by side by index. The loop stops at the shorter list, so a
  // feature without a result yet is passed over.
  for (std::size_t i = 0; i < features.size() && i < part.results.size(); ++i) {
    const auto& feature = features[i];
    const auto& result = part.results[i];
    const std::string label = part.feature_label(feature.id);
    const std::string head = f(feature.id) + " " + label + ": ";
    if (result.error) {
      // Lost and ambiguous references form their own category, so they can be filtered apart from
      // features that fail to build.
      const bool refs =
          result.error->kind == FailureKind::ReferenceLost || result.error->kind == FailureKind::ReferenceAmbiguous;
      out.push_back(problem(refs ? "refs" : "build", f(feature.id), head + result.error->message));
    }
    for (const auto& warning : result.warnings)
      out.push_back(problem("warn", f(feature.id) + " " + warning, head + warning));
    if (const auto* sketch = feature.kind.as<ombric_part::feature::FeatureKind::Sketch>(); sketch && sketch->sketch) {
      // The solver works on a copy, because solving may move the sketch's points and the part here
      // is read only. An empty or fully defined sketch is no problem; any other outcome is
      // reported by its label.
      ombric_sketch::model::Sketch copy = *sketch->sketch;
      const auto definition = ombric_sketch::solver::solve(copy, kIterations, kTolerance).definition();
      using D = ombric_sketch::solver::Definition;
      if (!std::holds_alternative<D::Empty>(definition.kind) &&
          !std::holds_alternative<D::FullyDefined>(definition.kind))
        out.push_back(problem("sketch", f(feature.id), head + definition.label()));
    }
  }
  for (const auto id : part.unconsumed_sketches())
    out.push_back(problem("orphan", f(id), f(id) + " " + part.feature_label(id) + ": no feature uses it"));
  for (const auto& feature : features) {
    if (std::ranges::find(kReferenceKinds, feature.kind.key()) == kReferenceKinds.end()) continue;
    // A suppressed reference feature is not called unused, and neither is one that has children.
    if (part.state.is_suppressed(feature.id, false) || !part.children(feature.id).empty()) continue;
    out.push_back(problem("orphan", f(feature.id),
                          f(feature.id) + " " + part.feature_label(feature.id) + ": no feature uses it"));
  }
  for (const auto& name : part.unused_params()) out.push_back(problem("orphan", name, name + ": nothing uses it"));
  if (!part.results.empty() && part.results.back().bodies) {
    // Only the bodies after the last feature are looked at, as they are the finished shape. Faults
    // in bodies of earlier steps do not show here.
    const auto& last = part.results.back();
    const auto& bodies = *last.bodies;
    for (std::size_t b = 0; b < bodies.size() && b < last.body_keys.size(); ++b) {
      const std::string key = last.body_keys[b].display();
      const std::string label = part.body_label(last.body_keys[b]);
      for (const auto& issue : ombric_part::query::body_issues(bodies[b]))
        out.push_back(problem("valid", "b" + key + " " + issue, "b" + key + " " + label + ": " + issue));
    }
  }
  if (overlaps) {
    const auto pairs = part.interference();
    if (!pairs) {
      // A failed overlap test becomes a problem itself, so the answer cannot read as if no overlap
      // had been found.
      out.push_back(problem("overlap", "unknown", "overlap not checked: " + pairs.error()));
    } else {
      for (const auto& pair : *pairs) {
        const std::string a = pair.first.display(), b = pair.second.display();
        // Both bodies are words of the key, so filtering by either one finds the pair. The volume
        // is divided by 1000 for cm3: 2500 is shown as 2.5.
        out.push_back(problem("overlap", "b" + a + " b" + b,
                              "b" + a + " " + part.body_label(pair.first) + " x b" + b + " " +
                                  part.body_label(pair.second) + ": " + fmt::format("{:.1f}", pair.volume / 1000.0) +
                                  " cm3"));
      }
    }
  }
  return out;
}

std::vector<Problem> print_problems(const Part& part) {
  std::vector<Problem> out;
  const auto ups = analysis::ups(part);
  const auto issues = analysis::print_check(part, ups);
  // The check hands back either a reason or a list. A reason turns into a single problem and ends
  // the work.
  if (const auto* why = std::get_if<std::string>(&issues)) {
    out.push_back(problem("print", "unknown", "print not checked: " + *why));
    return out;
  }
  // Indexed by the number of the issue's kind, so the order here must follow that enum.
  constexpr std::array<std::string_view, 4> kKinds = {"ThinWall", "Overhang", "SaggingHole", "SmallDetail"};
  for (const auto& issue : std::get<std::vector<ombric_part::print_check::PrintIssue>>(issues)) {
    auto kept = analysis::off_its_bed(part, ups, issue);
    // An issue for which off_its_bed gives nothing back is dropped.
    if (!kept) continue;
    const auto worded = analysis::in_words(part, std::move(*kept));
    const auto kind = static_cast<std::size_t>(worded.kind);
    // The key uses the kind and the tag of the first face, or 0 without faces, as in "print
    // Overhang 42". Two issues of one kind that start at the same face share a key.
    const std::string place = std::string(kind < kKinds.size() ? kKinds[kind] : "ThinWall") + " " +
                              std::to_string(worded.faces.empty() ? 0 : worded.faces.front().tag);
    out.push_back(problem("print", place, worded.message));
  }
  return out;
}

// Tallies kinds in the order they first appear: one refs and two warn give " (refs, warn x2)". The
// leading space lets callers append it directly, and an empty list adds nothing. The views point
// into the list, which outlives them here.
std::string counted(const std::vector<Problem>& list) {
  std::vector<std::pair<std::string_view, std::size_t>> kinds;
  for (const auto& p : list) {
    const auto at = std::ranges::find_if(kinds, [&](const auto& k) { return k.first == p.kind; });
    if (at == kinds.end())
      kinds.emplace_back(p.kind, 1);
    else
      ++at->second;
  }
  if (kinds.empty()) return {};
  std::string out;
  for (const auto& [kind, n] : kinds) {
    if (!out.empty()) out += ", ";
    out += std::string(kind);
    if (n > 1) out += " x" + std::to_string(n);
  }
  return " (" + out + ")";
}

// Compares a part before and after a write by problem keys and words the difference, or gives none
// when the keys agree. A feature that still fails with another message is no change; one that goes
// from build to refs counts as one new and one cleared.
std::optional<std::string> health_delta(const Part& before, const Part& after) {
  const auto listed = [](const Part& part) {
    auto list = problems(part, false);
    // Orphans and under defined sketches are left out on both sides, so adding a plane that
    // nothing uses yet makes no health line. Overlaps are not computed here either.
    std::erase_if(list, [](const Problem& p) {
      return p.kind == "orphan" || (p.kind == "sketch" && p.text.find("Under defined") != std::string::npos);
    });
    return list;
  };
  // Both lists must stay alive and unchanged while the sets below are used, because the sets hold
  // views of their keys.
  const auto was = listed(before), now = listed(after);
  std::set<std::string_view> was_keys, now_keys;
  for (const auto& p : was) was_keys.insert(p.key);
  for (const auto& p : now) now_keys.insert(p.key);
  std::vector<std::string> entries;
  for (const auto& p : now)
    if (!was_keys.contains(p.key)) entries.push_back("+" + p.kind + " " + p.text);
  const auto cleared =
      static_cast<std::size_t>(std::ranges::count_if(was, [&](const Problem& p) { return !now_keys.contains(p.key); }));
  if (entries.empty() && cleared == 0) return std::nullopt;
  // New problems are spelled out, cleared ones only counted, as in "-2 cleared".
  if (cleared > 0) entries.push_back("-" + std::to_string(cleared) + " cleared");
  std::string out = "health: ";
  for (std::size_t i = 0; i < entries.size(); ++i) out += (i > 0 ? "; " : "") + entries[i];
  return out;
}

// Gathers the current problems, finds the keys known from before, filters, then splits the rest
// into new and old. The call must name a design. Assemblies are measured against keys stored for
// the session, designs against an earlier kept part.
agent::Reply check(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  const std::string name = state.agent_title(id);
  const agent::Args& args = call.args;
  const bool full = args.flag("--full").has_value();
  // No --only leaves this unset, which lets each category through. "refs,warn" becomes two
  // entries, compared later with the kind as a whole.
  std::optional<std::vector<std::string>> only;
  if (const auto value = args.flag("--only")) {
    only.emplace();
    std::string_view rest = *value;
    while (true) {
      const std::size_t comma = rest.find(',');
      only->emplace_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  const auto since = args.flag("--since");
  const bool last = args.flag("--last").has_value();
  const bool verbose = args.flag("-v", "--verbose").has_value();

  std::vector<Problem> current;
  // None: no baseline; otherwise the known keys.
  std::optional<std::vector<std::string>> known;
  const auto assembly = state.assemblies.find(id);
  if (assembly != state.assemblies.end()) {
    if (auto refusal = agent_read::asm_saved(state, id)) return std::move(*refusal);
    // Still opening: no facts yet, so no problems.
    if (assembly->second) current = assembly_problems(*assembly->second);
    if (full && assembly->second) {
      if (const auto clashes = assembly->second->agent_interference()) {
        for (const auto& clash : *clashes) {
          std::string place = clash.first + " x " + clash.second;
          std::string line = place + ": " + agent_asm::num(clash.volume) + " mm3";
          if (clash.note) line += " at least \u00b7 " + *clash.note;
          current.push_back(problem("overlap", place, std::move(line)));
        }
      }
    }
    // Baselines are kept per session and document. The first check stores what it finds, so those
    // problems count as old and only later ones as new.
    const std::pair<std::string, document::DocId> at{call.request.session, id};
    auto found = state.agent.check_baselines.find(at);
    if (found == state.agent.check_baselines.end()) {
      std::vector<std::string> keys;
      // Overlaps are kept out here, as they are found only with --full and have their own first
      // time below.
      for (const auto& p : current)
        if (p.kind != "overlap") keys.push_back(p.key);
      found = state.agent.check_baselines.emplace(at, std::move(keys)).first;
    }
    auto& baseline = found->second;
    // A session's first full check counts the overlaps it finds as there before.
    if (full && std::ranges::find(baseline, std::string("overlap:checked")) == baseline.end()) {
      for (const auto& p : current)
        if (p.kind == "overlap") baseline.push_back(p.key);
      baseline.emplace_back("overlap:checked");
    }
    // Copied only after the baseline has been filled in, so this same check already sees its
    // additions as known.
    known = baseline;
  } else {
    const auto got = state.design_part(id);
    if (!got) return std::move(got.error());
    const Part& part = **got;
    current = problems(part, full);
    // The print check is not part of a plain or full check; it runs only when --only names it.
    const bool print = only && std::ranges::find(*only, std::string("print")) != only->end();
    if (print) std::ranges::move(print_problems(part), std::back_inserter(current));
    // An explicit --since comes first, and is refused if that step can't be read or is not kept.
    // Otherwise the session's own writes decide: the last with --last, else the first. A session
    // that has not written to this design has no base.
    const Part* base = nullptr;
    const auto session = state.agent.sessions.find(call.request.session);
    if (since) {
      const auto revision = revision_word(*since);
      base = revision ? kept_at(state.agent, id, *revision) : nullptr;
      if (base == nullptr)
        return agent::refused(std::string(*since) + " isn't a step this session saw on " + name,
                              "ombric check, or ombric tree to see the @rev");
    } else if (session != state.agent.sessions.end()) {
      const auto& writes = last ? session->second.last_write : session->second.first_write;
      if (const auto at = writes.find(id); at != writes.end()) base = kept_at(state.agent, id, at->second);
    }
    if (base != nullptr) {
      known.emplace();
      // The base is examined with the same overlap and print choices as the current part. With
      // fewer checks on it, old overlaps or print issues would look new.
      for (auto& p : problems(*base, full)) known->push_back(std::move(p.key));
      if (print)
        for (auto& p : print_problems(*base)) known->push_back(std::move(p.key));
    }
  }

  std::vector<Problem> kept;
  for (auto& p : current) {
    // A problem must pass both filters. Of several positional words one match is enough, and it
    // may be the kind or the place: "f3" keeps "refs f3" and "sketch f3".
    if (only && std::ranges::find(*only, p.kind) == only->end()) continue;
    if (!args.positional.empty() &&
        std::ranges::none_of(args.positional, [&](std::string_view word) { return key_holds(p.key, word); }))
      continue;
    kept.push_back(std::move(p));
  }
  // Tested after filtering, so this answer speaks only for the categories and places that were
  // asked about.
  if (kept.empty()) return agent::Reply::ok(ombric_agent::proto::plain("ok: no problems"));
  std::vector<Problem> fresh, old;
  for (auto& p : kept) {
    // Without a baseline nothing can be called new, so all go to old. With an empty one all are
    // new.
    const bool is_new = known && (known->empty() || std::ranges::find(*known, p.key) == known->end());
    (is_new ? fresh : old).push_back(std::move(p));
  }
  // The first word depends on new problems alone: "check: 1 new (refs), 2 pre-existing (warn x2)",
  // but "ok" when only old ones remain.
  std::string out = std::string(fresh.empty() ? "ok" : "check") + ": " + std::to_string(fresh.size()) + " new" +
                    counted(fresh) + ", " + std::to_string(old.size()) + " pre-existing" + counted(old);
  if (verbose) {
    // One count runs through both lists, and new problems are listed first, so old ones are cut
    // first at the limit.
    std::size_t shown = 0;
    const auto list = [&](const std::vector<Problem>& ps, std::string_view tag) {
      for (const auto& p : ps) {
        if (shown == kShownMost) return;
        std::string kind = p.kind;
        // Pads the kind to the length of "overlap", the longest one used here, so the texts line
        // up.
        if (kind.size() < 7) kind.resize(7, ' ');
        out += "\n" + std::string(tag) + " " + kind + " " + p.text;
        ++shown;
      }
    };
    list(fresh, "new");
    list(old, "old");
    // Says how many were held back: 23 kept problems show 20 and "+3 more".
    if (kept.size() > kShownMost)
      out += "\n+" + std::to_string(kept.size() - kShownMost) + " more \u00b7 --only <category>";
  } else {
    out += "\nnext: ombric check -v";
  }
  return agent::Reply::ok(ombric_agent::proto::plain(out));
}

}  // namespace tarnel_fe::state::agent_check
