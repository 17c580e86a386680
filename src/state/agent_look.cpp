// The look verb table, the folder, parameter, rollback and configuration lines, and the view word table.
#include "tarnel_fe/state/agent_look.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "agent_look_parts.hpp"
#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/state/design/settings.hpp"

namespace tarnel_fe::state::agent_look {

namespace {

using engine::agent::Usage;

// The verbs this code accepts, each with its arguments and an example. runs() checks a word
// against the first column, and line() refuses whatever runs() refuses, so a new verb needs a row
// here as well as a branch in line() or part_line(). The array size must equal the number of rows:
// a smaller number doesn't compile, and a larger one pads the table with empty rows.
constexpr std::array<Usage, 26> kVerbs = {{
    {"body.hide", "ids (parts: show parts, or find <name>, lists b2.0 ids)", "body.hide ids=b2.0,b3.0"},
    {"body.show", "ids | all=true", "body.show all=true"},
    {"body.isolate", "id: show only this part, hide the others", "body.isolate id=b2.0"},
    {"body.colour", "id (show parts lists them) colour (red, blue, #d23b30, PETG look, none)",
     "body.colour id=b2.0 colour=red"},
    {"body.material", "id (show parts lists them) material (PLA, PETG, ABS, Steel, Aluminium, ..., none): its look too",
     "body.material id=b2.0 material=PETG"},
    {"body.rename", "id name", "body.rename id=b2.0 name=Lid"},
    {"body.make", "id make=print|machine|buy", "body.make id=b2.0 make=buy"},
    {"feature.colour", "id colour: every face it made (none: back to its part's)", "feature.colour id=f5 colour=blue"},
    {"face.colour", "face colour: one face (r ids from find)", "face.colour face=r7 colour=red"},
    {"feature.hide", "ids: sketches, datum planes, axes, points (a part: body.hide)", "feature.hide ids=f1,f7"},
    {"feature.show", "ids", "feature.show ids=f1"},
    {"feature.move", "id before=f3 | end=true [folder=Ribs]: its place in the tree", "feature.move id=f9 before=f3"},
    {"rollback.set", "before=f5 | end=true: the rollback bar", "rollback.set before=f5"},
    {"folder.new", "ids (a run of the tree) name", "folder.new ids=f3,f4 name=Ribs"},
    {"folder.rename", "name to", "folder.rename name=Ribs to=Webs"},
    {"folder.suppress", "name [on=false]: every feature in it", "folder.suppress name=Ribs"},
    {"folder.remove", "name: its features stay", "folder.remove name=Ribs"},
    {"param.rename", "name to: every formula follows", "param.rename name=Wall to=WallT"},
    {"param.key", "name [on=false]: a key parameter leads the inspector", "param.key name=Wall"},
    {"param.delete_unused", "every parameter nothing uses", "param.delete_unused"},
    {"config.add", "name: a new configuration, made active", "config.add name=Short"},
    {"config.use", "name (none: the default)", "config.use name=Short"},
    {"config.rename", "name to", "config.rename name=Short to=Compact"},
    {"config.suppress", "id [on=false]: in the active configuration only", "config.suppress id=f5"},
    {"config.table", "text: the design table's rows, ; between them (its first row names the columns)",
     "config.table text=Configuration,Wall;Thin,2 mm"},
    {"design.units", "units=mm|cm|m|in (a design with no feature yet)", "design.units units=in"},
}};

// Other spellings on the left, the table's own verb on the right. The right side must match a row
// of kVerbs exactly, because runs() looks the result up there. "body.unhide", for one, is run as
// "body.show".
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSpellings = {{
    {"body.color", "body.colour"},
    {"face.color", "face.colour"},
    {"feature.color", "feature.colour"},
    {"body.unhide", "body.show"},
}};

// Words for the view, kept apart from kVerbs: runs() doesn't search this table, so line() won't
// take these words as verbs.
constexpr std::array<Usage, 14> kViewWords = {{
    {"planes", "on|off: hide or show the origin planes (Top, Front, Right)", "view planes off"},
    {"plane", "Top|Front|Right on|off: hide or show one origin plane", "view plane Top off"},
    {"style", "shaded-edges|shaded|hidden-lines|wireframe: the display style", "view style wireframe"},
    {"orient", "front|back|left|right|top|bottom|iso|home|previous: the view direction, fitted", "view orient iso"},
    {"fit", "fit everything shown in the view", "view fit"},
    {"zoom", "in|out", "view zoom in"},
    {"turn", "<degrees around> <degrees up>: orbit the view", "view turn 30 0"},
    {"pan", "<x> <y>: move the view across (points on screen)", "view pan 100 0"},
    {"normal", "<flat face r7>: look straight at it", "view normal r7"},
    {"projection", "perspective|orthographic", "view projection perspective"},
    {"section", "Top|Front|Right|<flat face r7> [offset mm] | off: the user's section view", "view section Front 10"},
    {"colour-by-part", "on|off: one colour each part, to tell them apart", "view colour-by-part on"},
    {"badges", "selection|always|never: an assembly's motion badges", "view badges always"},
    {"panels", "toolbar|navigator|inspector on|off, model|notes, or theme light|dark|system",
     "view panels navigator off"},
}};

}  // namespace

// The span points at a constant with static storage, so a caller may keep it for as long as the
// program runs.
std::span<const Usage> verbs() { return kVerbs; }

// Maps a typed word to the verb the branches compare against. An unmapped word comes back as the
// same view, so the caller's text must outlive the result.
std::string_view verb_named(std::string_view word) {
  for (const auto& [spelling, verb] : kSpellings)
    if (spelling == word) return verb;
  // An unknown word passes through unchanged rather than failing; telling known from unknown is
  // left to runs().
  return word;
}

// Other spellings count as known because the word is mapped first: "face.color" becomes
// "face.colour", which has a row.
bool runs(std::string_view verb) {
  const std::string_view named = verb_named(verb);
  return std::ranges::any_of(kVerbs, [&](const Usage& row) { return row.call == named; });
}

std::span<const Usage> view_words() { return kViewWords; }

std::expected<std::string, std::string> line(ombric_part::part::Part& part, const engine::agent::Invocation& line) {
  // The parameter hides the function's name, so the call has to be qualified. The empty Resolver
  // goes on to the verbs that look up items.
  return agent_look::line(part, line, engine::agent::Resolver{});
}

// Runs one verb on the part and answers with the label of what was done, or with the reason it
// wasn't. Folder, parameter and rollback verbs, config.use and config.add are handled here; the
// rest fall through to part_line().
std::expected<std::string, std::string> line(ombric_part::part::Part& part, const engine::agent::Invocation& line,
                                             const engine::agent::Resolver& resolve) {
  // Held as a string so that the error texts below can be joined to it. Errors therefore name the
  // mapped verb, not the spelling that was typed.
  const std::string verb(verb_named(line.id));
  if (!runs(verb)) return std::unexpected("no verb " + verb);
  // When a key is given twice, the first one counts. An empty value is still a value; only a
  // missing key gives nullopt.
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : line.args)
      if (k == key) return v;
    return std::nullopt;
  };
  const auto need = [&](std::string_view key) -> std::expected<std::string, std::string> {
    if (auto v = value(key)) return std::move(*v);
    return std::unexpected(verb + " needs " + std::string(key) + "=");
  };
  const auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  // Both arguments are read before the part is touched, so a line without to= changes nothing.
  if (verb == "folder.rename" || verb == "param.rename") {
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    const auto to = need("to");
    if (!to) return std::unexpected(to.error());
    if (verb == "folder.rename") {
      if (auto done = part.rename_folder(*name, *to); !done) return std::unexpected(done.error());
      return "Rename folder " + quoted(*name) + " \u2192 " + quoted(*to);
    }
    if (auto done = part.rename_param(*name, *to); !done) return std::unexpected(done.error());
    return "Rename " + quoted(*name) + " to " + quoted(*to);
  }
  if (verb == "folder.remove") {
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    if (auto done = part.remove_folder(*name); !done) return std::unexpected(done.error());
    return "Remove folder " + quoted(*name);
  }
  if (verb == "param.delete_unused") {
    // The list is taken once, before the first removal, and the loop works through that list
    // without asking again. An empty list is an error, so the caller isn't told of a change that
    // didn't happen.
    const auto unused = part.unused_params();
    if (unused.empty()) return std::unexpected(std::string("Every parameter is in use \u00b7 nothing to delete"));
    for (const auto& name : unused)
      if (auto done = part.remove_param(name); !done) return std::unexpected(done.error());
    if (unused.size() == 1) return "Delete " + quoted(unused.front());
    return "Delete " + std::to_string(unused.size()) + " unused parameters";
  }
  if (verb == "config.use") {
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    // Both words stand for having no active configuration, which is passed on as nullopt. "none"
    // matches in any case, "Default" only as written here: "NONE" clears the configuration, while
    // "default" is looked up as a name.
    const bool standard = *name == "Default" || base::lower(*name) == "none";
    const auto done = standard ? part.activate_config(std::nullopt) : part.activate_config(*name);
    if (!done) return std::unexpected(done.error());
    return "Configuration \u00b7 " + (standard ? std::string("Default") : *name);
  }
  // Only on=false switches off. Without on= the verb switches on, so "folder.suppress name=Ribs"
  // suppresses.
  const auto switched = [&] { return value("on") != "false"; };
  // "f" and a feature's number ("+" allowed after the f).
  const auto feature = [&](std::string_view word) { return feature_of(part, word); };
  if (verb == "folder.suppress") {
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    if (auto done = part.set_folder_suppressed(*name, switched()); !done) return std::unexpected(done.error());
    return navigator::folders::suppress_label(*name, switched());
  }
  if (verb == "param.key") {
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    if (auto done = part.set_param_key(*name, switched()); !done) return std::unexpected(done.error());
    return design::key_label(*name, switched());
  }
  if (verb == "rollback.set") {
    // A position is an index in the feature list, and the bar stands ahead of the feature at that
    // index. The list's size is thus the end: with f1 to f5 in order, before=f5 gives 4 and
    // end=true gives 5.
    std::size_t position = part.state.features.size();
    // before= is looked at first, so it wins when end=true is given as well.
    if (const auto before = value("before")) {
      const auto id = feature(*before);
      if (!id) return std::unexpected(id.error());
      // The dereference holds because feature_of() returns an id only when part.index() finds it.
      position = *part.index(*id);
    } else if (value("end") != "true") {
      return std::unexpected(verb + " needs before=f3 or end=true");
    }
    part.set_rollback(position);
    return navigator::design::roll_label(part, position);
  }
  if (verb == "folder.new") {
    const auto ids = need("ids");
    if (!ids) return std::unexpected(ids.error());
    // Starting values that the first id replaces: the list's size is above every index and 0 is
    // below none, so min and max both take that id's index.
    std::size_t first = part.state.features.size(), last = 0;
    std::string_view rest = *ids;
    // Finds the lowest and highest index among the ids, in whatever order they were typed. With f3
    // at index 2 and f4 at index 3, "f4,f3" gives first 2 and last 3. The body runs at least once
    // and leaves on a bad id, so both are valid indexes afterwards.
    while (true) {
      const std::size_t comma = rest.find(',');
      // On the last piece comma is npos, and substr then takes all that is left. An empty piece,
      // as after a trailing comma, is no feature and ends the line with an error.
      const auto id = feature(base::trim(rest.substr(0, comma)));
      if (!id) return std::unexpected(id.error());
      const std::size_t at = *part.index(*id);
      first = std::min(first, at);
      last = std::max(last, at);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    const auto name = need("name");
    if (!name) return std::unexpected(name.error());
    const auto& features = part.state.features;
    // Only the two ends of the run are handed over, so the ids typed between them have no effect
    // of their own.
    if (auto done = part.add_folder(*name, features[first].id, features[last].id); !done)
      return std::unexpected(done.error());
    return "Add to new folder " + quoted(*name);
  }
  if (verb == "config.add") {
    const auto written = need("name");
    if (!written) return std::unexpected(written.error());
    // Trimmed before the checks, so that " Short " is compared, stored and shown as "Short".
    const std::string name(base::trim(*written));
    // "Default" is reserved because config.use reads it as no configuration. Both checks come
    // before set_config(), which is therefore not called for a name already there.
    if (name == "Default" || part.state.configs->contains(name))
      return std::unexpected(name + " is a configuration already \u00b7 pick another name");
    // The configuration is created empty first, since the next step activates it by name.
    if (auto done = part.set_config(name, {}); !done) return std::unexpected(done.error());
    if (auto done = part.activate_config(std::string_view(name)); !done) return std::unexpected(done.error());
    return "Add configuration " + quoted(name);
  }
  // The test is on the outer optional only: it is empty when part_line() doesn't handle the verb.
  // A verb that ran and failed is a filled optional holding an error, and that error is returned
  // as it is.
  if (auto done = part_line(part, line, resolve)) return std::move(*done);
  return std::unexpected("no verb " + verb);
}

}  // namespace tarnel_fe::state::agent_look
