// The agent's read commands on a part design: find, show, tree and diff, and the lines they share.
#include "tarnel_fe/state/agent_reads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "agent_small.hpp"
#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/measure.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/diff.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/query.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/engine/sync/shared.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_read.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::agent_read {

namespace {

using ombric_part::feature::BodyKey;
using ombric_part::part::Part;
using Item = agent::Item;
using Pick = ombric_core::selection::Pick;
using agent::Reply;

// Answers the agent's find, show, tree and diff with plain lines of text. run picks the reader and
// hands assemblies to agent_asm. For a part, each reader fetches the design from the state, turns
// the typed words into features, parameters or minted ids as needed, and builds its lines from
// shared helpers such as row and body_line. Two kinds of memory link the commands: ids that find
// mints can be used by show, and the revision that tree keeps can be named later by --since or
// --rev.
constexpr std::size_t kFindMost = 10;
constexpr std::size_t kOfMost = 30;
constexpr std::size_t kCurvesMost = 20;
constexpr double kDegrees = 57.29577951308232;
// These kinds join the two sketch kinds as features that row may mark hidden; other kinds get no
// such mark.
constexpr std::array<std::string_view, 12> kReferenceKinds = {
    "datum",      "plane_through", "plane_angled",   "plane_mid", "plane_tangent", "coordinate_system",
    "path_plane", "plane_normal",  "plane_parallel", "axis",      "point",         "helix"};
constexpr std::array<std::string_view, 4> kBodyWords = {"part", "parts", "body", "bodies"};

Reply answer(std::string text) { return Reply::ok(ombric_agent::proto::plain(text)); }

std::string joined(const std::vector<std::string>& lines, std::string_view by = "\n") {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += by;
    out += lines[i];
  }
  return out;
}

// "f" and a feature id (a "+" allowed after the f) naming a feature of the part.
std::optional<std::uint64_t> feature_word(const Part& part, std::string_view word) {
  if (!word.starts_with('f')) return std::nullopt;
  const auto id = base::parse_whole<std::uint64_t>(word.substr(1));
  if (!id || !part.state.find(*id)) return std::nullopt;
  return id;
}

// The revision a word names: "@" characters skipped, then an unsigned number.
std::optional<std::uint64_t> revision_word(std::string_view word) {
  while (word.starts_with('@')) word.remove_prefix(1);
  return base::parse_whole<std::uint64_t>(word);
}

// The number is written out again before the lookup, so @12 and 12 find the same revision. Null
// when the word isn't a number or that revision wasn't kept.
const Part* kept(const AppState& state, document::DocId id, std::string_view word) {
  const auto revision = revision_word(word);
  return revision ? state.agent.kept(id, std::to_string(*revision)) : nullptr;
}

const ombric_part::feature::Feature* feature_of(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  return at ? &part.state.features[*at] : nullptr;
}

// results runs parallel to features but can be shorter, hence the bound check; null then means the
// feature has no result.
const ombric_part::part::FeatureResult* result_of(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  return at && *at < part.results.size() ? &part.results[*at] : nullptr;
}

const ombric_sketch::model::Sketch* sketch_of(const Part& part, std::uint64_t id) {
  const auto* feature = feature_of(part, id);
  if (feature == nullptr) return nullptr;
  const auto* sketch = feature->kind.as<ombric_part::feature::FeatureKind::Sketch>();
  return sketch != nullptr ? sketch->sketch.get() : nullptr;
}

double mm_per_unit(const Part& part) { return ombric_part::feature::mm_per_unit(part.state.meta.units); }

std::string ids(const std::vector<std::uint64_t>& list) {
  std::string out;
  for (const auto id : list) out += (out.empty() ? "f" : ",f") + std::to_string(id);
  return out;
}

}  // namespace

std::vector<std::string> search_words(std::span<const std::string_view> positional) {
  std::vector<std::string> out;
  for (const auto word : positional) {
    std::size_t at = 0, start = 0;
    // The loop runs one step past the last byte, where the end counts as a space, so the last word
    // is flushed too. "Top  Face" gives top and face, and the doubled space adds no empty word.
    while (at <= word.size()) {
      std::size_t width = 1;
      bool space = at == word.size();
      if (!space) {
        if (const auto c = base::utf8_decode(word, at)) {
          width = c->length;
          space = base::is_white_space(c->cp);
        }
      }
      if (space) {
        if (at > start) out.push_back(base::lower(word.substr(start, at - start)));
        start = at + width;
      }
      at += width;
    }
  }
  return out;
}

