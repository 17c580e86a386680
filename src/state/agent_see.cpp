// The agent's pictures: the kept list and its pruning, the folder pictures go to, the shot command (what a
// picture of a part or an assembly shows, its camera, size and highlights), writing the PNG, and the at
// command (what one pixel of a kept picture shows).
#include "tarnel_fe/state/agent_see.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "agent_small.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/scene.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::state {

namespace agent_see {

namespace fs = std::filesystem;

// Adds the newest shot at the back and drops the oldest ones past kKeptMost. The path decides who
// owns the file: with a path, the picture is removed together with its shot; without one, only the
// memory of it goes.
void Shots::keep(std::string id, engine::shot::View view, std::optional<std::string> path) {
  kept.push_back(Shot{std::move(id), std::move(view), std::move(path)});
  // The latest markup's files stay on disk even when its entry is pushed out by later shots. With
  // markup_count at 3, dropping "m3" forgets the entry but removes nothing.
  const std::string newest_markup = "m" + std::to_string(markup_count);
  while (kept.size() > kKeptMost) {
    const Shot gone = std::move(kept.front());
    kept.pop_front();
    if (!gone.path || gone.id == newest_markup) continue;
    // Removal is best effort: the error code keeps remove from throwing, and a file that is
    // already gone changes nothing.
    std::error_code ec;
    fs::remove(*gone.path, ec);
    // A text file with the picture's name may lie beside it, so m2.png takes m2.txt along.
    fs::path text(*gone.path);
    text.replace_extension("txt");
    fs::remove(text, ec);
  }
}

// Null for an id that was never kept or has been pruned. The pointer leads into the list and is
// good only while that shot stays kept.
const Shot* Shots::find(std::string_view id) const {
  const auto at = std::ranges::find_if(kept, [&](const Shot& s) { return s.id == id; });
  return at == kept.end() ? nullptr : &*at;
}

// A folder set by the server is returned as it is, neither created nor checked here. Otherwise the
// cache folder is used, made if needed and held to this user alone.
std::expected<std::string, std::string> folder(std::string_view server_folder) {
  if (!server_folder.empty()) return std::string(server_folder);
  fs::path base;
  // A relative XDG_CACHE_HOME is passed over as if unset, so the pictures don't depend on the
  // process's working folder. With it set to "cache" and HOME at /home/u, the base is
  // /home/u/.cache.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".cache";
  } else {
    return std::unexpected(std::string("no cache folder (set HOME or XDG_CACHE_HOME)"));
  }
  const fs::path dir = base / "OMBRIC" / "shots";
  std::error_code ec;
  // Only the parents are made here; the last folder is left to mkdir so that it has mode 0700 from
  // its first moment. A failure here isn't tested, as mkdir then fails and gives the reason.
  fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  // Ours alone: a real folder (no link to elsewhere), owned by this user, closed to others.
  struct stat st {};
  // lstat describes a link itself and doesn't follow it, so a link at this name fails the folder
  // test below.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return std::unexpected(dir.string() + " isn't a folder of this user's");
  // A folder that was there before may be more open, such as 0755, and is closed to 0700; one that
  // already has the right mode is not touched.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return dir.string();
}

namespace {

// A whole number: an optional "+" and decimal digits only, within 32 bits.
std::optional<std::uint32_t> whole(std::string_view word) { return base::parse_whole<std::uint32_t>(word); }

}  // namespace

// Reads "512x384" as {512, 384}. Both sides run from 1 to kSideMost. The split is at the first x,
// so "1x2x3" fails because "2x3" is not a number.
std::optional<std::pair<std::uint32_t, std::uint32_t>> size_word(std::string_view word) {
  const auto x = word.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = whole(word.substr(0, x));
  const auto h = whole(word.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kSideMost || *h > kSideMost) return std::nullopt;
  return std::pair{*w, *h};
}

// Reads "120,88", with blanks allowed around either number. Counting starts at 0 and the picture's
// size is outside: in a 512 by 384 shot the last pixel is 511,383.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_word(std::string_view word, std::uint32_t w,
                                                                  std::uint32_t h) {
  const auto comma = word.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = whole(base::trim(word.substr(0, comma)));
  const auto y = whole(base::trim(word.substr(comma + 1)));
  if (!x || !y || *x >= w || *y >= h) return std::nullopt;
  return std::pair{*x, *y};
}

