// The design library an assembly resolves against, the occurrence tree that resolving makes, and the walk
// and the parallel part builds that fill it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/query/pair.hpp"
#include "ombric_assembly/resolve/key.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly::resolve {

using Assembly = assembly::Assembly;
using Props = std::map<std::string, std::string>;

// One loaded design file.
using Doc = std::variant<Part, Assembly>;
// The document id the design carries.
const std::string& doc_id(const Doc& doc);

// A report while parts are built: the title of a part, the parts finished so far and the batch's size.
struct Progress {
  std::string label;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Progress&, const Progress&) = default;
};
// Called from the building threads.
using ProgressFn = std::function<void(const Progress&)>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// A built part or the sentence why it could not be built.
using Build = std::expected<Part, std::string>;

// The name when not empty, else the stem of the path's file name; empty without one.
std::string titled(std::string_view name, std::string_view path);
// The key built from a copy of the loaded design: its configuration active (none: no configuration) and
// rebuilt. None when the stop flag ended it.
std::optional<Build> configured(const Part& loaded, const PartKey& key, const StopFlag& stop);

// The ids joined by "/".
std::string path_text(std::span<const std::uint64_t> path);

// One part of a whole design.
struct NodePart {
  std::string name;
  std::optional<std::string> material;
  BodyKey body;
  Props properties;

  friend bool operator==(const NodePart&, const NodePart&) = default;
};

// One occurrence: a part, a whole design or a sub-assembly.
struct Node {
  Path path;
  Path parent;
  std::string name;
  std::string label;    // "Bracket:2", "Bracket:2 copy 3"
  std::string display;  // "Bracket · 2"
  std::string title;
  std::string file;
  std::vector<NodePart> parts;
  std::optional<std::string> material;
  model::Source source;
  Props properties;
  cadkernel::math::Frame placement;
  std::optional<Color> color;
  bool envelope = false;
  bool cut = false;
  std::uint8_t visibility = 2;

  friend bool operator==(const Node&, const Node&) = default;
};

// An assembly resolved into occurrences; read-only once the walk is done.
struct Resolved {
  std::vector<Leaf> leaves;
  std::vector<Node> nodes;
  std::vector<std::pair<Path, std::string>> problems;
  std::vector<std::pair<Node, std::string>> failed;
  std::unordered_map<Path, std::size_t, PathHash> leaf_index;
  // Flexible sub-assembly occurrence -> its model with the parent's positions applied.
  std::unordered_map<Path, Assembly, PathHash> flexible;
  // Leaf -> (the chain of cuts applied, its bodies after them in part coordinates).
  std::unordered_map<Path, std::pair<std::string, std::vector<cadkernel::topo::Solid>>, PathHash> leaf_cuts;

  const Leaf* leaf(std::span<const std::uint64_t> path) const;
  // The placement inside its flexible sub-assembly of the occurrence's last instance.
  std::optional<cadkernel::math::Frame> flex_placement(std::span<const std::uint64_t> path) const;
  // Names joined by "/", labels and display labels by " / ", one per prefix that has a node.
  std::string occurrence_name(std::span<const std::uint64_t> path) const;
  std::string occurrence_label(std::span<const std::uint64_t> path) const;
  std::string occurrence_display(std::span<const std::uint64_t> path) const;
  // (document id, files) for each id that nodes place from more than one file, in order of appearance.
  std::vector<std::pair<std::string, std::vector<std::string>>> identity_conflicts() const;
};

// The context of one assembly level during the walk.
struct Scope {
  std::optional<cadkernel::math::Frame> placement;
  std::string folder;
  Path prefix;
  std::vector<Path> hidden;  // relative to this level
  std::optional<Color> color;
  bool keep_accents = false;
  bool hidden_above = false;
  bool envelope = false;
};

// A part and a text: a chain of assembly cuts, or a connector definition.
struct PartText {
  PartKey part;
  std::string text;
  friend bool operator==(const PartText&, const PartText&) = default;
};
struct PartTextHash {
  std::size_t operator()(const PartText& key) const;
};

// A mate end found on its occurrence: the leaf, its built part and the connector it names.
struct ConnectorDef {
  const Leaf* leaf = nullptr;
  const Part* part = nullptr;
  ombric_part::interface::Connector connector;
};