namespace {

// Each word must occur somewhere in the text, in any order and inside longer words too. With no
// words everything matches, which find --of relies on. The words must be in lower case already, as
// search_words leaves them.
bool matches(std::string_view text, const std::vector<std::string>& words) {
  const std::string lower = base::lower(text);
  return std::ranges::all_of(words, [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

std::string more(std::size_t dropped, std::string_view words) {
  return "+" + std::to_string(dropped) + " more \u00b7 narrow it with words (" + std::string(words) + ")";
}

const ombric_part::display::DisplayMesh* shown_mesh(const AppState& state, document::DocId id) {
  const auto* engine = design::design_of(state, id);
  return engine != nullptr && engine->scene ? &engine->scene->mesh : nullptr;
}

}  // namespace

// ---- readout lines ----

std::string row(const Part& part, std::uint64_t id) {
  // Pieces are appended in a fixed order and those that don't apply are left out, so a healthy,
  // visible feature made by the user is just its id, label and meta text. find matches its words
  // against this whole line, so suppressed, hidden or BROKEN can be searched for.
  std::string out = "f" + std::to_string(id) + " " + part.feature_label(id);
  if (const auto meta = part.feature_meta(id); meta && !meta->empty()) out += " " + *meta;
  if (part.state.is_suppressed(id, false)) out += " suppressed";
  if (const auto* feature = feature_of(part, id)) {
    const std::string_view key = feature->kind.key();
    const bool hideable =
        key == "sketch" || key == "sketch3d" || std::ranges::find(kReferenceKinds, key) != kReferenceKinds.end();
    if (hideable) {
      const auto& visible = part.state.feature_visible.get();
      const auto entry = visible.find(id);
      // A stored entry decides. Without one, a sketch that other features use counts as hidden,
      // while a sketch without users and a reference plane or axis count as shown.
      const bool hidden =
          entry != visible.end() ? !entry->second : sketch_of(part, id) != nullptr && !part.children(id).empty();
      if (hidden) out += " hidden";
    }
  }
  if (const auto* result = result_of(part, id); result && result->error) out += " BROKEN " + result->error->message;
  const auto& made = part.state.provenance.get();
  if (const auto by = made.find(id); by != made.end() && by->second.made_by != "you")
    out += " by " + by->second.made_by;
  return out;
}

// Describes a body as it stands after the last feature. None when the last result has no bodies or
// the key isn't among them, and show then falls back to a plain label. factor turns the part's own
// unit into millimetres.
std::optional<std::string> body_line(const Part& part, BodyKey key, double factor,
                                     const ombric_part::display::DisplayMesh* mesh) {
  if (part.results.empty() || !part.results.back().bodies) return std::nullopt;
  const auto& last = part.results.back();
  const auto at = std::ranges::find(last.body_keys, key);
  if (at == last.body_keys.end()) return std::nullopt;
  // body_keys and bodies share their order, so the key's position is the body's index, in bodies
  // and in the mesh patches alike.
  const auto index = static_cast<std::size_t>(at - last.body_keys.begin());
  if (index >= last.bodies->size()) return std::nullopt;
  const auto& body = (*last.bodies)[index];
  // The size from the shown mesh's triangles of this body; else from the body's face boxes.
  cadkernel::math::BBox box;
  if (mesh != nullptr) {
    for (const auto& patch : mesh->faces) {
      if (patch.body != index) continue;
      // Both the patch's range and its vertex numbers are checked against the mesh's arrays, so a
      // patch that doesn't fit adds fewer points instead of reading past the end.
      for (std::size_t t = patch.first; t < patch.end && t < mesh->triangles.size(); ++t)
        for (const auto v : mesh->triangles[t])
          if (v < mesh->positions.size()) box.grow(mesh->positions[v]);
    }
  }
  if (box.is_empty()) box = body.bbox();
  const auto size = [&](double a, double b) { return num(box.is_empty() ? 0.0 : (b - a) * factor); };
  const auto material = part.part_material(key);
  // Without a material the density is 1, and only the volume and centre are used from the result;
  // the mass isn't printed.
  const auto mass = ombric_part::query::PartMass::of(body, material ? material->density : 1.0, part.state.meta.units);
  // Lengths take factor once and the volume three times, and 1000 cubic millimetres make one cubic
  // centimetre: a block of 10 by 20 by 30 mm holds 6000 cubic millimetres and shows 6 cm3. In a
  // part drawn in inches, factor 25.4 brings one cubic inch to 16.3871 cm3.
  std::string out = "b" + key.display() + " part " + part.body_label(key) + " \u00b7 " + size(box.min.x, box.max.x) +
                    "x" + size(box.min.y, box.max.y) + "x" + size(box.min.z, box.max.z) + " mm \u00b7 " +
                    num(mass.volume * factor * factor * factor / 1000.0) + " cm3 \u00b7 " +
                    (material ? material->name + " " + num(mass.mass) + " g" : std::string("no material")) +
                    " \u00b7 cg " + num(mass.centre.x * factor) + "," + num(mass.centre.y * factor) + "," +
                    num(mass.centre.z * factor);
  if (const auto colour = part.body_color(key)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", colour->r, colour->g, colour->b);
    out += " \u00b7 colour #" + std::string(hex);
  }
  if (const auto seen = part.state.body_visible.find(key); seen != part.state.body_visible.end() && !seen->second)
    out += " \u00b7 hidden";
  return out;
}

// Lists what turns before into after: + for added, - for removed and ~ for moved or edited
// features, then the parameters. The mark, the id and a space open each feature line, and the name
// and a space each parameter line; diff's filter depends on that form.
std::vector<std::string> diff_lines(const Part& before, const Part& after) {
  std::vector<std::string> out;
  const auto changes = before.diff(after);
  const auto unit = after.state.meta.units;
  for (const auto& change : changes.features) {
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          const std::string id = "f" + std::to_string(c.id);
          if constexpr (std::is_same_v<C, ombric_part::diff::FeatureChange::Added>) {
            // An added feature exists only in after and a removed one only in before, so each
            // label comes from the side that has it.
            out.push_back("+" + id + " " + after.feature_label(c.id));
          } else if constexpr (std::is_same_v<C, ombric_part::diff::FeatureChange::Removed>) {
            out.push_back("-" + id + " " + before.feature_label(c.id));
          } else if constexpr (std::is_same_v<C, ombric_part::diff::FeatureChange::Moved>) {
            out.push_back("~" + id + " " + after.feature_label(c.id) + ": moved " + std::to_string(c.from) + " -> " +
                          std::to_string(c.to));
          } else {
            std::vector<std::string> texts;
            // A field with neither an old nor a new value has nothing to show; when no field is
            // left, the feature's line is dropped.
            for (const auto& field : c.changes)
              if (field.old || field.new_) texts.push_back(field.text(unit));
            if (!texts.empty()) out.push_back("~" + id + " " + after.feature_label(c.id) + ": " + joined(texts, ", "));
          }
        },
        change.kind);
  }
  // A dash stands for a missing side: "Wall - -> 3" is a new parameter, "Wall 3 -> -" a deleted
  // one.
  for (const auto& p : changes.params)
    out.push_back(p.name + " " + p.old.value_or("-") + " -> " + p.new_.value_or("-"));
  return out;
}

std::optional<Reply> asm_saved(const AppState& state, document::DocId id) {
  const auto* record = state.files.record(id);
  if (record != nullptr && record->path) return std::nullopt;
  return agent::refused(state.agent_title(id) + " isn't saved yet. Save the assembly to get started",
                        "ask the user to save it (\u2318S)");
}

// ---- find ----

Reply find(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  const auto got = state.design_part(id);
  if (!got) return std::move(got.error());
  const Part part = (*got)->detached();
  const auto words = search_words(call.args.positional);
  std::optional<std::uint64_t> of;
  if (const auto value = call.args.flag("--of")) {
    of = feature_word(part, *value);
    if (!of) return agent::refused("No feature " + std::string(*value) + " on this design", "ombric tree");
    // A sketch is answered from its curves and returns here, without reaching the faces and edges
    // below. Counting goes on past the limit, so 34 matching curves give 30 rows and +4 more.
    if (const auto* sketch = sketch_of(part, *of)) {
      std::vector<std::string> rows;
      std::size_t matched = 0;
      for (const std::uint64_t curve : sketch->entities.ids) {
        const auto text = engine::agent_sketch::curve_text(*sketch, curve);
        if (!text) continue;
        const std::string line = "f" + std::to_string(*of) + "." + *text;
        if (!matches(line, words)) continue;
        if (++matched <= kOfMost) rows.push_back(line);
      }
      if (rows.empty()) return answer("nothing matches");
      if (matched > kOfMost) rows.push_back(more(matched - kOfMost, "line, circle, arc"));
      return answer(joined(rows));
    }
  } else if (words.empty()) {
    return agent::refused("find needs words, or --of a feature", "ombric find top face Base, or ombric find --of f13");
  }
  const std::size_t most = of ? kOfMost : kFindMost;
  std::vector<std::string> rows;
  // Words such as parts or bodies alone ask for each body, whatever its label. The test for empty
  // words matters, as all_of is true for an empty list.
  const bool generic = !words.empty() && std::ranges::all_of(words, [](const std::string& w) {
    return std::ranges::find(kBodyWords, w) != kBodyWords.end();
  });
  const bool built = !part.results.empty() && part.results.back().bodies;
  if (!of) {
    if (built)
      for (const auto& key : part.results.back().body_keys) {
        const std::string text = "b" + key.display() + " part " + part.body_label(key);
        if (generic || matches(text, words)) rows.push_back(text);
      }
    for (const auto& feature : part.state.features)
      if (std::string text = row(part, feature.id); matches(text, words)) rows.push_back(std::move(text));
  }
  const auto add = [&](const Item& item, const std::string& text) {
    // Matching comes before minting, so ids are handed out only to faces and edges that fit the
    // words. The id itself isn't part of the matched text.
    if (!matches(text, words)) return;
    const std::string line = state.agent.mint(id, item) + " " + text;
    // Faces and edges of one persistent name are one row.
    const std::size_t space = line.find(' ');
    const std::string_view tail = std::string_view(line).substr(space + 1);
    // Rows are compared without their ids: r7 face Top and r8 face Top become one row, and the
    // first id stays. Only rows starting with r are compared this way, which leaves feature and
    // body rows alone.
    const bool seen = std::ranges::any_of(rows, [&](const std::string& r) {
      const std::size_t s = r.find(' ');
      return r == line || (r.starts_with('r') && s != std::string::npos && std::string_view(r).substr(s + 1) == tail);
    });
    if (!seen) rows.push_back(line);
  };
  if (built) {
    const auto& bodies = *part.results.back().bodies;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t face = 0; face < bodies[b].faces.size(); ++face) {
        const auto ref = part.face_ref(b, face);
        if (!ref || (of && ref->feature != *of)) continue;
        add(Item{Item::Pick{Pick{Pick::Face{*ref}}}}, "face " + part.face_detail(*ref));
      }
      for (std::size_t edge = 0; edge < bodies[b].edges.size(); ++edge) {
        const auto ref = part.edge_ref(b, edge);
        // An edge lies between two faces and belongs to the feature if either face does, so an
        // edge between faces of f5 and f7 is found under both.
        if (!ref || (of && ref->faces[0].feature != *of && ref->faces[1].feature != *of)) continue;
        add(Item{Item::Pick{Pick{Pick::Edge{*ref}}}}, "edge " + part.edge_label(*ref));
      }
    }
  }
  if (rows.empty()) return answer("nothing matches");
  // The cut comes last, after repeated faces and edges are merged, so the count is of merged rows:
  // 14 rows with a limit of 10 give 10 and +4 more. Ids of the dropped rows are minted all the
  // same.
  if (rows.size() > most) {
    const std::size_t dropped = rows.size() - most;
    rows.resize(most);
    rows.push_back(more(dropped, "face, edge, top"));
  }
  return answer(joined(rows));
}