namespace {

// The bytes in a new temporary file beside the path, readable by all; its path, or the system's sentence.
std::expected<std::string, std::string> temporary(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // The temporary file must be in the target's own folder, because link and rename can't cross
  // file systems. A bare file name has no parent, so "." stands in.
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // mkstemp needs the six X at the end and writes the chosen name over them, so name holds the
  // real path afterwards.
  std::string name = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t done = 0;
  // write may take fewer bytes than offered, so it is repeated from where it stopped until all are
  // out. An interrupted call is simply tried again.
  while (done < bytes.size()) {
    const ::ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written would otherwise loop forever, and sets no errno, so it is reported as an
    // input/output error.
    if (n <= 0) {
      // The reason is copied before close and unlink, which may overwrite errno.
      const std::string why = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(name.c_str());
      return std::unexpected(why);
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, 0644);
  // Some file systems report a failed write only at close, so the file counts as written only
  // after this succeeds.
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(name.c_str());
    return std::unexpected(why);
  }
  // The file now belongs to the caller, who has to rename it into place or unlink it.
  return name;
}

}  // namespace

// Writes to a path the user chose and never replaces what is there. The early test saves making a
// temporary file in the plain case; the link further down is what decides.
std::expected<void, std::string> write_new(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a link that leads nowhere counts as being there too.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec)
    return std::unexpected(std::string("is there already"));
  auto made = temporary(path, bytes);
  if (!made) return std::unexpected(std::move(made.error()));
  // A link never replaces what is there, so a file that appeared meanwhile stays as it was.
  const int linked = ::link(made->c_str(), path.c_str());
  // Kept at once, because the unlink that follows can change errno. The temporary name goes
  // whether or not the link worked, as a successful link leaves the data under the final name.
  const int why = errno;
  ::unlink(made->c_str());
  if (linked != 0) return std::unexpected(why == EEXIST ? std::string("is there already") : std::strerror(why));
  return {};
}

// Writes to a path of the program's own, where an older s4.png may be replaced. The rename swaps
// it in one step, so a reader finds either the whole old picture or the whole new one.
std::expected<void, std::string> write_own(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto made = temporary(path, bytes);
  if (!made) return std::unexpected(std::move(made.error()));
  if (::rename(made->c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(made->c_str());
    return std::unexpected(why);
  }
  return {};
}

// The number after the letter: "f4" with 'f' gives 4. A different first letter or anything but a
// whole number behind it gives none.
std::optional<std::uint64_t> id_number(std::string_view word, char letter) {
  if (!word.starts_with(letter)) return std::nullopt;
  return base::parse_whole<std::uint64_t>(word.substr(1));
}

}  // namespace agent_see

namespace {

namespace shot = engine::shot;
using agent::refused;
using agent::Reply;
using ombric_core::camera::Camera;
using Option = agent::Args::Option;

// The order is part of the meaning: standard_of casts the position in this list to StandardView,
// so both must list the views in the same order.
constexpr std::string_view kStandard[] = {"front", "back", "top", "bottom", "left", "right", "iso"};

std::optional<ombric_core::camera::StandardView> standard_of(std::string_view word) {
  const auto* at = std::ranges::find(kStandard, word);
  if (at == std::end(kStandard)) return std::nullopt;
  return static_cast<ombric_core::camera::StandardView>(at - std::begin(kStandard));
}

// The centre of the scene's box (its origin without one) and its radius.
std::pair<cadkernel::math::Vec3, double> sphere_of(const ombric_core::scene::Scene& scene) {
  const auto box = scene.bbox();
  return {box ? (box->min + box->max) * 0.5 : scene.origin, scene.radius};
}

}  // namespace

