// The print check of a part tab: the up direction of each part, one run of the part's check per direction,
// overhangs that lie on the bed dropped, the issues worded for people, the overhang classes, laying a part on
// a face, and the Print slots of the overlay bar.
#include <algorithm>
#include <cmath>

#include "cadkernel/integrate.hpp"
#include "ombric_core/analysis.hpp"
#include "ombric_core/export.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/plane.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::state::analysis {

namespace {

using ombric_part::part::Part;
using ombric_part::print_check::PrintIssue;
using Solids = std::span<const cadkernel::topo::Solid>;
using V3 = std::array<double, 3>;

constexpr V3 kUpZ{0, 0, 1};
constexpr std::string_view kNothingToFix = "Nothing to fix \u00b7 it prints as it is";

// Gives a view into the part's last result, not a copy, so it must not be used after the part is
// edited. It is empty when there is no result or the last one has no bodies.
Solids last_solids(const Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

double dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The overhang limit is in radians, about 0.5236 for 30°. The message in `off_its_bed` and the
// call in `classes` state the same angle in degrees, so the three have to change together.
ombric_part::print_check::PrintOptions print_options(const V3& up) {
  ombric_part::print_check::PrintOptions o;
  o.build_direction = {up[0], up[1], up[2]};
  o.nozzle = 0.4;
  o.overhang = 0.5235987755982988;
  o.safe_hole_diameter = 6.0;
  return o;
}

// A solid that has no entry is taken to print along +Z.
V3 up_of(const Ups& ups, std::size_t solid) {
  for (const auto& [index, up] : ups) {
    if (index == solid) return up;
  }
  return kUpZ;
}

// Every corner of the face is at the solid's lowest level along `up`; a face without loops counts too.
bool on_the_bed(const cadkernel::topo::Solid& solid, std::size_t face, const V3& up) {
  // The bed is the lowest vertex along `up`. Starting from infinity lets any finite height replace
  // it.
  double bed = std::numeric_limits<double>::infinity();
  for (const auto& v : solid.vertices) bed = std::min(bed, dot3(up, {v.x, v.y, v.z}));
  // The tolerance grows with the solid but never falls below 0.0001: a size of 250 allows 0.025, a
  // size of 0.5 still 0.0001.
  const double tolerance = solid.vertices.empty() ? 0.0001 : 0.0001 * std::max(1.0, solid.size());
  for (const auto& v : ombric_part::print_check::corners(solid, face)) {
    // Negated so that a NaN height counts as off the bed. One corner too high is enough to decide.
    if (!(std::fabs(dot3(up, {v.x, v.y, v.z}) - bed) <= tolerance)) return false;
  }
  return true;
}

// Prefers the name the navigator shows, so that messages and navigator agree, and falls back to
// the part's own label.
std::string feature_name(const Part& part, std::uint64_t id) {
  if (auto name = navigator::look::name(part, id)) return *name;
  return part.feature_label(id);
}

// The search goes on after the inserted text, so a replacement that contains the searched text,
// such as "of Pad" to "of Pad 2", can't loop forever. An empty `from` would match everywhere and
// is turned away first.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Resets the flash time together with the text, so a new note doesn't carry on with the time of
// the one before.
void passing_note(AppState& state, std::optional<std::string> text) {
  state.flash_prompt = std::move(text);
  state.ui.flash_time.reset();
}

bool finite3(const cadkernel::math::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Pairs the body index of each part with its up direction. Parts without a body are skipped, as
// there is no solid to check.
Ups ups(const Part& design) {
  Ups out;
  for (const auto& info : design.parts()) {
    const auto at = design.body_index(info.key);
    if (!at) continue;
    const auto up = ombric_core::export_::print_up(design, info.key);
    out.emplace_back(*at, V3{up.x, up.y, up.z});
  }
  return out;
}

// The part's check takes one build direction for the whole design, so parts are grouped by
// direction, the check runs once per group, and each run keeps only the faces of its own group.
// The first run that fails ends it all with its reason.
PrintIssues print_check(const Part& design, const Ups& ups) {
  // 1.
  std::vector<std::pair<V3, std::vector<std::size_t>>> groups;
  for (const auto& [solid, up] : ups) {
    // Between unit vectors this dot product means within about 0.08°. Opposite directions give -1
    // and stay apart. Each part is compared with the first direction of a group, which is also the
    // one the check runs with.
    const auto same = std::ranges::find_if(groups, [&](const auto& g) { return dot3(up, g.first) > 0.999999; });
    if (same != groups.end()) {
      same->second.push_back(solid);
    } else {
      groups.push_back({up, {solid}});
    }
  }
  // 2.
  const auto run = [&](const V3& up) -> PrintIssues {
    auto made = design.check_for_printing(print_options(up));
    if (!made) return std::move(made.error());
    return std::move(*made);
  };
  // With a single direction nothing has to be filtered and the result goes back whole. A design
  // without any entry is checked along +Z.
  if (groups.size() < 2) return run(groups.empty() ? kUpZ : groups[0].first);
  // 3.
  const Solids solids = last_solids(design);
  std::vector<PrintIssue> out;
  for (const auto& [up, members] : groups) {
    auto made = run(up);
    if (auto* why = std::get_if<std::string>(&made)) return std::move(*why);
    for (auto& issue : std::get<0>(made)) {
      // A run also judges the solids of other groups, in a direction they don't print in, so their
      // faces are dropped here. So are faces that no longer resolve to a solid.
      std::erase_if(issue.faces, [&](const ombric_part::feature::FaceRef& face) {
        const auto found = ombric_part::refs::resolve_face(solids, face);
        return !found || std::ranges::find(members, found->body) == members.end();
      });
      // An issue left without faces concerns only parts of other groups, whose own runs report
      // what applies to them.
      if (!issue.faces.empty()) out.push_back(std::move(issue));
    }
  }
  return out;
}

// Other kinds of issue pass through untouched. An overhang loses the faces that rest on the bed
// and gets its message rebuilt from those left; with none left, the issue is gone.
std::optional<PrintIssue> off_its_bed(const Part& design, const Ups& ups, PrintIssue issue) {
  if (issue.kind != ombric_part::print_check::PrintIssueKind::Overhang) return issue;
  // 1.
  const Solids solids = last_solids(design);
  std::vector<ombric_part::feature::FaceRef> kept;
  double area = 0;
  for (auto& face : issue.faces) {
    const auto found = ombric_part::refs::resolve_face(solids, face);
    // A face that can't be resolved stays in the issue and in its count, but adds no area.
    if (found) {
      const auto& solid = solids[found->body];
      if (on_the_bed(solid, found->index, up_of(ups, found->body))) continue;
      area += cadkernel::integrate::face_integrals_about(solid, found->index, {}).area;
    }
    kept.push_back(std::move(face));
  }
  // 2.
  if (kept.empty()) return std::nullopt;
  // 3.
  const double f = design::unit_factor(design.state.meta.units);
  // The area is in square design units, so the length factor applies twice: with a factor of 10,
  // an area of 1.5 becomes 150 mm².
  const double mm2 = std::round(area * f * f);
  const std::string name = feature_name(design, kept[0].feature);
  const std::string subject =
      kept.size() == 1 ? "a face of " + name + " overhangs" : std::to_string(kept.size()) + " faces of " + name + " overhang";
  issue.message = subject + " flatter than 30\u00b0 from horizontal (" + props::expr::grouped(0, mm2) +
                  " mm\u00b2) and will need support; chamfer under it or turn the part";
  // The loop moved elements out of `issue.faces`, so the list has to be replaced. This comes last
  // because the name and the count above are read from `kept`.
  issue.faces = std::move(kept);
  return issue;
}

PrintIssue in_words(const Part& design, PrintIssue issue) {
  // 1.
  if (!issue.faces.empty()) {
    const std::uint64_t id = issue.faces[0].feature;
    if (const auto at = design.state.find(id)) {
      const std::string& stored = design.state.features[*at].name;
      const auto shown = navigator::look::name(design, id);
      // Swaps the feature's stored name for the one shown to people. The leading "of " keeps the
      // swap away from the same word elsewhere in the sentence.
      if (!stored.empty() && shown && *shown != stored) replace_all(issue.message, "of " + stored, "of " + *shown);
    }
  }
  // 2.
  std::erase(issue.message, '`');
  // The letter Ø becomes the diameter sign ⌀ throughout the message.
  replace_all(issue.message, "\u00d8", "\u2300");
  return issue;
}

// The bed filter runs first, since it may drop an issue or write a new message; the wording pass
// then works on the final text.
std::vector<PrintIssue> print_issues_of(const Part& design, const Ups& ups, std::vector<PrintIssue> issues) {
  std::vector<PrintIssue> out;
  out.reserve(issues.size());
  for (auto& issue : issues) {
    if (auto kept = off_its_bed(design, ups, std::move(issue))) out.push_back(in_words(design, std::move(*kept)));
  }
  return out;
}

// Checks, filters and words the issues once, then stores the outcome, be it a list or a failure
// text. Without a design the empty list is not stored.
PrintIssues print_issues(AppState& state) {
  if (auto held = found(state)->print_issues) return std::move(*held);
  const auto* dd = design::design(state);
  if (dd == nullptr) return std::vector<PrintIssue>{};
  const Part& part = dd->part();
  const Ups up = ups(part);
  PrintIssues out = print_check(part, up);
  // Works on the list inside `out`, so the stored result and the returned one are the same
  // finished issues.
  if (auto* list = std::get_if<0>(&out)) *list = print_issues_of(part, up, std::move(*list));
  found(state)->print_issues = out;
  return out;
}

// Classifies each solid along its own up direction and joins the results into one list of faces.
// Until there is a design with a scene it returns empty classes and stores nothing, so a later
// call tries again.
Classes classes(AppState& state) {
  if (auto held = found(state)->overhangs) return std::move(*held);
  const auto* dd = design::design(state);
  if (dd == nullptr || !dd->scene) return Classes{};
  const Part& part = dd->part();
  std::vector<std::pair<std::size_t, std::uint8_t>> list;
  Classes out;
  for (const auto& [solid, up] : ups(part)) {
    const auto made = ombric_core::analysis::classify_in(part, *dd->scene, true, {up[0], up[1], up[2]}, solid, 30.0);
    if (!made) {
      out = made.error();
      // One failure stands for the whole: the faces gathered so far are not handed out, because
      // `out` already holds the text.
      break;
    }
    for (const auto& [face, c] : *made) list.emplace_back(face, static_cast<std::uint8_t>(c));
  }
  if (!std::holds_alternative<std::string>(out)) out = std::move(list);
  found(state)->overhangs = out;
  return out;
}

// Narrows the stored classes to the faces that overhang; a failure text is passed on as it is.
std::variant<std::vector<std::size_t>, std::string> overhangs(AppState& state) {
  auto all = classes(state);
  if (auto* why = std::get_if<std::string>(&all)) return std::move(*why);
  std::vector<std::size_t> out;
  for (const auto& [face, c] : std::get<0>(all)) {
    if (c == static_cast<std::uint8_t>(ombric_core::analysis::Class::Overhang)) out.push_back(face);
  }
  return out;
}

// Lays the part that owns `face` on that face, as an edit step of the design. Waiting for a click
// ends at the start and resumes only if the face turns out not to be flat.
void lay_on(AppState& state, const ombric_part::feature::FaceRef& face) {
  // 1.
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  doc->print.down_face = false;
  const auto* dd = design::design(state);
  if (dd == nullptr) return;
  // A reference from outside with a point that is no number names no face.
  if (face.hint && !finite3(*face.hint)) return;
  // 2.
  const document::Item item{document::Item::Pick{ombric_core::selection::Pick::Face{face}}};
  const std::string label = design::pick_label(state, item).value_or("");
  // 3.
  const Part& part = dd->part();
  const Solids solids = last_solids(part);
  const auto plane = ombric_part::refs::face_plane(solids, face);
  if (!plane) {
    // The unfit face leaves the selection and picking is armed again, so the next click can try
    // another face without going back to the slot.
    std::erase(doc->selection, item);
    doc->print.down_face = true;
    state.refuse("Down face \u00b7 " + label + " isn't flat \u00b7 a part lies on a flat face \u00b7 click a flat face");
    return;
  }
  if (!std::isfinite(plane->normal.x) || !std::isfinite(plane->normal.y) || !std::isfinite(plane->normal.z)) return;
  // 4.
  const auto found_face = ombric_part::refs::resolve_face(solids, face);
  if (!found_face) return;
  // Body keys are looked up with the index of the solid in the same last result; the range is
  // checked because the index comes from another list. The orientation is set by key, not by
  // index.
  const auto& keys = part.results.back().body_keys;
  if (found_face->body >= keys.size()) return;
  const ombric_part::feature::BodyKey key = keys[found_face->body];
  // 5.
  design::EditStep step;
  step.label = "Down face \u00b7 " + label;
  step.notice = design::news(label);
  // The error of `set_print_orientation` is passed out through `edit_part`, so any failure of the
  // edit ends in the one toast below.
  auto done = design::edit_part(state, step, [&](Part& p) -> std::expected<void, std::string> {
    auto set = p.set_print_orientation(key, face);
    if (!set) return std::unexpected(std::move(set.error()));
    return {};
  });
  if (!done) state.toast(std::move(done.error()));
}

// True means the click was used up, even if `lay_on` then refused the face. Outside down-face
// picking, or for an item that isn't a face, it returns false and changes nothing.
bool down_face_takes(AppState& state, const ombric_core::selection::item::Item& item) {
  if (!picking_down_face(state)) return false;
  const auto* pick = std::get_if<document::Item::Pick>(&item.value);
  const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
  if (face == nullptr) return false;
  // Copied before the selection is replaced, because `face` points into `item`, which may itself
  // belong to that selection.
  const auto ref = face->face;
  state.front_doc()->selection = {item};
  lay_on(state, ref);
  return true;
}

// Does nothing unless the front document has its print check on; a name other than the three below
// is ignored.
void print_slot(AppState& state, std::string_view name) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->print.on) return;
  if (name == "Down face") {
    // Goes from the newest pick back, so the face picked last is used. Only when no face is
    // selected does the slot wait for a click.
    for (auto it = doc->selection.rbegin(); it != doc->selection.rend(); ++it) {
      const auto* pick = std::get_if<document::Item::Pick>(&it->value);
      const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
      if (face == nullptr) continue;
      // `lay_on` can erase this very item from the selection, so it gets a copy and not a
      // reference into the list.
      const auto ref = face->face;
      lay_on(state, ref);
      return;
    }
    doc->print.down_face = true;
    passing_note(state, "Down face \u00b7 click the flat face a part prints on \u00b7 esc stops");
    return;
  }
  if (name == "Overhangs") {
    doc->print.overhangs = !doc->print.overhangs;
    // Switching off needs no classes. Switching on fetches them at once, to say so when nothing
    // overhangs.
    if (!doc->print.overhangs) return;
    const auto faces = overhangs(state);
    if (const auto* list = std::get_if<0>(&faces); list != nullptr && list->empty()) {
      passing_note(state, "Nothing overhangs: no face needs support");
    }
    return;
  }
  if (name == "Next issue") {
    const auto issues = print_issues(state);
    const auto* list = std::get_if<0>(&issues);
    if (list == nullptr || list->empty()) {
      state.run(action::FlashPrompt{std::string(kNothingToFix)});
      return;
    }
    doc = state.front_doc();
    const std::size_t n = list->size();
    // Starts at the first issue and wraps: with three issues the index goes 0, 1, 2, 0. The modulo
    // also brings an index kept from a longer list back into range.
    const std::size_t index = doc->print_issue ? (*doc->print_issue + 1) % n : 0;
    doc->print_issue = index;
    const auto& issue = (*list)[index];
    // The faces of the issue replace whatever was selected, so stepping on doesn't pile up faces
    // of earlier issues.
    doc->selection.clear();
    for (const auto& face : issue.faces) {
      doc->selection.push_back(document::Item{document::Item::Pick{ombric_core::selection::Pick::Face{face}}});
    }
    passing_note(state, std::to_string(index + 1) + " of " + std::to_string(n) + " \u00b7 " + issue.message);
  }
}

}  // namespace tarnel_fe::state::analysis
