// Bound mate values: design names following the placed files, bindings dropped when an edit sets their
// value, every binding's number held in its mate, and the designs' parameters taken again from their files.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly {

namespace {

namespace ids = assembly::ids;

constexpr std::string_view BOUND_DOT = "\u00b7";
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Yields the part before the first dot, so "wheel.bore" gives "wheel"; a reference without a dot
// comes back whole, since substr accepts npos as a length. The result views the argument's
// characters and must not outlive them.
std::string_view design_of(std::string_view reference) { return reference.substr(0, reference.find('.')); }

std::uint8_t value_kind_of(model::MateKind kind) { return static_cast<std::uint8_t>(model::info(kind).value_kind); }

// Null means no mate has the id, while a pointer to an empty optional means the mate is there
// without a value. The pointer goes into `mates`, so it holds only while that vector is not
// resized.
const std::optional<double>* value_of(const ids::IdIndex& index, const std::vector<model::Mate>& mates,
                                      std::uint64_t id) {
  const auto at = index.find(id);
  return at == ids::NONE ? nullptr : &mates[at].value;
}

// A missing mate and a mate without a value count as the same here. Numbers are compared exactly,
// with no tolerance, so the smallest edit registers as a change.
bool same_value(const std::optional<double>* a, const std::optional<double>* b) {
  const bool has_a = a != nullptr && a->has_value();
  const bool has_b = b != nullptr && b->has_value();
  if (has_a != has_b) return false;
  return !has_a || **a == **b;
}

// factor^e, by multiplications, for the length exponent e.
double length_factor(double factor, int exponent) {
  // With factor 25.4, exponent 2 gives 645.16 and exponent -1 gives 1 / 25.4; exponent 0 leaves 1,
  // so quantities without length are not scaled.
  double out = 1.0;
  for (int k = 0; k < std::abs(exponent); ++k) out *= factor;
  return exponent < 0 ? 1.0 / out : out;
}

}  // namespace

namespace params {

std::string value_words(std::uint8_t kind, double value) {
  // Kind 1 is held in radians and shown in degrees: 1.5707963 becomes about 90 before rounding to
  // two decimals. Other kinds are shown in the unit they are held in.
  const double shown = kind == 1 ? value * DEGREES_PER_RADIAN : value;
  // + 0.0 turns a rounded −0 into 0.
  const double rounded = std::round(shown * 100.0) / 100.0 + 0.0;
  const auto number = base::display(rounded);
  if (kind == 0) return number + " mm";
  if (kind == 1) return number + "\u00b0";
  return number;
}

}  // namespace params