// Builds the view to draw and leaves drawing, writing and keeping to keep_shot. An open assembly
// takes the short branch and returns there; a part goes through the numbered steps. A refusal on
// the way comes before any picture is drawn or number used up.
agent::Reply AppState::shot_cut(DocId design, std::string_view cwd, std::span<const Option> options,
                                std::vector<std::array<double, 4>> cuts) {
  const auto flag = [&](std::string_view name) { return agent::Args::flag(options, name); };
  const std::string title = agent_title(design);
  const auto assembly = assemblies.find(design);
  if (assembly != assemblies.end() && assembly->second) {
    const engine::asm_::AsmDoc& doc = *assembly->second;
    // A new assembly's display holds no placed part yet: nothing to show.
    if (!doc.scene || doc.scene->items.empty())
      return refused(title + " has nothing built to show yet", "ombric wait settled");
    const std::string word(flag("--view").value_or("iso"));
    const auto index = standard_of(word);
    if (!index) {
      return refused("--view " + agent::safe(word) + ": iso, front, back, top, bottom, left or right",
                     "ombric shot --view iso");
    }
    const cadkernel::math::Vec3 centre = doc.scene->centre;
    // The floor of 1 gives a very small or point-like assembly a usable camera distance: a radius
    // of 0.2 is framed as 1.
    const double radius = std::max(1.0, doc.scene->radius);
    shot::View view;
    view.part = std::make_shared<const ombric_part::part::Part>(ombric_part::part::Part::new_());
    view.camera = shot::camera(centre, radius, *index, 512, 384);
    view.sections = std::move(cuts);
    view.scene = std::make_shared<const ombric_core::scene::Scene>();
    // The same size went into the camera above, and the two must agree: agent_at checks pixels
    // against these numbers and then picks through that camera.
    view.width = 512;
    view.height = 384;
    view.assembly = doc.scene;
    const std::string caption = title + " @" + std::to_string(doc.revision().value_or(0)) + " " + word;
    return keep_shot(cwd, options, std::move(view), caption);
  }

  // 1. The part, as a detached copy.
  auto got = design_part(design);
  if (!got) return std::move(got.error());
  // The kept shot shares this copy, so a later at command picks against the part as it was drawn,
  // even after the design has changed.
  const auto part = std::make_shared<const ombric_part::part::Part>((*got)->detached());
  // 2-3. The labelled sketch first, then the sketches nothing uses.
  std::vector<shot::SketchLines> drawings;
  std::optional<std::uint64_t> sketch_id;
  const auto sketch_word = flag("--sketch");
  if (sketch_word) {
    const std::string word = agent::safe(*sketch_word);
    sketch_id = agent_see::id_number(*sketch_word, 'f');
    // An index into the features, or none when the word is not f and a number. The feature must
    // also be a sketch, so the f number of another kind is refused as well.
    const auto at = sketch_id ? part->state.find(*sketch_id) : std::nullopt;
    if (!at || part->state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>() == nullptr)
      return refused("--sketch " + word + ": no sketch " + word + " on " + title, "ombric tree");
    auto lines = shot::sketch_lines(*part, *sketch_id, true);
    if (!lines) return refused(word + " isn't built yet", "ombric wait settled");
    // The asked sketch has to be the first entry: the camera code below takes drawings.data() with
    // length 1 to mean this one.
    drawings.push_back(std::move(*lines));
  }
  for (const std::uint64_t id : part->unconsumed_sketches()) {
    // Already drawn with its labels; without this it would be drawn twice.
    if (sketch_id == id) continue;
    // A sketch with no lines yet is left out silently here, while the one asked for by name is
    // refused above.
    if (auto lines = shot::sketch_lines(*part, id, false)) drawings.push_back(std::move(*lines));
  }
  // 4. The display scene.
  const auto* engine = design::design_of(*this, design);
  std::shared_ptr<const ombric_core::scene::Scene> scene;
  // A scene without corners counts as none. The shot can still go on with an empty scene if there
  // are sketches to draw, and is refused only when both are missing.
  if (engine != nullptr && engine->scene && !engine->scene->corner_positions.empty()) scene = engine->scene;
  if (!scene) {
    if (drawings.empty()) return refused(title + " has nothing built to show yet", "ombric wait settled");
    scene = std::make_shared<const ombric_core::scene::Scene>();
  }
  // 5. The size.
  std::uint32_t width = 512, height = 384;
  if (const auto size = flag("--size")) {
    const auto read = agent_see::size_word(*size);
    if (!read) {
      return refused("--size " + agent::safe(*size) + ": width x height, up to " + std::to_string(agent_see::kSideMost) +
                         " a side",
                     "ombric shot --size 512x384");
    }
    std::tie(width, height) = *read;
  }
  // 6-7. The view and its camera.
  const std::string word(flag("--view").value_or(sketch_word ? "normal" : "iso"));
  // The default depends on --sketch: "normal" with it, "iso" without. "normal" and "current" are
  // not standard views, so index stays empty for them and the branches below go by the word.
  const auto index = standard_of(word);
  if (!index && word != "normal" && word != "current") {
    return refused("--view " + agent::safe(word) + ": iso, front, back, top, bottom, left, right or current",
                   "ombric shot --view iso");
  }
  Camera camera;
  if (index) {
    // With no body there is no box to aim at, so the first sketch is framed instead.
    if (scene->corner_positions.empty() && !drawings.empty()) {
      camera = shot::sketch_camera(std::span(drawings.data(), 1), {0, 0, 1}, width, height).value_or(Camera::default_());
      // Set again because the default camera used as a fallback was not given this picture's size.
      // Fitting comes last, after size and direction are settled.
      camera.size_px = {static_cast<double>(width), static_cast<double>(height)};
      camera.set_view(*index);
      camera.fit();
    } else {
      const auto [centre, radius] = sphere_of(*scene);
      camera = shot::camera(centre, radius, *index, width, height);
    }
  } else if (word == "normal") {
    // Looking straight at a sketch needs the plane from its built result. placed is true only when
    // --sketch named a sketch, and then drawings has its lines as the first entry, so the span of
    // one below is valid.
    const auto at = sketch_id ? part->state.find(*sketch_id) : std::nullopt;
    const bool placed = at && *at < part->results.size() && part->results[*at].plane;
    const auto looking =
        placed ? shot::sketch_camera(std::span(drawings.data(), 1), part->results[*at].plane->z, width, height)
               : std::nullopt;
    if (!looking) return refused("--view normal looks at a sketch: add --sketch f4", "ombric shot --sketch f4");
    camera = *looking;
  } else {
    // "current" takes the camera of the design's tab, or a default one when no tab shows it, and
    // converts it to the picture's size, which may have other proportions than the window.
    const auto tab = tab_of(design);
    const viewport::nav::Camera own = tab ? tabs[*tab].camera : viewport::nav::Camera{};
    camera = viewport::gpu::core_camera(own, static_cast<float>(width), static_cast<float>(height), std::nullopt);
    const auto [centre, radius] = sphere_of(*scene);
    camera.scene_centre = centre;
    // The radius is kept above zero, as an empty scene may have none.
    camera.scene_radius = std::max(radius, std::numeric_limits<double>::epsilon());
  }
  // 8. Highlights.
  std::vector<agent::Item> highlighted;
  if (const auto hl = flag("--hl")) {
    const auto minted_at = agent.minted.find(design);
    // The ids handed out earlier for this design, or an empty span if there are none. It looks
    // straight into the stored list, so nothing may be minted while resolve is in use.
    const std::span<const agent::Item> minted = minted_at != agent.minted.end()
                                                    ? std::span<const agent::Item>(minted_at->second)
                                                    : std::span<const agent::Item>();
    const engine::agent::Resolver resolve = [&](const ombric_part::part::Part& p, std::string_view w) {
      return agent::look_up(p, minted, {}, w);
    };
    // One id that can't be resolved refuses the shot, so a picture never comes back with some of
    // the asked highlights missing.
    for (const std::string_view piece : engine::agent::id_pieces(*hl)) {
      auto item = engine::agent::item(*part, piece, resolve);
      if (!item) return refused(agent::safe(item.error()), "ombric find, or ombric tree");
      highlighted.push_back(std::move(*item));
    }
  }
  // 9-10.
  shot::View view;
  view.part = part;
  view.camera = camera;
  view.highlighted = std::move(highlighted);
  view.sketches = std::move(drawings);
  view.sections = std::move(cuts);
  view.scene = std::move(scene);
  view.width = width;
  view.height = height;
  const std::string caption = title + " @" + std::to_string(part->revision) + " " + agent::safe(word);
  return keep_shot(cwd, options, std::move(view), caption);
}