// ---- show ----

namespace {

// Only radians are converted, so a stored angle of pi / 2 reads 90deg; lengths, degrees and plain
// numbers are shown as they are.
std::string value_text(const ombric_part::feature::Field& field) {
  using U = ombric_part::feature::Unit;
  switch (field.unit) {
    case U::Length:
      return num(field.value) + "mm";
    case U::Radians:
      return num(field.value * kDegrees) + "deg";
    case U::Degrees:
      return num(field.value) + "deg";
    default:
      return num(field.value);
  }
}

// A sketch dimension's value rounded to three decimals, after a space.
std::string sketch_part(double value) { return " " + agent::fixed_trimmed(std::round(value * 1000.0) / 1000.0, 3); }

// The sketch constraint a field named "d" and its id stands for; none for other fields.
const ombric_sketch::model::Constraint* dimension_of(const ombric_sketch::model::Sketch* sketch,
                                                     std::string_view field) {
  if (sketch == nullptr || !field.starts_with('d')) return nullptr;
  const auto k = base::parse_whole<std::uint64_t>(field.substr(1));
  // parse_whole lets a plus sign through, so d+3 is turned away here and only d3 names constraint
  // 3.
  return k && !field.substr(1).starts_with('+') ? sketch->constraints.get(*k) : nullptr;
}

std::vector<std::string> feature_lines(const Part& part, std::uint64_t id) {
  std::vector<std::string> out{row(part, id)};
  const auto* sketch = sketch_of(part, id);
  for (const auto& value : part.field_values(id)) {
    std::string line = "  " + value.field.name + " " + value_text(value.field);
    if (const auto* dimension = dimension_of(sketch, value.field.name)) {
      const std::uint64_t k = *base::parse_whole<std::uint64_t>(std::string_view(value.field.name).substr(1));
      // A dimension's own name comes first, else the quantity it measures. Its formula is held in
      // the sketch's expressions; other fields carry theirs in the value.
      if (const auto* name = sketch->dimension_names.get(k))
        line += " " + *name;
      else if (const auto quantity = ombric_core::sketch_mode::quantity(*sketch, *dimension); !quantity.empty())
        line += " " + std::string(quantity);
      if (const auto* formula = sketch->expressions.get(k)) line += " = " + *formula;
    } else if (value.expression) {
      line += " = " + *value.expression;
    }
    out.push_back(std::move(line));
  }
  if (sketch != nullptr) {
    out.push_back("  " + engine::agent_sketch::definition_text(*sketch));
    std::size_t shown = 0;
    // Only curves with a text count towards the limit of 20. A sketch of 26 such curves shows 20
    // and then +6 more, with the form of word that asks for one of them.
    for (const std::uint64_t curve : sketch->entities.ids) {
      if (shown == kCurvesMost) break;
      if (const auto text = engine::agent_sketch::curve_text(*sketch, curve)) {
        out.push_back("  " + *text);
        ++shown;
      }
    }
    if (sketch->entities.size() > kCurvesMost)
      out.push_back("  +" + std::to_string(sketch->entities.size() - kCurvesMost) + " more \u00b7 show f" +
                    std::to_string(id) + ".e<n>");
  }
  std::vector<std::string> links;
  if (const auto uses = part.parents(id); !uses.empty()) links.push_back("uses " + ids(uses));
  if (const auto users = part.children(id); !users.empty()) links.push_back("used by " + ids(users));
  if (!links.empty()) out.push_back("  " + joined(links, " \u00b7 "));
  return out;
}

// "f4.e3 …" or "f4.p2 …" of a sketch's curve or point; none when the word names neither.
std::optional<std::string> member_line(const Part& part, std::string_view word) {
  // The first dot splits the word, and the left side must name a sketch of the part. After it come
  // one letter, e for a curve, p for a point or d for a constraint, and a number; another letter
  // leaves text empty, and the word goes on to show's next test.
  const std::size_t dot = word.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto id = feature_word(part, word.substr(0, dot));
  if (!id) return std::nullopt;
  const auto* sketch = sketch_of(part, *id);
  const std::string_view member = word.substr(dot + 1);
  if (sketch == nullptr || member.empty()) return std::nullopt;
  const auto k = base::parse_whole<std::uint64_t>(member.substr(1));
  if (!k) return std::nullopt;
  std::optional<std::string> text;
  if (member.front() == 'e') text = engine::agent_sketch::curve_text(*sketch, *k);
  if (member.front() == 'p') text = engine::agent_sketch::point_text(*sketch, *k);
  if (member.front() == 'd') {
    if (const auto* constraint = sketch->constraints.get(*k)) {
      std::string line = "d" + std::to_string(*k) + " " + base::lower(constraint->name());
      // The angle is the last dimension kind and is stored in radians.
      constexpr std::uint8_t kAngle = 16;
      // An angle is turned into degrees and loses its sign: -0.785398 radians reads 45. Other
      // values are shown as stored, and a constraint without a value gets just its name.
      if (const auto stored = constraint->value())
        line += sketch_part(constraint->tag() == kAngle ? std::abs(*stored) * kDegrees : *stored);
      if (const auto* formula = sketch->expressions.get(*k)) line += " = " + *formula;
      text = std::move(line);
    }
  }
  if (!text) return std::nullopt;
  return "f" + std::to_string(*id) + "." + *text;
}

std::string measured(const Part& part, const Pick& pick) {
  const auto readout = ombric_core::measure::part(part, std::span<const Pick>(&pick, 1));
  if (!readout || readout->rows.empty()) return {};
  return " \u00b7 " + joined(readout->rows, "; ");
}

}  // namespace

