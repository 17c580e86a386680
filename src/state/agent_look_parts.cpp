// The look lines on parts, features and faces, configurations and units.
#include "agent_look_parts.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/agent_look.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"
#include "tarnel_fe/state/design/settings.hpp"

namespace tarnel_fe::state::agent_look {

namespace {

using ombric_part::feature::BodyKey;
using ombric_part::part::Part;
using ombric_part::part::Rgb;
using Item = engine::agent::Item;
using Line = engine::agent::Invocation;
using Said = std::expected<std::string, std::string>;
namespace ac = action;

// A colour word and the fixed RGB value it stands for, as used by colour().
struct Named {
  std::string_view name;
  Rgb colour;
};

// Searched from the top and before the materials, so a material sharing one of these names can't
// be reached by that name. The names also make up the list in colour()'s error text, in this order
// and in lower case.
constexpr std::array<Named, 10> kColours = {{
    {"White", {0xf4, 0xf4, 0xf1}},
    {"Black", {0x26, 0x27, 0x2b}},
    {"Red", {0xd2, 0x3b, 0x30}},
    {"Orange", {0xef, 0x7d, 0x1a}},
    {"Yellow", {0xf2, 0xc9, 0x2e}},
    {"Green", {0x3e, 0x9a, 0x4f}},
    {"Blue", {0x2f, 0x6f, 0xd6}},
    {"Purple", {0x7e, 0x4f, 0xb8}},
    {"Pink", {0xe5, 0x7c, 0xa8}},
    {"Brown", {0x8a, 0x5a, 0x3b}},
}};

// The order is part of the meaning: units() casts an entry's index to LengthUnit and reads the old
// unit's name back by the same index. Reordering the list would set the wrong unit.
constexpr std::array<std::string_view, 4> kUnits = {"mm", "cm", "m", "in"};
// Feature kinds that feature.hide and feature.show accept besides "sketch" and "sketch3d". A kind
// that isn't listed is refused with a pointer to the body verbs.
constexpr std::array<std::string_view, 12> kReferenceKinds = {
    "datum",      "plane_through", "plane_angled",   "plane_mid", "plane_tangent", "coordinate_system",
    "path_plane", "plane_normal",  "plane_parallel", "axis",      "point",         "helix"};

// The first argument with the key counts, and nullopt means the key wasn't given at all.
std::optional<std::string> arg(const Line& line, std::string_view key) {
  for (const auto& [k, v] : line.args)
    if (k == key) return v;
  return std::nullopt;
}

std::expected<std::string, std::string> need(const Line& line, std::string_view verb, std::string_view key) {
  if (auto v = arg(line, key)) return std::move(*v);
  return std::unexpected(std::string(verb) + " needs " + std::string(key) + "=");
}

// True unless the line says on=false, so leaving on= out means on.
bool on(const Line& line) { return arg(line, "on") != "false"; }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A name matched with or without " look" after it.
bool names(std::string_view value, std::string_view name) {
  // The whole value is tried first, so a name that itself ends in " look" can still match.
  if (ombric_core::commands::host::same_name(value, name)) return true;
  // " look" has five characters, so more than five are needed for a name to be left in front of
  // it. "PETG look" has nine, and the first four, "PETG", are compared.
  return value.size() > 5 && value.ends_with(" look") &&
         ombric_core::commands::host::same_name(value.substr(0, value.size() - 5), name);
}

// Reads hex digits of either case from left to right: "d2" gives 13 * 16 + 2 = 210. One character
// that isn't a hex digit makes the whole result nullopt. Two digits reach at most 255, which is
// what lets colour() narrow the result to a byte.
std::optional<unsigned> hex_pair(std::string_view two) {
  unsigned out = 0;
  for (const char c : two) {
    out *= 16;
    if (c >= '0' && c <= '9')
      out += static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      out += static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      out += static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return out;
}


// The keys of the parts of the last result.
std::vector<BodyKey> all_parts(const Part& part) {
  // back() on an empty list is undefined, so a part without results is answered first with no
  // keys.
  if (part.results.empty()) return {};
  return part.results.back().body_keys;
}

// Turns a word into the key of one part. A part id gives its own key; a feature or sketch is
// accepted in its place only when exactly one part of the last result came from it.
std::expected<BodyKey, std::string> body_of(const Part& part, std::string_view word,
                                            const engine::agent::Resolver& resolve) {
  auto item = engine::agent::item(part, word, resolve);
  if (!item) return std::unexpected(std::move(item.error()));
  if (const auto* b = std::get_if<Item::Body>(&item->value)) return b->key;
  std::optional<std::uint64_t> feature;
  if (const auto* f = std::get_if<Item::Feature>(&item->value)) feature = f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item->value)) feature = s->id;
  // With no part made, or with two or more, the word doesn't settle which part is meant, so the
  // answer is an error rather than a pick.
  if (feature) {
    std::vector<BodyKey> made;
    for (const auto& key : all_parts(part))
      if (key.feature == *feature) made.push_back(key);
    if (made.size() == 1) return made.front();
    return std::unexpected(std::string(word) + " is a feature, not a part: show parts lists the parts (b2.0)");
  }
  return std::unexpected(std::string(word) + " isn't a part: show parts lists the parts (b2.0)");
}

// Takes either spelling of the key, and colour= wins if both are given. A success holding an empty
// optional means that the colour is to be taken off; it isn't a failure.
std::expected<std::optional<Rgb>, std::string> colour_arg(const Line& line, std::string_view verb) {
  auto value = arg(line, "colour");
  if (!value) value = arg(line, "color");
  if (!value) return std::unexpected(std::string(verb) + " needs color=");
  return colour(*value);
}

// Serves body.hide and body.show. The visibility flags are collected first and set in one call at
// the end.
Said visibility(Part& part, const Line& line, std::string_view verb, const engine::agent::Resolver& resolve) {
  const bool show = verb == "body.show";
  const std::string word = show ? "Show" : "Hide";
  // all=true counts for showing only. With body.hide it is passed over, and the line then fails
  // for want of ids=.
  if (show && arg(line, "all") == "true") {
    const auto keys = all_parts(part);
    std::vector<std::pair<BodyKey, bool>> flags;
    for (const auto& key : keys) flags.emplace_back(key, true);
    if (auto done = part.set_bodies_visible(flags); !done) return std::unexpected(done.error());
    if (keys.size() == 1) return "Show " + quoted(part.part_name(keys.front()));
    return std::string("Show all parts");
  }
  const auto ids = need(line, verb, "ids");
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::pair<BodyKey, bool>> flags;
  for (const auto piece : engine::agent::id_pieces(*ids)) {
    const auto key = body_of(part, piece, resolve);
    // Leaving here on an unknown id comes before set_bodies_visible(), so a list with one bad id
    // hides or shows nothing.
    if (!key) return std::unexpected(key.error());
    flags.emplace_back(*key, show);
  }
  if (auto done = part.set_bodies_visible(flags); !done) return std::unexpected(done.error());
  if (flags.size() == 1) return word + " " + quoted(part.part_name(flags.front().first));
  return word + " " + std::to_string(flags.size()) + " parts";
}

// Sets a flag for each part of the last result, not just for the chosen one, so parts that were
// hidden or shown before end up right too. With three parts and id=b2.0, one flag is true and two
// are false.
Said isolate(Part& part, const Line& line, const engine::agent::Resolver& resolve) {
  const auto id = need(line, "body.isolate", "id");
  if (!id) return std::unexpected(id.error());
  const auto key = body_of(part, *id, resolve);
  if (!key) return std::unexpected(key.error());
  std::vector<std::pair<BodyKey, bool>> flags;
  for (const auto& k : all_parts(part)) flags.emplace_back(k, k == *key);
  if (auto done = part.set_bodies_visible(flags); !done) return std::unexpected(done.error());
  return "Show only " + quoted(part.part_name(*key));
}

// Serves feature.hide and feature.show for features that don't make parts. Each id is checked for
// kind, with an error that names the command to use instead, and nothing is set until the whole
// list has passed.
Said features_shown(Part& part, const Line& line, std::string_view verb, const engine::agent::Resolver& resolve) {
  const bool show = verb == "feature.show";
  const std::string word = show ? "show" : "hide";
  const auto ids = need(line, verb, "ids");
  if (!ids) return std::unexpected(ids.error());
  std::vector<std::pair<std::uint64_t, bool>> flags;
  for (const auto piece : engine::agent::id_pieces(*ids)) {
    const auto item = engine::agent::item(part, piece, resolve);
    if (!item) return std::unexpected(item.error());
    const std::string w(piece);
    // An origin plane carries no feature id, so it would otherwise end in the plain "isn't a
    // feature" error below. Here the answer can name the view command, with on or off to suit the
    // verb.
    if (const auto* plane = std::get_if<Item::Plane>(&item->value);
        plane && std::holds_alternative<ombric_core::selection::item::PlaneItem::Standard>(plane->plane.value))
      return std::unexpected(w + " is an origin plane, not a feature: ombric view plane " + w +
                             (show ? " on" : " off"));
    if (std::holds_alternative<Item::Body>(item->value))
      return std::unexpected(w + " is a part: body." + word + " ids=" + w);
    // Three kinds of item lead to a feature id: a feature, a sketch and a datum plane. Whatever
    // else the word may resolve to leaves this empty.
    std::optional<std::uint64_t> id;
    if (const auto* f = std::get_if<Item::Feature>(&item->value)) id = f->id;
    if (const auto* s = std::get_if<Item::Sketch>(&item->value)) id = s->id;
    if (const auto* plane = std::get_if<Item::Plane>(&item->value))
      if (const auto* datum = std::get_if<ombric_core::selection::item::PlaneItem::Datum>(&plane->plane.value))
        id = datum->feature;
    if (!id) return std::unexpected(w + " isn't a feature");
    const auto at = part.state.find(*id);
    // An id that isn't in the state gives an empty key, which matches no kind and so counts as not
    // hideable.
    const std::string_view key = at ? part.state.features[*at].kind.key() : std::string_view();
    const bool hideable =
        key == "sketch" || key == "sketch3d" || std::ranges::find(kReferenceKinds, key) != kReferenceKinds.end();
    if (!hideable)
      return std::unexpected(w + " " + navigator::look::called(part, *id) + " makes parts: body." + word +
                             " hides or shows them (show parts)");
    flags.emplace_back(*id, show);
  }
  if (auto done = part.set_visible_many(flags); !done) return std::unexpected(done.error());
  const std::string head = show ? "Show" : "Hide";
  if (flags.size() == 1) return head + " " + quoted(navigator::look::called(part, flags.front().first));
  return head + " " + std::to_string(flags.size()) + " features";
}

// Serves body.colour, body.rename, body.make and body.material. Each branch only fills in a
// PartSet; the name check, the label and the change itself are shared at the end.
Said part_set(Part& part, const Line& line, std::string_view verb, const engine::agent::Resolver& resolve) {
  const auto id = need(line, verb, "id");
  if (!id) return std::unexpected(id.error());
  const auto key = body_of(part, *id, resolve);
  if (!key) return std::unexpected(key.error());
  ac::PartSet change;
  if (verb == "body.colour") {
    const auto c = colour_arg(line, verb);
    if (!c) return std::unexpected(c.error());
    change.kind = ac::PartSet::Colour{*c};
  } else if (verb == "body.rename") {
    const auto name = need(line, verb, "name");
    if (!name) return std::unexpected(name.error());
    change.kind = ac::PartSet::Rename{*name};
  } else if (verb == "body.make") {
    const auto make = need(line, verb, "make");
    if (!make) return std::unexpected(make.error());
    constexpr std::array<std::pair<std::string_view, ombric_part::parts::Make>, 3> kMakes = {{
        {"Print", ombric_part::parts::Make::Print},
        {"Machine", ombric_part::parts::Make::Machine},
        {"Buy", ombric_part::parts::Make::Buy},
    }};
    // Compared with same_name() like the other typed words here; the error lists the three
    // choices.
    const auto found = std::ranges::find_if(
        kMakes, [&](const auto& m) { return ombric_core::commands::host::same_name(*make, m.first); });
    if (found == kMakes.end()) return std::unexpected("make=" + *make + ": print, machine or buy");
    change.kind = ac::PartSet::Make{found->second};
  } else {
    // The last branch stands for body.material without testing for it, so a verb newly routed here
    // from part_line() needs its own branch above.
    const auto material = need(line, verb, "material");
    if (!material) return std::unexpected(material.error());
    if (base::lower(base::trim(*material)) == "none") {
      // An empty material takes the part's material off, whereas a material that isn't found is an
      // error.
      change.kind = ac::PartSet::Material{std::nullopt};
    } else {
      const auto rows = analysis::materials();
      const auto found = std::ranges::find_if(rows, [&](const analysis::MaterialRow& r) {
        return ombric_core::commands::host::same_name(*material, r.name);
      });
      // The error spells out every known material, each followed by a comma, so that "or none"
      // completes the sentence.
      if (found == rows.end()) {
        std::string list;
        for (const auto& r : rows) list += std::string(r.name) + ", ";
        return std::unexpected("material=" + *material + ": " + list + "or none");
      }
      change.kind = ac::PartSet::Material{
          analysis::material(found->name, part.state.meta.units, found->density)};
    }
  }
  // A returned value means failure here, the other way round from the expected results elsewhere:
  // the string is the reason for the refusal.
  if (auto taken = design::name_free(part, *key, change)) return std::unexpected(std::move(*taken));
  // The label is worded before the change is applied, while the part still has its old state.
  const std::string label = design::part_set_words(part, *key, change).first;
  // As with name_free(), an empty result is success and a string says why the change was refused.
  if (auto why = design::part_set(part, *key, change)) return std::unexpected(std::move(*why));
  return label;
}

// The id goes through feature_of() and not through a resolver, so only the f form is accepted. An
// empty colour is passed on as it is, to clear the feature's own colour.
Said feature_colour(Part& part, const Line& line) {
  const auto id = need(line, "feature.colour", "id");
  if (!id) return std::unexpected(id.error());
  const auto feature = feature_of(part, *id);
  if (!feature) return std::unexpected(feature.error());
  const auto c = colour_arg(line, "feature.colour");
  if (!c) return std::unexpected(c.error());
  if (auto done = part.set_feature_color(*feature, *c); !done) return std::unexpected(done.error());
  return "Colour \u00b7 " + navigator::look::called(part, *feature);
}

Said face_colour(Part& part, const Line& line, const engine::agent::Resolver& resolve) {
  const auto word = need(line, "face.colour", "face");
  if (!word) return std::unexpected(word.error());
  const auto item = engine::agent::item(part, *word, resolve);
  if (!item) return std::unexpected(item.error());
  // Stays null unless the word resolves to a pick and that pick is a face; other picks and other
  // kinds of item all end in the one error below.
  const ombric_part::feature::FaceRef* face = nullptr;
  if (const auto* pick = std::get_if<Item::Pick>(&item->value))
    if (const auto* f = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value)) face = &f->face;
  if (face == nullptr) return std::unexpected("face=" + *word + ": a face (r ids from find)");
  const auto c = colour_arg(line, "face.colour");
  if (!c) return std::unexpected(c.error());
  const ombric_part::feature::FaceRef ref = *face;
  if (auto done = part.set_face_color(ref, *c); !done) return std::unexpected(done.error());
  return "Colour \u00b7 " + part.face_label(ref);
}

