// The mate system of an assembly: free bodies, end records in their coordinates and the verdicts of mates
// that cannot take part.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "../resolve/final_bodies.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_assembly::solver {

namespace {

using cadkernel::math::BBox;
using model::End;
using model::Instance;
using model::Mate;
using model::MateKind;
using resolve::Shape;

// Builds the solver's System from an assembly. SetupBuilder first collects the flexible
// sub-assemblies and, for a drag, the bodies connected to the dragged one, then gives each free
// body a variable. Mates follow: a mate that can take part becomes one equation, or two when it
// carries a range on a revolute or sliding joint, and another gets a status telling why it is left
// out. Ends are stored in the coordinates of their body's variable, so the variables must exist
// before the mates are read. The start frames kept with each equation are the reference from which
// turns and travel are later measured.
Transform setup_transform_of(const Frame& f) { return cadkernel::ops::freeform::frame_transform(f); }

// The world frame in the coordinates of the pose.
Frame setup_local_in(const Frame& pose, const Frame& world) {
  // Gives the frame for which placed(pose, result) is the world frame again, which is how
  // System::rows later moves an end along with its body.
  return world.transform(cadkernel::ops::freeform::frame_local(pose));
}

// One mate as the system takes it: owner path and, for a flexible sub-assembly's mate, a copy with its end
// paths under the owner's.
struct SetupMate {
  // Empty for a mate of the top assembly, otherwise the path of the flexible sub-assembly that
  // owns it.
  Path owner;
  const Mate* mate = nullptr;
  std::optional<Mate> prefixed;
  const Mate& get() const { return prefixed ? *prefixed : *mate; }
};

// Used for a single build: the members are filled in stages that read one another's results, and
// the finished system is moved out at the end. It borrows the assembly, library and resolved data,
// which must outlive it.
class SetupBuilder {
 public:
  SetupBuilder(const assembly::Assembly& assembly, const resolve::Library& library, const resolve::Resolved& resolved)
      : asm_(assembly), state_(assembly.state), lib_(library), res_(resolved) {
    for (const auto& inst : state_.instances) instances_.emplace(inst.id, &inst);
    for (const auto& p : state_.patterns) patterns_.insert(p.id);
  }

  System build(std::optional<std::span<const std::uint64_t>> drag) {
    take_flexible();
    // Only the first dragged id is followed, and the system is narrowed only when there are no
    // flexible sub-assemblies. This comes after take_flexible because it reads flex_. Boxes must
    // in turn come before the variables, whose centres are taken from them.
    if (drag && !drag->empty() && flex_.empty()) make_component((*drag)[0]);
    boxes();
    top_vars();
    flex_vars();
    scale();
    for (const auto& m : mate_list()) one_mate(m);
    groups();
    held();
    return std::move(sys_);
  }

 private:
  const Instance* instance(std::uint64_t id) const {
    const auto it = instances_.find(id);
    return it == instances_.end() ? nullptr : it->second;
  }
  const model::Group* first_group(std::uint64_t id) const {
    for (const auto& g : state_.groups) {
      if (std::find(g.members.begin(), g.members.end(), id) != g.members.end()) return &g;
    }
    return nullptr;
  }
  // The first member stands for its whole group, so that a group moves as one body with one
  // variable. An id in no group stands for itself.
  std::uint64_t leader(std::uint64_t id) const {
    const auto* g = first_group(id);
    return g != nullptr && !g->members.empty() ? g->members[0] : id;
  }
  bool inside(std::uint64_t id) const { return !has_component_ || component_.contains(leader(id)); }
  bool is_pattern_path(std::span<const std::uint64_t> p) const { return p.size() >= 3 && patterns_.contains(p[0]); }
  // On a pattern path the first two entries select the copy, and the rest is the path of the seed.
  // With 7 a pattern, [7, 2, 4] becomes [4].
  Path seed_path(std::span<const std::uint64_t> p) const {
    return is_pattern_path(p) ? Path(p.begin() + 2, p.end()) : Path(p.begin(), p.end());
  }
  // A drag may reach it: an instance, free, not held.
  bool reachable(std::uint64_t y) const {
    const Instance* inst = instance(y);
    return inst != nullptr && !inst->fixed && !inst->suppressed && held_in(asm_, y) == nullptr;
  }

