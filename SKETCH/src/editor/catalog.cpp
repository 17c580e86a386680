// The command catalogue: the 28 sketch commands in a fixed order with their states for the current tool,
// selection, focus and sketch, rebuilt only when one of those changes.
#include "ombric_sketch/editor/catalog.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/hash.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using catalog::Availability;
using catalog::CommandGroup;
using catalog::CommandSpec;
using host::Command;
using host::ConstraintKind;
using model::Constraint;
using model::Entity;

namespace {

// Builds the command rows and keeps the last list together with a hash of the state it was built
// from. A call first computes the hash and returns the kept list if it matches. Otherwise it adds
// the tool rows, adjusts some of them by their position, appends the relation rows with states
// worked out from the selection, and ends with the remaining commands. The finished list is shared
// and read-only, so a caller may hold it across later rebuilds.
CommandSpec catalog_tool(std::string_view id, std::string_view label, Tool tool, CommandGroup group,
                         std::optional<std::string_view> twin = std::nullopt) {
  return {std::nullopt, Command{Command::Tool{tool}}, id, label, twin, group, Availability::Ready};
}

// Every table of the sketch that the states depend on, field by field.
void catalog_hash_sketch(base::Hasher& h, const model::Sketch& s) {
  h.u64(s.next_id);
  // Each table's size goes in before its rows, so entries of one table can't be mistaken for
  // entries of the next.
  h.u64(s.points.size());
  for (const auto& [id, p] : s.points) {
    h.u64(id);
    h.f64(p.x);
    h.f64(p.y);
  }
  h.u64(s.entities.size());
  std::vector<std::uint64_t> refs;
  for (const auto& [id, e] : s.entities) {
    h.u64(id);
    // The kind is hashed ahead of its references, so two kinds that use the same points still give
    // different input.
    h.u64(e.kind.index());
    e.points_into(refs);
    for (const std::uint64_t r : refs) h.u64(r);
    if (const auto* c = e.as<Entity::Circle>()) {
      h.f64(c->radius);
    } else if (const auto* sp = e.as<Entity::Spline>()) {
      h.u64(sp->degree);
      for (const double k : sp->knots) h.f64(k);
      for (const double w : sp->weights) h.f64(w);
    } else if (const auto* el = e.as<Entity::Ellipse>()) {
      h.f64(el->minor);
    } else if (const auto* t = e.as<Entity::Text>()) {
      h.str(t->text);
      h.f64(t->angle);
      h.f64(t->height);
    }
  }
  h.u64(s.constraints.size());
  for (const auto& [id, c] : s.constraints) {
    h.u64(id);
    h.u64(c.tag());
    c.point_refs_into(refs);
    for (const std::uint64_t r : refs) h.u64(r);
    c.entity_refs_into(refs);
    for (const std::uint64_t r : refs) h.u64(r);
    // Hashes whichever of these members the constraint kind has, tested at compile time. A kind
    // that stores a number under another name contributes nothing for it, so such a member needs
    // its own line here or the cached list won't notice its changes.
    std::visit(
        [&h](const auto& k) {
          if constexpr (requires { k.value; }) h.f64(k.value);
          if constexpr (requires { k.x; }) h.f64(k.x);
          if constexpr (requires { k.y; }) h.f64(k.y);
          if constexpr (requires { k.angle; }) h.f64(k.angle);
          if constexpr (requires { k.far; }) h.u64(static_cast<std::uint64_t>(k.far));
          if constexpr (requires { k.far_a; }) h.u64(static_cast<std::uint64_t>(k.far_a));
          if constexpr (requires { k.far_b; }) h.u64(static_cast<std::uint64_t>(k.far_b));
        },
        c.kind);
  }
  // The sets iterate in ascending order, so equal contents hash alike however they were filled.
  // The counts keep neighbouring sets apart: id 5 only in construction starts 1, 5, 0, while id 5
  // only in linked starts 0, 1, 5.
  for (const std::set<std::uint64_t>* ids : {&s.construction, &s.linked, &s.lost, &s.driven}) {
    h.u64(ids->size());
    for (const std::uint64_t id : *ids) h.u64(id);
  }
}

}  // namespace

// Whatever catalog() reads to decide a state, label or command has to be fed in here; otherwise a
// change to it returns the old list. The selection is hashed in its order, so the same items
// picked in another order cause a rebuild.
std::uint64_t Editor::catalog_key() const {
  base::Hasher h;
  catalog_hash_sketch(h, sketch);
  h.u64(static_cast<std::uint64_t>(tool));
  h.u64(selection.size());
  for (const Selection& s : selection) {
    h.u64(static_cast<std::uint64_t>(s.kind));
    h.u64(s.id);
  }
  // The flag tells no focus apart from a focus on id 0, which would both hash as 0 otherwise.
  h.u64(focus ? 1 : 0);
  h.u64(focus.value_or(0));
  return h.finish();
}