// Moves a feature in the tree, and into a folder if folder= is given. The place must be stated:
// without before= or end=true the line is refused, even when it names a folder.
Said feature_move(Part& part, const Line& line) {
  const auto id = need(line, "feature.move", "id");
  if (!id) return std::unexpected(id.error());
  const auto feature = feature_of(part, *id);
  if (!feature) return std::unexpected(feature.error());
  // Positions work as for rollback.set: the index of the feature to stand in front of, or the
  // list's size for the end. before= wins over end=true.
  std::size_t position = part.state.features.size();
  if (const auto before = arg(line, "before")) {
    const auto at = feature_of(part, *before);
    if (!at) return std::unexpected(at.error());
    position = *part.index(*at);
  } else if (arg(line, "end") != "true") {
    return std::unexpected(std::string("feature.move needs before=f3 or end=true"));
  }
  const navigator::folders::Move target{arg(line, "folder"), position};
  // Asked before the move, because an empty label is how an unchanged place shows up. That case is
  // reported as an error instead of as a move that did nothing.
  const auto label = navigator::folders::move_label(part, *feature, target);
  if (!label) return std::unexpected("f" + std::to_string(*feature) + " is there already");
  if (auto done = navigator::folders::move_feature(part, *feature, target); !done) return std::unexpected(done.error());
  return *label;
}

