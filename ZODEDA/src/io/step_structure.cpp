// STEP import: units, the product graph, the solids of every product read on the workers, and the placed
// occurrences with cycles cut.
#include "cadkernel/io/step_structure.hpp"

#include <algorithm>
#include <array>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::io::step_structure {

using step_read::Arg;
using step_read::Entity;
using step_read::err;
using step_read::Reader;

namespace {

std::optional<std::uint64_t> ref_of(const step_read::Part& p, std::size_t index) {
  if (index >= p.args.size()) return std::nullopt;
  if (const auto* r = p.args[index].as<Arg::Ref>()) return r->id;
  return std::nullopt;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Code and millimetres per unit of an SI length unit by its prefix.
std::pair<std::uint8_t, double> si_length(const Arg* prefix) {
  const auto* e = prefix ? prefix->as<Arg::Enum>() : nullptr;
  // No prefix, or one that is not an enumeration value, means plain metres: 1000 mm per unit. An
  // unknown prefix ends the same way below.
  if (!e) return {3, 1000.0};
  if (e->s == "MILLI") return {0, 1.0};
  if (e->s == "CENTI") return {1, 10.0};
  if (e->s == "MICRO") return {2, 0.001};
  static constexpr std::array<std::pair<std::string_view, double>, 13> OTHER{{{"EXA", 1e21},
                                                                               {"PETA", 1e18},
                                                                               {"TERA", 1e15},
                                                                               {"GIGA", 1e12},
                                                                               {"MEGA", 1e9},
                                                                               {"KILO", 1e6},
                                                                               {"HECTO", 1e5},
                                                                               {"DECA", 1e4},
                                                                               {"DECI", 100.0},
                                                                               {"NANO", 1e-6},
                                                                               {"PICO", 1e-9},
                                                                               {"FEMTO", 1e-12},
                                                                               {"ATTO", 1e-15}}};
  for (const auto& [name, mm] : OTHER)
    if (e->s == name) return {6, mm};
  return {3, 1000.0};
}

// The shells of a solid item (one that solid_item accepts).
Result<std::vector<std::uint64_t>> item_shells(const Reader& r, std::uint64_t id) {
  const std::string name = r.keyword(id);
  std::vector<std::uint64_t> shells;
  // Argument 0 is the item's name, so the shells start at 1. A BREP_WITH_VOIDS gives its outer
  // shell first and then its voids from the list in argument 2; a surface model has all its shells
  // in one list. A reference that cannot be read fails the whole item rather than dropping a
  // shell.
  if (name == "MANIFOLD_SOLID_BREP" || name == "BREP_WITH_VOIDS") {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t outer, ref_arg(r, id, 1));
    shells.push_back(outer);
    if (name == "BREP_WITH_VOIDS") {
      BASE_ASSIGN_OR_RETURN(const Arg* voids_arg, r.arg(id, 2));
      BASE_ASSIGN_OR_RETURN(const auto voids, step_read::list(*voids_arg));
      for (const Arg& v : voids) {
        BASE_ASSIGN_OR_RETURN(const std::uint64_t s, step_read::reference(v));
        shells.push_back(s);
      }
    }
  } else {
    BASE_ASSIGN_OR_RETURN(const Arg* list_arg, r.arg(id, 1));
    BASE_ASSIGN_OR_RETURN(const auto items, step_read::list(*list_arg));
    for (const Arg& v : items) {
      BASE_ASSIGN_OR_RETURN(const std::uint64_t s, step_read::reference(v));
      shells.push_back(s);
    }
  }
  return shells;
}

// A complex instance has an empty keyword and so is never taken as a solid item, which lets
// collect rely on parts[0] being the item itself.
bool solid_item(const Reader& r, std::uint64_t id) {
  const std::string name = r.keyword(id);
  return name == "MANIFOLD_SOLID_BREP" || name == "BREP_WITH_VOIDS" || name == "SHELL_BASED_SURFACE_MODEL";
}

// The body of an item as read, healed when that makes it valid; refused, naming the product, when it stays
// invalid: no caller may get a body that fails the checks as a success.
Result<topo::Solid> checked_body(topo::Solid solid, bool open, std::string_view product) {
  // The problems of the body as read are kept, because they, and not those left after healing, go
  // into the error message. A body that passes at once is returned unhealed. open goes to both
  // checks, so a surface model is held to the same rule before and after.
  auto problems = topo::validate::check(solid, open);
  if (problems.empty()) return solid;
  auto healed = ops::heal::heal(solid).first;
  if (topo::validate::check(healed, open).empty()) return healed;
  return std::unexpected(
      err("product `{}` reads as an invalid body: {}", product, topo::validate::joined(problems)));
}

// The solids of every product's items, read on the workers, each item with its own builder; in item order.
Result<std::vector<std::vector<topo::Solid>>> collect(const Reader& r,
                                                      const std::vector<std::vector<std::uint64_t>>& items,
                                                      std::span<const std::string> names,
                                                      step_read::FaceProgress& progress, step_read::Units units) {
  // Products are flattened into (product, item) pairs so the work spreads over items, not
  // products: products with 1 and 3 solids give 4 jobs. The pair's first member later takes each
  // solid back to its product. An item listed under two products is read once for each.
  std::vector<std::pair<std::size_t, std::uint64_t>> jobs;
  for (std::size_t p = 0; p < items.size(); ++p)
    for (const std::uint64_t id : items[p])
      if (solid_item(r, id)) jobs.emplace_back(p, id);
  // The workers only stop early; faces report progress themselves.
  control::Control stop;
  stop.cancel = progress.control.cancel;
  auto read = par::par_map_with(stop, step_read::STAGE_READ_FACES, jobs.size(), [&](std::size_t j) -> Result<topo::Solid> {
    BASE_ASSIGN_OR_RETURN(const auto shells, item_shells(r, jobs[j].second));
    BASE_ASSIGN_OR_RETURN(topo::Solid solid, step_read::read_shells(r, shells, progress, units));
    BASE_ASSIGN_OR_RETURN(const Entity* e, r.ent(jobs[j].second));
    const auto& item = e->parts[0];
    const bool open = item.name == "SHELL_BASED_SURFACE_MODEL";
    // A product without a name is known by its item's name, else by the item's number.
    std::string name = names[jobs[j].first];
    if (const auto* s = item.args.empty() ? nullptr : item.args[0].as<Arg::Str>(); name.empty() && s) name = s->s;
    if (name.empty()) name = fmt::format("#{}", jobs[j].second);
    return checked_body(std::move(solid), open, name);
  });
  // The outer result fails when the run as a whole does, the inner ones for a single item. Walking
  // them in job order makes the first failing item decide the error, whichever worker finished
  // first.
  if (!read) return std::unexpected(read.error());
  std::vector<std::vector<topo::Solid>> out(items.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    auto& solid = (*read)[j];
    if (!solid) return std::unexpected(std::move(solid.error()));
    out[jobs[j].first].push_back(std::move(*solid));
  }
  return out;
}

// The name of the product a product definition is of, through its formation; empty on any break.
std::string definition_name(const Reader& r, std::uint64_t definition) {
  const auto formation = ref_arg(r, definition, 2);
  if (!formation) return {};
  const auto product = ref_arg(r, *formation, 2);
  if (!product) return {};
  return product_name(r, *product);
}

// Child can reach parent over the kept occurrences (or is it).
bool reaches(const std::vector<std::vector<std::size_t>>& children, std::size_t from, std::size_t to) {
  // Depth-first search with its own stack. Nodes are marked when pushed, so each is stacked at
  // most once even where many paths meet. Equal from and to give true at once, which catches a
  // product placed in itself.
  std::vector<bool> seen(children.size(), false);
  std::vector<std::size_t> stack{from};
  seen[from] = true;
  while (!stack.empty()) {
    const std::size_t p = stack.back();
    stack.pop_back();
    if (p == to) return true;
    for (const std::size_t c : children[p])
      if (!seen[c]) {
        seen[c] = true;
        stack.push_back(c);
      }
  }
  return false;
}

math::Transform frame_transform(const math::Frame& f) {
  math::Transform t;
  // The frame's axes become the columns, so the transform takes local coordinates to the space the
  // frame is given in: with origin (5, 0, 0) and unchanged axes, the point (1, 0, 0) goes to (6,
  // 0, 0).
  t.r = {{{f.x.x, f.y.x, f.z.x}, {f.x.y, f.y.y, f.z.y}, {f.x.z, f.y.z, f.z.z}}};
  t.t = f.o;
  return t;
}

}  // namespace

