// The agent's readings and markup: measure (the readout of one or two r ids), section (the cut areas of a
// plane through the part, with a picture of the cut), and markup (the front tab's view with the user's
// marks sent as a picture and a prompt, the marks cleared after, Esc in markup, and the markup command).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "agent_small.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/measure.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/asm/mate.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/engine/shot.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/markup.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::state {

namespace markup {

// One mark in words. `from` is read for an arrow alone, and a missing end reads "nothing": an
// arrow with no tail hit and its head on r7 gives "arrow from nothing to r7".
std::string mark_words(MarkTool tool, std::optional<std::string_view> on, std::optional<std::string_view> from) {
  std::string out;
  switch (tool) {
    case MarkTool::Pen:
      out = "pen over ";
      break;
    case MarkTool::Cloud:
      out = "cloud around ";
      break;
    case MarkTool::Arrow:
      out = "arrow from " + std::string(from.value_or("nothing")) + " to ";
      break;
  }
  return out + std::string(on.value_or("nothing"));
}

// The one-line note in brackets that goes with the picture. The path and the design are there
// every time, while an empty list of picks or marks drops its whole part. Picks r3 and r7 with one
// pen mark read "[looking at <path> · selected: r3, r7 · marked: pen over r3 · design <name> d1]
// ", with a space after the bracket.
std::string prompt(std::string_view looking_at, std::span<const std::string> picks,
                   std::span<const std::string> marks, std::string_view design) {
  // With no space in the text, find gives npos and the whole text is kept. Picks are cut to their
  // id here, but marks are taken as given, so the caller shortens them first.
  const auto first_word = [](std::string_view text) { return agent::safe(text.substr(0, text.find(' '))); };
  std::vector<std::string> parts{"looking at " + agent::safe(looking_at)};
  if (!picks.empty()) {
    std::string joined;
    for (const auto& pick : picks) joined += (joined.empty() ? "" : ", ") + first_word(pick);
    parts.push_back("selected: " + joined);
  }
  if (!marks.empty()) {
    std::string joined;
    for (const auto& mark : marks) joined += (joined.empty() ? "" : ", ") + agent::safe(mark);
    parts.push_back("marked: " + joined);
  }
  parts.push_back("design " + agent::safe(design));
  std::string out = "[";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : " \u00b7 ") + parts[i];
  return out + "] ";
}

}  // namespace markup