// A chain of tangent-continuous edges, in the solid's coordinates from its start to its end.
struct EdgeChain {
  std::vector<cadkernel::math::Vec3> points;
  bool closed = false;
};
// The chain through the edge: forward from its end, then backward from its start.
EdgeChain edge_chain(const cadkernel::topo::Solid& solid, std::size_t edge);

// A display mesh of a built part: the part, the appearance text and the tolerance's bits.
struct MeshKey {
  PartKey part;
  std::string appearance;
  std::uint64_t tolerance = 0;
  friend bool operator==(const MeshKey&, const MeshKey&) = default;
};
struct MeshKeyHash {
  std::size_t operator()(const MeshKey& key) const;
};

// One mate end that no longer resolves: why, what it named, and where.
struct Broken {
  std::string message;
  std::string label;
  std::uint64_t mate = 0;
  model::End end = model::End::A;
  friend bool operator==(const Broken&, const Broken&) = default;
};

// "+Z", "−Y" (U+2212) within 1e-6, else "(0.6, 0, 0.8)" to two decimals.
std::string direction_text(cadkernel::math::Vec3 direction);
// "Top", "Bottom", "Front", "Back", "Left", "Right" or "Slanted".
std::string facing(cadkernel::math::Vec3 direction);
// The first character in its full upper-case mapping.
std::string capitalised(std::string_view text);

using Solids = std::vector<cadkernel::topo::Solid>;
using Loaded = std::expected<Doc, std::string>;

// The designs an assembly uses: files read once by normalised path, designs held in memory, one build per
// (file, configuration) and caches of what is derived from the builds. Used by one thread at a time.
struct Library {
  std::string folder;
  std::optional<std::vector<PartKey>> collecting;
  std::unordered_map<std::string, Loaded> docs;
  std::unordered_map<PartKey, Build, PartKeyHash> builds;
  std::unordered_map<std::string, std::expected<Solids, std::string>> cutters;
  std::unordered_map<PartText, std::expected<Solids, std::string>, PartTextHash> cut_bodies;
  std::unordered_set<std::string> held;
  // Filled through shared access by the geometry and display queries; never touched by building threads.
  // (part, connector text) -> the end in part coordinates, or why it does not resolve.
  mutable std::unordered_map<PartText, std::expected<EndShape, std::string>, PartTextHash> connector_shapes;
  mutable std::unordered_map<PartKey, std::vector<cadkernel::math::BBox>, PartKeyHash> box_cache;
  mutable std::unordered_map<MeshKey, ombric_part::display::DisplayMesh, MeshKeyHash> display_meshes;
  // Part::parts of each build, worked out once.
  mutable std::unordered_map<PartKey, std::vector<ombric_part::parts::PartInfo>, PartKeyHash> part_lists;
  // Clash answers of placed pairs: the nearest gap (none: a part without bodies) and the common volume.
  mutable std::unordered_map<query::PairKey, std::optional<query::Gap>, query::PairKeyHash> gaps;
  mutable std::unordered_map<query::PairKey, query::Common, query::PairKeyHash> interference;
  std::shared_ptr<const ProgressFn> progress;
  StopFlag stop;
  std::uint64_t generation = 0;
  bool lightweight = false;

  // Empty, with a new generation.
  static Library new_();

  // The map key of a design: the path joined to the base (the library's folder when empty), normalised.
  std::string full(std::string_view base, std::string_view relative) const;
  // The design at a normalised path, read and parsed once; failures are kept as their sentences.
  std::expected<const Doc*, std::string> load(const std::string& path);
  // Whether the loaded design at the path carries the id.
  bool held_as(const std::string& path, std::string_view id) const;
  // held_as, or for a path never loaded whether its file reads as a design with the id (not kept).
  bool holds(const std::string& path, std::string_view id) const;
  // The built part of the key's file and configuration; null when not built or failed.
  const Part* part(const PartKey& key) const;
  // The part list of that build (empty when it is not built).
  const std::vector<ombric_part::parts::PartInfo>& parts_of(const PartKey& key) const;
  // The part design as read, before any configuration; none for an assembly, a failure or a path not loaded.
  std::optional<Part> document(const std::string& path) const;
  // The part design at a relative path, loaded on first use; null for a failure or an assembly.
  const Part* part_doc(std::string_view relative);
  // What the assembly model reads the placed designs' parameters through.
  assembly::PartDocs part_docs();

