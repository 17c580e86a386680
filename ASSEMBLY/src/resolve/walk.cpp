// Walking an assembly level by level into occurrences: visibility, placements and colours handed down,
// each placed design loaded and built through the library, failures recorded and passed over.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/resolve.hpp"
#include "steps.hpp"

namespace ombric_assembly::resolve {

namespace {

// The assembly with its active configuration applied. One that no longer applies (a design changed under
// it) is walked without it, its sentence recorded at the level's path.
assembly::Effective active_applied(const Assembly& a, const Path& where, Resolved& resolved) {
  auto applied = a.effective();
  if (applied) return std::move(*applied);
  resolved.problems.emplace_back(where, std::move(applied.error()));
  // The configuration is cleared on a copy, so the caller's assembly keeps its setting.
  Assembly plain = a;
  plain.state.active_configuration.reset();
  return assembly::Effective::own(std::move(plain));
}

// True for equal paths and for an empty prefix too; callers that want strict descendants compare
// the sizes themselves.
bool starts_with(const Path& path, const Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Copies the design's properties, then writes the body's own record over them: a key in both takes
// the body's value, a key in one is kept.
Props laid_over(const Props& design, const Part& part, BodyKey body) {
  Props out = design;
  const auto& records = *part.state.part_records;
  if (const auto at = records.find(body); at != records.end())
    for (const auto& [k, v] : at->second.props) out.insert_or_assign(k, v);
  return out;
}

std::optional<std::string> material_name(const std::optional<ombric_part::parts::Material>& m) {
  if (!m) return std::nullopt;
  return m->name;
}

// The body keys after the last feature, or null when nothing has been built. The pointer refers
// into the part.
const std::vector<BodyKey>* last_keys(const Part& part) {
  return part.results.empty() ? nullptr : &part.results.back().body_keys;
}

// The colour a built design shows: one part's body colour or its feature's; for a whole design the first body
// colour, else the first feature colour.
std::optional<Color> node_color(const Part& part, const std::optional<BodyKey>& body) {
  if (body) {
    if (auto c = part.body_color(*body)) return c;
    // The first feature with the body's feature id decides, even when it has no colour; a single
    // body doesn't fall back to other colours of the design.
    for (const auto& f : part.state.features)
      if (f.id == body->feature) return f.colour;
    return std::nullopt;
  }
  if (const auto* keys = last_keys(part))
    for (const auto& k : *keys)
      if (auto c = part.body_color(k)) return c;
  for (const auto& f : part.state.features)
    if (f.colour) return f.colour;
  return std::nullopt;
}

// A flexible position handed into an instance's own positions: an equal path replaced, else inserted in order.
void hand_down(model::Instance& inner, Path rest, const cadkernel::math::Frame& placement) {
  auto& flex = inner.flex;
  // The binary search relies on `flex` being sorted by path, and inserting at the found place
  // keeps it so.
  const auto at = std::ranges::lower_bound(flex, rest, {}, &std::pair<Path, cadkernel::math::Frame>::first);
  if (at != flex.end() && at->first == rest) {
    at->second = placement;
    return;
  }
  flex.insert(at, {std::move(rest), placement});
}

// Lays an instance's flexible positions over its subassembly. With path {5}, inner instance 5
// takes the placement; with {5, 3}, the rest {3} goes into instance 5's own positions, to be
// applied when the walk reaches that level. Empty paths and ids that are no longer there are
// skipped.
void apply_flex(Assembly& sub, const model::Instance& instance) {
  for (const auto& [path, placement] : instance.flex) {
    if (path.empty()) continue;
    auto& instances = sub.state.instances;
    const auto inner = std::ranges::find(instances, path.front(), &model::Instance::id);
    if (inner == instances.end()) continue;
    if (path.size() == 1)
      inner->placement = placement;
    else
      hand_down(*inner, Path(path.begin() + 1, path.end()), placement);
  }
}

}  // namespace

// Walks one level and calls itself again through visit for each subassembly. The hidden paths of
// the level join those handed down from above, and instances listed as envelopes are visited with
// a scope that differs only in that mark.
void Library::walk(const Assembly& assembly, const Scope& scope, std::vector<std::string>& stack,
                   Resolved& resolved) {
  const auto applied = active_applied(assembly, scope.prefix, resolved);
  const auto& state = applied->state;
  Scope plain = scope;
  plain.hidden.insert(plain.hidden.end(), state.hidden.begin(), state.hidden.end());
  Scope envelope = plain;
  envelope.envelope = true;
  for (const auto& instance : state.instances) {
    if (instance.suppressed) continue;
    visit(instance, Path{instance.id}, state.envelopes.contains(instance.id) ? envelope : plain, stack, resolved);
  }
  // Patterns come after the instances and cuts come last, since a cut works on leaves already in
  // `resolved`, pattern copies included. A nested level has finished its own cuts before the outer
  // level starts on its cuts.
  expand_patterns(*this, state, plain, envelope, stack, resolved);
  apply_cuts(*this, state, plain, resolved);
}

// Resolves one placed design into a node. A subassembly is walked further; a part becomes a leaf.
// `local` is the path within the level: one number for an instance, three for a pattern copy. Any
// failure is recorded and ends this occurrence only, so its siblings are still visited.
void Library::visit(const model::Instance& instance, const Path& local, const Scope& scope,
                    std::vector<std::string>& stack, Resolved& resolved) {
  Path full_path = scope.prefix;
  full_path.insert(full_path.end(), local.begin(), local.end());

  // 2 is shown, 1 is under something hidden, 0 is hidden at this very path. A match in the loop
  // gives 0 in either case.
  std::uint8_t visibility = scope.hidden_above ? 1 : 2;
  std::vector<Path> child_hidden;
  for (const auto& h : scope.hidden) {
    if (h == local) visibility = 0;
    // Hidden paths that go deeper are handed on without the local part: at local {4}, {4, 7, 2}
    // becomes {7, 2}.
    if (h.size() > local.size() && starts_with(h, local)) child_hidden.emplace_back(h.begin() + static_cast<std::ptrdiff_t>(local.size()), h.end());
  }

  // At the root there is no outer placement, so the instance's own frame is already the world
  // frame.
  const cadkernel::math::Frame world =
      scope.placement ? instance.placement.transform(cadkernel::ops::freeform::frame_transform(*scope.placement))
                      : instance.placement;
  // The outermost colour wins, and the accent setting is taken from the same place as the colour,
  // so the two never come from different levels.
  const bool inherited = scope.color.has_value();
  const std::optional<Color> color = inherited ? scope.color : instance.color;
  const bool keep_accents = inherited ? scope.keep_accents : instance.keep_accents;
  const std::string design = full(scope.folder, instance.source.path());

  Node node;
  node.path = full_path;
  node.parent = scope.prefix;
  node.name = instance.name;
  node.label = fmt::format("{}:{}", assembly::base_name(instance), instance.ordinal);
  node.display = assembly::display_label(instance);
  // In a three-number path the middle one is the copy number: {7, 2, 5} adds " copy 2" to both
  // texts.
  if (local.size() == 3) {
    const auto copy = fmt::format(" copy {}", local[1]);
    node.label += copy;
    node.display += copy;
  }
  node.file = design;
  node.source = instance.source;
  node.placement = world;
  node.envelope = scope.envelope;
  node.visibility = visibility;

  // Moves `node` and `full_path` away, so every use must return at once; neither may be read
  // afterwards.
  const auto fail = [&](std::string sentence) {
    node.title = titled("", design);
    resolved.failed.emplace_back(std::move(node), sentence);
    resolved.problems.emplace_back(std::move(full_path), std::move(sentence));
  };

  if (const auto* sub = std::get_if<model::Source::Sub>(&instance.source.kind)) {
    // The stack holds the document ids of the levels now being walked. Finding the id here would
    // mean endless recursion, while the same subassembly placed twice side by side is allowed, its
    // id having been popped in between.
    if (std::ranges::find(stack, sub->id) != stack.end()) return fail(fmt::format("{} contains itself", sub->path));
    const auto loaded = load(design);
    if (!loaded) return fail(loaded.error());
    const auto* inner = std::get_if<Assembly>(*loaded);
    if (inner == nullptr) return fail(fmt::format("{} is a part, not an assembly", base::utf8_lossy(design)));
    if (inner->state.id != sub->id)
      return fail(fmt::format("{} is document {}, not {}: relink the instance", base::utf8_lossy(design),
                              inner->state.id, sub->id));
    // The document id is kept: a later load may replace the entry the pointer reads.
    const std::string inner_id = inner->state.id;
    const auto applied = active_applied(*inner, full_path, resolved);
    // Flexible positions are written to a private copy, so other instances of the same document
    // keep their placements.
    std::optional<Assembly> moved;
    if (sub->flexible) {
      moved = *applied;
      apply_flex(*moved, instance);
    }
    const Assembly& walked = moved ? *moved : *applied;
    node.title = titled(walked.state.name, design);
    // The node goes in before the walk, so a subassembly precedes its own contents in `nodes`.
    resolved.nodes.push_back(std::move(node));

    Scope child;
    child.placement = world;
    child.folder = files::parent(design);
    child.prefix = full_path;
    child.hidden = std::move(child_hidden);
    child.color = color;
    child.keep_accents = keep_accents;
    // Both 0 and 1 count as hidden for the level below, whose occurrences then start at 1.
    child.hidden_above = visibility != 2;
    child.envelope = scope.envelope;
    stack.push_back(inner_id);
    walk(walked, child, stack, resolved);
    stack.pop_back();
    // Stored only after the walk, because `walked` refers to `moved` until then.
    // Resolved::flex_placement reads this entry.
    if (moved) resolved.flexible.insert_or_assign(std::move(full_path), std::move(*moved));
    return;
  }

  PartKey key{design, std::nullopt, std::nullopt};
  if (const auto* whole = std::get_if<model::Source::Part>(&instance.source.kind)) key.configuration = whole->config;
  if (const auto* one = std::get_if<model::Source::DesignPart>(&instance.source.kind)) {
    key.configuration = one->config;
    key.body = one->part;
  }
  const auto& expected = instance.source.id();
  // In lightweight mode a design without a cached build is only loaded, so its kind and document
  // id are checked here; on the other branch the expected id goes to build.
  if (lightweight && !collecting && !builds.contains(key.build_key())) {
    const auto loaded = load(design);
    if (!loaded) return fail(loaded.error());
    const auto* doc = std::get_if<Part>(*loaded);
    if (doc == nullptr) return fail(fmt::format("{} is an assembly, not a part", base::utf8_lossy(design)));
    if (doc->state.meta.id != expected)
      return fail(fmt::format("{} is document {}, not {}: relink the instance", base::utf8_lossy(design),
                              doc->state.meta.id, expected));
  } else if (auto built = build(key, expected); !built) {
    return fail(std::move(built.error()));
  }

  // Null is an accepted outcome here: the steps below then leave out colour and part list, and
  // take the title from the loaded document.
  const Part* built = part(key);
  if (built != nullptr && key.body && !built->body_index(*key.body))
    return fail(fmt::format("{} has no part {} any more: it was deleted or merged in the design",
                            titled(built->state.meta.name, design), built->part_name(*key.body)));

  if (built != nullptr && key.body) {
    node.title = built->part_name(*key.body);
    node.material = material_name(built->part_material(*key.body));
    node.properties = laid_over(built->state.meta.props, *built, *key.body);
  } else {
    const Part* doc = built;
    if (doc == nullptr) {
      const auto loaded = load(design);
      if (loaded) doc = std::get_if<Part>(*loaded);
    }
    if (doc != nullptr) {
      node.title = titled(doc->state.meta.name, design);
      node.material = material_name(doc->state.meta.material);
      node.properties = doc->state.meta.props;
    } else {
      node.title = titled("", design);
    }
  }
  // Separate parts are listed only for a whole design that isn't marked purchased, has at least
  // two parts and has at least one that isn't bought. Two bought parts give an empty list; one
  // bought and one made give both.
  if (built != nullptr && !key.body) {
    const auto& props = built->state.meta.props;
    const auto purchased = props.find("purchased");
    const bool bought_whole = purchased != props.end() && purchased->second == "true";
    if (!bought_whole) {
      const auto& parts = parts_of(key);
      const bool all_bought = std::ranges::all_of(
          parts, [](const auto& p) { return p.make == ombric_part::parts::Make::Buy; });
      if (parts.size() >= 2 && !all_bought)
        for (const auto& p : parts)
          node.parts.push_back({p.name, material_name(p.material), p.key, laid_over(props, *built, p.key)});
    }
  }
  if (built != nullptr) node.color = node_color(*built, key.body);
  resolved.nodes.push_back(std::move(node));

  // The index is the size before the push, which is where the leaf lands. The path is copied here
  // and moved on the next line, so the order matters.
  resolved.leaf_index.insert_or_assign(full_path, resolved.leaves.size());
  resolved.leaves.push_back(Leaf{std::move(key), std::move(full_path), world, color, keep_accents,
                                 instance.follow_source, scope.envelope, visibility});
}

// With progress reporting on, and outside lightweight mode, the tree is walked twice: a first pass
// whose result is dropped gathers the keys to build, build_parallel takes them, and the second
// pass gives the result.
Resolved Library::resolve(const Assembly& assembly) {
  if (progress && !lightweight && !collecting) {
    // Setting `collecting` first stops the inner call from entering this block again; it is reset
    // before the real walk.
    collecting.emplace();
    (void)resolve(assembly);
    auto keys = std::move(*collecting);
    collecting.reset();
    build_parallel(keys);
  }
  Resolved resolved;
  Scope root;
  root.folder = folder;
  // Starts with the root's own id, so a subassembly that places the root is caught as containing
  // itself.
  std::vector<std::string> stack{assembly.state.id};
  walk(assembly, root, stack, resolved);
  return resolved;
}

}  // namespace ombric_assembly::resolve
