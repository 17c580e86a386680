// A part-design tab for the front end's file tests: its design engine over a scripted design, its file record
// and its registry binding; with a path, the design is saved in that file as it is now.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/hash.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::support {

inline state::DocId add_part_tab(state::AppState& s, const std::shared_ptr<testing::DesignScript>& script,
                                 std::string name, ombric_part::part::Part part,
                                 const std::optional<std::string>& path) {
  auto builder = [](const model::Model&) { return model::Built{}; };
  s.tabs.push_back(state::document::Document::new_(std::move(name),
                                                   model::Model::new_(model::ModelKind::Design, {}, {}, builder)));
  const state::DocId id = s.tabs.back().id;
  auto engine = std::make_shared<engine::design::DesignDoc>(
      engine::design::DesignDoc::unstarted(std::move(part), testing::design_services(script)));
  state::files::Saved record;
  record.saved_hash = base::hash_bytes(engine->part().design_text());
  if (path) {
    const std::string text = engine->part().text(true);
    put_text(*path, text);
    record.path = *path;
    record.origin = engine::files::Origin{engine::files::FromFile{*path}};
    record.disk_hash = base::hash_bytes(text);
  }
  s.designs[id] = std::move(engine);
  s.files.saved[id] = std::move(record);
  state::designs::open_key(s, id, path, s.files.saved[id].origin, s.tabs.back().name);
  s.front = s.tabs.size() - 1;
  return id;
}

}  // namespace tarnel_fe::support