Result<std::uint64_t> ref_arg(const Reader& r, std::uint64_t id, std::size_t index) {
  BASE_ASSIGN_OR_RETURN(const Arg* a, r.arg(id, index));
  return step_read::reference(*a);
}

std::string product_name(const Reader& r, std::uint64_t id) {
  const auto e = r.ent(id);
  if (!e || (*e)->parts.empty()) return {};
  const auto& args = (*e)->parts[0].args;
  // Prefers argument 1 and falls back to argument 0: PRODUCT('P-1','Bracket') gives Bracket,
  // PRODUCT('P-1','') gives P-1.
  for (const std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    if (i >= args.size()) continue;
    if (const auto* s = args[i].as<Arg::Str>(); s && !s->s.empty()) return s->s;
  }
  return {};
}

DeclaredUnits declared_units(const Reader& r, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> units;
  for (const std::uint64_t id : ids) {
    // Unit contexts are mostly complex instances; a simple one is parsed only under that name.
    const std::string name = r.keyword(id);
    if (!name.empty() && name != "GLOBAL_UNIT_ASSIGNED_CONTEXT") continue;
    const auto found = r.ent(id);
    if (!found) continue;
    const Entity& e = **found;
    const step_read::Part* ctx = e.find("GLOBAL_UNIT_ASSIGNED_CONTEXT");
    if (!ctx || ctx->args.empty()) continue;
    const auto* l = ctx->args[0].as<Arg::List>();
    if (!l) continue;
    for (const Arg& a : l->items)
      if (const auto* ref = a.as<Arg::Ref>()) units.push_back(ref->id);
  }
  // Several contexts may name the same units, so each unit is looked at once. The order is by id,
  // so when two length units are declared, the one with the higher id decides; the same holds for
  // angles.
  std::sort(units.begin(), units.end());
  units.erase(std::unique(units.begin(), units.end()), units.end());
  DeclaredUnits out;
  for (const std::uint64_t id : units) {
    const auto found = r.ent(id);
    if (!found) continue;
    const Entity& e = **found;
    std::string conversion;
    if (const step_read::Part* c = e.find("CONVERSION_BASED_UNIT"); c && !c->args.empty())
      if (const auto* s = c->args[0].as<Arg::Str>()) conversion = upper(s->s);
    if (e.find("LENGTH_UNIT")) {
      if (const step_read::Part* si = e.find("SI_UNIT")) {
        std::tie(out.code, out.length) = si_length(si->args.empty() ? nullptr : &si->args[0]);
      } else if (conversion.find("INCH") != std::string::npos) {
        out.code = 4;
        out.length = 25.4;
      } else if (conversion.find("FOOT") != std::string::npos) {
        out.code = 5;
        out.length = 304.8;
      } else {
        // Any other length unit is left unscaled at factor 1.0, its numbers passing for
        // millimetres.
        out.code = 6;
        out.length = 1.0;
      }
    }
    // Degrees give pi/180, so 90 becomes about 1.5708; anything else counts as radians.
    if (e.find("PLANE_ANGLE_UNIT"))
      out.angle = conversion.find("DEGREE") != std::string::npos ? std::numbers::pi / 180.0 : 1.0;
  }
  return out;
}