namespace assembly {

// Keeps three things in step after an edit: the placed files, `named_designs` (label to file) and
// the labels written inside the binding texts. `before` is the state ahead of the edit; with null,
// the step that compares instances is skipped. The steps depend on their order: files are moved
// first, then missing labels are added, and only then are outdated labels renamed.
void State::follow_design_files(const State* before) {
  // 1. Design names the bindings use, repeats kept.
  std::vector<std::string> used;
  for (const auto& [mate_id, text] : mate_exprs)
    for (const auto& ref : params::qualified_refs(text)) used.emplace_back(design_of(ref.text));
  const auto is_used = [&used](std::string_view design) { return std::ranges::find(used, design) != used.end(); };
  // Labels no binding mentions are dropped first, so with no references left the map is already
  // empty at the return below.
  std::erase_if(named_designs, [&](const auto& entry) { return !is_used(entry.first); });
  if (used.empty()) return;

  // 4. A name follows an instance whose design file was replaced, when nothing places the old file.
  if (before != nullptr && !named_designs.empty()) {
    const auto placed = placed_designs(instances);
    const auto old = ids::IdIndex::of(before->instances, &model::Instance::id);
    for (const auto& instance : instances) {
      if (instance.source.is_sub()) continue;
      // An id may have several entries in the old state; the first that was a part rather than a
      // sub-assembly is taken as the predecessor.
      const auto at = old.all(instance.id);
      const auto was = std::ranges::find_if(at, [&](const auto& e) { return !before->instances[e.second].source.is_sub(); });
      if (was == at.end()) continue;
      const auto& old_file = before->instances[was->second].source.path();
      const auto& new_file = instance.source.path();
      // While another instance still places the old file, the label stays with it, because
      // bindings can still be answered from there.
      if (old_file == new_file || std::ranges::find(placed, old_file) != placed.end()) continue;
      // Several labels can stand for one file, so the whole map is searched and each match is
      // moved.
      for (auto& [label, file] : named_designs)
        if (file == old_file) file = new_file;
    }
  }

  // 6. A name a binding uses is kept once a placed design answers to it.
  auto names = design_names();
  for (const auto& u : used) {
    if (named_designs.contains(u)) continue;
    // `design_names()` yields (file, name) pairs: here the name is looked up to get its file,
    // further down the file is looked up to get its name.
    const auto pair = std::ranges::find(names, u, &std::pair<std::string, std::string>::second);
    if (pair != names.end()) named_designs.emplace(u, pair->first);
  }

  // 7. Names whose file is now known by another name.
  names = design_names();
  Texts renames;
  for (const auto& [label, file] : named_designs) {
    const auto pair = std::ranges::find(names, file, &std::pair<std::string, std::string>::first);
    if (pair != names.end() && pair->second != label) renames.emplace(label, pair->second);
  }
  if (renames.empty()) return;

  // 8. Bindings and names rewritten.
  for (auto& [mate_id, text] : mate_exprs) {
    std::string out;
    std::size_t copied = 0;
    // Copies the text piecewise, replacing only the design part of a reference. Renaming "wheel"
    // to "hub" in "wheel.r + 2" appends "hub", sets `copied` to 5, and the tail ".r + 2" follows
    // after the loop. `copied` still being 0 means nothing was renamed and the text stays
    // untouched.
    for (const auto& ref : params::qualified_refs(text)) {
      const auto design = design_of(ref.text);
      const auto rename = renames.find(design);
      if (rename == renames.end()) continue;
      out.append(text, copied, ref.start - copied);
      out += rename->second;
      copied = ref.start + design.size();
    }
    if (copied == 0) continue;
    out.append(text, copied);
    text = std::move(out);
  }
  // Built as a separate map so that renames are looked up against the old labels only; two labels
  // trading names would collide if changed in place. If two entries end on one label, the one
  // visited later wins.
  Texts rebuilt;
  for (auto& [label, file] : named_designs) {
    const auto rename = renames.find(label);
    rebuilt.insert_or_assign(rename == renames.end() ? label : rename->second, std::move(file));
  }
  named_designs = std::move(rebuilt);
}

// Decides whether a changed value came from the binding or was set over it. If a binding gave 40
// and the mate now holds 45, the binding stays only when its text also works out to 45, as after a
// parameter edit; otherwise it is erased and the typed number stands.
void State::follow_set_values(const State& before, const params::Quantities& designs) {
  const auto now = ids::IdIndex::of(mates, &model::Mate::id);
  const auto then = ids::IdIndex::of(before.mates, &model::Mate::id);
  std::optional<params::Quantities> evaluated;
  for (auto it = mate_exprs.begin(); it != mate_exprs.end();) {
    const auto& [mate_id, text] = *it;
    const auto was = before.mate_exprs.find(mate_id);
    const auto* value = value_of(now, mates, mate_id);
    // Only a binding that existed before with the same text, and whose mate's value differs now,
    // is examined. A new or rewritten binding is kept, since its value is expected to change with
    // it.
    if (was == before.mate_exprs.end() || was->second != text ||
        same_value(value, value_of(then, before.mates, mate_id))) {
      ++it;
      continue;
    }
    // Evaluated at most once, and only when some binding needs judging.
    if (!evaluated) evaluated = ombric_part::params::evaluate_quantities(params, 1.0);
    const auto at = now.find(mate_id);
    const auto kind = at == ids::NONE ? std::uint8_t{0} : value_kind_of(mates[at].kind);
    const auto worked = params::worked_out(text, *evaluated, designs, kind);
    // A failed or wrongly dimensioned result leaves this false, so the binding goes. An unresolved
    // one is kept only when no design values were supplied at all, as nothing could have answered
    // it then.
    bool keep = false;
    if (const auto* v = std::get_if<params::Worked::Value>(&worked.kind))
      keep = value != nullptr && value->has_value() && **value == v->value;
    else if (std::holds_alternative<params::Worked::Unresolved>(worked.kind))
      keep = designs.empty();
    it = keep ? std::next(it) : mate_exprs.erase(it);
  }
}

// Writes each binding's result into its mate, stopping at the first refusal. Mates handled before
// that already carry new numbers, so a caller that needs all or nothing must run this on a copy,
// as `follow_designs` does.
std::expected<void, std::string> State::hold_bound_values(const params::Quantities& designs) {
  if (mate_exprs.empty()) return {};
  const auto evaluated = ombric_part::params::evaluate_quantities(params, 1.0);
  const auto index = ids::IdIndex::of(mates, &model::Mate::id);
  for (const auto& [mate_id, text] : mate_exprs) {
    const auto at = index.find(mate_id);
    if (at == ids::NONE)
      return std::unexpected(
          fmt::format("mate {}'s value is held by {}, but there is no mate {}", mate_id, text, mate_id));
    auto& mate = mates[at];
    const auto& row = model::info(mate.kind);
    if (row.value_use == model::ValueUse::None) return std::unexpected(fmt::format("a {} mate takes no value", row.title));
    const auto kind = value_kind_of(mate.kind);
    const auto worked = params::worked_out(text, evaluated, designs, kind);
    if (const auto* v = std::get_if<params::Worked::Value>(&worked.kind)) {
      mate.value = v->value;
      continue;
    }
    // A design that can't answer now leaves the mate its value; stale_bindings says why.
    if (!params::qualified_refs(text).empty()) continue;
    // Only texts without design references get this far, so failures here refuse the whole state
    // instead of keeping the old number.
    if (const auto* failed = std::get_if<params::Worked::Failed>(&worked.kind))
      return std::unexpected(fmt::format("{} = {} can't be worked out: {}", row.value_label, text, failed->message));
    if (const auto* wrong = std::get_if<params::Worked::WrongDimension>(&worked.kind))
      return std::unexpected(fmt::format("{} = {} is {}; {} takes {}", row.value_label, text,
                                         ombric_part::params::dim_name(wrong->dim), row.value_label,
                                         model::value_kind_word(kind)));
  }
  return {};
}

// Takes the parameters of the placed designs afresh, then applies them to a copy of the state.
// Returns true, and raises `revision`, only when the copy was accepted and differs; `taken` is
// replaced either way. Without a `docs` callback, every placed file is listed as unreadable.
bool Assembly::follow_designs(const PartDocs& docs) {
  params::Taken now;
  for (const auto& file : State::placed_designs(state.instances)) {
    const ombric_part::part::Part* doc = docs ? docs(file) : nullptr;
    if (doc == nullptr) {
      now.unreadable.push_back(file);
      continue;
    }
    const double factor = ombric_part::feature::mm_per_unit(doc->state.meta.units);
    const auto keys = doc->key_params();
    for (auto& [name, value] : doc->param_quantities()) {
      auto taken_value = std::move(value);
      // Converts to millimetres by the power of length in the quantity: at 25.4 mm per unit, a
      // length of 2 becomes 50.8 and an area of 2 becomes 1290.32. Angles and plain numbers pass
      // unchanged, and a parameter without a value is still recorded.
      if (taken_value && taken_value->dim && taken_value->dim->length != 0)
        taken_value->value *= length_factor(factor, taken_value->dim->length);
      now.params.push_back(
          {"", "", name, file, std::move(taken_value), std::ranges::find(keys, name) != keys.end()});
    }
    now.read.push_back(file);
  }
  taken = std::move(now);
  auto held = state;
  if (!held.hold_bound_values(design_values_in(held)) || held == state) return false;
  state = std::move(held);
  ++revision;
  return true;
}

// Explains, per mate id, why a bound value is no longer following its designs. Only bindings with
// design references are considered, and nothing is reported until the designs have been taken
// once.
std::vector<std::pair<std::uint64_t, std::string>> Assembly::stale_bindings() const {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  if (!taken || state.mate_exprs.empty()) return out;
  const auto placed = State::placed_designs(state.instances);
  const auto evaluated = ombric_part::params::evaluate_quantities(state.params, 1.0);
  const auto designs = design_values_in(state);
  const auto index = ids::IdIndex::of(state.mates, &model::Mate::id);
  const auto listed = [](const std::vector<std::string>& files, std::string_view file) {
    return std::ranges::find(files, file) != files.end();
  };
  for (const auto& [id, text] : state.mate_exprs) {
    const auto at = index.find(id);
    if (at == ids::NONE) continue;
    const auto& mate = state.mates[at];
    if (model::info(mate.kind).value_use == model::ValueUse::None) continue;
    const auto refs = params::qualified_refs(text);
    if (refs.empty()) continue;
    const auto kind = value_kind_of(mate.kind);
    std::optional<std::string> sentence;
    bool judged = true;
    // The tests run from the name to its file to the parameter, each relying on the one before.
    // The first reference that fails one settles the binding; a reference that passes them all
    // moves on to the next.
    for (const auto& ref : refs) {
      const auto design = design_of(ref.text);
      const auto named = state.named_designs.find(design);
      if (named == state.named_designs.end()) {
        sentence = fmt::format("follows {}, which no placed design has", ref.text);
      } else if (const auto& file = named->second; !listed(placed, file)) {
        sentence = fmt::format("follows {}, but nothing here places {} any more", ref.text, file);
      } else if (listed(taken->unreadable, file)) {
        sentence = fmt::format("follows {}, but {} can't be read", ref.text, file);
      } else if (!listed(taken->read, file)) {
        // The file is placed but in neither list of `taken`, so the binding is passed over rather
        // than reported.
        judged = false;  // not read yet
      } else if (!designs.contains(ref.text)) {
        sentence = fmt::format("follows {}, which {} no longer has", ref.text, design);
      } else {
        continue;
      }
      break;
    }
    if (!judged) continue;
    // With every reference found, the expression itself can still fail or have changed dimension,
    // for instance when a length parameter became an angle.
    if (!sentence) {
      const auto worked = params::worked_out(text, evaluated, designs, kind);
      if (const auto* wrong = std::get_if<params::Worked::WrongDimension>(&worked.kind))
        sentence = fmt::format("is {} now, not {}", ombric_part::params::dim_name(wrong->dim),
                               model::value_kind_word(kind));
      else if (const auto* failed = std::get_if<params::Worked::Failed>(&worked.kind))
        sentence = fmt::format("can't be worked out now: {}", failed->message);
    }
    // The sentence ends with the number the mate keeps, so a mate without a value yields no entry.
    if (sentence && mate.value)
      out.emplace_back(id, fmt::format("{} {} it keeps {}", *sentence, BOUND_DOT, params::value_words(kind, *mate.value)));
  }
  return out;
}

}  // namespace assembly

}  // namespace ombric_assembly