std::shared_ptr<const std::vector<CommandSpec>> Editor::catalog() const {
  const std::uint64_t key = catalog_key();
  // A hit hands out the same vector again, but computing the key has already walked the whole
  // sketch, so a call is never free of cost.
  if (catalog_cache && catalog_cache->first == key) return catalog_cache->second;

  std::vector<CommandSpec> list;
  list.reserve(catalog::COMMAND_COUNT);
  using G = CommandGroup;
  // The order of these rows is relied on below: Dimension must stay at index 7, Trim at 8, Extend
  // at 9, Offset at 10 and Mirror at 11. Adding or removing a row before them means changing those
  // indices.
  list.push_back(catalog_tool("sketch.line", "Line", Tool::Line, G::Draw));
  list.push_back(catalog_tool("sketch.rectangle", "Rectangle", Tool::Rectangle, G::Draw, "sketch.rectangle.centre"));
  list.push_back(catalog_tool("sketch.rectangle.centre", "Centre rectangle", Tool::CenterRectangle, G::Draw));
  list.push_back(catalog_tool("sketch.circle", "Circle", Tool::Circle, G::Draw));
  list.push_back(catalog_tool("sketch.arc", "Arc", Tool::ThreePointArc, G::Draw, "sketch.arc.tangent"));
  list.push_back(catalog_tool("sketch.arc.tangent", "Tangent arc", Tool::TangentArc, G::Draw));
  list.push_back(catalog_tool("sketch.point", "Point", Tool::Point, G::Draw));
  list.push_back(
      catalog_tool("sketch.dimension", "Dimension", Tool::SmartDimension, G::Dimension, "sketch.dimension.suggest"));
  list.push_back(catalog_tool("sketch.trim", "Trim", Tool::Trim, G::Modify, "sketch.trim.extend"));
  list.push_back(catalog_tool("sketch.trim.extend", "Extend", Tool::Extend, G::Modify));
  list.push_back(catalog_tool("sketch.offset", "Offset", Tool::Offset, G::Modify));
  list.push_back(catalog_tool("sketch.mirror_symmetric", "Mirror", Tool::Mirror, G::Modify));

  const auto unavailable = [](CommandSpec& spec, std::string reason) {
    spec.state = Availability::Unavailable;
    spec.reason = std::move(reason);
  };
  if (sketch.entities.empty()) {
    // Dimension is ruled out only when there are no points either, since two loose points can
    // still carry a distance.
    if (sketch.points.empty()) unavailable(list[7], "Nothing to dimension yet.");
    unavailable(list[8], "Nothing to trim yet.");
    unavailable(list[9], "Nothing to extend yet.");
    unavailable(list[10], "Nothing to offset yet.");
  }

  // Takes the state from relation_availability and gives it a matching reason. A state without
  // one, such as Adds, clears the reason, which matters when a row is reused for another command.
  const auto relation_state = [&](CommandSpec& spec, ConstraintKind kind) {
    spec.state = relation_availability(kind);
    switch (spec.state) {
      case Availability::Holds:
        spec.reason = std::string(catalog::HOLDS_REASON);
        break;
      case Availability::Conflicts:
        spec.reason = std::string(catalog::CONFLICTS_REASON);
        break;
      case Availability::Unavailable:
        spec.reason = relation_needs(selection.size(), kind);
        break;
      default:
        spec.reason.reset();
    }
  };
  const bool any_entity = !selected_entities(selection).empty();
  struct CatalogRelation {
    std::string_view id;
    std::string_view label;
    ConstraintKind kind;
  };
  static constexpr std::array<CatalogRelation, 9> relation_rows = {{
      {"sketch.horizontal", "Horizontal", ConstraintKind::Horizontal},
      {"sketch.vertical", "Vertical", ConstraintKind::Vertical},
      {"sketch.parallel", "Parallel", ConstraintKind::Parallel},
      {"sketch.perpendicular", "Perpendicular", ConstraintKind::Perpendicular},
      {"sketch.coincident", "Coincident", ConstraintKind::Coincident},
      {"sketch.midpoint", "Midpoint", ConstraintKind::Midpoint},
      {"sketch.tangent", "Tangent", ConstraintKind::Tangent},
      {"sketch.equal", "Equal", ConstraintKind::Equal},
      {"sketch.fix", "Fix", ConstraintKind::Fix},
  }};
  for (const CatalogRelation& row : relation_rows) {
    CommandSpec spec{
        std::nullopt,      Command{Command::Relation{row.kind}}, row.id, row.label, std::nullopt, G::Relation,
        Availability::Adds};
    // The label follows the constraint that the selection would really produce, so the Coincident
    // row can read Collinear or Concentric. Its id and command stay those of the row.
    if (const std::optional<Constraint> made = candidate(row.kind)) {
      if (made->as<Constraint::Collinear>() != nullptr) {
        spec.label = "Collinear";
      } else if (made->as<Constraint::Concentric>() != nullptr) {
        // Id 0 stands for the sketch origin. When a selected entity leads to a coincidence with
        // it, the row is named Concentric too.
        spec.label = "Concentric";
      } else if (const auto* c = made->as<Constraint::Coincident>(); c != nullptr && c->b == 0 && any_entity) {
        spec.label = "Concentric";
      }
    }
    relation_state(spec, row.kind);
    list.push_back(std::move(spec));
  }

  // When the selection can be made symmetric, the Mirror row keeps its id and place but turns into
  // that relation. While the Mirror tool is running it stays a tool row.
  if (tool != Tool::Mirror && candidate(ConstraintKind::Symmetric)) {
    CommandSpec& mirror = list[11];
    mirror.label = "Symmetric";
    mirror.command = Command{Command::Relation{ConstraintKind::Symmetric}};
    mirror.twin.reset();
    mirror.group = G::Relation;
    relation_state(mirror, ConstraintKind::Symmetric);
  }

  const bool nothing_selected = selection.empty();
  CommandSpec construction{std::nullopt,          Command{Command::Construction{}},
                           "sketch.construction", "Construction",
                           std::nullopt,          G::Modify,
                           Availability::Ready};
  // With a drawing or modifying tool active the row stays ready even though nothing is selected.
  if (nothing_selected && (tool == Tool::Select || tool == Tool::Pan || tool == Tool::SmartDimension)) {
    unavailable(construction, "Select geometry first.");
  }
  list.push_back(std::move(construction));

  CommandSpec remove{
      std::nullopt,       Command{Command::Delete{}}, "sketch.delete", "Delete", std::nullopt, G::Modify,
      Availability::Ready};
  if (nothing_selected) unavailable(remove, "Select geometry first.");
  list.push_back(std::move(remove));

  list.push_back({std::nullopt, Command{Command::CycleBadges{}}, "sketch.constraint_badges", "Constraint badges",
                  std::nullopt, G::View, Availability::Ready});

  CommandSpec driven{std::nullopt, std::nullopt, "sketch.driven_driving", "Driven ↔ driving",
                     std::nullopt, G::Dimension, Availability::Ready};
  // The focused id may no longer exist or may be a plain relation; in both cases the row keeps no
  // command and is marked unavailable.
  const Constraint* focused = focus ? sketch.constraints.get(*focus) : nullptr;
  if (focused != nullptr && focused->is_dimension()) {
    driven.command = Command{Command::ToggleDriven{*focus}};
  } else {
    unavailable(driven, "Select a dimension first.");
  }
  list.push_back(std::move(driven));

  list.push_back(
      {std::nullopt, std::nullopt, "sketch.project", "Project", std::nullopt, G::Modify, Availability::Ready});

  CommandSpec unlink{std::nullopt, Command{Command::Unlink{}}, "sketch.unlink", "Unlink", std::nullopt,
                     G::Modify,    Availability::Ready};
  const std::vector<std::uint64_t> entities = selected_entities(selection);
  // none_of is true for an empty list, so having no entities selected also disables Unlink. One
  // linked entity among several is enough to enable it.
  if (std::ranges::none_of(entities, [&](std::uint64_t id) { return sketch.linked.contains(id); })) {
    unavailable(unlink, "Select projected geometry first.");
  }
  list.push_back(std::move(unlink));

  CommandSpec suggest{std::nullopt, std::nullopt, "sketch.dimension.suggest", "Suggest dimensions",
                      std::nullopt, G::Dimension, Availability::Ready};
  unavailable(suggest, "Suggest dimensions comes later.");
  list.push_back(std::move(suggest));

  auto shared = std::make_shared<const std::vector<CommandSpec>>(std::move(list));
  // Replaces the kept list; anyone still holding the previous one keeps it alive through their own
  // pointer.
  catalog_cache.emplace(key, shared);
  return shared;
}

}  // namespace ombric_sketch::editor
