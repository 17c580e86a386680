// The agent's open sketch: the id words that name its geometry and the checked change every sketch line
// goes through.
#include <algorithm>
#include <set>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using ombric_sketch::model::Constraint;
using K = Target::Kind;

std::string count(std::size_t n) { return std::to_string(n); }

// Every id gets the same kind and the order of ids is kept. An empty list gives an empty result,
// not a refusal.
std::vector<Target> of(K kind, std::span<const std::uint64_t> ids) {
  std::vector<Target> out;
  out.reserve(ids.size());
  for (const auto id : ids) out.push_back({kind, id});
  return out;
}

const Drew* drew_of(std::span<const Drew> drawn, std::uint64_t line) {
  for (const auto& d : drawn)
    if (d.line == line) return &d;
  return nullptr;
}

// What "$n..." names; `word` is the whole word, `name` the word without its suffix.
Targets earlier(std::span<const Drew> drawn, const Sketch& copy, std::string_view word, std::string_view name) {
  // targets only comes here when the stem starts with "$", so the first character can be dropped
  // unchecked. For "$2.d3" rest is "2.d3", dot is 1 and number is "2"; without a dot, substr(0,
  // npos) takes all of rest.
  std::string_view rest = name.substr(1);
  const std::size_t dot = rest.find('.');
  const std::string_view number = rest.substr(0, dot);
  const auto n = base::parse_whole<std::uint64_t>(number);
  if (!n) return std::unexpected(std::string(word) + ": write $<line>, $<line>.<k>, or with .s .e .c");
  const Drew* d = drew_of(drawn, *n);
  if (d == nullptr)
    return std::unexpected("no " + std::string(name) + " in this call: line " + std::to_string(*n) +
                           " drew nothing in this sketch");
  // A bare "$2" gives one kind of thing only: curves win over points, and points over constraints.
  // A line that made curves together with their end points therefore yields just the curves.
  if (dot == std::string_view::npos) {
    if (!d->curves.empty()) return of(K::Curve, d->curves);
    if (!d->points.empty()) return of(K::Point, d->points);
    return of(K::Constraint, d->constraints);
  }
  const std::string_view part = rest.substr(dot + 1);
  // This has to come before the curve number is read, since "d2" is not a whole number and would
  // be refused there. A bare "d" means the first dimension.
  if (part.starts_with('d')) {
    std::uint64_t k = 1;
    if (part.size() > 1) {
      const auto parsed = base::parse_whole<std::uint64_t>(part.substr(1));
      if (!parsed) return std::unexpected(std::string(word) + ": $<line>.d or $<line>.d2");
      k = *parsed;
    }
    std::vector<std::uint64_t> dimensions;
    // k counts dimensions, not all constraints: if the line made constraints 4, 5 and 6 and only 5
    // and 6 are dimensions, "$3.d2" is 6. Ids are looked up in the present sketch, so a dimension
    // that is gone drops out and later ones move up.
    for (const auto id : d->constraints)
      if (const auto* c = copy.constraints.get(id); c != nullptr && c->is_dimension()) dimensions.push_back(id);
    if (k == 0 || k > dimensions.size())
      return std::unexpected("no " + std::string(name) + ": line " + std::to_string(*n) + " made " +
                             count(dimensions.size()) + " dimensions");
    return std::vector<Target>{{K::Constraint, dimensions[k - 1]}};
  }
  const auto k = base::parse_whole<std::uint64_t>(part);
  if (!k) return std::unexpected(std::string(word) + ": $<line>.<k> counts from 1");
  // Zero is refused before the subtraction below, where an unsigned 0 - 1 would wrap to a huge
  // index.
  if (*k == 0 || *k > d->curves.size())
    return std::unexpected("no " + std::string(name) + ": line " + std::to_string(*n) + " drew " +
                           count(d->curves.size()) + " curves");
  return std::vector<Target>{{K::Curve, d->curves[*k - 1]}};
}

// "p9", "e7" or "d12" in the sketch.
Targets plain(const Sketch& copy, std::string_view label, std::string_view word, std::string_view name) {
  const auto refused = [&] {
    return std::unexpected(std::string(word) + ": name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o");
  };
  // A first byte of 0x80 or more belongs to a longer UTF-8 character, which substr(1) would cut in
  // the middle.
  if (name.size() < 2 || static_cast<unsigned char>(name.front()) >= 0x80) return refused();
  const auto id = base::parse_whole<std::uint64_t>(name.substr(1));
  if (!id) return refused();
  const auto missing = [&] { return std::unexpected("no " + std::string(name) + " in " + std::string(label)); };
  switch (name.front()) {
    case 'p':
      if (!copy.points.contains(*id)) return missing();
      return std::vector<Target>{{K::Point, *id}};
    case 'e':
      if (!copy.entities.contains(*id)) return missing();
      return std::vector<Target>{{K::Curve, *id}};
    case 'd':
      if (!copy.constraints.contains(*id)) return missing();
      return std::vector<Target>{{K::Constraint, *id}};
    // The word has the right shape but an unknown letter, so "x9" is answered as missing geometry
    // and not with the list of forms.
    default: return missing();
  }
}

}  // namespace