// Draws, picks the path, writes, and only then keeps the shot, so a kept shot is one whose file
// was written. Shared by parts and assemblies.
agent::Reply AppState::keep_shot(std::string_view cwd, std::span<const Option> options, engine::shot::View view,
                                 std::string caption) {
  const auto png = shot::png(view);
  if (!png) return refused(png.error(), "use tree, show and check");
  agent_see::Shots& shots = agent.pictures;
  // Counted after drawing succeeded, so a failed drawing uses no number. A failed write does: if
  // s4 can't be written, the next shot is s5 and s4 is not found by at.
  const std::string id = "s" + std::to_string(++shots.shot_count);
  const auto given = agent::Args::flag(options, "-o");
  std::string path;
  if (given) {
    const std::filesystem::path o{std::string(*given)};
    // A relative path is taken from the caller's folder in cwd, not from this process's own.
    path = o.is_absolute() ? o.string() : (std::filesystem::path(std::string(cwd)) / o).string();
  } else {
    auto dir = agent_see::folder(agent.shots);
    if (!dir) return refused("can't write " + id + ".png: " + dir.error(), "ombric shot -o <a folder you can write>");
    path = (std::filesystem::path(*dir) / (id + ".png")).string();
  }
  const auto failed = [&](const std::string& why) {
    return refused("can't write " + agent::safe(path) + ": " + why, "ombric shot -o <a folder you can write>");
  };
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return failed(ec.message());
  }
  // A path given with -o must be new; a picture in the program's folder may replace an old one of
  // the same name.
  const auto wrote = given ? agent_see::write_new(path, *png) : agent_see::write_own(path, *png);
  if (!wrote) return failed(wrote.error());
  // Taken before the view is moved into the list on the next line.
  const std::string size = std::to_string(view.width) + "x" + std::to_string(view.height);
  // No path is stored for a picture written with -o, so pruning leaves the user's file alone.
  shots.keep(id, std::move(view), given ? std::nullopt : std::optional<std::string>(path));
  return Reply::ok(id + " " + agent::safe(path) + " " + size + " " + caption);
}

