// The sketch lines that bring geometry in: projecting model faces and edges, and inserting a DXF or SVG
// drawing or a picture to trace.
#include <charconv>

#include "base/casemap.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_sketch/dxf.hpp"
#include "numbers.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace tarnel_fe::engine::agent_sketch {

namespace {

using detail::no;
using ombric_part::part::Part;
using ombric_sketch::model::Entity;
using Result = std::expected<void, std::string>;
using Item = agent::Item;

// The limit is 16,777,216 bytes, and a file of exactly that length still passes.
constexpr std::uint64_t kMostDrawing = 16u << 20;

// Divides what an import added (new points, new circles' radii and ellipses' minor axes) by the size.
void scale_new(Sketch& s, const Sketch& before, double size) {
  if (size == 1.0) return;
  // Ids missing from the earlier copy mark what the import added; older geometry is already in the
  // sketch's unit and must keep its numbers. With a size of 25.4, a new point at x 50.8 moves to x
  // 2.
  for (std::size_t i = 0; i < s.points.ids.size(); ++i)
    if (!before.points.contains(s.points.ids[i])) {
      s.points.values[i].x /= size;
      s.points.values[i].y /= size;
    }
  for (std::size_t i = 0; i < s.entities.ids.size(); ++i) {
    if (before.entities.contains(s.entities.ids[i])) continue;
    Entity& e = s.entities.values[i];
    // These two sizes are held in the entity itself, so scaling the points alone would leave them
    // unchanged.
    if (auto* c = e.as<Entity::Circle>()) c->radius /= size;
    if (auto* el = e.as<Entity::Ellipse>()) el->minor /= size;
  }
}

// The extension after the last "." of the path's last part, lower case; empty without one.
std::string extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot in first place marks a hidden name, so ".svg" gives an empty extension and insert
  // refuses it, while "plan.SVG" gives "svg".
  if (dot == std::string_view::npos || dot == 0) return {};
  return base::lower(name.substr(dot + 1));
}

// Reads a whole number that fits 32 bits and fills the text to its end. One leading plus is
// dropped because from_chars doesn't take it; "++5", "-5", "12px", an empty text and 4294967296
// all give nullopt.
std::optional<std::uint32_t> whole32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

Result drawing(Open& open, std::uint64_t number, const std::string& file, bool svg) {
  const auto meta = cadkernel::vfs::backend()->metadata(file);
  if (!meta) return no(file_refused(file, meta.error()));
  // The length comes from the metadata, before the read, so that an oversized file isn't loaded
  // into memory first.
  if (meta->len > kMostDrawing) return no("file=" + file + ": it is over 16 MiB, more than a sketch takes");
  const auto text = cadkernel::vfs::read_to_string(file);
  if (!text) return no(file_refused(file, text.error()));
  const double size = ombric_part::feature::mm_per_unit(open.values.unit);
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    // This copy must be taken before the import, since scale_new finds the additions by comparing
    // ids with it.
    const Sketch before = s;
    const auto imported = svg ? s.import_svg(*text) : s.import_dxf(*text);
    if (!imported) return no("file=" + file + ": " + imported.error());
    scale_new(s, before, size);
    return {};
  });
}

Result picture(const Part& part, Open& open, const Invocation& call, std::uint64_t number) {
  const auto key = need(call, "picture");
  if (!key) return no(key.error());
  const auto pixels = need(call, "pixels");
  if (!pixels) return no(pixels.error());
  const std::size_t comma = pixels->find(',');
  // Without a comma both halves stay empty and the size is refused. "800,600" reads as 800 and
  // 600; "800,600,3" fails because its second half, "600,3", isn't a whole number.
  const auto w = comma == std::string::npos ? std::nullopt : whole32(std::string_view(*pixels).substr(0, comma));
  const auto h = comma == std::string::npos ? std::nullopt : whole32(std::string_view(*pixels).substr(comma + 1));
  if (!w || !h) return no("a picture's size wasn't read");
  std::pair<double, double> at{0.0, 0.0};
  if (const auto text = arg(call.args, "at")) {
    const auto read = xy(*text);
    if (!read) return no(read.error());
    at = *read;
  }
  const auto typed = size(part, call.args, "width", params::Kind::Length);
  if (!typed) return no(typed.error());
  // Without width= the picture is 100 mm wide, expressed in the sketch's unit: at 10 mm per unit
  // that is 10.
  const double width = *typed ? (*typed)->value : 100.0 / ombric_part::feature::mm_per_unit(open.values.unit);
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    const auto added = s.add_picture(*key, *w, *h, at.first, at.second, width);
    if (!added) return no(added.error());
    return {};
  });
}

}  // namespace

// Projects each piece of from= straight into the session's sketch, then lifts the outcome out,
// restores the old sketch and hands the outcome to open.change. The pieces so go in as one
// numbered change, and a refusal at a later piece leaves nothing behind from the earlier ones.
std::expected<void, std::string> project(const Part& part, Open& open, const Invocation& call, std::uint64_t number,
                                         const agent::Resolver& resolve) {
  // Projected geometry is construction unless construction=false is given, the reverse of the
  // drawing calls in line().
  const bool construction = arg(call.args, "construction") != "false";
  const Sketch saved = open.sketch();
  const auto from = need(call, "from");
  if (!from) return no(from.error());
  const auto put_back = [&] { open.session.editor.sketch = saved; };
  for (const auto piece : agent::id_pieces(*from)) {
    const auto item = agent::item(part, piece, resolve);
    if (!item) {
      put_back();
      return no(item.error());
    }
    ombric_part::feature::LinkSource source;
    bool model = false;
    if (const auto* pick = std::get_if<Item::Pick>(&item->value)) {
      if (const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value)) {
        source = ombric_part::feature::LinkSource{ombric_part::feature::LinkSource::Face{face->face}};
        model = true;
      } else if (const auto* edge = std::get_if<ombric_core::selection::Pick::Edge>(&pick->pick.value)) {
        source = ombric_part::feature::LinkSource{ombric_part::feature::LinkSource::Edge{edge->edge}};
        model = true;
      }
    }
    if (!model) {
      put_back();
      return no("from=" + std::string(piece) + ": project takes faces and edges (r ids from find)");
    }
    const auto made = construction ? open.session.project_as(part, source, true) : open.session.project(part, source);
    if (!made) {
      put_back();
      return no(std::string(piece) + ": " + made.error());
    }
  }
  // The outcome must be copied before put_back, which overwrites the sketch it is read from.
  Sketch projected = open.sketch();
  put_back();
  return open.change(number, [&](Sketch& s, const Values&) -> Result {
    s = projected;
    return {};
  });
}

// Chooses by the extension alone, in either case of letters. For a picture, file= serves just this
// choice: picture() takes the key, pixel size and place from other arguments.
std::expected<void, std::string> insert(const Part& part, Open& open, const Invocation& call, std::uint64_t number) {
  const auto file = need(call, "file");
  if (!file) return no(file.error());
  const std::string kind = extension(*file);
  if (kind == "dxf" || kind == "svg") return drawing(open, number, *file, kind == "svg");
  if (kind == "png" || kind == "jpg" || kind == "jpeg") return picture(part, open, call, number);
  return no("file=" + *file + ": a sketch takes .dxf, .svg, .png or .jpg");
}

}  // namespace tarnel_fe::engine::agent_sketch
