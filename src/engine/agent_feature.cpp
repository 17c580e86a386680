// The agent's schema feature calls: "feature.<key>" fills the kind's form from key=value words and commits
// its feature; "feature.sketch3d" joins points read from x,y,z words by lines in order.
#include "tarnel_fe/engine/agent_feature.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/casemap.hpp"
#include "base/numtext.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::agent_feature {

namespace {

using ombric_part::part::Part;
namespace s3 = ombric_sketch::sketch3d::model;

// The first argument with this key wins. The view points into line.args, so the invocation must
// outlive it.
std::optional<std::string_view> arg(const agent::Invocation& line, std::string_view key) {
  for (const auto& [k, v] : line.args)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// The sketch is built locally and handed to part only at the end, so an unreadable point or a
// refused line leaves the part as it was.
agent::Outcome sketch3d(Part& part, const agent::Invocation& line) {
  const auto given = arg(line, "points");
  if (!given) return std::unexpected("feature.sketch3d needs points=x,y,z x,y,z ...");
  const auto read = agent_sketch::xyz_list(*given);
  if (!read) return std::unexpected(read.error());
  if (read->size() < 2) return std::unexpected("feature.sketch3d needs two points or more");
  s3::Sketch3 sketch;
  std::vector<std::uint64_t> ids;
  ids.reserve(read->size());
  // Each point is added once and its id kept; neighbouring lines then share an id, which is what
  // makes the path continuous rather than a set of separate lines.
  for (const auto& p : *read) ids.push_back(sketch.add_point(s3::Vec3{p.x, p.y, p.z}));
  const auto join = [&](std::uint64_t a, std::uint64_t b) -> std::expected<void, std::string> {
    const auto made = sketch.add_entity(s3::Entity3::Line{a, b});
    if (!made) return std::unexpected(made.error());
    return {};
  };
  // The bound is written as i + 1 < size so that it can't wrap below zero. Four points give three
  // lines: 0-1, 1-2 and 2-3.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i)
    if (const auto made = join(ids[i], ids[i + 1]); !made) return std::unexpected(made.error());
  // Closing needs at least three points, since with two the closing line would run back over the
  // only line there is. With two points close=true is passed over without an error.
  if (arg(line, "close") == std::optional<std::string_view>("true") && ids.size() >= 3)
    if (const auto made = join(ids.back(), ids.front()); !made) return std::unexpected(made.error());
  const auto named = arg(line, "name");
  std::string name = named ? std::string(*named) : generic::next_name(part, "sketch3d");
  const auto added = part.add_bound(name, ombric_part::feature::FeatureKind::sketch3d(std::move(sketch)), {});
  if (!added) return std::unexpected(added.error());
  return agent::Done{*added, std::move(name)};
}

// Both angle units share one kind here, because the form takes text and no conversion to radians
// is done in this code.
params::Kind quantity_of(ombric_part::feature::Unit unit) {
  using ombric_part::feature::Unit;
  switch (unit) {
    case Unit::Length:
      return params::Kind::Length;
    case Unit::Radians:
    case Unit::Degrees:
      return params::Kind::Angle;
    default:
      return params::Kind::Count;
  }
}

template <class Row>
const Row* named(std::span<const Row> rows, std::string_view key) {
  using ombric_core::commands::host::same_name;
  // The result points at the row itself, so the rows behind the span must outlive it; null means
  // that no row has the name.
  for (const Row& row : rows)
    if (same_name(row.name, key)) return &row;
  return nullptr;
}

// A call of the table: the kind's form started empty, each argument handed to a pick slot, a value field,
// a choice or a toggle, then the feature built and committed.
agent::Outcome table_call(Part& part, const agent::Invocation& line, const agent::Resolver& resolve,
                          std::string_view key) {
  using ombric_core::commands::host::same_name;
  auto form = generic::start(part, key, {});
  // A kind without a schema has no table of picks and fields to match the arguments against, so
  // the call ends here.
  if (!form || !form->schema || form->schema->info == nullptr)
    return std::unexpected(line.id + " can't run from ombric");
  const ombric_part::schema::FeatureInfo& info = *form->schema->info;
  const std::string title(info.label);
  // Each key is tried as a pick, then a number, a choice and a toggle, and the first group that
  // knows it takes it. A name shared by two groups would therefore go to the earlier one.
  for (const auto& [k, v] : line.args) {
    if (const auto* slot = named(info.picks, k)) {
      // One argument may hold several ids. They are resolved and taken one by one, and the first
      // that fails ends the call; the form is local, so the picks already taken go with it.
      for (const std::string_view piece : agent::id_pieces(v)) {
        const auto picked = agent::item(part, piece, resolve);
        if (!picked) return std::unexpected(picked.error());
        if (!generic::take(part, *form, *picked))
          return std::unexpected(k + "=" + std::string(piece) + ": " + title + " doesn't take that (" +
                                 std::string(slot->prompt) + ")");
      }
      continue;
    }
    const ombric_part::schema::NumberField* number = nullptr;
    // Numbers answer to their schema name or their label, while picks and toggles answer to the
    // name alone.
    for (const auto& field : info.numbers)
      if (same_name(field.name, k) || same_name(field.label, k)) {
        number = &field;
        break;
      }
    if (number != nullptr) {
      const auto read = params::field_entry(part, v, quantity_of(number->unit));
      if (!read) return std::unexpected(k + "=" + v + ": " + read.error());
      // The form holds text, not numbers: a formula goes in as written, so it can still be bound,
      // and a plain value goes in as its displayed form.
      const std::string text = read->formula ? *read->formula : base::display(read->value);
      for (auto& entry : form->schema->numbers)
        if (entry.name == number->name) entry.text = text;
      continue;
    }
    if (const auto* choice = named(info.choices, k)) {
      const auto& options = choice->options;
      // Options also match by name or label. What the form gets is the option's position in the
      // list, so the schema's order and the index must stay in step.
      const auto at = std::ranges::find_if(
          options, [&](const auto& o) { return same_name(o.value, v) || same_name(o.label, v); });
      if (at == options.end()) {
        std::string keys;
        for (const auto& o : options) keys += (keys.empty() ? "" : ", ") + std::string(o.value);
        return std::unexpected(k + "=" + v + ": use " + keys);
      }
      generic::choose(part, *form, choice->name, static_cast<std::size_t>(at - options.begin()));
      continue;
    }
    if (const auto* toggle = named(info.toggles, k)) {
      // Only the exact word "true" turns a toggle on; any other value, "yes" and "1" included,
      // turns it off.
      generic::choose(part, *form, toggle->name, v == "true" ? 1 : 0);
      continue;
    }
    return std::unexpected(title + " has no " + k + "= \u00b7 next: ombric help " + line.id);
  }
  // A question still open means the form lacks something. There is no dialog to answer it here, so
  // it is returned as the error, reworded for the agent.
  if (const auto question = generic::ask(*form)) return std::unexpected(agent::agents_words(*question));
  // The feature and its command are both made before the commit, so a failure in either returns
  // while nothing has been committed.
  const auto built = generic::feature(part, *form);
  if (!built) return std::unexpected(built.error());
  const auto command = generic::command(part, *form);
  if (!command) return std::unexpected(line.id + " can't run from ombric");
  const auto made = command::commit(part, *command, *built);
  if (!made) return std::unexpected(made.error());
  return agent::Done{*made, title};
}

}  // namespace

// Rebuilds only if the results lag behind the features in force. With 5 features and a rollback at
// 3, results good up to 3 are enough; if first_changed is 2, then 2 < 3 and the part is rebuilt.
void up_to_date(Part& part) {
  const std::size_t count = part.state.features.size();
  const std::size_t in_force =
      part.state.rollback && *part.state.rollback < count ? static_cast<std::size_t>(*part.state.rollback) : count;
  // Results from first_changed on are out of date even though they are still in the vector, so the
  // smaller of the two numbers counts.
  const std::size_t current = std::min(part.results.size(), part.first_changed);
  if (current < in_force) part.rebuild();
}

// Gives the one-line usage, with optional words in brackets. A required pick "edges", a number
// "size" and a choice "type" of a or b would read "edges [size] [type=a|b]" after the call's name.
std::optional<std::string> line(std::string_view call) {
  if (call == "feature.sketch3d") return std::string("feature.sketch3d points (x,y,z x,y,z ...) [close=true] [name]");
  for (const auto& [key, name] : generic::feature_calls()) {
    if (name != call) continue;
    const auto* info = ombric_part::schema::feature(key);
    if (info == nullptr) return std::nullopt;
    std::vector<std::string> words;
    for (const auto& slot : info->picks)
      words.push_back(slot.required ? std::string(slot.name) : "[" + std::string(slot.name) + "]");
    for (const auto& number : info->numbers) words.push_back("[" + std::string(number.name) + "]");
    for (const auto& choice : info->choices) {
      std::string word = "[" + std::string(choice.name) + "=";
      for (std::size_t i = 0; i < choice.options.size(); ++i)
        word += (i == 0 ? "" : "|") + std::string(choice.options[i].value);
      words.push_back(word + "]");
    }
    std::string out = name + " ";
    for (std::size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : " ") + words[i];
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> help(std::string_view call) {
  if (call == "feature.sketch3d") {
    return std::string(
        "feature.sketch3d: 3D Sketch \u00b7 a path of lines through points in space, joined end to end (a sweep's "
        "path)\n"
        "  points=x,y,z x,y,z ... (mm, the design's unit) [close=true] [name=Path]\n"
        "  e.g. feature.sketch3d points=0,0,0 0,0,50 40,0,80");
  }
  const auto calls = generic::feature_calls();
  // The search goes by call name, the second of each pair; the first is the schema key used for
  // the other lookups. The list is held in a local because the iterator points into it.
  const auto named = std::ranges::find(calls, call, &std::pair<std::string_view, std::string>::second);
  if (named == calls.end()) return std::nullopt;
  const auto rows = generic::rows();
  const auto row = std::ranges::find(rows, named->first, &generic::Row::key);
  const auto* info = ombric_part::schema::feature(named->first);
  // Help needs both the title row and the schema entry; if either is absent the answer is empty,
  // as for an unknown call.
  if (row == rows.end() || info == nullptr) return std::nullopt;
  const std::string name(call);
  std::vector<std::string> lines;
  lines.push_back(name + ": " + std::string(row->title) + " \u00b7 " + std::string(row->help));
  if (!info->picks.empty()) {
    std::string picks;
    for (const auto& slot : info->picks) {
      if (!picks.empty()) picks += "; ";
      picks += std::string(slot.name) + (slot.count == ombric_part::schema::PickCount::Many ? "=ids" : "=id") + " (" +
               base::lower(slot.prompt) + ")";
    }
    lines.push_back("  picks: " + picks);
  }
  if (!info->numbers.empty()) {
    std::string values;
    for (const auto& number : info->numbers) values += (values.empty() ? "" : " ") + std::string(number.name);
    lines.push_back("  values: " + values + " (with units: 3 mm, 45 deg; or a formula)");
  }
  for (const auto& choice : info->choices) {
    std::string keys;
    for (const auto& option : choice.options) keys += (keys.empty() ? "" : "|") + std::string(option.value);
    lines.push_back("  " + std::string(choice.name) + "=" + keys);
  }
  if (!info->toggles.empty()) {
    std::string toggles;
    for (const auto& toggle : info->toggles)
      toggles += (toggles.empty() ? "" : " ") + std::string(toggle.name) + "=true|false";
    lines.push_back("  options: " + toggles);
  }
  std::string example = "  e.g. " + name + " ";
  std::vector<std::string> words;
  for (const auto& slot : info->picks)
    if (slot.required) words.push_back(std::string(slot.name) + "=r7");
  // The example shows the required picks and the first number alone, to stay short. A length gets
  // a unit, "=2 mm", and any other unit a bare "=5".
  if (!info->numbers.empty()) {
    const auto& first = info->numbers.front();
    words.push_back(std::string(first.name) + (first.unit == ombric_part::feature::Unit::Length ? "=2 mm" : "=5"));
  }
  for (std::size_t i = 0; i < words.size(); ++i) example += (i == 0 ? "" : " ") + words[i];
  lines.push_back(std::move(example));
  // The cut takes lines from the end, so the order in which they are pushed decides what stays
  // when a kind has many choices.
  if (lines.size() > 12) lines.resize(12);
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// The part is brought up to date first, because table_call resolves picked ids against it.
// feature.sketch3d is handled before the table, as it reads points and not a form.
agent::Outcome apply(Part& part, const agent::Invocation& line, const agent::Resolver& resolve) {
  up_to_date(part);
  if (line.id == "feature.sketch3d") return sketch3d(part, line);
  for (const auto& [key, call] : generic::feature_calls())
    if (call == line.id) return table_call(part, line, resolve, key);
  return std::unexpected("no verb " + line.id);
}

}  // namespace tarnel_fe::engine::agent_feature
