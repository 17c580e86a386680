// Paths as lists of components: a leading "/" is a component of its own, empty and "." components drop out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"

namespace tarnel_fe::engine::files {

using Path = std::string;

inline std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(at, end - at);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    at = end + 1;
  }
  return out;
}

// A component that names something: not the root, ".." or ".".
inline bool is_name(std::string_view component) {
  return !component.empty() && component != "/" && component != "." && component != "..";
}

// One plain file name: no folders, not "." or "..".
inline bool plain_name(std::string_view name) {
  return is_name(name) && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

inline std::string joined(std::span<const std::string_view> parts) {
  std::string out;
  for (const auto part : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out.empty() ? std::string(".") : out;
}

// The folder a path lies in; none for a path of one component.
inline std::optional<Path> parent_folder(std::string_view path) {
  auto parts = components(path);
  if (parts.size() < 2) return std::nullopt;
  parts.pop_back();
  return joined(parts);
}

inline Path child(const Path& folder, std::string_view name) {
  Path out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// A file's text; nothing when it is missing, unreadable or not UTF-8.
inline std::optional<std::string> utf8_file(const Path& path) {
  auto bytes = cadkernel::vfs::backend()->read(path);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (base::utf8_error(text)) return std::nullopt;
  return text;
}

// A record file's text; empty when it is missing, unreadable or not UTF-8.
inline std::string record_text(const Path& path) { return utf8_file(path).value_or(std::string()); }

// Lines split at "\n", a final "\r" dropped; no empty last line for a text ending in "\n".
inline std::vector<std::string_view> record_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A record file's text as it is written: a line whose last field ends in CR gets one CR more, the one that
// record_lines drops, so the field reads back whole. Other texts are kept byte for byte.
inline std::string record_file(std::string text) {
  if (text.find("\r\n") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') out += '\r';
    out += text[i];
  }
  return out;
}

// The pieces of a text cut at every `separator`.
inline std::vector<std::string_view> cut_at(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find(separator, at);
    pieces.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return pieces;
    at = end + 1;
  }
}

inline cadkernel::vfs::Bytes bytes_of(std::string_view text) { return cadkernel::vfs::Bytes(text.begin(), text.end()); }

// The text after the last dot of a file name; none for a name without a dot or whose only dot leads.
inline std::optional<std::string> extension_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

}  // namespace tarnel_fe::engine::files
