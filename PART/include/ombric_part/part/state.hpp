// The saved model of one part: features, parameters, configurations, folders, connectors, colours, links,
// records and metadata. A plain value, compared field by field; copies share the features and the larger
// members until they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/context.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/folders.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/interface/meta.hpp"
#include "ombric_part/part/feature_list.hpp"
#include "ombric_part/part/shared_value.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/rgb.hpp"
#include "ombric_part/parts.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/review.hpp"

namespace ombric_part::part {

struct ParamNote {
  std::string comment;  // may be empty
  bool key = false;     // one of the few numbers worth changing
  friend bool operator==(const ParamNote&, const ParamNote&) = default;
};

// The parameters evaluation reads: the State's own map, or an owned map with the active configuration's
// values laid over it.
class EffectiveParams {
 public:
  static EffectiveParams borrow(const params::Params& params) { return EffectiveParams(&params, {}); }
  static EffectiveParams own(params::Params params) { return EffectiveParams(nullptr, std::move(params)); }
  const params::Params& operator*() const { return borrowed_ != nullptr ? *borrowed_ : owned_; }
  const params::Params* operator->() const { return &**this; }
  bool borrowed() const { return borrowed_ != nullptr; }

 private:
  EffectiveParams(const params::Params* borrowed, params::Params owned)
      : borrowed_(borrowed), owned_(std::move(owned)) {}
  const params::Params* borrowed_;
  params::Params owned_;
};

// Shared immutable text, compared by its characters; no text reads as empty.
struct SharedText {
  std::shared_ptr<const std::string> text;

  const std::string& operator*() const;
  friend bool operator==(const SharedText& a, const SharedText& b) { return *a == *b; }
};

struct State {
  FeatureList features;                    // build order; unique ids above 0
  SharedValue<params::Params> params;           // name to expression text
  std::optional<std::uint64_t> rollback;   // features below it are active; absent: all
  interface::Meta meta;
  SharedValue<std::map<std::string, params::Params>> configs;  // configuration name to its parameter values
  std::optional<std::string> active_config;
  SharedValue<std::map<std::string, std::set<std::uint64_t>>> config_suppressed;
  std::map<std::string, std::string> config_was;  // former configuration name to current name
  SharedValue<std::vector<folders::Folder>> folders;
  std::map<std::string, interface::Connector> connectors;
  SharedValue<std::map<std::uint64_t, bool>> feature_visible;
  std::map<feature::BodyKey, bool> body_visible;
  std::map<feature::BodyKey, Rgb> body_colours;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Rgb> face_colours;  // (feature id, local tag)
  std::map<std::uint64_t, context::External> links;                     // by link id
  std::uint64_t next_link_id = 0;
  SharedValue<std::map<std::uint64_t, std::string>> deleted_names;  // removed feature id to its label
  SharedValue<std::map<std::pair<std::uint64_t, region::RegionKey>, region::Region>> sketch_regions;
  SharedValue<std::map<feature::BodyKey, parts::PartRecord>> part_records;
  SharedValue<std::map<std::uint64_t, review::Provenance>> provenance;
  std::map<std::string, ParamNote> param_notes;
  std::map<std::string, SharedText> app_records;
  std::map<std::uint64_t, std::string> derived_found;  // derived feature id to where its source was found

  // Made, copied, compared and destroyed in the library: every includer would emit them again.
  State() noexcept;
  State(const State&);
  State(State&&) noexcept;
  State& operator=(const State&);
  State& operator=(State&&) noexcept;
  ~State();
  friend bool operator==(const State&, const State&);

  // The active configuration's values over the parameters; the parameters themselves when no known
  // configuration is active.
  EffectiveParams effective_params() const;
  // The own flag, or the active configuration's suppression of the id.
  bool is_suppressed(std::uint64_t id, bool own) const;
  // The number of features a rebuild builds: the rollback position when set and not past the end.
  std::size_t active_count() const;
  // The position of the feature, if present.
  std::optional<std::size_t> find(std::uint64_t id) const;
};

// The first feature index at which b must be rebuilt after a: the first feature that differs other than
// in colour or in effective suppression, the first sketch whose in-context links changed, and the first
// feature that reads a parameter whose value changed.
std::size_t first_change(const State& a, const State& b);

}  // namespace ombric_part::part
