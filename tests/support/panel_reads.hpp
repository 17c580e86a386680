// Reading inspector panels in tests: a section by key, and key-value rows as "key=value[unit]" lines.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/props/card.hpp"

namespace panel_reads {

inline const tarnel_fe::props::Section* section(const tarnel_fe::props::Panel& p, std::string_view key) {
  for (const auto& s : p.sections)
    if (s.key == key) return &s;
  return nullptr;
}

inline std::vector<std::string> kv_rows(std::span<const tarnel_fe::props::Row> rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    if (const auto* kv = std::get_if<tarnel_fe::props::Row::Kv>(&r.kind))
      out.push_back(kv->key + "=" + kv->value + (kv->unit ? "[" + *kv->unit + "]" : ""));
  return out;
}

inline std::vector<std::string> kvs(const tarnel_fe::props::Section* s) {
  if (s == nullptr) return {};
  return kv_rows(s->rows);
}

}  // namespace panel_reads