Graph Graph::new_(const Reader& r, std::span<const std::uint64_t> ids) {
  Graph g;
  // The graph keeps a pointer, so the reader must outlive it and stay where it is.
  g.reader = &r;
  for (const std::uint64_t id : ids) {
    // The keyword filter keeps ent from parsing the many instances of no interest. Complex
    // instances have an empty keyword and are passed over, so a placement relationship written as
    // one adds no link; with a link, the walk in geometry_reps could pass from a parent's
    // representation into its child's.
    const std::string name = r.keyword(id);
    if (name != "PRODUCT_DEFINITION_SHAPE" && name != "SHAPE_DEFINITION_REPRESENTATION" &&
        name != "REPRESENTATION_RELATIONSHIP" && name != "SHAPE_REPRESENTATION_RELATIONSHIP" &&
        name != "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION")
      continue;
    const auto found = r.ent(id);
    if (!found || (*found)->parts.size() != 1) continue;
    const step_read::Part& p = (*found)->parts[0];
    if (p.name == "PRODUCT_DEFINITION_SHAPE") {
      // Keyed by what the shape describes, which may be a product definition or an occurrence:
      // geometry_reps looks up the former, placement the latter.
      if (const auto key = ref_of(p, 2)) g.shapes[*key].push_back(id);
    } else if (p.name == "SHAPE_DEFINITION_REPRESENTATION") {
      const auto key = ref_of(p, 0), value = ref_of(p, 1);
      if (key && value) g.reps[*key].push_back(*value);
    } else if (p.name == "REPRESENTATION_RELATIONSHIP" || p.name == "SHAPE_REPRESENTATION_RELATIONSHIP") {
      const auto a = ref_of(p, 2), b = ref_of(p, 3);
      if (a && b) {
        // Stored both ways, because the geometry may sit on either side of the relationship.
        g.links[*a].push_back(*b);
        g.links[*b].push_back(*a);
      }
    } else if (p.name == "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION") {
      const auto key = ref_of(p, 1), value = ref_of(p, 0);
      if (key && value) g.contexts[*key] = *value;
    }
  }
  return g;
}