// Each word is tried as a feature, a sketch member, the word parts, a parameter and last an item,
// and the first that fits wins. One unknown word refuses the whole command, and the lines gathered
// for earlier words are dropped.
Reply show(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  if (call.args.positional.empty()) return agent::refused("show needs ids", "ombric show f5 r7 Wall");
  std::vector<std::string> lines;
  for (const std::string_view word : call.args.positional) {
    const auto got = state.design_part(id);
    if (!got) return std::move(got.error());
    const Part& part = **got;
    if (const auto feature = feature_word(part, word)) {
      std::ranges::move(feature_lines(part, *feature), std::back_inserter(lines));
      continue;
    }
    if (auto member = member_line(part, word)) {
      lines.push_back(std::move(*member));
      continue;
    }
    if (word == "parts") {
      const std::size_t before = lines.size();
      if (!part.results.empty() && part.results.back().bodies)
        for (const auto& key : part.results.back().body_keys)
          if (auto line = body_line(part, key, mm_per_unit(part), shown_mesh(state, id)))
            lines.push_back(std::move(*line));
      if (lines.size() == before) lines.emplace_back("no parts yet");
      continue;
    }
    if (part.state.params->contains(word)) {
      lines.push_back(param_line(part, word));
      if (const auto users = engine::params::driven(part, word); !users.empty())
        lines.push_back("  used by " + ids(users));
      continue;
    }
    const std::vector<Item> minted = state.agent.minted[id];
    // The resolver borrows minted, which lives as long as this turn of the loop; it must not be
    // kept past it.
    const engine::agent::Resolver resolve = [&minted](const Part& p, std::string_view w) {
      return agent::look_up(p, minted, {}, w);
    };
    const auto item = engine::agent::item(part, word, resolve);
    if (!item) return agent::refused(item.error(), "ombric tree, or ombric find <words>");
    const std::string w(word);
    if (const auto* pick = std::get_if<Item::Pick>(&item->value)) {
      if (const auto* face = std::get_if<Pick::Face>(&pick->pick.value))
        lines.push_back(w + " face " + part.face_detail(face->face) + measured(part, pick->pick));
      else if (const auto* edge = std::get_if<Pick::Edge>(&pick->pick.value))
        lines.push_back(w + " edge " + part.edge_label(edge->edge) + measured(part, pick->pick));
      else if (const auto* vertex = std::get_if<Pick::Vertex>(&pick->pick.value))
        lines.push_back(w + " vertex " + part.vertex_label(vertex->vertex) + measured(part, pick->pick));
    } else if (const auto* body = std::get_if<Item::Body>(&item->value)) {
      lines.push_back(body_line(part, body->key, mm_per_unit(part), shown_mesh(state, id))
                          .value_or(w + " part " + part.body_label(body->key)));
    } else {
      lines.push_back(w + " " + w);
    }
  }
  return answer(joined(lines));
}

