// What an open assembly keeps of itself so that it can be rebuilt after a crash: its folder, its text, the
// designs it holds in memory with their pictures, and its file.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_assembly/features.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_assembly/query/bom.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver/solution.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::assembly_doc {

// One design the assembly holds in memory: the path it is held under, the part and its pictures.
struct HeldDesign {
  std::string path;
  ombric_part::part::Part part;
  picture::Pictures pictures;
};

struct Recovery {
  // The folder its relative design paths are resolved against.
  std::string folder;
  // The assembly's text.
  std::string text;
  // In the order of the held map, that is by path.
  std::vector<HeldDesign> designs;
  std::optional<std::string> file;
};

// The text hash of the assembly and the library's generation: equal keys mean nothing derived is stale.
struct StateKey {
  std::uint64_t text = 0;
  std::uint64_t generation = 0;

  friend bool operator==(const StateKey&, const StateKey&) = default;
};

// Orders normalised paths component by component, so that /a/b sorts before /a/b/c and /a//b equals /a/b.
struct PathOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using HeldMap = std::map<std::string, picture::Pictures, PathOrder>;

// What a design file changed on disk means for the document.
struct NothingToDo {
  friend bool operator==(const NothingToDo&, const NothingToDo&) = default;
};
// The library forgot the design; the next refresh reads and builds it again.
struct Reloaded {
  friend bool operator==(const Reloaded&, const Reloaded&) = default;
};
// The file now holds another design (another document id); nothing was changed.
struct AnotherDesign {
  ombric_part::part::Part part;
};
using ReadAgain = std::variant<NothingToDo, Reloaded, AnotherDesign>;

// One drawn part occurrence: a mesh scene placed in the world.
struct Item {
  std::vector<std::uint64_t> path;
  // Linear red, green and blue; none draws the mesh's own colours.
  std::optional<std::array<float, 3>> color;
  std::size_t mesh = 0;
  // Mesh scene coordinates to world.
  camera::Mat4 matrix{};
  // The item's faces and edges are numbered from here on across the whole assembly.
  std::uint32_t face_base = 0;
  std::uint32_t edge_base = 0;
  // 1 draws it like an envelope occurrence (ghosts too).
  std::uint8_t style = 0;

  friend bool operator==(const Item&, const Item&) = default;
};

// What the 3D view draws for an assembly: one scene per distinct mesh and one item per shown occurrence.
struct AssemblyScene {
  std::optional<cadkernel::math::BBox> bounds;
  std::vector<scene::Scene> meshes;
  std::vector<Item> items;
  // Per mesh: whether any face carries its own colour.
  std::vector<bool> face_coloured;
  cadkernel::math::Vec3 centre;
  double radius = 50.0;

  // Copies of the items under any of the paths, drawn as ghosts.
  std::vector<Item> old_ghosts(std::span<const std::vector<std::uint64_t>> paths) const;
  // The items' matrices with the listed top-level instances moved to the frames, one per item.
  std::vector<camera::Mat4> carried(const ombric_assembly::assembly::Assembly& assembly,
                                    std::span<const std::pair<std::uint64_t, cadkernel::math::Frame>> moved) const;
  // World triangles of the items whose path starts with the prefix.
  std::vector<std::array<cadkernel::math::Vec3, 3>> triangles(std::span<const std::uint64_t> prefix) const;
};

// A drag's working state: the document's assembly with its configuration applied, moved step by step.
struct LiveDrag {
  ombric_assembly::assembly::Assembly assembly;
  // The first is held at the grab point.
  std::vector<std::uint64_t> ids;
  // The grab point along the first dragged instance's axes from its origin.
  cadkernel::math::Vec3 grab;

  // (id, working frame) of each instance of `from` whose placement the drag changed, in its order.
  std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> moved(
      const ombric_assembly::assembly::Assembly& from) const;
};

// An axis a drag is held to: turning about it, or sliding along it.
struct DragAxis {
  cadkernel::math::Vec3 origin;
  cadkernel::math::Vec3 direction;
  bool turn = false;
};

