// The agent's part-call dispatcher, its small calls, the id words it reads and the usage rows of its
// fixed calls.
#include "tarnel_fe/engine/agent.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::agent {

namespace {

using ombric_part::part::Part;
namespace fk = ombric_part::feature;
namespace form = ombric_core::form;

// The value of the first argument whose key is exactly `key`.
std::optional<std::string_view> arg(const Invocation& line, std::string_view key) {
  // An empty value still counts as given: "name=" yields an empty text, not an absent one. With a
  // repeated key the later ones are ignored.
  for (const auto& [k, v] : line.args)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// Turns a missing argument into a sentence the caller can pass on, such as "param.set needs
// name=".
std::expected<std::string_view, std::string> needed(const Invocation& line, std::string_view key) {
  if (const auto value = arg(line, key)) return *value;
  return std::unexpected(line.id + " needs " + std::string(key) + "=");
}

// Digits with one optional leading "+"; "+" alone is none.
bool plain_whole(std::string_view text) {
  // Lets feature_arg recognise an id written without its "f": "12" and "+12" pass, "f12" and an
  // empty text don't.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The id of an "f" word: "f", an optional "+", decimal digits within 64 bits.
std::optional<std::uint64_t> f_number(std::string_view word) {
  if (!word.starts_with('f')) return std::nullopt;
  return base::parse_whole<std::uint64_t>(word.substr(1));
}

// The pointer leads into the feature list itself, so don't hold it across a change to that list;
// null means no feature has the id.
const fk::Feature* feature_in(const ombric_part::part::FeatureList& features, std::uint64_t id) {
  for (const auto& feature : features)
    if (feature.id == id) return &feature;
  return nullptr;
}

Item standard(form::StandardPlane::Value plane) {
  using ombric_core::selection::item::PlaneItem;
  return Item{Item::Plane{PlaneItem{PlaneItem::Standard{form::StandardPlane{plane}}}}};
}

bool is_sketch(const fk::Feature& feature) { return feature.kind.as<fk::FeatureKind::Sketch>() != nullptr; }

// Refuses an unknown name before anything is written, then has params turn the value into a
// formula and store it. A failure at any step returns that step's sentence.
Outcome param_set(Part& part, const Invocation& line) {
  const auto name = needed(line, "name");
  if (!name) return std::unexpected(name.error());
  const auto value = needed(line, "value");
  if (!value) return std::unexpected(value.error());
  const auto quantities = part.param_quantities();
  // The name may belong to a sketch dimension instead of a parameter, so the sketches are searched
  // before the call is refused.
  if (!quantities.contains(*name)) {
    std::vector<const fk::Feature*> holders;
    for (const auto& feature : part.state.features) {
      if (!is_sketch(feature)) continue;
      for (const auto& field : part.field_values(feature.id))
        if (field.field.name == *name) {
          holders.push_back(&feature);
          // One match is enough: a sketch is counted once even if several of its fields carry the
          // name.
          break;
        }
    }
    // Only a single holder gives a definite next step: with d15 found just in f5 and the value 4
    // mm, the hint ends in 'feature.edit id=f5 d15=4 mm'. With none or several, the refusal below
    // is given the known parameter names instead.
    if (holders.size() == 1) {
      const std::string id = std::to_string(holders.front()->id);
      return std::unexpected(std::string(*name) + " is a dimension of f" + id + " " +
                             part.feature_label(holders.front()->id) +
                             ", not a parameter · next: ombric do 'feature.edit id=f" + id + " " +
                             std::string(*name) + "=" + std::string(*value) + "'");
    }
    std::vector<std::string> names;
    names.reserve(quantities.size());
    for (const auto& entry : quantities) names.push_back(entry.first);
    return std::unexpected(params::unknown(*name, names));
  }
  const auto formula = params::entry(part, *name, *value);
  if (!formula) return std::unexpected(formula.error());
  // Made before the write, while the part still holds the old value. If step has no sentence, the
  // name and value as typed are used, such as "Wall 3 mm".
  std::string sentence = params::step(part, *name, *formula).value_or(std::string(*name) + " " + std::string(*value));
  if (const auto written = params::write(part, *name, *formula); !written) return std::unexpected(written.error());
  return Done{std::nullopt, std::move(sentence)};
}

Outcome param_add(Part& part, const Invocation& line) {
  const auto name = needed(line, "name");
  if (!name) return std::unexpected(name.error());
  const auto value = needed(line, "value");
  if (!value) return std::unexpected(value.error());
  // Works out the formula and the sentence first; the part changes only in set_param below.
  const auto added = params::added(part, *name, *value);
  if (!added) return std::unexpected(added.error());
  if (const auto set = part.set_param(*name, added->formula); !set) return std::unexpected(set.error());
  return Done{std::nullopt, "Added parameter " + added->sentence};
}

Outcome param_delete(Part& part, const Invocation& line) {
  const auto name = needed(line, "name");
  if (!name) return std::unexpected(name.error());
  // Both features and the entries in used_by block the deletion, so the check must come before
  // remove_param.
  const auto usage = part.param_usage(*name);
  if (!usage.features.empty() || !usage.used_by.empty())
    return std::unexpected(std::string(*name) + " · In use · delete what uses it first");
  if (const auto removed = part.remove_param(*name); !removed) return std::unexpected(removed.error());
  return Done{std::nullopt, "Deleted " + std::string(*name)};
}

Outcome feature_rename(Part& part, const Invocation& line) {
  const auto id = feature_arg(part.state.features, line);
  if (!id) return std::unexpected(id.error());
  const auto name = needed(line, "name");
  if (!name) return std::unexpected(name.error());
  // Copied before the change, because the sentence needs the old label next to the new name.
  std::string old = part.feature_label(*id);
  const auto renamed = part.modify(*id, [&](fk::Feature& feature) { feature.name = std::string(*name); });
  if (!renamed) return std::unexpected(renamed.error());
  return Done{*id, "Renamed " + old + " to " + std::string(*name)};
}

Outcome feature_delete(Part& part, const Invocation& line) {
  const auto id = feature_arg(part.state.features, line);
  if (!id) return std::unexpected(id.error());
  // The label has to be read while the feature still exists; after the removal its id leads
  // nowhere. For the same reason the result carries no id.
  std::string label = part.feature_label(*id);
  if (const auto removed = part.remove(*id); !removed) return std::unexpected(removed.error());
  return Done{std::nullopt, "Deleted " + label};
}

// Serves both calls: flag true suppresses, false brings the feature back. The feature stays in the
// list, so its label can be read afterwards and its id returned.
Outcome feature_suppress(Part& part, const Invocation& line, bool flag) {
  const auto id = feature_arg(part.state.features, line);
  if (!id) return std::unexpected(id.error());
  if (const auto set = part.set_suppressed(*id, flag); !set) return std::unexpected(set.error());
  return Done{*id, (flag ? "Suppressed " : "Unsuppressed ") + part.feature_label(*id)};
}

// Narrows the word step by step: it must resolve to an item, be a picked face, be flat, and still
// belong to a body of the last result. Only then is the orientation stored.
Outcome print_down_face(Part& part, const Invocation& line, const Resolver& resolve) {
  const auto face = needed(line, "face");
  if (!face) return std::unexpected(face.error());
  const auto picked = item(part, *face, resolve);
  if (!picked) return std::unexpected(picked.error());
  const std::string word(*face);
  // Axes, planes, sketches, features and whole bodies are items too, so both the item and the pick
  // inside it are checked; either one failing leaves on null.
  const auto* pick = std::get_if<Item::Pick>(&picked->value);
  const auto* on = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
  if (on == nullptr) return std::unexpected("face=" + word + ": a flat face (r ids from find)");
  // The last result holds the bodies as they stand after all features. Without a result, or
  // without bodies in it, the span below is empty and nothing is dereferenced.
  const bool built = !part.results.empty() && part.results.back().bodies;
  const std::span<const cadkernel::topo::Solid> bodies =
      built ? std::span<const cadkernel::topo::Solid>(*part.results.back().bodies)
            : std::span<const cadkernel::topo::Solid>();
  if (!ombric_part::refs::face_plane(bodies, on->face))
    return std::unexpected("face=" + word + " isn't flat: a part prints lying on a flat face");
  // Finds which body carries the face now. The index is checked against body_keys before use, and
  // built is tested before results.back() is touched.
  const auto found = part.resolve(on->face);
  if (!found || !built || found->body >= part.results.back().body_keys.size())
    return std::unexpected("face=" + word + " is no longer on this design");
  const fk::BodyKey key = part.results.back().body_keys[found->body];
  // Stored under the body's key, not its index in this result.
  if (const auto set = part.set_print_orientation(key, on->face); !set) return std::unexpected(set.error());
  return Done{std::nullopt, "Down face · " + part.body_label(key)};
}

// Answers runs without calling apply, so the two must be kept in step: a call added to apply by
// name belongs here too, unless feature_calls already lists it. The array size must grow with the
// list.
constexpr std::array<std::string_view, 21> kRuns = {
    "part.hole",        "param.set",        "param.add",         "part.shell",         "part.plane",
    "part.fillet",      "part.extrude",     "part.revolve",      "part.chamfer",       "part.pattern",
    "param.delete",     "feature.edit",     "feature.rename",    "feature.delete",     "print.down_face",
    "part.extrude.cut", "part.revolve.cut", "feature.suppress",  "feature.unsuppress", "part.pattern.mirror",
    "feature.sketch3d"};

// Each row gives a call, its arguments and a full example. It is help text only: a row here
// doesn't make apply or runs accept the call.
constexpr std::array<Usage, 14> kUsage = {{
    {"param.set", "name value", "param.set name=Wall value=3 mm"},
    {"param.add", "name value", "param.add name=Gap value=0.4 mm"},
    {"param.delete", "name", "param.delete name=Gap"},
    {"feature.edit", "id <name>=<value>... (names as show lists them: size, distance, d15)",
     "feature.edit id=f5 size=4 mm"},
    {"feature.rename", "id name", "feature.rename id=f5 name=Lid fillet"},
    {"feature.delete", "id", "feature.delete id=f5"},
    {"print.down_face", "face (a flat face its part prints lying on: check --only print reads it)",
     "print.down_face face=r7"},
    {"feature.suppress", "id", "feature.suppress id=f5"},
    {"feature.unsuppress", "id", "feature.unsuppress id=f5"},
    {"sketch.insert",
     "file (a .dxf, .svg: its curves, in mm; a .png, .jpg: a picture to trace) [at=x,y] [width]",
     "sketch.insert file=bracket.dxf"},
    {"sketch.trim.extend", "id at (extends the end nearest x,y to what it meets)", "sketch.trim.extend id=e7 at=60,0"},
    {"sketch.delete", "ids (curves, points, relations, dimensions)", "sketch.delete ids=$4"},
    {"sketch.unlink", "ids (projected curves: they stop following the model)", "sketch.unlink ids=e7"},
    {"sketch.tool",
     "name (a Sketch menu or More Tools name: Polygon, Spline, Ellipse, Sketch fillet, Linear sketch pattern, ...) "
     "[ids] [at=x,y x,y ...] [value]: picks ids, clicks each point, then Enter, as the user runs it",
     "sketch.tool name=Polygon at=0,0 10,0"},
}};

bool in_feature_calls(std::string_view call) {
  // Compares the second half of each pair, the call name, and ignores the key.
  for (const auto& [key, name] : generic::feature_calls())
    if (name == call) return true;
  return false;
}

}  // namespace

// Calls with a fixed name are tested first, then the verbs, then the remaining feature calls, so a
// fixed name wins if a later group also knows it. The handlers change the part in place and return
// either a Done or a sentence saying why not.
Outcome apply(Part& part, const Invocation& line, const Resolver& resolve) {
  const std::string_view call = line.id;
  if (call == "param.set") return param_set(part, line);
  if (call == "param.add") return param_add(part, line);
  if (call == "param.delete") return param_delete(part, line);
  if (call == "feature.rename") return feature_rename(part, line);
  if (call == "feature.delete") return feature_delete(part, line);
  if (call == "feature.suppress") return feature_suppress(part, line, true);
  if (call == "feature.unsuppress") return feature_suppress(part, line, false);
  if (call == "print.down_face") return print_down_face(part, line, resolve);
  if (call == "feature.sketch3d") return agent_feature::apply(part, line, resolve);
  if (call == "feature.edit") return feature_edit(part, line);
  if (verb_of(call)) return verb(part, line, resolve);
  if (in_feature_calls(call)) return agent_feature::apply(part, line, resolve);
  return std::unexpected("no verb " + line.id);
}

// Lets a caller ask whether a call belongs here without needing a part or arguments.
bool runs(std::string_view call) {
  for (const auto word : kRuns)
    if (word == call) return true;
  return in_feature_calls(call);
}

std::expected<std::uint64_t, std::string> feature_arg(const ombric_part::part::FeatureList& features,
                                                      const Invocation& line) {
  const auto value = needed(line, "id");
  if (!value) return std::unexpected(value.error());
  // A bare number is refused with the right spelling instead of being taken as an id: "id=5"
  // answers "write a feature as f5".
  if (plain_whole(*value))
    return std::unexpected("id=" + std::string(*value) + ": write a feature as f" + std::string(*value));
  // The word must both parse and name a feature on this part. A malformed word and an id that
  // isn't there end in the same sentence below.
  if (const auto id = f_number(*value); id && feature_in(features, *id) != nullptr) return *id;
  return std::unexpected("no feature " + std::string(*value) + " on this design");
}

// Rewords text written for someone clicking in the window into words for an agent, which names
// things instead of picking them.
std::string agents_words(std::string_view text) {
  const auto replace_all = [](std::string s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    // The search resumes after the matched text in the source, so inserted words are never
    // searched again and the loop ends even if the replacement contains the pattern.
    for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
      out.append(s, at, hit - at);
      out.append(to);
    }
    out.append(s, at);
    return out;
  };
  std::string out = replace_all(std::string(text), " · still selected: ", ", not ");
  out = replace_all(std::move(out), "Pick ", "name ");
  // Drops a trailing count. "Pick edges (2 selected)" is by now "name edges (2 selected)"; the
  // head is "name edges (2", the text after its last " (" is the number 2, and the result is cut
  // to "name edges". Without a number there, as in "(none selected)", the text stays.
  constexpr std::string_view kEnd = " selected)";
  if (out.ends_with(kEnd)) {
    const std::string_view head = std::string_view(out).substr(0, out.size() - kEnd.size());
    const std::size_t open = head.rfind(" (");
    if (open != std::string_view::npos && base::parse_whole<std::uint64_t>(head.substr(open + 2)))
      out.resize(open);
  }
  return out;
}

// Tries the fixed axis and plane names first, then f ids, then b keys, and hands what is left to
// the resolver. The fixed names are case-sensitive: "x" is not the X axis.
std::expected<Item, std::string> item(const Part& part, std::string_view word, const Resolver& resolve) {
  if (word == "X") return Item{Item::Axis{form::WorldAxis::X}};
  if (word == "Y") return Item{Item::Axis{form::WorldAxis::Y}};
  if (word == "Z") return Item{Item::Axis{form::WorldAxis::Z}};
  if (word == "Front") return standard(form::StandardPlane::Front);
  if (word == "Top") return standard(form::StandardPlane::Top);
  if (word == "Right") return standard(form::StandardPlane::Right);
  if (const auto id = f_number(word)) {
    const auto* feature = feature_in(part.state.features, *id);
    // A well-formed f id that isn't on the part ends here and never reaches the resolver.
    if (feature == nullptr) return std::unexpected("no " + std::string(word) + " on this design");
    // Sketches get their own kind of item, so callers can tell them from other features.
    if (is_sketch(*feature)) return Item{Item::Sketch{*id}};
    return Item{Item::Feature{*id}};
  }
  if (word.starts_with('b')) {
    // A word that starts with b but isn't a body key falls through to the resolver; a valid key
    // with no body on the part is refused with a hint.
    if (const auto key = fk::BodyKey::parse(word.substr(1))) {
      if (part.part_body(*key) == nullptr)
        return std::unexpected("no part " + std::string(word) +
                               " on this design: ombric show parts lists them (or find <its name>)");
      return Item{Item::Body{*key}};
    }
  }
  // The resolver may be empty, and calling it then would fail, so other words are refused instead.
  if (!resolve) return std::unexpected("no " + std::string(word) + " on this design");
  return resolve(part, word);
}

// "e7, ,$4" gives "e7" and "$4": pieces are trimmed and blank ones skipped. They are views into
// value, so its text must outlive them.
std::vector<std::string_view> id_pieces(std::string_view value) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t comma = value.find(',');
    // With no comma left, the npos length takes the whole rest; that last piece is added before
    // the loop returns.
    const std::string_view piece = base::trim(value.substr(0, comma));
    if (!piece.empty()) out.push_back(piece);
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

std::optional<Usage> described(std::string_view call) {
  // Rows in this file win; other calls are looked up among the sketch calls, which also decide the
  // answer for an unknown one.
  for (const auto& row : kUsage)
    if (row.call == call) return row;
  return agent_sketch::described(call);
}

}  // namespace tarnel_fe::engine::agent