// ---- tree ----

Reply tree(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  const auto got = state.design_part(id);
  if (!got) return std::move(got.error());
  const Part& part = **got;
  std::vector<std::uint64_t> listed;
  for (const auto& feature : part.state.features) listed.push_back(feature.id);
  if (!call.args.positional.empty()) {
    const std::string_view word = call.args.positional.front();
    const auto root = feature_word(part, word);
    if (!root) return agent::refused("No " + std::string(word) + " on this design", "ombric tree");
    const auto depth = call.args.flag("--depth");
    // Only --depth 1 stops at direct users; without it, or with another depth, dependents are
    // taken. The named feature itself stays in the list.
    const auto taken = depth == std::optional<std::string_view>("1") ? part.children(*root) : part.dependents(*root);
    std::erase_if(listed, [&](std::uint64_t f) { return f != *root && std::ranges::find(taken, f) == taken.end(); });
  }
  std::vector<std::string> removed;
  if (const auto since = call.args.flag("--since")) {
    const Part* then = kept(state, id, *since);
    if (then == nullptr)
      return agent::refused(std::string(*since) + " isn't a step this session saw on " + state.agent_title(id),
                            "ombric tree, then use the @rev it shows");
    // A feature is dropped when it equals its older self and its result is in the same state, so
    // what stays is new, edited, newly broken or repaired, or has gained or lost a result. A
    // different message on a feature that was broken before doesn't count as a change.
    std::erase_if(listed, [&](std::uint64_t f) {
      const auto* was = feature_of(*then, f);
      if (was == nullptr || !(*was == *feature_of(part, f))) return false;
      const auto* a = result_of(*then, f);
      const auto* b = result_of(part, f);
      if ((a == nullptr) != (b == nullptr)) return false;
      return a == nullptr || a->error.has_value() == b->error.has_value();
    });
    // Features gone since then aren't in listed, so they are gathered from the older design, which
    // still has their labels.
    for (const auto& feature : then->state.features)
      if (!part.state.find(feature.id))
        removed.push_back("-f" + std::to_string(feature.id) + " " + then->feature_label(feature.id));
  }
  std::vector<std::string> lines;
  const auto& features = part.state.features;
  // The feature the rollback bar stands before, when it stands inside the list.
  const bool rolls = part.state.rollback && *part.state.rollback < features.size();
  const std::uint64_t rolled = rolls ? features[static_cast<std::size_t>(*part.state.rollback)].id : 0;
  for (const auto f : listed) {
    // The bar is shown only when the feature after it is in the list, so the filters above can
    // take it away.
    if (rolls && rolled == f) lines.emplace_back("-- rollback");
    lines.push_back(row(part, f));
  }
  std::ranges::move(removed, std::back_inserter(lines));
  lines.push_back("@" + std::to_string(part.revision));
  // The design is kept together with printing its revision, which is what lets a later --since or
  // --rev name it. This comes after the last use of then, which points to a design kept earlier.
  state.agent.keep(id, part);
  return answer(joined(lines));
}