// One open assembly with its library, the designs it holds in memory and what was derived from its state.
struct AssemblyDocument {
  ombric_assembly::assembly::Assembly assembly;
  std::string folder;
  std::optional<std::string> file;
  std::optional<std::string> saved_text;
  ombric_assembly::resolve::Library library;
  // Normalised design path -> that design's pictures; the part itself lives in `library`.
  HeldMap held;
  ombric_assembly::resolve::Resolved resolved;
  ombric_assembly::solver::Solution solution;
  std::vector<std::pair<ombric_assembly::model::Path, ombric_assembly::features::Relation>> relations;
  std::optional<ombric_assembly::display::AssemblyDisplay> display;
  std::optional<StateKey> refreshed_key;
  std::optional<StateKey> solved_key;
  std::vector<std::string> save_notes;

  // A new empty assembly in the folder, refreshed.
  static AssemblyDocument new_(std::string folder);

  // The key of the current assembly text and library.
  StateKey state_key() const;
  // Brings `resolved`, `relations` and `solution` up to date; resolves only when the key changed since the
  // last refresh and solves only when the solution belongs to another key.
  void refresh();
  // The solution taken as that of the current state.
  void solved_as(ombric_assembly::solver::Solution solved);
  // Writes the solved pose into the assembly without an undo step; (instance, distance moved), farthest first.
  std::vector<std::pair<std::uint64_t, double>> settle();
  // The placed design files the library has as part documents, in placing order.
  std::vector<std::pair<std::string, ombric_part::part::Part>> designs() const;
  // The assembly as it is to be written into `target`, with designs about to be saved under new paths.
  std::expected<std::pair<ombric_assembly::assembly::Assembly, std::vector<ombric_assembly::files::RebaseIssue>>,
                std::string>
  expressed(const ombric_assembly::assembly::Assembly& from, std::string_view target,
            const std::vector<std::pair<std::string, std::string>>& renames, bool remember) const;
  // The bill of materials; parts named by their design take the design file's stem.
  std::vector<ombric_assembly::query::BomRow> bom(bool indented) const;
  // The properties of the part record shown at the occurrence.
  std::map<std::string, std::string> part_props(std::span<const std::uint64_t> occurrence) const;
  // A design file changed on disk and was read as `text`.
  std::expected<ReadAgain, std::string> read_again(std::string_view path, std::string_view text);

  // A drag of the instances grabbed at a world point; none when the configuration fails or the first is missing.
  std::optional<LiveDrag> start_drag(std::span<const std::uint64_t> ids, cadkernel::math::Vec3 grab) const;
  // One solver step pulling the grab point towards the target; what has moved so far.
  std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> drag_step(LiveDrag& drag,
                                                                          cadkernel::math::Vec3 target);
  // The target of a drag held to the axis, from the pointer's ray; none when the ray gives none.
  static std::optional<cadkernel::math::Vec3> axis_target(const DragAxis& axis, cadkernel::math::Vec3 grab,
                                                          cadkernel::math::Vec3 ray_origin,
                                                          cadkernel::math::Vec3 ray_direction);
  // The scene of the shown occurrences.
  AssemblyScene scene() const;
  // The offset at which duplicates of the instances are placed.
  cadkernel::math::Vec3 beside(std::span<const std::uint64_t> ids) const;

  // The part goes into the library under its path relative to the folder; the pictures replace those held.
  void hold_design_with(std::string_view path, ombric_part::part::Part part, picture::Pictures pictures);
  // The same, keeping the pictures already held for the path.
  void hold_design(std::string_view path, ombric_part::part::Part part);
  // A copy of the held design and its pictures; none when not held or the library lost it.
  std::optional<std::pair<ombric_part::part::Part, picture::Pictures>> held_design(std::string_view path) const;
  // The library's design for a path that is not held.
  std::optional<ombric_part::part::Part> design_as_read(std::string_view path) const;
  // The folder joined with the instance's design path, normalised; none for an unknown id.
  std::optional<std::string> source_file(std::uint64_t instance) const;
  // The resolved paths of all instances in instance order, each once.
  std::vector<std::string> placed_files() const;
  // Whether the design at the candidate carries another id than the instances placing `design_path` expect.
  bool other_design(std::string_view design_path, std::string_view candidate);
  // Whether the last solution holds the instance away from its stored placement.
  bool held_elsewhere(std::uint64_t instance) const;
};

// A document for the assembly, not refreshed, with a new library for the folder.
AssemblyDocument holding(ombric_assembly::assembly::Assembly assembly, std::string folder,
                         std::optional<std::string> file, std::optional<std::string> saved_text);
