// An agent's assembly call: every line run on a scratch copy of the open assembly, in order, the first
// refusal refusing the whole call; then one solve, and the result as one undo step of the document.
#include <algorithm>
#include <numbers>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/query/explode.hpp"
#include "ombric_assembly/query/interference.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/sentences.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_::agent {

namespace am = ombric_assembly::model;
namespace oa = ombric_assembly::assembly;
namespace ad = ombric_core::assembly_doc;
namespace pv = ombric_assembly::preview;
namespace rd = ombric_assembly::readings;
using cadkernel::math::Vec3;

namespace {

using Answer = std::expected<std::pair<std::string, Made>, std::string>;

// Lines that make nothing a later line could refer to leave made empty. The empty entry still
// takes its place in the caller's list.
Answer done(std::string text, Made made = {}) { return std::pair{std::move(text), std::move(made)}; }

std::string lowered_title(am::MateKind kind) { return base::lower(am::info(kind).title); }

// Without on= the parts are fixed; on=false lets them float. A refusal midway leaves the earlier
// parts changed on the scratch copy, which the caller then drops.
Answer fix(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto ids = Call::parts(context, line, "ids");
  if (!ids) return std::unexpected(ids.error());
  const bool fixed = switch_of(line, "on").value_or(true);
  for (const auto id : *ids)
    if (auto ok = scratch.set_fixed(id, fixed); !ok) return std::unexpected(ok.error());
  return done(fmt::format("{} {}", fixed ? "fixed" : "floating", ids_text(*ids)));
}

Answer hide_show(oa::Assembly& scratch, const Context& context, const Invocation& line, bool hide) {
  std::vector<std::uint64_t> ids;
  // all=true is read for showing alone. Hiding goes on to ids= whatever all= says.
  if (!hide && switch_of(line, "all").value_or(false)) {
    for (const auto& i : scratch.state.instances) ids.push_back(i.id);
  } else {
    auto listed = Call::parts(context, line, "ids");
    if (!listed) return std::unexpected(listed.error());
    ids = std::move(*listed);
  }
  for (const auto id : ids)
    if (auto ok = scratch.set_hidden(am::Path{id}, hide); !ok) return std::unexpected(ok.error());
  return done(fmt::format("{} {}", hide ? "hidden" : "shown", ids_text(ids)));
}

// The two picks offer readings, the possible mates between them. One is chosen, shaped by the
// arguments and tried out in a preview, and added only if the preview holds.
Answer mate_line(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto a = Call::pick(context, line, "a");
  if (!a) return std::unexpected(a.error());
  const auto b = Call::pick(context, line, "b");
  if (!b) return std::unexpected(b.error());
  // Compares what the picks are anchored to and not the picks themselves, so two different faces
  // of one part are refused too.
  if (scratch.anchor(a->end()) == scratch.anchor(b->end()))
    return std::unexpected(std::string("a and b are on the same part: pick on two different parts"));
  auto& library = *context.library;
  // Worked out anew for this line, because earlier lines of the call may have changed the scratch
  // assembly.
  const auto resolved = library.resolve(scratch);
  const auto solution = ombric_assembly::solver::solve(scratch, library);
  // Which part moves is decided from the solution, not from which pick was typed as a and which as
  // b.
  const auto [moving, staying] = rd::moves_stays(scratch.state, solution, a->end(), b->end());
  const auto readings = rd::readings(library, resolved, moving, staying);
  am::Mate made;
  if (const auto word = arg(line.args, "kind")) {
    const auto kind = kind_of(*word);
    if (!kind) return std::unexpected(kind.error());
    // The first reading of the wanted kind wins and brings its own settings along.
    const auto first = std::ranges::find(readings, *kind, &rd::Reading::kind);
    if (first != readings.end()) {
      made = first->mate;
    } else {
      // No reading offers this kind, so a bare mate is set up, with the staying pick as a and the
      // moving one as b. The preview below still decides whether it holds.
      made.kind = *kind;
      made.a = staying;
      made.b = moving;
    }
  } else {
    if (readings.empty())
      return std::unexpected(
          std::string("these picks make no mate: pick a round edge, a face or a point on each (or name kind=)"));
    // With no kind given, the first reading is taken.
    made = readings.front().mate;
  }
  const std::size_t slots = am::info(made.kind).slots.size();
  for (const std::string_view key : {"c", "d"}) {
    // A key the kind has no slot for is skipped without a refusal. A kind with three slots reads c
    // and passes over d; one with two slots reads neither.
    if ((key == "c" && slots < 3) || (key == "d" && slots < 4) || !arg(line.args, key)) continue;
    const auto extra = Call::pick(context, line, key);
    if (!extra) return std::unexpected(extra.error());
    made.extra_ends.push_back(extra->end());
  }
  // Comes after the kind and ends are set, so the typed arguments apply on top of what the reading
  // chose.
  if (auto shaped = shape(made, line.args); !shaped) return std::unexpected(shaped.error());
  const am::Mate one[] = {made};
  // The mate is tried without being added, so a refusal here leaves the scratch assembly as it
  // was.
  const auto preview = pv::preview_mates(scratch, library, one);
  if (!preview.failures.empty()) {
    std::string why;
    // The most telling reason comes first: the conflict, then the diagnosis, then the explanation,
    // and the summary when there is nothing else.
    if (preview.conflict)
      why = conflict_words(scratch, library, resolved, *preview.conflict);
    else if (preview.diagnosis)
      why = preview.diagnosis->headline;
    else
      why = preview.explanation.empty() ? preview.summary : preview.explanation;
    return std::unexpected(fmt::format("{} can't hold: {}", am::info(made.kind).title, why));
  }
  const std::string words = mate_words(scratch.state.instances, library, resolved, made);
  const auto id = scratch.add_mate(made);
  if (!id) return std::unexpected(id.error());
  Made out;
  out.mate = *id;
  return done(fmt::format("+m{} {} ({}): {}", *id, words, lowered_title(made.kind), preview.summary), std::move(out));
}

// Changes a copy of the mate and writes it back in one transaction, so a bad kind or argument
// leaves the mate as it was. What the line doesn't mention keeps its value, the ends included.
Answer edit(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto word = need(line, "id");
  if (!word) return std::unexpected(word.error());
  const auto call = Call::of(context, *word);
  if (!call) return std::unexpected(call.error());
  const auto* m = std::get_if<Call::Mate>(&call->kind);
  if (m == nullptr) return std::unexpected("asm.edit takes a mate (m3), not " + said(*call));
  const auto& mates = scratch.state.mates;
  const auto at = std::ranges::find(mates, m->id, &am::Mate::id);
  if (at == mates.end()) return std::unexpected(fmt::format("no mate m{}", m->id));
  am::Mate copy = *at;
  if (const auto k = arg(line.args, "kind")) {
    const auto kind = kind_of(*k);
    if (!kind) return std::unexpected(kind.error());
    copy.kind = *kind;
  }
  if (auto shaped = shape(copy, line.args); !shaped) return std::unexpected(shaped.error());
  if (const auto s = switch_of(line, "suppressed")) copy.suppressed = *s;
  const std::uint64_t id = m->id;
  auto ok = scratch.transact_as([&](oa::State& s) -> std::expected<void, std::string> {
    // Looked up again because the change must be made in the state the transaction hands over; the
    // earlier search ran on a read-only view.
    const auto it = std::ranges::find(s.mates, id, &am::Mate::id);
    if (it == s.mates.end()) return std::unexpected(fmt::format("no mate m{}", id));
    *it = copy;
    return {};
  });
  if (!ok) return std::unexpected(ok.error());
  Made out;
  out.mate = id;
  return done(fmt::format("~m{} {}", id, label_of_mate(scratch.state.mates, id)), std::move(out));
}

// Position and turn are separate: to= or by= sets the origin, turn= changes the axes, and a line
// may give both. At least one of the three is needed.
Answer move(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto word = need(line, "id");
  if (!word) return std::unexpected(word.error());
  const auto call = Call::of(context, *word);
  if (!call) return std::unexpected(call.error());
  const auto* p = std::get_if<Call::Placed>(&call->kind);
  if (p == nullptr) return std::unexpected("asm.move takes a placed part (c2), not " + said(*call));
  const auto& list = scratch.state.instances;
  const auto at = std::ranges::find(list, p->id, &am::Instance::id);
  if (at == list.end()) return std::unexpected(fmt::format("no part c{}", p->id));
  cadkernel::math::Frame placement = at->placement;
  const auto to = arg(line.args, "to");
  const auto by = arg(line.args, "by");
  const auto turn = arg(line.args, "turn");
  // For a part at (10, 0, 0), to=5,0,0 puts it at (5, 0, 0) and by=5,0,0 at (15, 0, 0). If both
  // are given, to= wins and by= isn't read.
  if (to) {
    const auto point = xyz(*to);
    if (!point) return std::unexpected(point.error());
    placement.o = *point;
  } else if (by) {
    const auto step = xyz(*by);
    if (!step) return std::unexpected(step.error());
    placement.o = placement.o + *step;
  } else if (!turn) {
    return std::unexpected(std::string("asm.move needs to=x,y,z, by=dx,dy,dz or turn=Z:90"));
  }
  if (turn) {
    // Splits at the first colon: Z:90 gives the axis "Z" and the angle "90".
    const std::size_t colon = turn->find(':');
    if (colon == std::string_view::npos) return std::unexpected(fmt::format("turn={}: axis:degrees (Z:90)", *turn));
    const auto axis = direction(turn->substr(0, colon));
    if (!axis) return std::unexpected(axis.error());
    const auto angle = value(turn->substr(colon + 1), Quantity::Angle);
    if (!angle) return std::unexpected(angle.error());
    // Taken after to= or by=, so the part turns about its new place.
    const Vec3 origin = placement.o;
    placement = placement.transform(cadkernel::math::Transform::rotation(origin, *axis, *angle));
    // The turn leaves its own centre where it is except for rounding. Writing the origin back
    // keeps it exact.
    placement.o = origin;
  }
  const std::uint64_t id = p->id;
  if (auto ok = scratch.set_placement(id, placement); !ok) return std::unexpected(ok.error());
  Made out;
  out.parts = {id};
  return done(fmt::format("~c{} {}", id, label_of(scratch.state.instances, id)), std::move(out));
}

Answer group(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto ids = Call::parts(context, line, "ids");
  if (!ids) return std::unexpected(ids.error());
  if (ids->size() < 2) return std::unexpected(std::string("asm.group takes two parts or more"));
  const std::string name(arg(line.args, "name").value_or("Group"));
  const auto id = scratch.group_as_designed(name, *ids);
  if (!id) return std::unexpected(id.error());
  Made out;
  // Kept so that a later line can name this group by line number, as ungroup does with $n.
  out.group = *id;
  return done(fmt::format("+group g{} {} ({})", *id, name, ids_text(*ids)), std::move(out));
}

// Goes through a transaction like the other edits of the state. The name is stored as it comes, so
// a caller that wants it trimmed does that first.
std::expected<void, std::string> rename_one(oa::Assembly& scratch, std::uint64_t id, const std::string& name) {
  return scratch.transact_as([&](oa::State& s) -> std::expected<void, std::string> {
    const auto it = std::ranges::find(s.instances, id, &am::Instance::id);
    if (it == s.instances.end()) return std::unexpected(fmt::format("no part c{}", id));
    it->name = name;
    return {};
  });
}

// Places a design that came along with the call, then names and fixes what was inserted. One
// insert can bring in several instances.
Answer insert(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto placing = Call::placing(context.designs, line);
  if (!placing) return std::unexpected(placing.error());
  const Placing& design = **placing;
  cadkernel::math::Frame placement;
  if (const auto at = arg(line.args, "at")) {
    const auto point = xyz(*at);
    if (!point) return std::unexpected(point.error());
    placement.o = *point;
  }
  // Must be read before the insert, which fills the list.
  const bool was_empty = scratch.state.instances.empty();
  // The design's path is stored relative to the assembly's folder.
  const auto inserted = scratch.insert_design(design.part, ad::relative(context.folder, design.path), placement);
  if (!inserted) return std::unexpected(inserted.error());
  const auto& ids = inserted->instances;
  // The typed name comes first, then the design's name when named_by_design allows it. Otherwise
  // the name the insert gave stays.
  std::optional<std::string> name;
  if (const auto n = arg(line.args, "name"))
    name = std::string(*n);
  else if (ad::named_by_design(design.part))
    name = design.name;
  // One name can't serve several parts, so it is used only when a single instance came in.
  if (name && ids.size() == 1)
    if (auto ok = rename_one(scratch, ids.front(), *name); !ok) return std::unexpected(ok.error());
  const auto fixed = switch_of(line, "fixed");
  // The first part in an empty assembly is fixed whatever fixed= says, which gives the mates
  // something to hold on to. Later parts need fixed=true. When several came in, the first alone is
  // fixed.
  if (!ids.empty() && (was_empty || fixed.value_or(false)))
    if (auto ok = scratch.set_fixed(ids.front(), true); !ok) return std::unexpected(ok.error());
  std::string text;
  for (const auto id : ids) {
    if (!text.empty()) text += ", ";
    text += fmt::format("+c{} {}", id, label_of(scratch.state.instances, id));
  }
  Made out;
  out.parts = ids;
  return done(std::move(text), std::move(out));
}

Answer remove(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto calls = Call::list(context, line, "ids");
  if (!calls) return std::unexpected(calls.error());
  // Looks through the whole list before the first removal, so a face among the ids refuses the
  // line with nothing taken out.
  for (const auto& c : *calls)
    if (std::holds_alternative<Call::Pick>(c.kind))
      return std::unexpected(std::string("asm.delete takes parts, mates and explode steps, not a face"));
  std::string text = "-";
  for (const auto& c : *calls) {
    // Starts out as a success, so a kind of call without a branch below would be reported as
    // deleted.
    std::expected<void, std::string> ok;
    if (const auto* p = std::get_if<Call::Placed>(&c.kind))
      ok = scratch.remove(p->id);
    else if (const auto* m = std::get_if<Call::Mate>(&c.kind))
      ok = scratch.remove_mate(m->id);
    else if (const auto* s = std::get_if<Call::Step>(&c.kind))
      ok = scratch.remove_explode_step(s->id);
    if (!ok) return std::unexpected(ok.error());
    // The text starts with the minus sign, so a length of one means nothing is listed yet and no
    // comma is due.
    if (text.size() > 1) text += ", ";
    text += said(c);
  }
  return done(std::move(text));
}

Answer rename(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto ids = Call::parts(context, line, "id");
  if (!ids) return std::unexpected(ids.error());
  const auto word = need(line, "name");
  if (!word) return std::unexpected(word.error());
  const std::string name(base::trim(*word));
  // The id argument may name several parts, and they all get the same name.
  for (const auto id : *ids)
    if (auto ok = rename_one(scratch, id, name); !ok) return std::unexpected(ok.error());
  return done(fmt::format("~{} {}", ids_text(*ids), name));
}

// Builds the complete kind from the arguments first, then adds the pattern in one step, so a
// missing or unreadable argument refuses before anything changes.
Answer pattern(oa::Assembly& scratch, const Context& context, const Invocation& line, bool mirror) {
  const auto ids = Call::parts(context, line, "ids");
  if (!ids) return std::unexpected(ids.error());
  // A starting value only: each branch below replaces it or returns.
  am::PatternKind kind{am::PatternKind::Linear{}};
  if (mirror) {
    const auto plane = need(line, "plane");
    if (!plane) return std::unexpected(plane.error());
    const auto normal = plane_normal(*plane);
    if (!normal) return std::unexpected(normal.error());
    // The arguments give the mirror plane's direction alone; its point is the default Vec3.
    kind = am::PatternKind::Mirror{Vec3{}, *normal};
  } else {
    // No type means linear. The words are compared exactly, so "Linear" is refused.
    const std::string_view type = arg(line.args, "type").value_or("linear");
    if (type == "linear") {
      const auto dir_word = need(line, "direction");
      if (!dir_word) return std::unexpected(dir_word.error());
      const auto dir = direction(*dir_word);
      if (!dir) return std::unexpected(dir.error());
      const auto spacing_word = need(line, "spacing");
      if (!spacing_word) return std::unexpected(spacing_word.error());
      const auto spacing = value(*spacing_word, Quantity::Length);
      if (!spacing) return std::unexpected(spacing.error());
      const auto n = count(line);
      if (!n) return std::unexpected(n.error());
      kind = am::PatternKind::Linear{*dir, *spacing, *n};
    } else if (type == "circular") {
      Vec3 origin;
      if (const auto o = arg(line.args, "origin")) {
        const auto point = xyz(*o);
        if (!point) return std::unexpected(point.error());
        origin = *point;
      }
      const auto axis_word = need(line, "axis");
      if (!axis_word) return std::unexpected(axis_word.error());
      const auto axis = direction(*axis_word);
      if (!axis) return std::unexpected(axis.error());
      const auto n = count(line);
      if (!n) return std::unexpected(n.error());
      // A full turn unless angle= says otherwise. The value is in radians, about 6.283.
      double angle = 2.0 * std::numbers::pi;
      if (const auto a = arg(line.args, "angle")) {
        const auto read = value(*a, Quantity::Angle);
        if (!read) return std::unexpected(read.error());
        angle = *read;
      }
      kind = am::PatternKind::Circular{origin, *axis, angle, *n};
    } else {
      return std::unexpected(fmt::format("type={}: linear or circular", type));
    }
  }
  const auto id = scratch.add_pattern(*ids, kind);
  if (!id) return std::unexpected(id.error());
  return done(fmt::format("+pattern {} of {}", *id, ids_text(*ids)));
}

// Points existing instances at another design. Their ids stay the same, which is why they can be
// handed back as the parts of this line.
Answer replace(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto ids = Call::parts(context, line, "id");
  if (!ids) return std::unexpected(ids.error());
  const auto placing = Call::placing(context.designs, line);
  if (!placing) return std::unexpected(placing.error());
  const Placing& design = **placing;
  // The new source is the design's own part id together with its path relative to the assembly's
  // folder.
  const auto source = am::Source::part(design.part.state.meta.id, ad::relative(context.folder, design.path));
  if (auto ok = scratch.replace_component(*ids, source); !ok) return std::unexpected(ok.error());
  Made out;
  out.parts = *ids;
  return done(fmt::format("~{} now {}", ids_text(*ids), design.name), std::move(out));
}

Answer explode(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  // The automatic form works out its own steps and doesn't read ids, direction or distance.
  if (switch_of(line, "auto").value_or(false)) {
    const auto steps = ombric_assembly::query::auto_explode(scratch, *context.library);
    if (!steps) return std::unexpected(steps.error());
    // An empty list is refused, so the agent learns that mates are missing instead of reading a
    // count of zero.
    if (steps->empty()) return std::unexpected(std::string("nothing to explode: no part is mated to another"));
    std::string list;
    for (const auto id : *steps) {
      if (!list.empty()) list += ',';
      list += fmt::format("x{}", id);
    }
    // Three steps with ids 4, 5 and 6 read "+3 explode steps (x4,x5,x6)".
    return done(fmt::format("+{} explode steps ({})", steps->size(), list));
  }
  const auto ids = Call::parts(context, line, "ids");
  if (!ids) return std::unexpected(ids.error());
  const auto dir_word = need(line, "direction");
  if (!dir_word) return std::unexpected(dir_word.error());
  const auto dir = direction(*dir_word);
  if (!dir) return std::unexpected(dir.error());
  const auto distance_word = need(line, "distance");
  if (!distance_word) return std::unexpected(distance_word.error());
  const auto distance = value(*distance_word, Quantity::Length);
  if (!distance) return std::unexpected(distance.error());
  const auto id = scratch.add_explode_step(*ids, *dir, *distance);
  if (!id) return std::unexpected(id.error());
  return done(fmt::format("+x{} explode step", *id));
}

// Sets both sides: the listed parts are shown even if they were hidden before, and the other
// instances are hidden.
Answer isolate(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto ids = Call::parts(context, line, "id");
  if (!ids) return std::unexpected(ids.error());
  const std::set<std::uint64_t> shown(ids->begin(), ids->end());
  std::vector<std::uint64_t> all;
  // The ids are gathered first so that the loop below doesn't walk the instance list while
  // set_hidden edits the state.
  for (const auto& i : scratch.state.instances) all.push_back(i.id);
  for (const auto id : all)
    if (auto ok = scratch.set_hidden(am::Path{id}, !shown.contains(id)); !ok) return std::unexpected(ok.error());
  return done(fmt::format("only {} shown", ids_text(*ids)));
}

// The group can be named three ways: $2 for the one made by the call's second line, g7 as in
// asm.group's answer, or a plain 7.
Answer ungroup(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto word = need(line, "id");
  if (!word) return std::unexpected(word.error());
  std::optional<std::uint64_t> id;
  const std::string_view w = *word;
  if (w.starts_with('$')) {
    const auto n = base::parse_whole<std::uint64_t>(w.substr(1));
    // Line numbers start at 1, so $2 reads made[1]. The test for at least 1 keeps $0 from wrapping
    // round in the subtraction, and the upper bound admits only lines that have already run.
    if (n && *n >= 1 && *n <= context.made.size()) id = context.made[*n - 1].group;
  }
  // A $ word that led to no group also arrives here, can't be read as a number and is refused.
  if (!id) {
    id = base::parse_whole<std::uint64_t>(w.starts_with('g') ? w.substr(1) : w);
    if (!id) return std::unexpected(fmt::format("id={}: a group's id (g7, from asm.group's answer)", *word));
  }
  const auto& groups = scratch.state.groups;
  const auto at = std::ranges::find(groups, *id, &am::Group::id);
  if (at == groups.end()) return std::unexpected(fmt::format("no group {}", *word));
  // Copied because the found entry lies in the list that ungroup changes, and the answer needs the
  // name afterwards.
  const std::string name = at->name;
  if (auto ok = scratch.ungroup(*id); !ok) return std::unexpected(ok.error());
  return done(fmt::format("-group g{} {}", *id, name));
}

// Takes parts and mates mixed in one list. Without on= they are suppressed; on=false brings them
// back.
Answer suppress(oa::Assembly& scratch, const Context& context, const Invocation& line) {
  const auto calls = Call::list(context, line, "ids");
  if (!calls) return std::unexpected(calls.error());
  const bool on = switch_of(line, "on").value_or(true);
  for (const auto& c : *calls) {
    if (const auto* p = std::get_if<Call::Placed>(&c.kind)) {
      if (auto ok = scratch.set_suppressed(p->id, on); !ok) return std::unexpected(ok.error());
    } else if (const auto* m = std::get_if<Call::Mate>(&c.kind)) {
      const std::uint64_t id = m->id;
      // A mate's flag is set directly in the state, so it needs a transaction of its own; parts go
      // through set_suppressed.
      auto ok = scratch.transact_as([&](oa::State& s) -> std::expected<void, std::string> {
        const auto it = std::ranges::find(s.mates, id, &am::Mate::id);
        if (it == s.mates.end()) return std::unexpected(fmt::format("no mate m{}", id));
        it->suppressed = on;
        return {};
      });
      if (!ok) return std::unexpected(ok.error());
    } else {
      return std::unexpected("asm.suppress takes parts and mates, not " + said(c));
    }
  }
  return done(on ? "suppressed" : "unsuppressed");
}

}  // namespace