Targets Open::targets(const Sketch& copy, std::string_view text) const {
  std::string_view word = base::trim(text);
  // The origin is point 0 and is answered without a lookup, so it works in an empty sketch too.
  if (word == "o") return std::vector<Target>{{K::Point, 0}};
  // In a reopened sketch geometry may carry its feature's id: with feature 4, "f4.e7" is read as
  // "e7". The dot belongs to the prefix, so "f41.e7" is left alone.
  if (reopened) {
    const std::string prefix = "f" + std::to_string(feature) + ".";
    if (word.starts_with(prefix)) word.remove_prefix(prefix.size());
  }
  std::optional<char> suffix;
  std::string_view stem = word;
  // Only a final ".s", ".e" or ".c" is split off. "$2.1.s" gives the stem "$2.1" and the suffix s,
  // while "$2.1" and "$2.d" stay whole and go to earlier as they are.
  if (word.size() >= 2 && word[word.size() - 2] == '.') {
    const char letter = word.back();
    if (letter == 's' || letter == 'e' || letter == 'c') {
      suffix = letter;
      stem = word.substr(0, word.size() - 2);
    }
  }
  auto found = stem.starts_with('$') ? earlier(drawn, copy, word, stem) : plain(copy, name, word, stem);
  // Without a suffix the answer may hold several targets; with one, the code below must come down
  // to a single point or refuse.
  if (!found || !suffix) return found;
  const std::vector<Target>& picked = *found;
  const std::string letter(1, *suffix);
  if (picked.size() == 1 && picked.front().kind == K::Curve) {
    if (const auto point = end_point(copy, picked.front().id, *suffix)) return std::vector<Target>{{K::Point, *point}};
    const char* which = *suffix == 's' ? "start" : *suffix == 'e' ? "end" : "centre";
    return std::unexpected(std::string(word) + ": " + std::string(stem) + " has no " + which + " point");
  }
  // Several curves have no centre of their own, but one of them may be the line of a Midpoint
  // constraint. The point that constraint holds then serves as the centre, and the first such
  // constraint in the sketch wins.
  if (*suffix == 'c') {
    for (const auto& c : copy.constraints.values)
      if (const auto* mid = c.as<Constraint::Midpoint>())
        for (const auto& t : picked)
          if (t.kind == K::Curve && t.id == mid->line) return std::vector<Target>{{K::Point, mid->point}};
  }
  return std::unexpected(std::string(word) + ": " + std::string(stem) + " is " + count(picked.size()) +
                         " things; name one (" + std::string(stem) + ".1." + letter + ")");
}

Targets Open::ids(const Sketch& copy, const Invocation& call) const {
  const auto missing = [&] { return std::unexpected(call.id + " needs ids="); };
  const auto value = arg(call.args, "ids");
  if (!value) return missing();
  std::vector<Target> out;
  bool any = false;
  std::string_view rest = *value;
  // Empty pieces are skipped, so "$2,,$3" reads like "$2,$3", while "," alone counts as no ids at
  // all. Order and repeats are kept, and the first piece that fails ends the whole reading.
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = base::trim(rest.substr(0, comma));
    if (!piece.empty()) {
      any = true;
      auto found = targets(copy, piece);
      if (!found) return std::unexpected(std::move(found.error()));
      out.insert(out.end(), found->begin(), found->end());
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!any) return missing();
  return out;
}

// Edits and solves a copy, and puts it into the session only when the solver succeeds. A refusal
// at any step leaves the sketch, the report, the revision and drawn as they were.
std::expected<void, std::string> Open::change(std::uint64_t number, const Edit& edit, bool construction) {
  const Values scope = values;
  const Sketch& before = sketch();
  Sketch after = before;
  if (auto edited = edit(after, scope); !edited) return std::unexpected(std::move(edited.error()));
  // Only curves this edit added become construction; those already in the sketch keep their state.
  if (construction)
    for (const auto id : after.entities.ids)
      if (!before.entities.contains(id)) after.construction.insert(id);
  auto report = ombric_sketch::solver::solve(after, ITERATIONS, TOLERANCE);
  if (!report.solved()) {
    std::set<std::string_view> names;
    std::set<std::uint64_t> lines;
    for (const auto id : report.conflicting) {
      if (const auto* c = after.constraints.get(id)) names.insert(c->name());
      // Constraints new in this change have no earlier line to blame, so they add a name but no
      // line number. An old constraint that no line of this call made, as in a reopened sketch,
      // does the same.
      if (!before.constraints.contains(id)) continue;
      for (const auto& d : drawn)
        if (std::binary_search(d.constraints.begin(), d.constraints.end(), id)) {
          lines.insert(d.line);
          break;
        }
    }
    const auto joined = [](const auto& items) {
      std::string out;
      for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(item)>, std::uint64_t>)
          out += std::to_string(item);
        else
          out += item;
      }
      return out;
    };
    if (!lines.empty()) return std::unexpected("it conflicts with line " + joined(lines) + " (" + joined(names) + ")");
    if (!names.empty())
      return std::unexpected("it conflicts with the sketch's " + joined(names) + " \u00b7 the sketch doesn't solve with it");
    return std::unexpected("the sketch doesn't solve with it: " + report.message);
  }
  Drew made{.curves = {}, .points = {}, .constraints = {}, .line = number};
  // What the line drew is the difference by id between the two sketches, so an edit that only
  // alters or removes things records empty lists. This must run before the move below, because
  // before refers to the session's own sketch and would then show the new one.
  for (const auto id : after.entities.ids)
    if (!before.entities.contains(id)) made.curves.push_back(id);
  for (const auto id : after.points.ids)
    if (!before.points.contains(id)) made.points.push_back(id);
  for (const auto id : after.constraints.ids)
    if (!before.constraints.contains(id)) made.constraints.push_back(id);
  session.editor.sketch = std::move(after);
  session.editor.report = std::move(report);
  ++session.editor.revision;
  drawn.push_back(std::move(made));
  return {};
}

}  // namespace tarnel_fe::engine::agent_sketch