  void insert_part(std::string_view relative, Part part);
  void insert_assembly(std::string_view relative, Assembly assembly);
  // Forgets the path so that it is read again.
  void reload_file(std::string_view relative);
  // Drops every build and cache entry made from the normalised path.
  void forget_builds(const std::string& path);
  // The content hash of the design the key builds; none for an assembly or an unreadable file.
  std::optional<std::uint64_t> doc_hash(const PartKey& key);

  // Makes sure the key is built (while collecting: records it) and that it builds the expected document.
  std::expected<void, std::string> build(const PartKey& key, std::string_view expected_id);
  // Builds the key at once, with one progress report.
  std::expected<const Part*, std::string> ensure(const PartKey& key);
  // The placement and key of the instance that drives a component pattern, built.
  std::expected<std::pair<cadkernel::math::Frame, PartKey>, std::string> driver(
      std::span<const model::Instance> instances, std::string_view folder, std::uint64_t pattern,
      std::uint64_t instance);
  // Where designs with the id live, held or in the folder and two levels below: relative texts, sorted.
  std::vector<std::string> files_of(std::string_view id);

  // The bodies a leaf shows in part coordinates: its cut bodies, else the built part's body or bodies.
  std::span<const cadkernel::topo::Solid> bodies(const Resolved& resolved, const Leaf& leaf) const;

  // The assembly resolved into occurrences, its parts built; never fails.
  Resolved resolve(const Assembly& assembly);
  // One assembly level into the tree.
  void walk(const Assembly& assembly, const Scope& scope, std::vector<std::string>& stack, Resolved& resolved);
  // One instance or pattern copy into the tree; `local` is [id] or [pattern, copy, seed].
  void visit(const model::Instance& instance, const Path& local, const Scope& scope, std::vector<std::string>& stack,
             Resolved& resolved);

  // The leaf, built part and connector definition a mate end names.
  std::expected<ConnectorDef, std::string> connector_def(const Resolved& resolved, const model::ConnRef& end) const;
  // The end's geometry in world coordinates.
  std::expected<EndShape, std::string> connector_shape(const Resolved& resolved, const model::ConnRef& end) const;
  // One end of a mate by its letter.
  std::expected<EndShape, std::string> end_shape(const Resolved& resolved, const model::Mate& mate,
                                                 model::End end) const;
  // A mate's value as its ends now stand: mm for distances, radians for angles.
  std::expected<double, std::string> mate_value(const Resolved& resolved, const model::Mate& mate) const;
  // The end worded for people: "Extrude 1: top face (planar, +Z) of Bracket:1"; never fails.
  std::string reference_label(const Resolved& resolved, const model::ConnRef& end) const;
  // The ends of the assembly's active mates that no longer resolve.
  std::vector<Broken> broken(const Assembly& assembly, const Resolved& resolved) const;
  // The box of each body the leaf shows, in part coordinates; empty while its part is not built.
  std::vector<cadkernel::math::BBox> body_boxes(const Leaf& leaf) const;

  // Builds the keys' (file, configuration) pairs not yet built, several at a time; results stored in order.
  void build_parallel(std::span<const PartKey> keys);
  // Builds the parts of the leaves under any of the occurrence paths.
  void build_occurrences(std::span<const Leaf> leaves, std::span<const Path> paths);
};

// The face colours the assembly shows for the leaf: its instance colour, its source's colours when it follows
// a derived part's source, else the part's own; empty while its part is not built.
FaceColors face_appearances(const Library& library, const Leaf& leaf);

// Runs fn on every item, on worker threads from two items up, results in item order. Each worker uses the
// calling thread's file-system backend; with CADKERNEL_DEBUG set the items run in order here.
template <class T, class F>
auto par_map(std::span<const T> items, F&& fn) {
  return cadkernel::par::par_map_from(items.size(), [&](std::size_t i) { return fn(items[i]); });
}

}  // namespace ombric_assembly::resolve