// Runs one line and gives back its answer and what it made. A refused line may already have
// changed part of the scratch assembly, so the caller must drop the scratch and not carry on with
// it.
std::expected<std::pair<std::string, Made>, std::string> line(oa::Assembly& scratch, const Context& context,
                                                              const Invocation& parsed) {
  const std::string_view call = parsed.id;
  if (call == "asm.fix") return fix(scratch, context, parsed);
  if (call == "asm.mate") return mate_line(scratch, context, parsed);
  if (call == "asm.edit") return edit(scratch, context, parsed);
  if (call == "asm.move") return move(scratch, context, parsed);
  // Hide and show share one function, as do the two patterns below; the last argument tells them
  // apart.
  if (call == "asm.hide") return hide_show(scratch, context, parsed, true);
  if (call == "asm.show") return hide_show(scratch, context, parsed, false);
  if (call == "asm.group") return group(scratch, context, parsed);
  if (call == "asm.insert") return insert(scratch, context, parsed);
  if (call == "asm.delete") return remove(scratch, context, parsed);
  if (call == "asm.rename") return rename(scratch, context, parsed);
  if (call == "asm.pattern") return pattern(scratch, context, parsed, false);
  if (call == "asm.pattern.mirror") return pattern(scratch, context, parsed, true);
  if (call == "asm.replace") return replace(scratch, context, parsed);
  if (call == "asm.explode") return explode(scratch, context, parsed);
  if (call == "asm.isolate") return isolate(scratch, context, parsed);
  if (call == "asm.ungroup") return ungroup(scratch, context, parsed);
  if (call == "asm.suppress") return suppress(scratch, context, parsed);
  return std::unexpected(fmt::format("no verb {} on an assembly", call));
}

}  // namespace tarnel_fe::engine::asm_::agent