// Whether the file-system backend in force answers for the path's metadata.
bool exists(const std::string& path);

// Lexical normalisation: ".", repeated and trailing "/" dropped, ".." folded; ".." at the root stays there.
std::string normalize(std::string_view path);
// Made absolute against the current working folder (left relative when that can't be read), normalised.
std::string canonical(std::string_view path);
// The text leading from the base folder to the target; empty for equal paths.
std::string relative(std::string_view base, std::string_view target);
// Re-points instances to other design paths, each pair its own undo step; groups holding them are
// dissolved first and made again afterwards under new ids.
std::expected<void, std::string> set_paths(ombric_assembly::assembly::Assembly& assembly,
                                           const std::vector<std::pair<std::uint64_t, std::string>>& pairs);
// Whether a design's one part takes its bill-of-materials name from the design.
bool named_by_design(const ombric_part::part::Part& part);

// ---- Saving: which files a save writes, and the document brought up to date once they are written. ----

// What one save writes to one path.
struct Saving {
  // A design made inside the assembly: written as its part text with its pictures.
  struct Design {
    ombric_part::part::Part part;
    picture::Pictures pictures;
  };
  // Written unchanged: the assembly's text.
  struct Text {
    std::string text;
  };
  std::variant<Design, Text> kind;

  // What goes into the file.
  std::string content() const;
};

// A save decided before anything is written: a snapshot that later edits of the document don't change.
struct SavePlan {
  // In writing order: the new designs, then the assembly itself last.
  std::vector<std::pair<std::string, Saving>> writes;
  // Instances whose design paths could not be re-expressed for the target folder.
  std::vector<ombric_assembly::files::RebaseIssue> issues;
  // As saved: re-expressed for the target folder, with its undo and redo lists.
  ombric_assembly::assembly::Assembly assembly;
  // (normalised path a design is held under, canonical file it is written to).
  std::vector<std::pair<std::string, std::string>> renames;
  // Whether the found designs' absolute paths are recorded as their last paths.
  bool remember = false;
};

// A design made inside the assembly, with the file proposed for it.
struct NewDesign {
  std::string design;  // the normalised path it is held under
  std::string name;    // the stem of `design`
  std::string path;    // free in the target folder when proposed

  friend bool operator==(const NewDesign&, const NewDesign&) = default;
};

// One entry per distinct placed design under "/untitled", in instance order, each with a free file beside
// the target.
std::vector<NewDesign> new_designs_of(const AssemblyDocument& doc, const ombric_assembly::assembly::Assembly& assembly,
                                      std::string_view target);
// The files a save of the assembly at the target writes, the designs named by the renames given files; or
// the sentence why the save can't succeed. Reads only the document's folder, file, held designs and library.
std::expected<SavePlan, std::string> save_plan_of(const AssemblyDocument& doc,
                                                  const ombric_assembly::assembly::Assembly& assembly,
                                                  std::string_view target,
                                                  const std::vector<std::pair<std::string, std::string>>& renames,
                                                  bool remember);
// The text the assembly would be saved with at the target when no design is given a file.
std::expected<std::pair<std::string, std::vector<ombric_assembly::files::RebaseIssue>>, std::string> text_for_of(
    const AssemblyDocument& doc, const ombric_assembly::assembly::Assembly& assembly, std::string_view target,
    bool remember);
// Writes the plan's files in order through the backend in force, each one atomically, so a failure leaves
// the file it was writing as it was; stops at the first failure with "<name>: <why>".
std::expected<void, std::string> write_plan(const SavePlan& plan);
// Records that the plan's files were written: new file and folder, designs held under their new paths,
// the history carried over to another folder, and the notes of the plan's issues.
void saved(AssemblyDocument& doc, SavePlan plan);
// The assembly re-expressed for the plan's folder (none for an empty plan or when that fails), then
// `saved` of the plan.
std::optional<ombric_assembly::assembly::Assembly> saved_under(AssemblyDocument& doc, SavePlan plan,
                                                               const ombric_assembly::assembly::Assembly& assembly);
// What a pack of the assembly would hold, held designs taken from the library.
ombric_assembly::files::Pack pack_set_of(const AssemblyDocument& doc,
                                         const ombric_assembly::assembly::Assembly& assembly, std::string_view target);

// ---- End of saving. ----

}  // namespace ombric_core::assembly_doc