// Tells what one pixel of a kept shot shows, using the camera and geometry stored with the shot.
// Assemblies are answered first; for a part, sketch curves are tried before faces and edges.
agent::Reply AppState::agent_at(std::span<const std::string_view> positional, DocId design) {
  if (positional.size() < 2) return refused("at needs a shot and a pixel", "ombric at s4 120,88");
  const agent_see::Shot* kept = agent.pictures.find(positional[0]);
  if (kept == nullptr) return refused("no shot " + agent::safe(positional[0]) + " kept", "ombric shot");
  const shot::View& view = kept->view;
  const auto pixel = agent_see::pixel_word(positional[1], view.width, view.height);
  if (!pixel) {
    return refused(agent::safe(positional[1]) + ": x,y inside the " + std::to_string(view.width) + "x" +
                       std::to_string(view.height) + " shot",
                   "ombric at s4 120,88");
  }
  const auto [x, y] = *pixel;
  if (view.assembly) {
    // Has three outcomes: an error, no part under the pixel, or the path of the part hit.
    const auto under = shot::asm_at(view, x, y);
    if (!under) return refused(under.error(), "use tree and find");
    if (!*under || (*under)->empty()) return Reply::ok("nothing");
    std::string name;
    const auto assembly = assemblies.find(design);
    if (assembly != assemblies.end() && assembly->second) {
      // The name comes from the assembly as it is now, so it stays empty if the part has gone
      // since the shot.
      if (const auto* fact = assembly->second->facts.part(**under)) name = agent::safe(fact->label);
    }
    // Only the first step of the path is given as the number: a hit on path 2, 5 answers c2, with
    // the label of the nested part, because show and find take top-level numbers.
    return Reply::ok("c" + std::to_string((*under)->front()) + " " + name);
  }
  const ombric_part::part::Part& part = *view.part;
  // A curve wins over the face it lies on; otherwise a sketch drawn on a body could hardly be
  // picked. The answer names feature and curve directly, and nothing is minted for it.
  if (const auto curve = shot::sketch_at(view.camera, view.sketches, x, y)) {
    const auto [feature, entity] = *curve;
    // The bare number, such as e7, is the answer when the sketch has no text for the curve.
    std::string readout = "e" + std::to_string(entity);
    if (const auto at = part.state.find(feature)) {
      const auto* kind = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
      if (kind != nullptr && kind->sketch) {
        if (auto text = engine::agent_sketch::curve_text(*kind->sketch, entity)) readout = std::move(*text);
      }
    }
    return Reply::ok("f" + std::to_string(feature) + "." + agent::safe(readout));
  }
  const auto under = shot::at(view, x, y);
  if (!under) return refused(under.error(), "use tree and find");
  if (!*under) return Reply::ok("nothing");
  using ombric_core::selection::Pick;
  Pick pick;
  std::string words;
  if (const auto* face = std::get_if<ombric_part::feature::FaceRef>(&**under)) {
    pick = Pick::Face{*face};
    words = "face " + part.face_detail(*face);
  } else {
    const auto& edge = std::get<ombric_part::feature::EdgeRef>(**under);
    pick = Pick::Edge{edge};
    words = "edge " + part.edge_label(edge);
  }
  std::string note;
  // The pick was made on the shot's part, so when the design has moved on, both revisions are
  // told, as in "(shot is @5, design is @7)".
  if (const auto* engine = design::design_of(*this, design); engine != nullptr && engine->part().revision != part.revision)
    note = " (shot is @" + std::to_string(part.revision) + ", design is @" + std::to_string(engine->part().revision) + ")";
  // Minted only once something was hit, so a pixel on the background uses up no id.
  const std::string id = agent.mint(design, agent::Item{agent::Item::Pick{pick}});
  return Reply::ok(id + " " + agent::safe(words) + note);
}

}  // namespace tarnel_fe::state