namespace tarnel_fe::engine::asm_ {

namespace oa = ombric_assembly::assembly;

namespace {

// The ids of the mates that don't hold together in the solution.
std::vector<std::uint64_t> fighting(const ombric_assembly::solver::Solution& solution) {
  std::vector<std::uint64_t> out;
  for (const auto& s : solution.statuses) {
    // A mate in conflict and one merely left unsatisfied count alike.
    const bool fights = std::holds_alternative<ombric_assembly::solver::MateState::Conflicting>(s.state.kind) ||
                        std::holds_alternative<ombric_assembly::solver::MateState::Unsatisfied>(s.state.kind);
    if (fights) out.push_back(s.mate);
  }
  return out;
}

}  // namespace

// The lines, the solve and the check for fighting mates work on the scratch copy, and the
// document's assembly is replaced in one transaction at the end. A refusal before that leaves its
// assembly as it was.
std::expected<std::vector<std::string>, std::string> AsmDoc::agent_call(
    std::string_view label, std::string_view agent_name, std::span<const std::pair<std::string, Placing>> designs,
    std::span<const agent::Invocation> lines, const agent::Resolver& resolver) {
  namespace am = ombric_assembly::model;
  if (!doc) return std::unexpected(still_opening());
  if (staged) return std::unexpected(fmt::format("{} has the user's Insert or Mate open", title));
  for (const auto& [word, placing] : designs) {
    // Held before the lines run, so that an inserted or replaced component finds its design in the
    // library.
    doc->hold_design_with(placing.path, placing.part, placing.pictures);
    if (placing.key) {
      // The path is normalized so that different spellings of it lead to the same entry. The
      // revision noted beside the key is the one handed over here.
      keys[ombric_core::assembly_doc::normalize(placing.path)] = *placing.key;
      fed[*placing.key] = placing.part.revision;
    }
  }
  auto& library = doc->library;
  const auto before = fighting(ombric_assembly::solver::solve(doc->assembly, library));
  // Mates that fought before the call are remembered so that the call isn't refused for trouble it
  // didn't cause.
  const std::unordered_set<std::uint64_t> fought(before.begin(), before.end());

  auto scratch = doc->assembly.without_history();
  agent::Context context;
  context.folder = doc->folder;
  context.library = &library;
  context.designs = designs;
  context.resolver = &resolver;
  std::vector<std::string> answers;
  answers.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto ran = agent::line(scratch, context, lines[i]);
    if (!ran) return std::unexpected(fmt::format("line {} of {}: {}", i + 1, lines.size(), ran.error()));
    answers.push_back(std::move(ran->first));
    // Added for every line that ran, even when nothing was made, so that made[n - 1] belongs to
    // line n and $n finds the right entry.
    context.made.push_back(std::move(ran->second));
  }