// Serves config.rename and config.suppress, and takes whatever is left as config.table.
Said configs(Part& part, const Line& line, std::string_view verb) {
  if (verb == "config.rename") {
    const auto name = need(line, verb, "name");
    if (!name) return std::unexpected(name.error());
    const auto to_typed = need(line, verb, "to");
    if (!to_typed) return std::unexpected(to_typed.error());
    // Trimmed before the comparison, so "Default" with spaces around it is refused too. The name
    // is reserved because config.use reads it as no configuration.
    const std::string to(base::trim(*to_typed));
    if (to == "Default")
      return std::unexpected(std::string("Default is a configuration already \u00b7 pick another name"));
    if (auto done = part.rename_config(*name, to); !done) return std::unexpected(done.error());
    return "Rename configuration " + quoted(*name) + " \u2192 " + quoted(to);
  }
  if (verb == "config.suppress") {
    const auto id = need(line, verb, "id");
    if (!id) return std::unexpected(id.error());
    const auto feature = feature_of(part, *id);
    if (!feature) return std::unexpected(feature.error());
    // Suppression is stored per configuration, so there has to be an active one to store it in.
    const auto active = part.state.active_config;
    if (!active)
      return std::unexpected(std::string("config.suppress works in a configuration: config.use name=\u2026 first"));
    // Worded from the state before the change, and returned only once the change has succeeded.
    const std::string label = navigator::design::config_label(part, *feature, *active, on(line));
    if (auto done = part.set_config_suppressed(*active, *feature, on(line)); !done)
      return std::unexpected(done.error());
    return label;
  }
  const auto text = need(line, verb, "text");
  if (!text) return std::unexpected(text.error());
  std::string table = *text;
  // The line carries rows separated by semicolons, while the table gets one row per text line.
  // "Configuration,Wall;Thin,2 mm" becomes two lines, and the newline added below ends the last
  // one. A semicolon therefore can't be part of a cell.
  std::ranges::replace(table, ';', '\n');
  table += '\n';
  if (auto done = part.set_design_table(table); !done) return std::unexpected(done.error());
  return std::string("Design table");
}

