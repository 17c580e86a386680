// Reading inspector panels in tests: a section by key, the sections' keys, a section's first list and its text
// rows, and key-value rows as "key=value[unit]" lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/props/card.hpp"

namespace panel_reads {

// The pointer leads into `p.sections`, so it holds only while the panel lives and its sections
// stay put; of duplicate keys the first wins.
inline const tarnel_fe::props::Section* section(const tarnel_fe::props::Panel& p, std::string_view key) {
  for (const auto& s : p.sections)
    if (s.key == key) return &s;
  return nullptr;
}

// Keys keep panel order and duplicates, so a comparison also checks the order of sections.
inline std::vector<std::string> keys_of(const tarnel_fe::props::Panel& p) {
  std::vector<std::string> out;
  for (const auto& s : p.sections) out.push_back(s.key);
  return out;
}

// Takes null so that a `section` lookup can be passed straight in; null then means either no
// section or no list in it.
inline const tarnel_fe::props::Row::List* list_of(const tarnel_fe::props::Section* s) {
  if (s == nullptr) return nullptr;
  for (const auto& r : s->rows)
    if (const auto* l = std::get_if<tarnel_fe::props::Row::List>(&r.kind)) return l;
  return nullptr;
}

inline std::vector<std::string> texts(const tarnel_fe::props::Section* s) {
  std::vector<std::string> out;
  if (s == nullptr) return out;
  for (const auto& r : s->rows)
    if (const auto* t = std::get_if<tarnel_fe::props::Row::Text>(&r.kind)) out.push_back(t->text);
  return out;
}

// Other row kinds are skipped, so an index here can differ from the row's own: key "a", value "2",
// unit "mm" gives "a=2[mm]", without unit "a=2".
inline std::vector<std::string> kv_rows(std::span<const tarnel_fe::props::Row> rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (const auto* kv = std::get_if<tarnel_fe::props::Row::Kv>(&r.kind))
      out.push_back(kv->key + "=" + kv->value + (kv->unit ? "[" + *kv->unit + "]" : ""));
  return out;
}

// A missing section reads the same as one without key-value rows.
inline std::vector<std::string> kvs(const tarnel_fe::props::Section* s) {
  if (s == nullptr) return {};
  return kv_rows(s->rows);
}

}  // namespace panel_reads