  // Solved once after the last line, so the check below judges the finished assembly and not the
  // steps on the way.
  auto solution = ombric_assembly::solver::solve(scratch, library);
  for (const auto id : fighting(solution)) {
    // If m4 fought before the call and still does, it passes; if m5 fights only now, the whole
    // call is refused.
    if (fought.contains(id)) continue;
    const auto mate = std::ranges::find(scratch.state.mates, id, &am::Mate::id);
    // A mate that isn't in the list is described by its id alone.
    const std::string words = mate == scratch.state.mates.end()
                                  ? std::string()
                                  : mate_words(scratch.state.instances, library, library.resolve(scratch), *mate);
    return std::unexpected(fmt::format("m{} {} can't hold after this call: the mates fight", id, words));
  }
  // The solved positions go into the scratch before the commit, so one undo takes back the edits
  // and the movement together.
  if (auto applied = scratch.apply(solution); !applied) return std::unexpected(applied.error());

  // Read before the transaction; comparing it afterwards tells whether anything was committed.
  const std::uint64_t revision = doc->assembly.revision;
  auto committed = doc->assembly.transaction_as(std::string(label), std::string(agent_name),
                                                [&scratch](oa::Assembly& target) -> std::expected<void, std::string> {
                                                  // The scratch is moved from here, so nothing after
                                                  // this may use it.
                                                  target = std::move(scratch);
                                                  return {};
                                                });
  if (!committed) return std::unexpected(committed.error());
  // Hands over the solution already worked out for this same state. The move makes this its last
  // use.
  doc->solved_as(std::move(solution));
  // With the revision unchanged there is nothing to count as an edit or to draw again.
  if (doc->assembly.revision != revision) {
    edits += 1;
    redraw();
  }
  return answers;
}