// Sets the design's length unit, which is open to change only while the design has no features.
Said units(Part& part, const Line& line) {
  const auto typed = need(line, "design.units", "units");
  if (!typed) return std::unexpected(typed.error());
  const auto found = std::ranges::find_if(
      kUnits, [&](std::string_view u) { return ombric_core::commands::host::same_name(*typed, u); });
  if (found == kUnits.end()) return std::unexpected("units=" + *typed + ": mm, cm, m or in");
  // The index in kUnits is the unit's enum value: "in" is the fourth entry and gives 3.
  const auto unit = static_cast<std::uint8_t>(found - kUnits.begin());
  const auto old = static_cast<std::uint8_t>(part.state.meta.units);
  const std::size_t n = part.state.features.size();
  // Naming the unit already in use isn't refused, however many features there are, since no size
  // would change.
  if (unit != old && n > 0)
    return std::unexpected("Units are chosen before a design's first feature \u00b7 this one has " + std::to_string(n) +
                           ", whose sizes would change with them");
  // The edit is made on the state that transact() hands in, not on part.state directly, and a
  // failure comes back as an error.
  if (auto done = part.transact([&](ombric_part::part::State& next) {
        next.meta.units = static_cast<ombric_part::feature::LengthUnit>(unit);
      });
      !done)
    return std::unexpected(done.error());
  // old comes from the design, not from the table, so it is checked before it is used as an index;
  // a value out of range is shown as the first unit.
  return "Units " + std::string(kUnits[old < kUnits.size() ? old : 0]) + " \u2192 " + std::string(kUnits[unit]);
}

}  // namespace