  void take_flexible() {
    for (const auto& [p, sub] : res_.flexible) {
      if (p.empty()) continue;
      const Instance* top = instance(p[0]);
      if (top == nullptr || top->suppressed) continue;
      bool nested = true;
      for (std::size_t k = 1; k < p.size() && nested; ++k) {
        // A sub-assembly counts as flexible only if all those around it are flexible too: [3, 5,
        // 8] needs both [3] and [3, 5] in the map.
        nested = res_.flexible.contains(Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k)));
      }
      if (nested) flex_.emplace_back(p, &sub.state);
    }
    // Sorting by path makes the order of variables and equations independent of the map's order
    // and puts an outer sub-assembly before those inside it.
    std::stable_sort(flex_.begin(), flex_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  void make_component(std::uint64_t dragged) {
    has_component_ = true;
    const std::uint64_t x0 = leader(dragged);
    // The component is marked as in use before this return. A dragged body that cannot move
    // therefore leaves it empty, and no variables or equations are made.
    if (!reachable(x0)) return;
    // Active mates by the anchor of each end.
    std::unordered_map<std::uint64_t, std::vector<const Mate*>> touching;
    for (const auto& m : state_.mates) {
      if (m.suppressed || m.driven) continue;
      for (std::size_t e = 0; e < 2 + m.extra_ends.size(); ++e) {
        auto& list = touching[state_.anchor(*m.end(static_cast<End>(e)))];
        // A mate with several ends on one instance would otherwise be listed there more than once.
        // Comparing with the last entry is enough, since the ends of one mate are visited in a
        // row.
        if (list.empty() || list.back() != &m) list.push_back(&m);
      }
    }
    std::vector<std::uint64_t> stack = {x0};
    while (!stack.empty()) {
      const std::uint64_t x = stack.back();
      stack.pop_back();
      // A body can be pushed by several mates before it is visited; the failed insert drops the
      // repeats and ends loops of mates.
      if (!component_.insert(x).second) continue;
      const auto* g = first_group(x);
      const std::vector<std::uint64_t> members = g != nullptr ? g->members : std::vector<std::uint64_t>{x};
      for (const std::uint64_t member : members) {
        const auto it = touching.find(member);
        if (it == touching.end()) continue;
        for (const Mate* m : it->second) {
          for (std::size_t e = 0; e < 2 + m->extra_ends.size(); ++e) {
            const std::uint64_t y = leader(state_.anchor(*m->end(static_cast<End>(e))));
            // Fixed and held bodies are not entered, so the search does not pass through them. Two
            // parts mated to the same fixed base stay unconnected unless another chain of mates
            // links them.
            if (reachable(y) && !component_.contains(y)) stack.push_back(y);
          }
        }
      }
    }
  }

  void boxes() {
    std::unordered_map<resolve::PartKey, BBox, resolve::PartKeyHash> part_boxes;
    for (const auto& leaf : res_.leaves) {
      auto [it, fresh] = part_boxes.try_emplace(leaf.key);
      // The box of a part is worked out once per key in the part's own coordinates and reused by
      // its other leaves, each under its own placement.
      if (fresh) {
        for (const auto& b : lib_.body_boxes(leaf)) it->second.grow(b);
      }
      if (it->second.is_empty()) continue;
      const BBox world = query::world_box(leaf.placement, it->second);
      // A leaf adds to the box of every level above it as well as its own: one at [3, 5] grows
      // both [3] and [3, 5].
      for (std::size_t k = 1; k <= leaf.path.size(); ++k) {
        box_[Path(leaf.path.begin(), leaf.path.begin() + static_cast<std::ptrdiff_t>(k))].grow(world);
      }
    }
  }

  Vec3 centre_of(const Path& path, const Frame& frame) const {
    const auto it = box_.find(path);
    if (it == box_.end() || it->second.is_empty()) return {};
    return frame.to_local((it->second.min + it->second.max) * 0.5);
  }

  void add_var(Path path, const Frame& frame) {
    const Vec3 c = centre_of(path, frame);
    // The index is taken before the push, so it is that of the new entry. The map copies the path
    // first, because the next line moves it away.
    var_of_.emplace(path, sys_.vars.size());
    sys_.vars.push_back(Var{std::move(path), frame, c});
  }

  void top_vars() {
    for (const auto& inst : state_.instances) {
      if (inst.fixed || inst.suppressed || !inside(inst.id)) continue;
      // Only a group's leader gets a variable; ends on other members reach it through var_for. A
      // group with a fixed member gets none, by the next test.
      if (first_group(inst.id) != nullptr && leader(inst.id) != inst.id) continue;
      if (held_in(asm_, inst.id) != nullptr) continue;
      add_var({inst.id}, inst.placement);
    }
  }

  void flex_vars() {
    for (const auto& [p, sub] : flex_) {
      Frame frame;
      for (const auto& node : res_.nodes) {
        if (node.path == p) {
          frame = node.placement;
          break;
        }
      }
      sys_.flex[p] = frame;
      const Transform t = setup_transform_of(frame);
      for (const auto& inst : sub->instances) {
        if (inst.fixed || inst.suppressed) continue;
        Path path = p;
        path.push_back(inst.id);
        // The placement is relative to the sub-assembly, while variables hold world frames, so it
        // is carried through the sub-assembly's own frame.
        add_var(std::move(path), inst.placement.transform(t));
      }
    }
  }

  // Looks for the longest prefix of the path that has a variable, so the innermost moving body
  // wins: with variables [3] and [3, 5], the end [3, 5, 9] belongs to [3, 5]. The first id is
  // replaced by its leader, so an end on any member finds the group's variable. No match means the
  // end stands still in the world.
  std::optional<std::size_t> var_for(std::span<const std::uint64_t> end_path) const {
    Path q = seed_path(end_path);
    if (q.empty()) return std::nullopt;
    q[0] = leader(q[0]);
    for (std::size_t len = q.size(); len > 0; --len) {
      q.resize(len);
      const auto it = var_of_.find(q);
      if (it != var_of_.end()) return it->second;
    }
    return std::nullopt;
  }

  void scale() {
    BBox all;
    for (const auto& [path, box] : box_) {
      // Top-level boxes already contain everything below them. The diagonal becomes the weight of
      // angular rows, and an empty or point-sized assembly falls back to 1 so that those rows do
      // not vanish.
      if (path.size() == 1) all.grow(box);
    }
    sys_.scale = 1.0;
    if (!all.is_empty()) {
      const double diagonal = (all.max - all.min).length();
      if (diagonal > 1e-6) sys_.scale = diagonal;
    }
  }

  std::vector<SetupMate> mate_list() const {
    std::vector<SetupMate> out;
    for (const auto& m : state_.mates) out.push_back(SetupMate{{}, &m, std::nullopt});
    for (const auto& [p, sub] : flex_) {
      for (const auto& m : sub->mates) {
        // Suppressed mates of a sub-assembly are dropped here without a status, unlike those of
        // the top assembly, which one_mate reports as inactive.
        if (m.suppressed) continue;
        bool ok = true;
        for (std::size_t e = 0; e < 2 + m.extra_ends.size() && ok; ++e) {
          const auto& path = m.end(static_cast<End>(e))->path;
          const Instance* inst = nullptr;
          if (!path.empty()) {
            for (const auto& i : sub->instances) {
              if (i.id == path[0]) inst = &i;
            }
          }
          ok = inst != nullptr && !inst->suppressed;
        }
        if (!ok) continue;
        Mate copy = m;
        // Ends are written relative to the sub-assembly. Under p = [3], an end path [8, 1] becomes
        // [3, 8, 1], so the same lookups serve both kinds of mate. The change is made on a copy,
        // as the assembly is read-only here.
        const auto put_under = [&](model::ConnRef& end) { end.path.insert(end.path.begin(), p.begin(), p.end()); };
        put_under(copy.a);
        put_under(copy.b);
        for (auto& e : copy.extra_ends) put_under(e);
        out.push_back(SetupMate{p, &m, std::move(copy)});
      }
    }
    return out;
  }

  void status(const SetupMate& sm, MateState state) {
    sys_.statuses.push_back(MateStatus{sm.owner, std::move(state), sm.get().id, NAN});
  }

  // Composes pose, local frame and post transform in the same order as System::rows, so that start
  // frames and evaluated frames agree at the initial poses.
  Frame world_of(const EqEnd& end) const {
    Frame f = end.var ? placed(sys_.vars[*end.var].frame, end.frame) : end.frame;
    return end.post ? f.transform(*end.post) : f;
  }

  void one_mate(const SetupMate& sm) {
    const Mate& m = sm.get();
    const std::size_t present = 2 + m.extra_ends.size();
    if (has_component_) {
      bool any = false;
      for (std::size_t e = 0; e < present && !any; ++e) any = var_for(m.end(static_cast<End>(e))->path).has_value();
      // In a drag, a mate touching no variable has no bearing on the moving bodies and gets
      // neither an equation nor a status.
      if (!any) return;
    }
    if (m.suppressed) return status(sm, MateState::Inactive{});
    for (std::size_t e = 0; e < present; ++e) {
      const Instance* inst = instance(state_.anchor(*m.end(static_cast<End>(e))));
      if (inst == nullptr || inst->suppressed) return status(sm, MateState::Inactive{});
    }

    // Every end the kind reads, so that a mate short of one reports it instead of being read past its ends.
    const std::size_t wanted = std::max(present, ends_read(m.kind));
    std::vector<EqEnd> ends;
    std::vector<Shape> shapes;
    for (std::size_t e = 0; e < wanted; ++e) {
      const End which = static_cast<End>(e);
      auto found = lib_.end_shape(res_, m, which);
      if (!found) return status(sm, MateState::Error{found.error()});
      Frame f = found->first;
      const auto& path = m.end(which)->path;
      const Path q = seed_path(path);
      EqEnd record;
      if (q != path) {
        const resolve::Leaf* copy = res_.leaf(path);
        const resolve::Leaf* seed = res_.leaf(q);
        if (copy == nullptr || seed == nullptr) {
          return status(sm, MateState::Error{std::string("end ") + std::string(model::letter(which)) +
                                             ": the pattern copy's seed is not resolved"});
        }
        // t carries the seed onto the copy. The end is brought back to the seed by its inverse and
        // t is kept as post, so the copy follows when the seed's variable moves.
        const Transform t = setup_transform_of(copy->placement).then_after(setup_transform_of(seed->placement).inverse());
        record.post = t;
        f = f.transform(t.inverse());
      }
      record.var = var_for(path);
      record.frame = record.var ? setup_local_in(sys_.vars[*record.var].frame, f) : f;
      ends.push_back(std::move(record));
      shapes.push_back(found->second);
    }
    std::vector<Frame> start;
    for (const auto& end : ends) start.push_back(world_of(end));

    Eq eq;
    double derived = 0.0;
    const auto radius = [&](std::size_t i) -> std::optional<double> {
      if (const auto* r = std::get_if<Shape::Round>(&shapes[i].kind)) return r->radius;
      return std::nullopt;
    };
    const bool flat_a = std::holds_alternative<Shape::Flat>(shapes[0].kind);
    const bool flat_b = std::holds_alternative<Shape::Flat>(shapes[1].kind);
    switch (m.kind) {
      case MateKind::Tangent:
        if (radius(0) && flat_b) {
          eq.mode = 0;
          derived = *radius(0);
        } else if (flat_a && radius(1)) {
          eq.mode = 1;
          derived = *radius(1);
        } else if (radius(0) && radius(1)) {
          // Flipped means one cylinder inside the other. Radii 5 and 3 ask for axes 8 apart when
          // side by side and 2 apart when nested.
          derived = m.flip ? std::fabs(*radius(0) - *radius(1)) : *radius(0) + *radius(1);
          const Vec3 n = start[0].z.cross(start[1].z);
          // For unit axes the length of the cross product is the sine of the angle between them,
          // so 0.5 treats axes within 30° of parallel as meant to be parallel. Beyond that the
          // crossing form is used, which divides by this length.
          if (n.length() <= 0.5) {
            eq.mode = 2;
          } else {
            eq.mode = 3;
            // The sign makes the start distance along the normal non-negative, which fixes the
            // side on which b stays.
            eq.sign = n.dot(start[1].o - start[0].o) >= 0.0 ? 1.0 : -1.0;
          }
        } else {
          return status(sm, MateState::Error{"tangent needs a cylinder and a plane, or two cylinders"});
        }
        break;
      case MateKind::RackPinion:
        if (radius(0)) {
          derived = *radius(0);
        } else if (!m.value) {
          return status(sm,
                        MateState::Error{"rack and pinion needs a pinion radius: a cylindrical end a, or a value"});
        }
        break;
      case MateKind::Slot: {
        // rows_slot keeps the offset between the slot's ends as a constant, which holds only if
        // both move together.
        if (state_.anchor(m.b) != state_.anchor(*m.end(End::C))) {
          return status(sm, MateState::Error{"a slot's two ends must be on one part"});
        }
        const Vec3 d = start[2].o - start[1].o;
        if (!(std::hypot(d.dot(start[1].x), d.dot(start[1].y)) > 1e-6)) {
          return status(sm, MateState::Error{"a slot's two ends are the same: pick the arcs at each end"});
        }
        break;
      }
      case MateKind::Cam: {
        derived = radius(0).value_or(0.0);
        auto outline = cam_outline(m, start[1]);
        if (!outline) return status(sm, MateState::Error{outline.error()});
        eq.profile = std::move(*outline);
        break;
      }
      case MateKind::Path: {
        auto found = path_chain(m, start[1]);
        if (!found) return status(sm, MateState::Error{found.error()});
        eq.chain = std::move(found->first);
        eq.closed = found->second;
        break;
      }
      default:
        break;
    }
    // A value on the mate takes precedence over the radius found from the shapes. With neither, it
    // is zero.
    eq.value = m.value.value_or(derived);
    // Placed after the checks above, so a driven mate still reports missing or unsuitable ends,
    // yet adds no equation.
    if (m.driven) return status(sm, MateState::Driven{});

    eq.owner = sm.owner;
    eq.ends = std::move(ends);
    eq.start = std::move(start);
    eq.mate = m.id;
    if (m.range) {
      eq.lo = m.range->first;
      eq.hi = m.range->second;
    }
    eq.clocking = m.clocking;
    eq.flipped = m.flip;
    eq.bound = 3;
    eq.kind = m.kind;
    const bool turn = m.kind == MateKind::Revolute;
    const bool slide = m.kind == MateKind::Slider || m.kind == MateKind::Cylindrical;
    if (m.range && (turn || slide)) {
      // The limit is a second equation on the same ends, told apart by bound: 1 for an angle, 0
      // for a distance, while 3 selects the rows of the mate itself. It has to be copied before eq
      // is moved into the list.
      Eq limit = eq;
      limit.bound = turn ? 1 : 0;
      limit.profile.clear();
      limit.chain.clear();
      limit.closed = false;
      sys_.eqs.push_back(std::move(eq));
      sys_.eqs.push_back(std::move(limit));
    } else {
      sys_.eqs.push_back(std::move(eq));
    }
  }

  // Returns the cam face's first loop as a polygon in b's x and y. b is the world frame of the end
  // at the start, and as the face moves with it the points stay valid in later poses.
  std::expected<std::vector<std::pair<double, double>>, std::string> cam_outline(const Mate& m,
                                                                                  const Frame& b) const {
    static const std::string not_flat = "pick the cam's flat end face";
    auto def = lib_.connector_def(res_, m.b);
    if (!def) return std::unexpected(def.error());
    using ombric_part::interface::Connector;
    const auto* face = std::get_if<Connector::Face>(&def->connector.kind);
    if (face == nullptr) return std::unexpected(not_flat);
    const auto bodies = resolve::final_bodies(*def->part, def->leaf->key);
    const auto at = ombric_part::refs::resolve_face(bodies, face->face);
    if (!at) return std::unexpected(at.error());
    const auto& solid = bodies[at->body];
    const auto& f = solid.faces[at->index];
    if (!f.surface.as<cadkernel::geom::surface::Surface::Plane>() || f.loops.empty()) return std::unexpected(not_flat);
    const Transform world = setup_transform_of(def->leaf->placement);
    std::vector<std::pair<double, double>> profile;
    for (const auto& coedge : f.loops[0]) {
      std::vector<Vec3> pts = solid.edge_points(coedge.edge, 1e-4);
      // An edge may be used against its own direction; reversing its points makes the loop run
      // head to tail.
      if (!coedge.fwd) std::reverse(pts.begin(), pts.end());
      for (const Vec3 p : pts) {
        const Vec3 d = world.apply(p) - b.o;
        const double u = d.dot(b.x);
        const double v = d.dot(b.y);
        // Neighbouring edges share an end point, which is kept once. Only the previous point is
        // compared, so the last one may still coincide with the first; rows_cam copes with the
        // zero-length edge this gives.
        if (!profile.empty() && std::hypot(u - profile.back().first, v - profile.back().second) <= 1e-4) continue;
        profile.emplace_back(u, v);
      }
    }
    if (profile.size() <= 2) return std::unexpected(not_flat);
    return profile;
  }

  // Gives the chain through the picked edge as points in b's coordinates, with all three
  // components since a path need not be flat. The flag says whether its last point joins its
  // first.
  std::expected<std::pair<std::vector<Vec3>, bool>, std::string> path_chain(const Mate& m, const Frame& b) const {
    auto def = lib_.connector_def(res_, m.b);
    if (!def) return std::unexpected(def.error());
    using ombric_part::interface::Connector;
    const auto* edge = std::get_if<Connector::Edge>(&def->connector.kind);
    if (edge == nullptr) return std::unexpected(std::string("pick an edge for the path"));
    const auto bodies = resolve::final_bodies(*def->part, def->leaf->key);
    const auto at = ombric_part::refs::resolve_edge(bodies, edge->edge);
    if (!at) return std::unexpected(at.error());
    const resolve::EdgeChain chain = resolve::edge_chain(bodies[at->body], at->index);
    const Transform world = setup_transform_of(def->leaf->placement);
    std::vector<Vec3> points;
    points.reserve(chain.points.size());
    for (const Vec3 p : chain.points) {
      const Vec3 d = world.apply(p) - b.o;
      points.push_back({d.dot(b.x), d.dot(b.y), d.dot(b.z)});
    }
    return std::pair{std::move(points), chain.closed};
  }

  void groups() {
    for (const auto& g : state_.groups) {
      // Groups whose leader has no variable are skipped, because nothing would move them. The
      // others are stored as the leader and its followers.
      if (g.members.empty() || !var_of_.contains(Path{g.members[0]})) continue;
      sys_.groups.emplace_back(g.members[0], std::vector<std::uint64_t>(g.members.begin() + 1, g.members.end()));
    }
  }

  // Lists the instances that are free themselves but cannot move because their group has a fixed
  // member. In a group [1, 2, 3] with 2 fixed and none suppressed, these are 1 and 3.
  void held() {
    for (const auto& g : state_.groups) {
      if (g.members.empty() || held_in(asm_, g.members[0]) == nullptr) continue;
      for (const std::uint64_t id : g.members) {
        const Instance* inst = instance(id);
        if (inst == nullptr || inst->fixed || inst->suppressed) continue;
        if (has_component_ && !component_.contains(leader(id))) continue;
        sys_.held.push_back(id);
      }
    }
  }

  const assembly::Assembly& asm_;
  const assembly::State& state_;
  const resolve::Library& lib_;
  const resolve::Resolved& res_;
  std::unordered_map<std::uint64_t, const Instance*> instances_;
  std::unordered_set<std::uint64_t> patterns_;
  std::vector<std::pair<Path, const assembly::State*>> flex_;
  bool has_component_ = false;
  std::unordered_set<std::uint64_t> component_;
  std::unordered_map<Path, BBox, resolve::PathHash> box_;
  std::unordered_map<Path, std::size_t, resolve::PathHash> var_of_;
  System sys_;
};

}  // namespace

// Returns the group only when one of its members is fixed. The first group containing the instance
// decides and later ones are not looked at, which matches first_group in the builder.
const model::Group* held_in(const assembly::Assembly& assembly, std::uint64_t instance) {
  for (const auto& g : assembly.state.groups) {
    if (std::find(g.members.begin(), g.members.end(), instance) == g.members.end()) continue;
    for (const std::uint64_t member : g.members) {
      for (const auto& inst : assembly.state.instances) {
        if (inst.id == member && inst.fixed) return &g;
      }
    }
    return nullptr;
  }
  return nullptr;
}

System System::new_(const assembly::Assembly& assembly, const resolve::Library& library,
                    const resolve::Resolved& resolved, std::optional<std::span<const std::uint64_t>> drag) {
  return SetupBuilder(assembly, library, resolved).build(drag);
}

}  // namespace ombric_assembly::solver
