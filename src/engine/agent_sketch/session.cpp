// Opening the agent's sketch on a plane, a flat face or a feature (or reopening a sketch feature), closing
// it into the part with the answer line, the sketch call table and the readers every sketch call uses.
#include <array>

#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/sketch/finish.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using ombric_part::part::Part;
namespace fk = ombric_part::feature;
using Item = agent::Item;
using ombric_sketch::freedom::FreedomState;

// is_sketch and described both search this table by the call's name, so the order of rows doesn't
// matter to them. The array's size is written out and has to grow with each new row.
constexpr std::array<agent::Usage, 31> kTable = {{
    {"part.sketch", "on=Top|Front|Right|f5|r7 [offset] [name]: opens a sketch; $n is it", "part.sketch on=Top name=Base"},
    {"sketch.edit", "id: reopens a finished sketch (its curves e7, p9, d12)", "sketch.edit id=f4"},
    {"sketch.line", "from to [length] [construction=true]", "sketch.line from=0,0 to=60,0"},
    {"sketch.polyline", "points (x,y x,y ...) [close=true]", "sketch.polyline points=0,0 60,0 60,40 close=true"},
    {"sketch.rectangle", "from to | corner width height", "sketch.rectangle corner=0,0 width=60 mm height=40 mm"},
    {"sketch.rectangle.centre", "center width height | center corner",
     "sketch.rectangle.centre center=0,0 width=60 mm height=40 mm"},
    {"sketch.circle", "center d|r (a dimension) | through (no dimension)", "sketch.circle center=5,5 d=3.4 mm"},
    {"sketch.arc", "center from to [r] | from to through", "sketch.arc center=0,0 from=10,0 to=0,10"},
    {"sketch.arc.tangent", "id (a line or arc's end: $2.e) to", "sketch.arc.tangent id=$2.e to=70,10"},
    {"sketch.slot", "from to width [length] (arc centres)", "sketch.slot from=0,0 to=20,0 width=6 mm"},
    {"sketch.point", "at", "sketch.point at=5,5"},
    {"sketch.construction", "ids [on=false]", "sketch.construction ids=$2"},
    {"sketch.coincident", "ids (points; a point and a curve; two circles)", "sketch.coincident ids=$2.e,$3.s"},
    {"sketch.horizontal", "ids (lines, or two points)", "sketch.horizontal ids=$2"},
    {"sketch.vertical", "ids (lines, or two points)", "sketch.vertical ids=$2"},
    {"sketch.parallel", "ids (two lines)", "sketch.parallel ids=$2,$3"},
    {"sketch.perpendicular", "ids (two lines)", "sketch.perpendicular ids=$2,$3"},
    {"sketch.tangent", "ids (a line or round, and a round)", "sketch.tangent ids=$2,$3"},
    {"sketch.equal", "ids (lines, or circles and arcs)", "sketch.equal ids=$3,$4,$5"},
    {"sketch.concentric", "ids (two circles or arcs)", "sketch.concentric ids=$2,$3"},
    {"sketch.midpoint", "ids (a point, a line)", "sketch.midpoint ids=$3.c,$2.1"},
    {"sketch.collinear", "ids (two lines)", "sketch.collinear ids=$2,$3"},
    {"sketch.symmetric", "ids (two points or curves, then the line between)", "sketch.symmetric ids=$3,$4,$2"},
    {"sketch.fix", "ids (points; a curve fixes its points)", "sketch.fix ids=$2.s"},
    {"sketch.dimension", "ids [value] [dx dy] [kind=radius|diameter|h|v] [name] [driven=true]",
     "sketch.dimension ids=o,$3.c dx=5 mm dy=5 mm"},
    {"sketch.dimension.suggest", "(fully define what is left, measured as drawn)", "sketch.dimension.suggest"},
    {"sketch.driven_driving", "ids (dimensions)", "sketch.driven_driving ids=d12"},
    {"sketch.offset", "ids distance [side=out|in|x,y]", "sketch.offset ids=$2 distance=2 mm"},
    {"sketch.mirror_symmetric", "ids axis", "sketch.mirror_symmetric ids=$3 axis=$2"},
    {"sketch.trim", "id at (trims the piece at x,y; .extend extends it)", "sketch.trim id=e7 at=10,0"},
    {"sketch.project", "from (faces or edges) [construction=false]", "sketch.project from=r7"},
}};

// Calls that is_sketch accepts but that have no usage row, so described gives nothing for them.
constexpr std::array<std::string_view, 5> kMore = {"sketch.tool", "sketch.trim.extend", "sketch.insert",
                                                   "sketch.delete", "sketch.unlink"};