// Reads "f5" or "f+5" as 5; a bare "5" is refused. Success also promises that part.index() finds
// the id, and callers rely on this when they dereference that lookup without a check of their own.
std::expected<std::uint64_t, std::string> feature_of(const ombric_part::part::Part& part, std::string_view word) {
  std::string_view digits = word;
  if (digits.starts_with('f')) {
    digits.remove_prefix(1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (const auto id = base::parse_whole<std::uint64_t>(digits); id && part.index(*id)) return *id;
  }
  return std::unexpected("no feature " + std::string(word) + " on this design");
}

// Has three outcomes: a colour, a success with an empty optional for "off", "none" or "default",
// and an error listing what can be typed. Fixed forms are tried first, then the colour names, then
// the materials.
std::expected<std::optional<Rgb>, std::string> colour(std::string_view word) {
  const std::string_view value = base::trim(word);
  const std::string lower = base::lower(value);
  if (lower == "off" || lower == "none" || lower == "default") return std::optional<Rgb>{};
  // Seven characters are the # and three pairs, starting at 1, 3 and 5: "#d23b30" gives 210, 59
  // and 48, the same as "red". A pair that isn't hex falls through to the names and, matching
  // none, to the error.
  if (value.size() == 7 && value.front() == '#') {
    const auto r = hex_pair(value.substr(1, 2)), g = hex_pair(value.substr(3, 2)), b = hex_pair(value.substr(5, 2));
    if (r && g && b)
      return std::optional<Rgb>{
          Rgb{static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*b)}};
  }
  for (const auto& c : kColours)
    if (names(value, c.name)) return std::optional<Rgb>{c.colour};
  // A material's name stands for the colour of its look, with or without " look" after it.
  for (const auto& m : analysis::materials())
    if (names(value, m.name)) return std::optional<Rgb>{m.colour};
  std::string list;
  for (const auto& c : kColours) list += (list.empty() ? "" : ", ") + base::lower(c.name);
  return std::unexpected("colour=" + std::string(value) + ": " + list +
                         ", a material's look (PETG look), #rrggbb or none \u00b7 no transparency in OMBRIC");
}