// ---- diff ----

namespace {

// The design n steps back, or the refusal: its own undo steps, then, for a shared design, those of the
// versions kept from before each install, newest first (the steps the log lists).
std::expected<Part, Reply> back(const AppState& state, document::DocId id, const Part& now, std::uint64_t steps) {
  std::span<const Part> earlier;
  if (const auto* engine = design::design_of(state, id); engine != nullptr && engine->shared)
    earlier = engine->shared->recent;
  const auto copy_of = [](const Part& part) {
    Part copy = part.detached();
    copy.undo = part.undo;
    return copy;
  };
  Part copy = copy_of(now);
  std::size_t versions = earlier.size();
  for (std::uint64_t walked = 0; walked < steps; ++walked) {
    const auto refusal = [&] {
      return std::unexpected(
          agent::refused(state.agent_title(id) + " has " + std::to_string(walked) + " steps to go back", "ombric log"));
    };
    // When a version's steps are used up, the walk jumps to the next older one, and the jump isn't
    // counted. With two steps of its own, --back 3 takes those two and then one from the newest
    // kept version. It is a loop because a kept version may have no steps itself.
    while (copy.undo.empty()) {
      if (versions == 0) return refusal();
      copy = copy_of(earlier[--versions]);
    }
    // A step that fails or leaves the design's text as it was ends the walk with the refusal,
    // which names the number of steps done so far.
    const std::string was = copy.design_text();
    if (!copy.step(false) || copy.design_text() == was) return refusal();
  }
  return copy;
}

}  // namespace