// index is written only when the feature is found. The pointer leads into the part's own feature
// list, so use it before anything changes that list.
const fk::Feature* feature_in(const Part& part, std::uint64_t id, std::size_t* index = nullptr) {
  for (std::size_t i = 0; i < part.state.features.size(); ++i)
    if (part.state.features[i].id == id) {
      if (index != nullptr) *index = i;
      return &part.state.features[i];
    }
  return nullptr;
}

// The feature has a result that built.
bool built(const Part& part, std::uint64_t id) {
  // Results are matched to features by position, not by id. A feature past the end of the results
  // has none yet and counts as not built.
  std::size_t index = 0;
  if (feature_in(part, id, &index) == nullptr || index >= part.results.size()) return false;
  return std::holds_alternative<ombric_part::part::Status::Ok>(part.results[index].status.value);
}

// The bodies after the last feature, or an empty span when there is no result or it has no bodies.
// The span only views the part's data, so it must be used before the part is rebuilt.
std::span<const cadkernel::topo::Solid> last_bodies(const Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// Finds the feature named by id=, which must be "f" and a whole number, as in f4, and must be a
// sketch. A bad form, an unknown id and a feature of another kind all get the same refusal.
std::expected<Open, std::string> reopen(Part& part, const Invocation& line, std::uint64_t number) {
  const auto id_text = need(line, "id");
  if (!id_text) return std::unexpected(id_text.error());
  const auto refused = [&] {
    return std::unexpected("id=" + *id_text + ": no sketch " + *id_text + " on this design");
  };
  if (!id_text->starts_with('f')) return refused();
  const auto id = base::parse_whole<std::uint64_t>(std::string_view(*id_text).substr(1));
  if (!id) return refused();
  const auto* feature = feature_in(part, *id);
  if (feature == nullptr || feature->kind.as<fk::FeatureKind::Sketch>() == nullptr) return refused();
  auto session = ombric_core::sketch_mode::SketchSession::begin(part, *id);
  if (!session) return std::unexpected(session.error());
  // mode 1 and the feature id go together: close reads them to put the result back into this
  // feature instead of adding one. reopened lets targets accept names such as "f4.e7".
  return Open{.session = std::move(*session),
              .mode = 1,
              .feature = *id,
              .reopened = true,
              .name = part.feature_label(*id),
              .on = "f" + std::to_string(*id),
              .drawn = {},
              .values = values(part),
              .line = number};
}

// The offset plane, made by the agent's own "part.plane".
std::expected<std::uint64_t, std::string> offset_plane(Part& part, std::string_view on, std::string_view offset,
                                                       const agent::Resolver& resolve) {
  // The plane goes through agent::apply like a call of the agent's own, with the texts of on and
  // offset passed on unread, so their errors come from there.
  const Invocation plane{.id = "part.plane",
                         .args = {{"plane", std::string(on)}, {"offset", std::string(offset)}},
                         .actor = {}};
  const auto applied = agent::apply(part, plane, resolve);
  if (!applied) return std::unexpected(applied.error());
  // A call can succeed without naming a feature; there is then nothing to place the sketch on.
  if (!applied->feature) return std::unexpected(std::string("the offset plane wasn't made"));
  return *applied->feature;
}

}  // namespace

bool is_sketch(std::string_view call) {
  for (const auto& row : kTable)
    if (row.call == call) return true;
  for (const auto word : kMore)
    if (word == call) return true;
  return false;
}

std::optional<agent::Usage> described(std::string_view call) {
  for (const auto& row : kTable)
    if (row.call == call) return row;
  return std::nullopt;
}

// Returns a copy of the value, so the result doesn't depend on the life of the invocation. A key
// that is present but empty is accepted.
std::expected<std::string, std::string> need(const Invocation& line, std::string_view key) {
  if (const auto value = arg(line.args, key)) return std::string(*value);
  return std::unexpected(line.id + " needs " + std::string(key) + "=");
}

// Has three outcomes: an absent key gives an empty optional and is no error, a readable text gives
// its value, and an unreadable one is refused with the key and text in front of the reason.
// Callers must check both the expected and the optional inside it.
std::expected<std::optional<params::FieldValue>, std::string> size(const Part& part, const Args& args,
                                                                   std::string_view key, params::Kind kind) {
  const auto text = arg(args, key);
  if (!text) return std::optional<params::FieldValue>{};
  auto read = params::field_entry(part, *text, kind);
  if (!read) return std::unexpected(std::string(key) + "=" + std::string(*text) + ": " + read.error());
  return std::optional<params::FieldValue>{std::move(*read)};
}

