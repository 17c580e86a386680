// A window over a temporary folder for the file tests: part tabs with their engines, records and registry
// bindings, saved in files or not.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::testing {

namespace save_window_detail {
namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace designs = tarnel_fe::state::designs;
namespace efiles = tarnel_fe::engine::files;
using cadkernel::support::TempDir;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using tarnel_fe::support::put_text;

// FNV-1a 64 written out from its definition.
inline std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

inline Part datum_part(const char* name = "Datum 1") {
  Part p = Part::new_();
  p.add(name, FeatureKind(FeatureKind::Datum{}));
  p.undo.clear();
  return p;
}

// "app" is the application folder, the folder itself the home folder.
struct SaveWindow {
  TempDir dir;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s;

  SaveWindow() {
    s.files.app_dir = (dir / "app");
    s.files.home_dir = real(dir.path().string());
  }
  static std::string real(const std::string& p) { return efiles::real_path(p); }
  std::string at(const std::string& name) const { return real(dir.path().string()) + "/" + name; }

  // A part tab with its engine, record and registry binding; with a path, saved in that file as it is now.
  DocId add_tab(std::string name, Part part = datum_part(), std::optional<std::string> path = std::nullopt) {
    return tarnel_fe::support::add_part_tab(s, script, std::move(name), std::move(part), path);
  }
  Part& part(DocId id) { return s.designs.at(id)->doc.part; }
  files::Saved& record(DocId id) { return s.files.saved.at(id); }
  void rename_feature(DocId id, const char* to) {
    auto& p = part(id);
    const std::uint64_t feature = p.state.features.front().id;
    // An exception fails the test (and stops a benchmark) that cannot edit its design.
    if (!p.modify(feature, [&](ombric_part::feature::Feature& f) { f.name = to; })) {
      throw std::runtime_error("the feature could not be renamed");
    }
  }
  std::string place(const std::string& path) const { return efiles::place(s.files.home_dir, path); }
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : s.notices) out.push_back(n.text);
    return out;
  }
};
}  // namespace save_window_detail

using save_window_detail::datum_part;
using save_window_detail::fnv1a;
using save_window_detail::SaveWindow;

}  // namespace tarnel_fe::testing