Reply diff(AppState& state, const agent::Call& call) {
  const document::DocId id = *call.design;
  const auto got = state.design_part(id);
  if (!got) return std::move(got.error());
  const Part& part = **got;
  const std::string name = state.agent_title(id);
  const auto answer_lines = [](const std::vector<std::string>& lines) {
    return answer(lines.empty() ? std::string("no changes") : joined(lines));
  };
  std::optional<std::string> filter;
  if (const auto of = call.args.flag("--of")) {
    // --of -3 shows what a single step did: the design 3 back against the design 2 back. -1 ends
    // at the present design, as back with 0 steps returns it. -0 and texts that aren't numbers
    // fall through to the name test.
    if (of->starts_with('-')) {
      const auto n = base::parse_whole<std::uint64_t>(of->substr(1));
      if (n && *n >= 1) {
        auto older = back(state, id, part, *n);
        if (!older) return std::move(older.error());
        auto newer = back(state, id, part, *n - 1);
        if (!newer) return std::move(newer.error());
        return answer_lines(diff_lines(*older, *newer));
      }
    }
    if (!feature_word(part, *of) && !part.state.params->contains(*of))
      return agent::refused("--of " + std::string(*of) + ": no feature or parameter " + std::string(*of) + " on " +
                                name + ", nor a step of log",
                            "ombric diff --of f12, --of Wall or --of -1 (ombric log)");
    filter = std::string(*of);
  }
  // read owns a design rebuilt from undo steps or from the file, and old points to it; with --rev,
  // old points to the agent's kept one instead. read must therefore outlive old.
  std::optional<Part> read;
  const Part* old = nullptr;
  if (const auto steps = call.args.flag("--back")) {
    const auto n = base::parse_whole<std::uint64_t>(*steps);
    if (!n) return agent::refused("--back " + std::string(*steps) + ": a number of steps", "ombric log");
    auto walked = back(state, id, part, *n);
    if (!walked) return std::move(walked.error());
    read = std::move(*walked);
    old = &*read;
  } else if (const auto rev = call.args.flag("--rev")) {
    old = kept(state, id, *rev);
    if (old == nullptr)
      return agent::refused(std::string(*rev) + " isn't a step this session saw on " + name,
                            "ombric log, or ombric diff --back N");
  } else {
    // With neither --back nor --rev, the older side is the design's file on disk, so the lines
    // show how the open design differs from it.
    const auto* record = state.files.record(id);
    auto file = ombric_core::picture::read_design(record && record->path ? *record->path : std::string());
    if (!file) return agent::refused(name + "'s file can't be read: " + file.error(), "ombric diff --back 1");
    read = std::move(file->part);
    old = &*read;
  }
  auto lines = diff_lines(*old, part);
  if (filter) {
    const std::string& x = *filter;
    // The space after the name keeps f1 from matching f12. Feature lines are found behind their
    // mark, parameter lines by the name at the start.
    std::erase_if(lines, [&](const std::string& line) {
      return !(line.starts_with("+" + x + " ") || line.starts_with("-" + x + " ") || line.starts_with("~" + x + " ") ||
               line.starts_with(x + " "));
    });
  }
  return answer_lines(lines);
}