// Collects the part's units and parameters for a sketch's expressions. The result is a snapshot:
// open and reopen take it once, so parameters changed later don't show in an Open that already
// exists.
Values values(const Part& part) {
  Values out;
  out.unit = part.state.meta.units;
  for (const auto& [name, result] : part.param_quantities()) {
    // A parameter without a result is left out, so it is simply unknown to the sketch. One without
    // a dimension gets the default Dim.
    if (!result) continue;
    const auto dim = result->dim.value_or(ombric_part::params::Dim{});
    out.params.emplace(name, ombric_expr::quantity::Quantity{result->value, {dim.length, dim.angle}});
  }
  return out;
}

std::expected<Open, std::string> open(Part& part, const Invocation& line, std::uint64_t number,
                                      const agent::Resolver& resolve) {
  // Results must be current before anything below reads them, since built and last_bodies judge
  // planes and faces by them.
  agent_feature::up_to_date(part);
  if (line.id == "sketch.edit") return reopen(part, line, number);
  // on= wins over plane=, and with neither the sketch goes on Top.
  std::string on = std::string(arg(line.args, "on").value_or(arg(line.args, "plane").value_or("Top")));
  const auto picked = agent::item(part, on, resolve);
  if (!picked) return std::unexpected(picked.error());
  const auto no_plane = [&] {
    return std::unexpected("on=" + on +
                           ": not a plane or a flat face to sketch on (Top, Front, Right, a plane or sketch f5, a "
                           "flat face r7)");
  };
  fk::Placement placement;
  // Sets placement only if the feature's own result is Ok; a feature that failed or has no result
  // leaves placement untouched and leads to the refusal.
  const auto feature_placement = [&](std::uint64_t id) -> bool {
    if (!built(part, id)) return false;
    placement = fk::Placement::Datum{id};
    return true;
  };
  // Each kind of item ends in a placement or in no_plane. A standard plane needs no check, a datum
  // plane, feature or sketch must have built, and a picked face must be flat.
  if (const auto* plane = std::get_if<Item::Plane>(&picked->value)) {
    if (const auto* standard = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&plane->plane.value))
      placement = ombric_core::form::StandardPlane::placement(standard->plane.value);
    else if (!feature_placement(std::get<ombric_core::selection::item::PlaneItem::Datum>(plane->plane.value).feature))
      return no_plane();
  } else if (const auto* pick = std::get_if<Item::Pick>(&picked->value)) {
    const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value);
    // face_plane gives a plane only for a face it finds flat in the last bodies, so edges, curved
    // faces and faces no longer there are all refused here.
    if (face == nullptr || !ombric_part::refs::face_plane(last_bodies(part), face->face)) return no_plane();
    placement = fk::Placement::Face{face->face};
  } else if (const auto* feature = std::get_if<Item::Feature>(&picked->value)) {
    if (!feature_placement(feature->id)) return no_plane();
  } else if (const auto* sketch = std::get_if<Item::Sketch>(&picked->value)) {
    if (!feature_placement(sketch->id)) return no_plane();
  } else {
    return no_plane();
  }
  // The offset comes after the checks above, so an unfit on= is refused before a plane is added to
  // the part. The new plane then replaces the placement found for on=.
  if (const auto offset = arg(line.args, "offset")) {
    const auto made = offset_plane(part, on, *offset, resolve);
    if (!made) return std::unexpected(made.error());
    // The part has just gained a feature, so it is brought up to date again before the session
    // starts on that plane.
    agent_feature::up_to_date(part);
    placement = fk::Placement::Datum{*made};
    // The answer line then names the new plane with a leading "+", so with feature 9 the text
    // after "on" begins "+f9".
    on = "+f" + std::to_string(*made) + " " + part.feature_label(*made);
  }
  auto session = ombric_core::sketch_mode::SketchSession::start(part, placement);
  if (!session) return std::unexpected(session.error());
  std::string name = std::string(arg(line.args, "name").value_or(""));
  // Only a missing name= gets a generated name; a given one is kept as written, even when it is
  // empty.
  if (!arg(line.args, "name")) name = generic::next_name(part, "sketch");
  // mode 0 with feature 0 marks a new sketch, for which close passes no edited id.
  return Open{.session = std::move(*session),
              .mode = 0,
              .feature = 0,
              .reopened = false,
              .name = std::move(name),
              .on = std::move(on),
              .drawn = {},
              .values = values(part),
              .line = number};
}

