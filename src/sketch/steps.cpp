// The name table of a sketch's step boundary and the words step names are made of.
#include "tarnel_fe/sketch/steps.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/casemap.hpp"

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/sketch/dimension_names.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"

namespace tarnel_fe::sketch {

// Takes a snapshot of the sketch's names, which can then be compared with another by id. Curves
// get their ordinals, dimensions their reading, and other constraints their relation sentence.
Names Names::of(const ombric_sketch::editor::Editor& editor) {
  Names out;
  const auto labels = ordinals(editor);
  for (std::size_t i = 0; i < labels.ids.size(); ++i)
    out.curves.emplace_hint(out.curves.end(), labels.ids[i], labels.values[i]);
  const auto& sketch = editor.sketch;
  std::map<std::uint64_t, std::string> dimension_names;
  for (auto& [id, name] : props::names_in(sketch, sketch.constraints.ids)) {
    if (id) dimension_names.emplace(*id, std::move(name));
  }
  for (const std::uint64_t id : sketch.constraints.ids) {
    if (const auto named = dimension_names.find(id); named != dimension_names.end()) {
      // A dimension without a reading doesn't stop here. It goes on to the relation sentence
      // below, and is left out only if that is missing too.
      if (auto words = reading_named(editor, id, named->second)) {
        out.entries.emplace_hint(out.entries.end(), id, std::move(*words));
        continue;
      }
    }
    if (auto info = sketch.relation_in(id, 1.0)) {
      out.entries.emplace_hint(out.entries.end(), id, std::move(info->sentence));
      out.relations.insert(out.relations.end(), id);
    }
  }
  return out;
}

std::vector<std::string> Names::step::new_(const std::map<std::uint64_t, std::string>& a,
                                           const std::map<std::uint64_t, std::string>& b) {
  std::vector<std::string> out;
  // Both tables run in id order: one pass over the two.
  auto other = b.begin();
  for (const auto& [id, label] : a) {
    while (other != b.end() && other->first < id) ++other;
    if (other == b.end() || other->first != id) out.push_back(label);
  }
  std::ranges::sort(out);
  return out;
}

std::string Names::step::words(std::span<const std::string> labels) {
  if (labels.size() == 1) return labels.front();
  // (kind word, count) in the order of each kind's first label.
  std::vector<std::pair<std::string, std::size_t>> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  for (const std::string& label : labels) {
    // Cutting at the last blank drops the number but keeps a kind of several words whole. A label
    // without a blank is its own kind.
    const std::size_t blank = label.rfind(' ');
    std::string word = base::lower(blank == std::string::npos ? std::string_view(label)
                                                              : std::string_view(label).substr(0, blank));
    // The map copies the word as its key, so the word can still be moved into groups afterwards.
    // The stored index keeps the groups in order of first appearance.
    const auto [at, added] = group_of.try_emplace(word, groups.size());
    if (added) groups.emplace_back(std::move(word), 0);
    ++groups[at->second].second;
  }
  std::string out;
  for (const auto& [word, count] : groups) {
    if (!out.empty()) out += ", ";
    out += std::to_string(count);
    out += ' ';
    out += word;
    if (count > 1) out += 's';
  }
  return out;
}

}  // namespace tarnel_fe::sketch