// Tells which feature a line is about, without running it. Just three verbs name one feature
// through id=; for the others, and for a missing or unknown id, the answer is nullopt and not an
// error.
std::optional<std::uint64_t> feature_changed(const Part& part, const Line& line) {
  const std::string_view verb = verb_named(line.id);
  if (verb != "feature.colour" && verb != "feature.move" && verb != "config.suppress") return std::nullopt;
  const auto id = arg(line, "id");
  if (!id) return std::nullopt;
  const auto feature = feature_of(part, *id);
  return feature ? std::optional<std::uint64_t>(*feature) : std::nullopt;
}

// Routes a verb to its handler. An empty optional means the verb isn't handled here, which line()
// reports as unknown; a handler's own failure comes back inside the Said.
std::optional<Said> part_line(Part& part, const Line& line, const engine::agent::Resolver& resolve) {
  // Mapped again because line.id still holds the word as typed, and the comparisons below know
  // only the spellings of kVerbs.
  const std::string_view verb = verb_named(line.id);
  if (verb == "body.hide" || verb == "body.show") return visibility(part, line, verb, resolve);
  if (verb == "body.isolate") return isolate(part, line, resolve);
  if (verb == "feature.hide" || verb == "feature.show") return features_shown(part, line, verb, resolve);
  if (verb == "body.colour" || verb == "body.material" || verb == "body.rename" || verb == "body.make")
    return part_set(part, line, verb, resolve);
  if (verb == "feature.colour") return feature_colour(part, line);
  if (verb == "face.colour") return face_colour(part, line, resolve);
  if (verb == "feature.move") return feature_move(part, line);
  if (verb == "config.rename" || verb == "config.suppress" || verb == "config.table") return configs(part, line, verb);
  if (verb == "design.units") return units(part, line);
  return std::nullopt;
}

}  // namespace tarnel_fe::state::agent_look
