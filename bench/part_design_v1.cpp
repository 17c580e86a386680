// Reading an older "PART 1" design through the converter: 1,000 feature lines cycling through every kind
// word, sketches with their blocks. The design has shells and thin walls, so the read also moves their
// inside-face names after one full rebuild; the second run leaves those kinds out to show the reading alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace {

using ombric_part::part::Part;

// One line of words per kind word, as the older writer wrote them.
constexpr std::pair<std::string_view, std::string_view> V1_LINES[] = {
    {"sketch", "datum 0"},
    {"sketch3d", "-"},
    {"derived", "0 +00fF part7 plane 0 0 0 0 0 1 1 0 0"},
    {"import", "0 my part.step"},
    {"extrude", "1 add 10 5,7 -"},
    {"extrude_ends", "1 cut through 4 1r/5o 5,7"},
    {"thin_extrude", "0.5 both 1 new face=3:1 - 0 3"},
    {"twist_extrude", "1 add 10 0.5 5,7"},
    {"extrude_to", "1 intersect 3:1@1,2,3 5"},
    {"revolve", "1 add -1 0 0 0 1 5"},
    {"revolve_ends", "1 add 1.5 0.5 mid 2:both 1 2 3 4 -"},
    {"surface", "1 5 6,7"},
    {"surface_extrude", "1 4.5"},
    {"surface_revolve", "1 3 0 0 1 0"},
    {"surface_loft", "1,3,4"},
    {"surface_sweep", "1 9"},
    {"sweep", "cut 1/5,7 9"},
    {"axis_sweep", "add 1/- 9 datum 4"},
    {"loft", "new 1/5 3/6"},
    {"loft_guided", "add free normal:2 - 7,8 1/5 3/6"},
    {"combine", "cut 2:1 3:1 4:1"},
    {"indent", "2:1 3:1 0.25"},
    {"chamfer", "1 angle:0.5 flip 2:1/2:3"},
    {"vertex_chamfer", "2:1/2:3/2:4 1 2,3"},
    {"blend", "fillet 1.5 2:1/2:3 2:3/2:4"},
    {"variable_fillet", "1 2 2:1/2:3 2:1/2:3/2:4"},
    {"face_fillet", "3 1 2:1 2:2 2:3"},
    {"full_round", "1 1 1 2:1 2:2 2:3"},
    {"shell", "2 2:1 2:5"},
    {"shell_multi", "2 outward 2:1 | 3=2:2 4=2:3"},
    {"offset", "0.5 2:1"},
    {"draft", "0.1 2:1 2:2 datum 3"},
    {"parting_draft", "0.1 1 datum|3 2:1/2:3"},
    {"move_face", "2:1 1 2 3"},
    {"replace_face", "3:1 2:1 2:2"},
    {"delete_face", "fill 2:1"},
    {"thicken", "2 3:1"},
    {"sew", "2:1 3:1"},
    {"delete_body", "keep 2:1"},
    {"move_body", "copy 2 2:1 3:1 translate 1 0 0 5"},
    {"scale", "2 centroid 2:1"},
    {"dome", "2:1 3 1 ellipse"},
    {"rib", "1 1.5 0 0.1"},
    {"wrap", "deboss 0.5 1 3:1 5 6"},
    {"teardrop", "0.7 0 0 1 2:1 2:2"},
    {"hole", "5 through - - - - 1,2;3,4 datum 3"},
    {"sketch_hole", "1 3,5,0 6 10 118 11,6 - - 8,0.5"},
    {"thread", "2:1/2:3 1.25 - left 1"},
    {"cosmetic_thread", "2:1/2:3 - 10"},
    {"helix", "5 2 3 right datum 4"},
    {"base_flange", "1 1 0.5 0.44 reverse 5"},
    {"edge_flange", "1.5 10 1 outer-sharp relief 2:1/2:3"},
    {"hem", "2:1/2:3 5 0.5"},
    {"jog", "1 3 0.5 upflip"},
    {"sketched_bend", "1 1.5 up"},
    {"print_split", "5 8 0.2 2/1/0/pins 1,2 3,4 datum 3"},
    {"point", "face 2:1"},
    {"axis", "datum 4"},
    {"datum", "5 datum 3"},
    {"split", "above datum 3"},
    {"plane_through", "2:1/2:3/2:4 2:1/2:3/2:5 2:1/2:4/2:5"},
    {"plane_mid", "datum 3 | face 2 1 -"},
    {"plane_angled", "0.5 datum 3 | datum 4"},
    {"plane_tangent", "2:1 1 datum|3"},
    {"path_plane", "9 end"},
    {"coordinate_system", "vertex 2:1/2:3/2:4 | datum 4 | -"},
    {"pattern", "2,3 linear 1 0 0 10 4 skip 1"},
    {"point_pattern", "2 1"},
    {"table_pattern", "2 datum|3 1,2;3,4"},
    {"curve_pattern", "2 9 6"},
    {"grid_pattern", "2 1 0 0 10 3 0 1 0 5 2 skip 0,4"},
    {"fill_pattern", "2 1 3 0.5 hex 1 5,7"},
    {"variable_pattern", "2 2:d=5 2:d=6,3:h=1"},
};