std::vector<std::uint64_t> Graph::geometry_reps(std::uint64_t definition) const {
  std::vector<std::uint64_t> found, stack;
  // Starts from the representations attached to the definition's shapes and follows links until
  // nothing new turns up. Links run both ways, so a walk leads back to where it came from, and
  // seen is what ends it. Sorting makes the result independent of the order of the walk.
  if (const auto s = shapes.find(definition); s != shapes.end())
    for (const std::uint64_t shape : s->second)
      if (const auto rs = reps.find(shape); rs != reps.end()) stack.insert(stack.end(), rs->second.begin(), rs->second.end());
  std::unordered_map<std::uint64_t, bool> seen;
  while (!stack.empty()) {
    const std::uint64_t rep = stack.back();
    stack.pop_back();
    if (!seen.emplace(rep, true).second) continue;
    found.push_back(rep);
    if (const auto l = links.find(rep); l != links.end())
      for (const std::uint64_t next : l->second)
        if (!seen.contains(next)) stack.push_back(next);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::uint64_t> Graph::items(std::uint64_t rep) const {
  std::vector<std::uint64_t> out;
  const auto found = reader->ent(rep);
  if (!found || (*found)->parts.empty()) return out;
  const auto& args = (*found)->parts[0].args;
  if (args.size() < 2) return out;
  const auto* l = args[1].as<Arg::List>();
  if (!l) return out;
  for (const Arg& a : l->items)
    if (const auto* ref = a.as<Arg::Ref>()) out.push_back(ref->id);
  return out;
}

Result<math::Transform> Graph::placement(std::span<const std::uint64_t> child_reps, std::uint64_t occurrence,
                                         double factor) const {
  // Goes from occurrence to shape to relationship; the first shape with a context wins. An
  // occurrence without one sits at the identity, whereas one whose relationship is there but lacks
  // a usable transformation is an error.
  std::optional<std::uint64_t> relation;
  if (const auto s = shapes.find(occurrence); s != shapes.end())
    for (const std::uint64_t shape : s->second)
      if (const auto c = contexts.find(shape); c != contexts.end()) {
        relation = c->second;
        break;
      }
  if (!relation) return math::Transform::identity();
  const Reader& r = *reader;
  BASE_ASSIGN_OR_RETURN(const Entity* rel, r.ent(*relation));
  // Looked up by name rather than as parts[0], since the relationship is as a rule a complex
  // instance in which this part need not come first.
  const step_read::Part* with = rel->find("REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION");
  const auto transformation = with ? ref_of(*with, 0) : std::nullopt;
  if (!transformation) return std::unexpected(err("instance placement without a transformation"));
  BASE_ASSIGN_OR_RETURN(const Entity* t, r.ent(*transformation));
  const std::string_view kind = t->parts.empty() ? std::string_view() : std::string_view(t->parts[0].name);
  if (kind != "ITEM_DEFINED_TRANSFORMATION") return std::unexpected(err("unsupported instance transformation {}", kind));
  BASE_ASSIGN_OR_RETURN(std::uint64_t item1, ref_arg(r, *transformation, 2));
  BASE_ASSIGN_OR_RETURN(std::uint64_t item2, ref_arg(r, *transformation, 3));
  std::vector<std::uint64_t> child_items;
  for (const std::uint64_t rep : child_reps) {
    const auto more = items(rep);
    child_items.insert(child_items.end(), more.begin(), more.end());
  }
  const auto in_child = [&](std::uint64_t id) {
    return std::find(child_items.begin(), child_items.end(), id) != child_items.end();
  };
  // item1 is taken as the child's frame and item2 as the parent's, but a file may have them the
  // other way round. They are swapped only when the child's items clearly say so; with both or
  // neither in the child, the order in the file stands.
  if (in_child(item2) && !in_child(item1)) std::swap(item1, item2);
  BASE_ASSIGN_OR_RETURN(const math::Frame a, r.axis(item2, factor));
  BASE_ASSIGN_OR_RETURN(const math::Frame b, r.axis(item1, factor));
  // Undoes the child's frame, then applies the parent's, so that the two coincide: with equal axes
  // and origins (1, 0, 0) in the child and (10, 0, 0) in the parent, the child moves by (9, 0, 0).
  return frame_transform(a).then_after(frame_transform(b).inverse());
}

Result<step::StepAssembly> read_assembly_with(std::string_view text, const control::Control& control) {
  BASE_ASSIGN_OR_RETURN(const Reader r, Reader::scan(text, control));
  std::vector<std::uint64_t> ids;
  ids.reserve(r.table.size());
  for (const auto& slot : r.table) ids.push_back(slot.id);

  const DeclaredUnits units = declared_units(r, ids);
  step_read::FaceProgress progress;
  progress.control = control;
  std::vector<std::uint64_t> occurrences;
  for (const std::uint64_t id : ids) {
    const std::string name = r.keyword(id);
    if (name != "OPEN_SHELL" && name != "CLOSED_SHELL" && name != "NEXT_ASSEMBLY_USAGE_OCCURRENCE") continue;
    const auto found = r.ent(id);
    if (!found || (*found)->parts.size() != 1) continue;
    const step_read::Part& p = (*found)->parts[0];
    // The total must be complete before collect starts the workers, whose faces count towards it.
    // It sums the list entries of all simple shell instances, also of those no product uses.
    if ((p.name == "OPEN_SHELL" || p.name == "CLOSED_SHELL") && p.args.size() >= 2) {
      if (const auto* l = p.args[1].as<Arg::List>()) progress.total += l->items.size();
    } else if (p.name == "NEXT_ASSEMBLY_USAGE_OCCURRENCE") {
      occurrences.push_back(id);
    }
  }
  const step_read::Units factors{units.length, units.angle};

  step::StepAssembly out;
  out.unit = units.code;
  out.root = 0;
  // Without occurrences the file is a single product at index 0. All ids go in as its items, and
  // collect picks the solid items out; the name is that of the PRODUCT with the lowest id, or
  // empty.
  if (occurrences.empty()) {
    std::string name;
    for (const std::uint64_t id : ids)
      if (r.keyword(id) == "PRODUCT") {
        name = product_name(r, id);
        break;
      }
    BASE_ASSIGN_OR_RETURN(auto solids, collect(r, {ids}, std::span(&name, 1), progress, factors));
    out.products.push_back({std::move(name), std::move(solids[0])});
    return out;
  }

  const Graph g = Graph::new_(r, ids);
  std::vector<std::uint64_t> definitions;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;
  for (const std::uint64_t occ : occurrences) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t parent, ref_arg(r, occ, 3));
    BASE_ASSIGN_OR_RETURN(const std::uint64_t child, ref_arg(r, occ, 4));
    ends.emplace_back(parent, child);
    definitions.push_back(parent);
    definitions.push_back(child);
  }
  std::sort(definitions.begin(), definitions.end());
  definitions.erase(std::unique(definitions.begin(), definitions.end()), definitions.end());
  // The position in definitions is also the position in names, items, solids and out.products. The
  // search gives a right index only for ids in the list, which holds because both ends of each
  // occurrence were put there.
  const auto index_of = [&](std::uint64_t d) {
    return static_cast<std::size_t>(std::lower_bound(definitions.begin(), definitions.end(), d) - definitions.begin());
  };

  std::vector<std::vector<std::uint64_t>> reps, items;
  for (const std::uint64_t d : definitions) {
    reps.push_back(g.geometry_reps(d));
    std::vector<std::uint64_t> all;
    for (const std::uint64_t rep : reps.back()) {
      const auto more = g.items(rep);
      all.insert(all.end(), more.begin(), more.end());
    }
    // Linked representations may list the same item; without this step its body would be read and
    // stored twice in the product.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    items.push_back(std::move(all));
  }
  std::vector<std::string> names;
  for (const std::uint64_t d : definitions) names.push_back(definition_name(r, d));
  BASE_ASSIGN_OR_RETURN(auto solids, collect(r, items, names, progress, factors));
  for (std::size_t p = 0; p < definitions.size(); ++p)
    out.products.push_back({std::move(names[p]), std::move(solids[p])});

  // Occurrences that would close a cycle are dropped: walks down from the root always end.
  std::vector<std::vector<std::size_t>> children(definitions.size());
  std::vector<bool> is_child(definitions.size(), false);
  for (std::size_t k = 0; k < occurrences.size(); ++k) {
    const std::uint64_t occ = occurrences[k];
    const std::size_t parent = index_of(ends[k].first), child = index_of(ends[k].second);
    // The test runs on the occurrences kept so far: with A to B kept, B to A is dropped because A
    // already reaches B. Which link of a cycle goes thus depends on the id order of the
    // occurrences, the one that closes it being left out.
    if (reaches(children, child, parent)) continue;
    step::StepInstance inst;
    inst.parent = parent;
    inst.child = child;
    BASE_ASSIGN_OR_RETURN(const Entity* occ_entity, r.ent(occ));
    const auto& args = occ_entity->parts[0].args;
    if (const auto* s = args.size() > 1 ? args[1].as<Arg::Str>() : nullptr; s && !s->s.empty()) {
      inst.name = s->s;
    } else if (const auto* id = !args.empty() ? args[0].as<Arg::Str>() : nullptr) {
      inst.name = id->s;
    }
    BASE_ASSIGN_OR_RETURN(inst.transform, g.placement(reps[child], occ, units.length));
    // Recorded only once the occurrence is kept, so a dropped one neither blocks later ones nor
    // makes its child count as placed.
    children[parent].push_back(child);
    is_child[child] = true;
    out.instances.push_back(std::move(inst));
  }
  // The kept occurrences have no cycle, so at least one product is nobody's child; the first such,
  // by definition id, is the root even if there are several.
  for (std::size_t p = 0; p < definitions.size(); ++p)
    if (!is_child[p]) {
      out.root = p;
      break;
    }
  return out;
}

}  // namespace cadkernel::io::step_structure