// None tells the caller that the command isn't for these readers or names no design, so the
// readers can use call.design without a test. Assemblies are looked up first, since the readers
// here handle parts only.
std::optional<Reply> run(AppState& state, const agent::Call& call) {
  const std::string_view word = call.args.command;
  const bool read = word == "find" || word == "show" || word == "tree" || word == "diff";
  if (!read || !call.design) return std::nullopt;
  if (const auto assembly = state.assemblies.find(*call.design); assembly != state.assemblies.end()) {
    if (auto refusal = asm_saved(state, *call.design)) return std::move(*refusal);
    if (!assembly->second) return agent::refused("no assembly", "ombric ls");
    const auto& engine = *assembly->second;
    if (word == "tree") return agent_asm::tree(state, engine);
    if (word == "find") return agent_asm::find(state, engine, call, search_words(call.args.positional));
    if (word == "show") return agent_asm::show(state, engine, call);
    return agent_asm::diff(state, engine, call);
  }
  if (word == "find") return find(state, call);
  if (word == "show") return show(state, call);
  if (word == "tree") return tree(state, call);
  return diff(state, call);
}

}  // namespace tarnel_fe::state::agent_read

namespace tarnel_fe::state::agent_asm {

// Gives what is wrong and what to try instead. assembly says which kind the design at hand is:
// false means an assembly verb met a part, true that a part verb met an assembly.
std::pair<std::string, std::string> wrong_kind(std::string_view call, std::string_view name, bool assembly) {
  const std::string word(call);
  if (!assembly)
    return {word + " works on an assembly; " + std::string(name) + " is a part",
            "ombric ls, then ombric use <an assembly>"};
  struct Twin {
    std::string_view part, twin, example;
  };
  // The pairs aren't one to one: body.show and body.unhide both lead to asm.show. Verbs outside
  // the table get the general advice at the end.
  constexpr std::array<Twin, 7> kTwins = {{
      {"body.hide", "asm.hide", "asm.hide ids=c2,c3"},
      {"body.show", "asm.show", "asm.show all=true"},
      {"body.unhide", "asm.show", "asm.show all=true"},
      {"body.isolate", "asm.isolate", "asm.isolate id=c2"},
      {"body.rename", "asm.rename", "asm.rename id=c2 name=Left leaf"},
      {"feature.suppress", "asm.suppress", "asm.suppress ids=m3"},
      {"feature.delete", "asm.delete", "asm.delete ids=m3"},
  }};
  for (const auto& t : kTwins) {
    if (t.part != call) continue;
    return {word + " works on a part; " + std::string(name) + " is an assembly: " + std::string(t.twin) + " there",
            "ombric do '" + std::string(t.example) + "'"};
  }
  return {word + " works on a part; " + std::string(name) + " is an assembly",
          "ombric do -d <one of its designs> '\u2026' (ombric tree names them), or ombric cmds --mode assembly"};
}

}  // namespace tarnel_fe::state::agent_asm