// Takes the Open by value, so the session ends with this call whether or not the part accepts the
// sketch. The new or edited feature is made by join, and the rest builds the answer line.
std::expected<Closed, std::string> close(Part& part, Open open) {
  const Sketch& sketch = open.sketch();
  // The solver runs on a copy that serves only the definition and the list of what moves. The
  // sketch handed to join is the session's own.
  Sketch solved = sketch;
  const auto report = ombric_sketch::solver::solve(solved, ITERATIONS, TOLERANCE);
  const auto definition = report.definition();
  // An empty sketch is refused before join, so the part gets no feature from it.
  if (sketch.entities.empty() && sketch.points.empty())
    return std::unexpected(open.name + " is empty: draw a profile in it");
  using ombric_core::sketch_mode::SketchSession;
  SketchSession& session = open.session;
  // edited decides between the two uses: a feature id replaces that sketch, and nullopt adds a new
  // one. The session must stay whole until here, as its placement, links and parameters go along.
  const auto id = tarnel_fe::sketch::join(
      part, tarnel_fe::sketch::Joined{.edited = open.mode == 1 ? std::optional<std::uint64_t>(open.feature) : std::nullopt,
                                      .name = open.name,
                                      .sketch = sketch,
                                      .placement = session.placement,
                                      .links = session.live_links(),
                                      .params = session.params});
  if (!id) return std::unexpected(id.error());

  std::string lines;
  // Each line of the call is listed with what it made, as in "$2=e1,p3,d4". Constraints of every
  // sort take the letter d, the same letter by which plain finds them.
  for (const auto& d : open.drawn) {
    std::string ids;
    const auto add = [&](char letter, std::uint64_t i) {
      if (!ids.empty()) ids += ",";
      ids += letter;
      ids += std::to_string(i);
    };
    for (const auto i : d.curves)
      if (sketch.entities.contains(i)) add('e', i);
    for (const auto i : d.points)
      if (sketch.points.contains(i)) add('p', i);
    for (const auto i : d.constraints)
      if (sketch.constraints.contains(i)) add('d', i);
    if (ids.empty()) continue;
    if (!lines.empty()) lines += " ";
    lines += "$" + std::to_string(d.line) + "=" + ids;
  }
  if (!lines.empty()) lines += " \u00b7 ";

  std::string state;
  if (std::holds_alternative<ombric_sketch::solver::Definition::FullyDefined>(definition.kind)) {
    state = "fully defined";
  } else if (const auto* under = std::get_if<ombric_sketch::solver::Definition::UnderDefined>(&definition.kind)) {
    // A curve or point the analysis says nothing about counts as moving; only an explicit Fixed
    // takes it off the list.
    const auto moves = [](const auto& freedom, std::uint64_t which) {
      const auto* f = freedom.get(which);
      return f == nullptr || f->state != FreedomState::Fixed;
    };
    std::vector<std::string> moving;
    // Construction curves are passed over. Points are listed only when no other curve moves, and
    // point 0 is skipped because it is the origin.
    for (const auto i : solved.entities.ids)
      if (!solved.construction.contains(i) && moves(report.analysis.entities, i)) moving.push_back("e" + std::to_string(i));
    if (moving.empty())
      for (const auto i : solved.points.ids)
        if (i != 0 && moves(report.analysis.points, i)) moving.push_back("p" + std::to_string(i));
    state = "under defined, " + std::to_string(under->dof) + " DOF";
    if (!moving.empty()) {
      state += ": ";
      // At most six names are written and the rest are counted: with e1 to e8 moving the text is
      // "e1,e2,e3,e4,e5,e6 +2 move".
      for (std::size_t k = 0; k < moving.size() && k < 6; ++k) state += (k == 0 ? "" : ",") + moving[k];
      if (moving.size() > 6) state += " +" + std::to_string(moving.size() - 6);
      state += " move";
    }
  } else {
    // Other definitions have no list of moving parts and show just their label in lower case.
    state = base::lower(definition.label());
  }
  return Closed{*id, "f" + std::to_string(*id) + " " + open.name + " on " + open.on + ": " + lines + state};
}

// Puts the path as the caller gave it in front of the reason, in the same key=value form as the
// other refusals.
std::string file_refused(std::string_view path, const cadkernel::vfs::IoError& error) {
  return "file=" + std::string(path) + ": " + ombric_core::messages::io_why(error);
}

}  // namespace tarnel_fe::engine::agent_sketch
