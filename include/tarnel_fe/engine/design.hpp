// One open part design on the interactive side: its document, the rebuild, preview and refine workers
// whose results it takes back once per frame, the facts the tree shows, the health record, and the labels
// and sentences the inspector shows of picks and of the command being edited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/document.hpp"
#include "ombric_core/preview.hpp"
#include "ombric_core/rebuild.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/engine/sync/shared.hpp"

namespace tarnel_fe::engine::design {

using PreviewWorker = ombric_core::worker::Worker<ombric_core::preview::Job, ombric_core::preview::Preview>;

// The notice of a worker thread that died and was replaced.
inline constexpr std::string_view KERNEL_STOP = ombric_core::worker::REVIVED_NOTICE;
inline constexpr std::string_view REBUILDING = "Rebuilding \xC2\xB7 Done works once it lands";
inline constexpr std::string_view CUT_REMOVES_NOTHING =
    "The cut removes nothing here \xC2\xB7 R Reverse points it into the part";
// The normal tolerance of a rebuilt scene, and the finest a refine asks for (four quarterings below).
inline constexpr double REBUILT_TOLERANCE = 0.001;
inline constexpr double FINEST_TOLERANCE = 3.90625e-6;
// A shown scene with this many triangles or more is not refined.
inline constexpr std::size_t REFINE_LIMIT = 300003;

// The part's own feature evaluation and display mesh.
ombric_core::rebuild::Services part_services();

// The arrow of a blind extrude being previewed: where it starts, which way and how long.
struct Arrow {
  cadkernel::math::Vec3 at;
  cadkernel::math::Vec3 direction;
  double length = 0.0;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};

// The last preview result of the command being edited and the feature it was made for.
struct Shown {
  std::variant<std::shared_ptr<const ombric_core::preview::Change>, ombric_core::preview::Failure> result;
  ombric_part::feature::Feature feature;

  std::optional<Arrow> arrow(const ombric_part::part::Part& part) const;
  // The eight box corners projected onto the arrow's base plane; empty without an arrow.
  std::vector<cadkernel::math::Vec3> base(const ombric_part::part::Part& part) const;
  // The arrow from the box of the previewed scene and the sketch normal.
  static std::optional<Arrow> arrow_of(const ombric_part::feature::Feature& feature, cadkernel::math::Vec3 normal,
                                       const cadkernel::math::BBox& box);
  static std::vector<cadkernel::math::Vec3> base_of(const Arrow& arrow, const cadkernel::math::BBox& box);
};

// (feature id, reference name, index); ordered by id, then name bytes, then index.
using Repair = std::tuple<std::uint64_t, std::string, std::size_t>;

// The last healthy design and the references the user repaired since.
struct Health {
  std::optional<ombric_part::part::Part> healthy;
  std::set<Repair> repaired;
  // Repaired sets element by element; healthy parts by content key.
  friend bool operator==(const Health& a, const Health& b);
};

// The name of the part a pick lies on in place of the name of the feature that made its faces.
std::string by_part(const ombric_part::part::Part& part, std::string label,
                    std::span<const ombric_part::feature::FaceRef> refs);
// A kernel or rebuild error as a plain sentence.
std::string plain(std::string_view text);

struct DesignDoc {
  ombric_core::document::Document doc;
  ombric_core::rebuild::RebuildWorker rebuild_worker;
  PreviewWorker preview_worker;
  std::optional<ombric_core::rebuild::RefineWorker> refine_worker;
  ombric_core::rebuild::Services services;
  std::optional<std::uint64_t> stopping;
  std::optional<std::size_t> stopped_at;
  bool refining = false;
  double refining_to = 0.0;
  std::optional<double> refine_floor;
  std::optional<command::Command> previewed;
  std::uint64_t previewed_at = 0;
  std::optional<cadkernel::math::BBox> scene_box;
  std::optional<ombric_part::part::Part> healthy;
  // (job id, document identity, part) waiting for the rebuild worker to be free.
  std::optional<std::tuple<std::uint64_t, std::uint64_t, ombric_part::part::Part>> queued;
  std::optional<Shown> shown;
  std::optional<ombric_part::feature::Feature> preview_feature;
  std::uint64_t preview_id = 0;
  facts::Facts facts;
  std::optional<std::string> problem;
  std::optional<std::string> notice;
  // The bodies the last adopted rebuild could not show, in sentences, until the intake takes them.
  std::vector<std::string> unshown;
  std::uint64_t preview_count = 0;
  std::shared_ptr<const ombric_core::scene::Scene> scene;
  std::uint64_t scene_revision = 0;
  std::map<std::uint64_t, command::Command> commands;
  // The command engine's reopening of a feature as its own command, starting from the template when one
  // is given. Without it, features reopen only through their feature forms (`generic::reopen`).
  std::function<std::optional<command::Command>(const DesignDoc&, std::uint64_t, const command::Command*)> editing_as;
  files::HoleMap holes;
  std::uint64_t holes_revision = 0;
  std::set<Repair> repaired;
  std::uint64_t health_revision = 0;
  struct RolledBack {
    std::uint64_t generation = 0;
    std::uint64_t feature = 0;
    std::shared_ptr<const ombric_part::part::Part> part;
  };
  std::optional<RolledBack> rolled_back;
  double tolerance = REBUILT_TOLERANCE;
  std::uint64_t refine_count = 0;
  bool preview_matches = false;
  bool adopted = false;
  bool scrubbing = false;
  // The sync binding while the design is shared.
  std::optional<sync::Shared> shared;