// Whole words are compared, so revolve, extrude_ends and thicken stay in the design without walls.
// A new line in V1_LINES whose kind has inside faces to rename must be listed here too, or the
// second run would again time the rebuild.
bool makes_walls(std::string_view word) {
  return word == "thin_extrude" || word == "revolve_ends" || word == "shell" || word == "shell_multi";
}

// The words of each line are fixed text. When the table comes round again, references such as 2:1
// still name the same low ids, whatever id the new line gets.
std::string v1_design(bool walls) {
  // Both blocks are empty sketches, written once here and pasted after every matching feature
  // line.
  const std::string sketch = ombric_sketch::model::Sketch().to_text();
  const std::string sketch3 = ombric_sketch::sketch3d::model::Sketch3().to_text();
  // Counting newlines gives the line count that the S and S3 records announce. It is right only
  // while the text ends in a newline, which also keeps the next F record on a line of its own.
  const auto lines = [](const std::string& t) { return std::to_string(std::ranges::count(t, '\n')); };
  std::string text = "PART 1\nU mm\nV Width 40 mm\n";
  std::uint64_t id = 0;
  // The loop walks the table with i but stops on id, so a skipped kind uses up no id. Both designs
  // get exactly 1,000 features numbered without gaps: with walls, id 7 is thin_extrude, without
  // them it is twist_extrude.
  for (std::size_t i = 0; id < 1000; ++i) {
    const auto& [word, words] = V1_LINES[i % std::size(V1_LINES)];
    if (!walls && makes_walls(word)) continue;
    ++id;
    // Ids divisible by 7 (7, 14, ... 994) get flag 1, 142 features in all. The table length is no
    // multiple of 7 with or without the walls, so on each pass the flag falls on other kinds.
    text += "F " + std::to_string(id) + " " + std::string(word) + (id % 7 == 0 ? " 1 " : " 0 ") + std::string(words) +
            "\n";
    // The block has to follow its own F line directly. The comparison is exact, so sketch_hole and
    // sketched_bend get none.
    if (word == "sketch") text += "S " + lines(sketch) + "\n" + sketch;
    if (word == "sketch3d") text += "S3 " + lines(sketch3) + "\n" + sketch3;
  }
  // One past the last id given out, which holds for both designs because id ends at 1000 either
  // way.
  return text + "NEXT 1001\n";
}

void read_v1(benchmark::State& bench, bool walls) {
  const std::string text = v1_design(walls);
  for (auto _ : bench) {
    auto read = Part::from_text_converting(text);
    // A text that reads without being converted is an error here too, since the run would then
    // time another path. The error text is fetched only when the read itself failed.
    if (!read || !read->second) throw std::runtime_error(read ? "not converted" : read.error());
    benchmark::DoNotOptimize(read->first.next_id);
  }
  bench.counters["bytes"] = static_cast<double>(text.size());
  // Bytes are summed over all iterations because the library divides them by the total time to get
  // a rate, while the counter above gives the size of one text.
  bench.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * static_cast<std::int64_t>(bench.iterations()));
}

void converting(benchmark::State& bench) { read_v1(bench, true); }
BENCHMARK(converting)->Unit(benchmark::kMillisecond);

// Other kinds fill the places of those left out, so this text has as many features as the one
// above but not the same ones. The gap between the two times is therefore only roughly the cost of
// the renaming.
void converting_without_walls(benchmark::State& bench) { read_v1(bench, false); }
BENCHMARK(converting_without_walls)->Unit(benchmark::kMillisecond);

}  // namespace