namespace {

using agent::refused;
using agent::Reply;
namespace shot = engine::shot;
using cadkernel::math::Vec3;

std::string joined_lines(std::span<const std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

}  // namespace

// Reads out one or two r ids. The ids index the list minted for this design, so the same number
// can mean another thing in another design. An assembly is measured from its scene, a part from
// the geometry behind its picks.
agent::Reply AppState::agent_measure(std::span<const std::string_view> positional, DocId design) {
  if (positional.empty() || positional.size() > 2)
    return refused("measure takes one id or two (r ids from find)", "ombric measure r3 r7");
  const auto minted_at = agent.minted.find(design);
  // A design with nothing minted counts as 0, so each id is refused in the loop before minted_at,
  // which would then be end(), is read.
  const std::size_t count = minted_at == agent.minted.end() ? 0 : minted_at->second.size();
  std::vector<agent::Item> items;
  for (const std::string_view word : positional) {
    const auto n = agent_see::id_number(word, 'r');
    // Ids start at 1 and the list at 0: r1 is index 0, and with three items minted r3 is the last
    // one taken.
    if (!n || *n < 1 || *n > count)
      return refused(agent::safe(word) + ": measure takes r ids", "ombric find <words> (or find --of c2 on an assembly)");
    items.push_back(minted_at->second[*n - 1]);
  }
  constexpr std::string_view kOther = "ombric find <words>, then measure other ids";
  const auto assembly = assemblies.find(design);
  if (assembly != assemblies.end() && assembly->second) {
    const engine::asm_::AsmDoc& doc = *assembly->second;
    std::vector<engine::asm_::mate::Pick> picks;
    for (const auto& item : items) {
      if (const auto* p = std::get_if<agent::Item::OccurrencePick>(&item.value))
        picks.push_back(engine::asm_::mate::Pick{p->path, p->connector});
    }
    if (!doc.scene) return refused("can't measure that: " + agent::safe(doc.still_opening()), kOther);
    // Two layers come back: an empty optional means there was nothing to measure, an error inside
    // it means the measuring failed and says why. Both must be checked before the lines are read.
    const auto measured = doc.measured(picks);
    if (!measured) return refused("can't measure that: nothing to measure", kOther);
    if (!*measured) return refused("can't measure that: " + agent::safe(measured->error()), kOther);
    return Reply::ok(joined_lines((*measured)->lines));
  }
  auto got = design_part(design);
  if (!got) return std::move(got.error());
  std::vector<ombric_core::selection::Pick> picks;
  for (const auto& item : items) {
    if (const auto* p = std::get_if<agent::Item::Pick>(&item.value)) picks.push_back(p->pick);
  }
  const auto readout = ombric_core::measure::part(**got, picks);
  if (!readout) return refused("can't measure that: " + agent::safe(readout.error()), kOther);
  return Reply::ok(joined_lines(readout->rows));
}

// Finds the plane, moves it by the offset, sums the cut area of each body, then has the picture
// drawn with the same plane. A bad plane or offset refuses the command; after that the reply is
// ok, even when the plane cuts nothing or the picture is refused.
agent::Reply AppState::agent_section(const agent::Args& args, std::string_view cwd, DocId design) {
  // 1.
  auto got = design_part(design);
  if (!got) return std::move(got.error());
  const ombric_part::part::Part part = (*got)->detached();
  // 2. The plane.
  constexpr std::string_view kExample = "ombric section Top --offset 10 mm";
  if (args.positional.empty())
    return refused("section needs a plane: Top, Front, Right or a flat face r7", kExample);
  const std::string_view word = args.positional.front();
  // The three named planes go through the origin, so the point stays zero and the normal alone
  // tells them apart. The names match exactly, capitals included; other words are looked up as an
  // item.
  Vec3 point{}, normal{};
  if (word == "Top") {
    normal = {0, 0, 1};
  } else if (word == "Front") {
    normal = {0, 1, 0};
  } else if (word == "Right") {
    normal = {1, 0, 0};
  } else {
    const auto minted_at = agent.minted.find(design);
    const std::span<const agent::Item> minted = minted_at != agent.minted.end()
                                                    ? std::span<const agent::Item>(minted_at->second)
                                                    : std::span<const agent::Item>();
    const engine::agent::Resolver resolve = [&](const ombric_part::part::Part& p, std::string_view w) {
      return agent::look_up(p, minted, {}, w);
    };
    const auto item = engine::agent::item(part, word, resolve);
    // Each step passes null on, so a word that names nothing, an item that isn't a pick and a pick
    // that isn't a face end in the same refusal.
    const auto* pick = item ? std::get_if<agent::Item::Pick>(&item->value) : nullptr;
    const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
    if (face == nullptr)
      return refused(agent::safe(word) + ": a section is cut by Top, Front, Right or a flat face", "ombric section Top");
    std::span<const cadkernel::topo::Solid> bodies;
    // The last feature's result holds the bodies as they stand now. With no results, or no bodies
    // in the last one, the span stays empty and face_plane decides what to answer.
    if (!part.results.empty() && part.results.back().bodies) bodies = *part.results.back().bodies;
    const auto plane = ombric_part::refs::face_plane(bodies, face->face);
    if (!plane) return refused(agent::safe(word) + ": " + agent::safe(plane.error()), "a flat face, or Top, Front, Right");
    point = {plane->origin.x, plane->origin.y, plane->origin.z};
    normal = {plane->normal.x, plane->normal.y, plane->normal.z};
  }
  // 3. The offset, in the design's unit.
  const double factor = ombric_part::feature::mm_per_unit(part.state.meta.units);
  double offset = 0.0;
  if (const auto given = args.flag("--offset")) {
    const auto read = engine::params::field_entry(part, *given, engine::params::Kind::Length);
    if (!read) return refused("--offset " + agent::safe(*given) + ": " + agent::safe(read.error()), kExample);
    offset = read->value;
  }
  // 4. The cutting frame at the moved point.
  const Vec3 n = normal.unit();
  point = point + n * offset;
  // The frame needs a direction lying in the plane. A cross product with an axis parallel to n
  // would be zero and have no unit, so a normal close to X is crossed with Y instead. Top gives
  // (0,1,0) from the X axis, Right gives (0,0,1) from the Y axis.
  const Vec3 hint = (std::abs(n.x) < 0.9 ? n.cross({1, 0, 0}) : n.cross({0, 1, 0})).unit();
  const cadkernel::math::Frame frame = cadkernel::math::Frame::new_(point, n, hint);
  // 5. Each part's cut area.
  std::vector<std::string> lines;
  double total = 0.0;
  const ombric_part::part::FeatureResult* last = part.results.empty() ? nullptr : &part.results.back();
  if (last != nullptr && last->bodies) {
    const auto& solids = *last->bodies;
    // Solids and keys are matched by index, so the loop ends with the shorter list and
    // body_keys[i] stays in range.
    for (std::size_t i = 0; i < solids.size() && i < last->body_keys.size(); ++i) {
      const auto cut = cadkernel::query::half_space(solids[i], frame);
      // A body whose cut fails, or leaves no piece, gets no line and adds nothing to the total.
      // The other bodies are still measured.
      if (!cut || !*cut) continue;
      const cadkernel::topo::Solid& piece = **cut;
      // The faces of the piece that lie on the cutting plane are the cut itself; their area is
      // what gets reported.
      const std::vector<std::size_t> on = cadkernel::query::faces_on_plane(piece, frame);
      if (on.empty()) continue;
      cadkernel::math::BBox box;
      bool any = false;
      for (const Vec3& v : piece.vertices) {
        box.min = {std::min(box.min.x, v.x), std::min(box.min.y, v.y), std::min(box.min.z, v.z)};
        box.max = {std::max(box.max.x, v.x), std::max(box.max.y, v.y), std::max(box.max.z, v.z)};
        any = true;
      }
      // The mesh tolerance follows the size of the piece: a diagonal of 50 gives 0.005. The floor
      // of 1e-5 takes over for tiny pieces, and also when there are no vertices to make a box
      // from.
      const double chord = any ? std::max(1e-4 * (box.max - box.min).length(), 1e-5) : 1e-5;
      // The binary search needs the face indexes in rising order. The lambda holds `on` by
      // reference, so it must not be used after this pass of the loop.
      const auto accept = std::make_shared<const std::function<bool(std::size_t)>>(
          [&on](std::size_t f) { return std::ranges::binary_search(on, f); });
      // Just the accepted faces are meshed, so the mesh area is the cut area and not the whole
      // skin of the piece. A curved outline is measured to within the chord tolerance.
      const auto mesh = cadkernel::tess::tessellate_faces_with(piece, cadkernel::tess::TessParams{chord, 0.35}, accept,
                                                               cadkernel::control::Control{});
      if (!mesh) continue;
      const double area = mesh->area() * factor * factor;
      lines.push_back("b" + last->body_keys[i].display() + " " + agent::safe(part.body_label(last->body_keys[i])) +
                      ": " + agent_more::num(area) + " mm2");
      total += area;
    }
  }
  // 6.
  if (lines.empty()) {
    lines.emplace_back("the plane cuts nothing");
  } else {
    lines.push_back("total " + agent_more::num(total) + " mm2 at " + agent::safe(word) +
                    (offset == 0.0 ? std::string() : " + " + agent_more::num(offset * factor) + " mm"));
  }
  // 7. The picture's planes.
  std::vector<std::array<double, 4>> cuts{{n.x, n.y, n.z, -n.dot(point)}};
  const bool quarter = std::ranges::any_of(args.options, [](const auto& o) { return o.first == "--quarter"; });
  if (quarter) {
    // The second plane stands square to the first and upright. For Top the cross product with Z
    // vanishes, so X is used; Front also gives X, and Right gives (0,-1,0). The constant is taken
    // at the foot of the origin on the first plane, so the second plane passes through that foot.
    Vec3 second = n.cross({0, 0, 1});
    second = second.length() < 1e-6 ? Vec3{1, 0, 0} : second.unit();
    cuts.push_back({second.x, second.y, second.z, -second.dot(n * n.dot(point))});
  }
  // 8. The picture: a refusal's first line only.
  const Reply picture = shot_cut(design, cwd, args.options, std::move(cuts));
  std::string last_line = picture.text;
  // On success the text is kept whole. A refusal may carry a hint on further lines, and those are
  // cut, with a trailing carriage return if there is one.
  if (picture.code != 0) {
    last_line = last_line.substr(0, last_line.find('\n'));
    if (last_line.ends_with('\r')) last_line.pop_back();
  }
  lines.push_back(std::move(last_line));
  return Reply::ok(joined_lines(lines));
}

// ---- markup ----

std::expected<std::pair<std::string, DocId>, std::string> AppState::markup_send() {
  document::Document* doc = front_doc();
  if (doc == nullptr) return std::unexpected(std::string("Save the part to get started"));
  const bool is_assembly = doc->model.kind == tarnel_fe::model::ModelKind::Assembly;
  // 1.
  const auto* record = files.record(doc->id);
  if (record == nullptr || !record->path)
    return std::unexpected(std::string(is_assembly ? "Save the assembly to get started" : "Save the part to get started"));
  // 2. The longer side 1024 pixels, never more than twice the view.
  double w = doc->view_size[0], h = doc->view_size[1];
  // Written as "not above zero" so that NaN falls back to 1024 by 768 as well.
  if (!(w > 0) || !(h > 0)) w = 1024, h = 768;
  // A view of 1600x900 is scaled by 0.64 to 1024x576. A view of 400x300 would need 2.56, is held
  // at 2, and comes out as 800x600.
  const double s = std::min(1024.0 / std::max(w, h), 2.0);
  const auto side = [&](double v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v * s))); };
  const std::uint32_t width = side(w), height = side(h);
  // 3-4.
  ombric_core::camera::Camera camera =
      viewport::gpu::core_camera(doc->camera, static_cast<float>(width), static_cast<float>(height), std::nullopt);
  std::vector<shot::Ink> ink;
  for (const auto& stroke : doc->markup.strokes) {
    shot::Ink mark;
    for (const auto& p : stroke.points) mark.points.push_back({p[0], p[1], p[2]});
    mark.arrow = stroke.tool == markup::MarkTool::Arrow;
    ink.push_back(std::move(mark));
  }
  // 5. What the picture shows.
  shot::View view;
  const auto assembly = assemblies.find(doc->id);
  if (assembly != assemblies.end() && assembly->second) {
    const auto& scene = assembly->second->scene;
    if (!scene) return std::unexpected(doc->name + " has nothing built to show yet");
    camera.scene_centre = scene->centre;
    camera.scene_radius = std::max(1.0, scene->radius);
    // An assembly view gets an empty part and an empty scene, so neither pointer is null; what is
    // seen comes from view.assembly.
    view.part = std::make_shared<const ombric_part::part::Part>(ombric_part::part::Part::new_());
    view.scene = std::make_shared<const ombric_core::scene::Scene>();
    view.assembly = scene;
  } else if (const auto* engine = design::design_of(*this, doc->id)) {
    // A detached part is held by the view, which outlives this call: it is handed to `shots` at
    // the end.
    const auto part = std::make_shared<const ombric_part::part::Part>(engine->part().detached());
    view.part = part;
    view.scene = engine->scene ? engine->scene : std::make_shared<const ombric_core::scene::Scene>();
    if (const auto box = view.scene->bbox()) camera.scene_centre = (box->min + box->max) * 0.5;
    // An empty scene has no box, so the centre stays as the camera had it, and the floor keeps the
    // radius above zero.
    camera.scene_radius = std::max(view.scene->radius, 2.220446049250313e-16);
    using K = ombric_core::selection::item::ItemKind;
    for (const auto& item : doc->selection) {
      const K kind = item.kind();
      // Picks, features, sketches and bodies are lit in the picture. Other kinds of selected item
      // are left unlit, though they can still be named in the text.
      const bool lit = std::holds_alternative<agent::Item::Pick>(item.value) || kind == K::Feature ||
                       kind == K::Sketch || kind == K::Body;
      if (lit) view.highlighted.push_back(item);
    }
    for (const std::uint64_t id : part->unconsumed_sketches()) {
      if (auto lines = shot::sketch_lines(*part, id, false)) view.sketches.push_back(std::move(*lines));
    }
    if (doc->section) {
      if (const auto plane = analysis::section_planes(*this)) view.sections.push_back(*plane);
    }
  } else {
    return std::unexpected(doc->name + " isn't a design the agent can read");
  }
  // The camera is copied in here, after its centre and radius are set. A change to `camera` below
  // this line would reach neither the picture nor the probes.
  view.camera = camera;
  view.marks = std::move(ink);
  view.width = width;
  view.height = height;
  // 6.
  const auto png = shot::png(view);
  if (!png) return std::unexpected(png.error());
  // 7. What each mark is on: a pen or cloud at its mean point, an arrow at its head, then its tail.
  const DocId design = doc->id;
  // Names what lies under a point in space. An error means the read failed; an empty optional
  // means the point is off the picture or has nothing under it.
  const auto probe = [&](const Vec3& p) -> std::expected<std::optional<std::string>, std::string> {
    const auto px = view.camera.project(p);
    // The range test comes before the casts, since a negative or NaN value can't be turned into an
    // unsigned pixel. In a picture 1024 wide, 1023.7 becomes pixel 1023 and 1024.0 is out.
    if (!(px.x >= 0 && px.x < width && px.y >= 0 && px.y < height)) return std::nullopt;
    const auto x = static_cast<std::uint32_t>(px.x), y = static_cast<std::uint32_t>(px.y);
    if (view.assembly) {
      const auto under = shot::asm_at(view, x, y);
      if (!under) return std::unexpected(under.error());
      if (!*under || (*under)->empty()) return std::nullopt;
      return shown(design, agent::Item{agent::Item::Occurrence{**under}});
    }
    const auto under = shot::at(view, x, y);
    if (!under) return std::unexpected(under.error());
    if (!*under) return std::nullopt;
    using ombric_core::selection::Pick;
    const Pick pick = std::holds_alternative<ombric_part::feature::FaceRef>(**under)
                          ? Pick(Pick::Face{std::get<ombric_part::feature::FaceRef>(**under)})
                          : Pick(Pick::Edge{std::get<ombric_part::feature::EdgeRef>(**under)});
    return shown(design, agent::Item{agent::Item::Pick{pick}});
  };
  // What one stroke is on, and for an arrow what its tail is on. Both stay empty for a stroke with
  // no points.
  struct Described {
    std::optional<std::string> on, from;
    markup::MarkTool tool;
  };
  std::vector<Described> described;
  for (const auto& stroke : doc->markup.strokes) {
    Described d{std::nullopt, std::nullopt, stroke.tool};
    std::vector<Vec3> probes;
    if (!stroke.points.empty()) {
      if (stroke.tool == markup::MarkTool::Arrow) {
        // The order matters: the first probe fills `on` and the second fills `from`. An arrow is
        // drawn from tail to head, so its head is the last point.
        probes.push_back({stroke.points.back()[0], stroke.points.back()[1], stroke.points.back()[2]});
        probes.push_back({stroke.points.front()[0], stroke.points.front()[1], stroke.points.front()[2]});
      } else {
        Vec3 sum{};
        for (const auto& p : stroke.points) sum = sum + Vec3{p[0], p[1], p[2]};
        // The mean can lie where no ink is, which is what a cloud needs: corners at (0,0,0),
        // (10,0,0), (10,10,0) and (0,10,0) give (5,5,0), the middle of what it goes around.
        probes.push_back(sum * (1.0 / static_cast<double>(stroke.points.size())));
      }
    }
    for (std::size_t k = 0; k < probes.size(); ++k) {
      auto text = probe(probes[k]);
      // One failed read ends the send. No file has been written yet and no number used.
      if (!text) return std::unexpected(text.error());
      (k == 0 ? d.on : d.from) = std::move(*text);
    }
    described.push_back(std::move(d));
  }
  // 8. The picks.
  std::vector<std::string> picks;
  for (const auto& item : doc->selection) {
    if (auto text = shown(design, item)) picks.push_back(std::move(*text));
  }
  // 9-11.
  agent_see::Shots& shots = agent.pictures;
  // The number is taken before the folder and the files are tried, so a write that fails still
  // uses it up and the next send gets a new name.
  const std::string id = "m" + std::to_string(++shots.markup_count);
  auto dir = agent_see::folder(agent.shots);
  if (!dir) return std::unexpected("The picture couldn't be written: " + dir.error());
  const std::filesystem::path path = std::filesystem::path(*dir) / (id + ".png");
  const std::string label = doc->name + " d" + design.slot();
  std::vector<std::string> short_words;
  // The long text, which agent_markup gives back later: a head line, one line for each selected
  // item, then the marks numbered from 1 with their full descriptions. The prompt gets just the
  // first words.
  std::string text = id + " " + path.string() + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     agent::safe(label) + " as the user sees it";
  for (const auto& pick : picks) text += "\nselected " + agent::safe(pick);
  const auto first = [](const std::optional<std::string>& t) {
    return t ? std::optional<std::string>(t->substr(0, t->find(' '))) : std::nullopt;
  };
  for (std::size_t i = 0; i < described.size(); ++i) {
    const auto& d = described[i];
    short_words.push_back(markup::mark_words(d.tool, first(d.on), first(d.from)));
    text += "\nmark " + std::to_string(i + 1) + " " + agent::safe(markup::mark_words(d.tool, d.on, d.from));
  }
  const std::string said = markup::prompt(path.string(), picks, short_words, label);
  // 12. The picture and its text.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected("The picture couldn't be written: " + ec.message());
  std::filesystem::path text_path = path;
  text_path.replace_extension("txt");
  const std::string text_line = text + "\n";
  // The text is written after the picture and only if that worked, so m1.txt isn't written for a
  // picture that failed.
  auto wrote = agent_see::write_own(path.string(), *png);
  if (wrote)
    wrote = agent_see::write_own(text_path.string(), std::span(reinterpret_cast<const std::uint8_t*>(text_line.data()),
                                                               text_line.size()));
  if (!wrote) return std::unexpected("The picture couldn't be written: " + wrote.error());
  // 13.
  shots.keep(id, std::move(view), path.string());
  shots.last_markup = std::move(text);
  return std::pair{said, design};
}

// Ends markup on the front tab once the picture is sent: the strokes go and the tool is put down.
void AppState::markup_sent() {
  document::Document* doc = front_doc();
  if (doc == nullptr) return;
  doc->markup.strokes.clear();
  doc->markup.tool.reset();
}

// Esc works in two steps: the first press clears the strokes and keeps the tool, the next puts the
// tool down. False means there was nothing to undo here.
bool AppState::markup_esc() {
  document::Document* doc = front_doc();
  if (doc == nullptr) return false;
  if (!doc->markup.strokes.empty()) {
    doc->markup.strokes.clear();
    return true;
  }
  const bool was_on = doc->markup.tool.has_value();
  doc->markup.tool.reset();
  return was_on;
}

// Repeats the text of the last send without drawing again. Having none yet is a plain answer, not
// a refusal.
agent::Reply AppState::agent_markup() const {
  if (!agent.pictures.last_markup)
    return Reply::ok("nothing sent: the user sends a picture with Send to Agent (Cmd-L)");
  return Reply::ok(*agent.pictures.last_markup);
}

}  // namespace tarnel_fe::state