  // Made, moved and destroyed in the library: every includer would emit them again.
  DesignDoc();
  DesignDoc(DesignDoc&&) noexcept;
  DesignDoc& operator=(DesignDoc&&) noexcept;
  ~DesignDoc();

  // The design with its rebuild and preview threads started and nothing submitted. Tests hand in their
  // own evaluation and mesh; a starter makes threads (the system's by default).
  static DesignDoc unstarted(ombric_part::part::Part part, ombric_core::rebuild::Services services = part_services(),
                             ombric_core::worker::Starter starter = ombric_core::worker::start_thread);

  const ombric_part::part::Part& part() const { return doc.part; }

  // Takes the workers' results in; true when something visible changed.
  bool poll();
  // After an edit of the part, once the caller drew a new generation.
  void changed();
  // Records an edit by the author under the label in the design's sync replica; nothing while the design is
  // not shared.
  void synced(std::string_view author, std::string_view label);

  // Sync binding. Starts sharing under the replica id, lane and author name: the count of history steps kept,
  // none when the history was dropped; fails only when the design text does not parse into records.
  std::expected<std::optional<std::size_t>, std::string> share(std::uint64_t id, std::uint16_t lane,
                                                               std::string_view name);
  std::expected<std::optional<std::size_t>, std::string> share_with(std::uint64_t id, std::uint16_t lane,
                                                                    std::string_view name, sync::History history);
  // A design shared from elsewhere, from its snapshot frame, with its first rebuild sent.
  static std::expected<DesignDoc, std::string> joined(
      std::uint64_t id, std::uint16_t lane, std::string_view name, std::string design, std::uint64_t version,
      std::span<const std::uint8_t> snapshot, ombric_core::rebuild::Services services = part_services(),
      ombric_core::worker::Starter starter = ombric_core::worker::start_thread);
  // Renumbers the design into this replica's lane when its counters lie outside it.
  void relane();
  // One sync frame from a peer; the sentence for the user, if any.
  std::optional<std::string> sync_receive(std::span<const std::uint8_t> bytes);
  // Swaps a materialized design in as one undo step; the note sentences not reported before.
  std::expected<std::vector<std::string>, std::string> install(const ombric_sync::replica::Materialized& made,
                                                               std::string_view label, std::string_view author);
  struct Landed {
    std::vector<ombric_sync::replica::Applied> changes;
    std::vector<std::string> sentences;
  };
  // Installs the peer changes waiting; none when there is nothing to land.
  std::optional<std::expected<Landed, std::string>> land_remote();
  struct SharedStep {
    enum class Kind { NotShared, Nothing, Stepped };
    Kind kind = Kind::NotShared;
    std::string label;
  };
  // Shared undo or redo of this window's own steps, after landing what arrived.
  SharedStep shared_step(bool redo_flag);
  void rebuild();
  void stop();
  // The label of the step undone or redone; none when nothing stepped.
  std::optional<std::string> undo();
  std::optional<std::string> redo();
  // Puts the design back; a shared design absorbs the put-back text as a step off the undo stack.
  void restore(ombric_part::part::Part part);
  // Asks for a finer scene when the view wants detail `t` (model units) finer than the shown one.
  void refine(double t);
  void preview(const command::Command& command);
  void end_preview();
  bool stop_preview();
  std::expected<ombric_part::feature::Feature, std::string> feature_for(const command::Command& command) const;

  // Remembered commands: the last committed command of each feature and the hole choices.
  void remember(std::uint64_t feature, const command::Command& command);
  void set_hole_choices(files::HoleMap map);
  // The feature reopened for editing: from its remembered command, else its hole choices, else its form.
  std::optional<command::Command> reopen(std::uint64_t feature) const;

  // Health record.
  Health health() const;
  void set_health(Health record);
  void check_health();
  void mark_repaired(std::uint64_t feature, std::string_view name, std::size_t index);
  bool is_repaired(std::uint64_t feature, std::string_view name, std::size_t index) const;

  // Labels and sentences.
  std::optional<std::string> label(const ombric_core::selection::item::Item& item) const;
  // The pick named as it was before the feature: against the part rolled back to it and rebuilt, kept
  // until the generation changes.
  std::optional<std::string> label_before(std::uint64_t feature, const ombric_core::selection::item::Item& item);
  std::optional<std::string> problem_of(const command::Command& command) const;

 private:
  std::optional<std::string> step(bool redo_flag);
  void submit_document();
  bool take_rebuilds();
  bool take_previews();
  bool take_refines();
};

}  // namespace tarnel_fe::engine::design

namespace tarnel_fe::engine {

// A starter design by its exact name: "Enclosure" or "Planter shelf", as a copy with a new design id.
std::optional<ombric_part::part::Part> starter(std::string_view name);

}  // namespace tarnel_fe::engine