// Lists the faces and edges that can be picked on the part at the path, body by body, faces before
// edges. With no document, no such part or no bodies the list is empty, which doesn't tell the
// caller which of these it was.
std::vector<agent::FindRow> AsmDoc::agent_picks(std::span<const std::uint64_t> path) const {
  std::vector<agent::FindRow> out;
  if (!doc) return out;
  const auto* leaf = doc->resolved.leaf(path);
  if (leaf == nullptr) return out;
  const auto* part = doc->library.part(leaf->key);
  if (part == nullptr || part->results.empty() || !part->results.back().bodies) return out;
  const auto& bodies = *part->results.back().bodies;
  const ombric_assembly::resolve::Path at(path.begin(), path.end());
  namespace ms = ombric_assembly::measure;
  namespace sel = ombric_core::selection;
  using ombric_part::interface::Connector;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
      // Faces without a reference or a readout are skipped, so a row's position isn't the face's
      // index. If face 1 has no reference, the first two rows carry faces 0 and 2.
      const auto ref = part->face_ref(b, f);
      if (!ref) continue;
      const sel::item::Item item{sel::item::Item::Pick{sel::Pick{sel::Pick::Face{*ref}}}};
      std::string readout = item.readout(*part);
      if (readout.empty()) continue;
      // The row names the same face twice: by body and face index along the path for the assembly,
      // and by its reference for a connector.
      out.push_back({ms::AsmPick{ms::AsmPick::Face{b, f, at}}, Connector{Connector::Face{*ref}}, std::move(readout)});
    }
    for (std::size_t e = 0; e < bodies[b].edges.size(); ++e) {
      const auto ref = part->edge_ref(b, e);
      if (!ref) continue;
      const sel::item::Item item{sel::item::Item::Pick{sel::Pick{sel::Pick::Edge{*ref}}}};
      std::string readout = item.readout(*part);
      if (readout.empty()) continue;
      out.push_back({ms::AsmPick{ms::AsmPick::Edge{b, e, at}}, Connector{Connector::Edge{*ref}}, std::move(readout)});
    }
  }
  return out;
}

std::optional<std::vector<agent::ClashRow>> AsmDoc::agent_interference() const {
  // No document gives nullopt, which differs from an empty list: that means the report found no
  // clash.
  if (!doc) return std::nullopt;
  const auto report = ombric_assembly::query::interference_report(doc->library, doc->resolved, 0.01);
  const auto& instances = doc->assembly.state.instances;
  // A part inside a subassembly is named by the instance at the front of its path, the one an
  // agent can address as c2. With an empty path there is no instance to name, so the report's own
  // name is used.
  const auto side = [&](const ombric_assembly::resolve::Path& path, const std::string& name) {
    if (path.empty()) return name;
    return fmt::format("c{} {}", path.front(), label_of(instances, path.front()));
  };
  std::vector<agent::ClashRow> out;
  out.reserve(report.entries.size());
  for (const auto& entry : report.entries)
    out.push_back(
        {side(entry.first, entry.first_name), side(entry.second, entry.second_name), entry.volume, entry.message});
  return out;
}

}  // namespace tarnel_fe::engine::asm_
