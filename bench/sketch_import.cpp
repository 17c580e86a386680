// Sketch import timings: a DXF drawing of 100,000 entities laid out as ezdxf writes R2010 files, and an
// SVG document of 25,000 paths under turned groups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model.hpp"

namespace {

// One group pair with the code right-aligned in three columns, as ezdxf writes it.
void pair(std::string& out, int code, const std::string& value) {
  char head[8];
  std::snprintf(head, sizeof head, "%3d\n", code);
  out += head;
  out += value;
  out += '\n';
}

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The entity's common head: handle, owner, subclass markers and layer.
void head(std::string& out, const char* name, const char* subclass, unsigned& handle) {
  char h[16];
  std::snprintf(h, sizeof h, "%X", handle++);
  pair(out, 0, name);
  pair(out, 5, h);
  pair(out, 330, "1F");
  pair(out, 100, "AcDbEntity");
  pair(out, 8, "0");
  pair(out, 100, subclass);
}

// 25,000 each of LINE, CIRCLE, ARC and a closed four-vertex LWPOLYLINE with one bulge.
std::string drawing() {
  std::string out;
  pair(out, 0, "SECTION");
  pair(out, 2, "HEADER");
  pair(out, 9, "$ACADVER");
  pair(out, 1, "AC1024");
  pair(out, 9, "$INSUNITS");
  pair(out, 70, "4");
  pair(out, 0, "ENDSEC");
  pair(out, 0, "SECTION");
  pair(out, 2, "ENTITIES");
  unsigned handle = 0x30;
  for (int i = 0; i < 25000; ++i) {
    const double x = (i % 500) * 13.25 + 0.125, y = (i / 500) * 11.5 + 0.375;
    head(out, "LINE", "AcDbLine", handle);
    pair(out, 10, num(x));
    pair(out, 20, num(y));
    pair(out, 30, "0.0");
    pair(out, 11, num(x + 3.5));
    pair(out, 21, num(y + 1.25));
    pair(out, 31, "0.0");
    head(out, "CIRCLE", "AcDbCircle", handle);
    pair(out, 10, num(x + 5));
    pair(out, 20, num(y + 5));
    pair(out, 30, "0.0");
    pair(out, 40, num(1.5 + (i % 7) * 0.125));
    head(out, "ARC", "AcDbCircle", handle);
    pair(out, 10, num(x + 8));
    pair(out, 20, num(y + 2));
    pair(out, 30, "0.0");
    pair(out, 40, num(2.25));
    pair(out, 100, "AcDbArc");
    pair(out, 50, num(15.0 + i % 90));
    pair(out, 51, num(200.0 + i % 90));
    head(out, "LWPOLYLINE", "AcDbPolyline", handle);
    pair(out, 90, "4");
    pair(out, 70, "1");
    pair(out, 43, "0.0");
    const double corners[4][2] = {{x, y + 6}, {x + 4, y + 6}, {x + 4, y + 9}, {x, y + 9}};
    for (int k = 0; k < 4; ++k) {
      pair(out, 10, num(corners[k][0]));
      pair(out, 20, num(corners[k][1]));
      if (k == 1) pair(out, 42, "0.41421356237309503");
    }
  }
  pair(out, 0, "ENDSEC");
  pair(out, 0, "EOF");
  return out;
}

// 250 groups turned about their own corners, each with 100 paths of a move, a line, a cubic, an arc and
// a close: four shapes per path.
std::string document() {
  std::string out =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500mm\" height=\"500mm\" "
      "viewBox=\"0 0 1000 1000\">\n";
  for (int g = 0; g < 250; ++g) {
    const double gx = (g % 16) * 60.0, gy = (g / 16) * 60.0;
    out += "<g transform=\"rotate(" + num(g * 7 % 360) + " " + num(gx) + " " + num(gy) + ")\">\n";
    for (int i = 0; i < 100; ++i) {
      const double x = gx + (i % 10) * 5.5, y = gy + (i / 10) * 5.25;
      out += "<path d=\"M" + num(x) + " " + num(y) + " L" + num(x + 3.25) + " " + num(y + 0.5) + " C" +
             num(x + 4) + " " + num(y + 1) + " " + num(x + 4.5) + " " + num(y + 2.5) + " " + num(x + 3.75) + " " +
             num(y + 3.5) + " A2.5 1.75 15 0 1 " + num(x + 0.25) + " " + num(y + 2.75) + " Z\"/>\n";
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

void import_dxf(benchmark::State& state) {
  const std::string text = drawing();
  std::size_t entities = 0;
  for (auto _ : state) {
    ombric_sketch::model::Sketch s;
    const auto r = s.import_dxf(text);
    if (!r) state.SkipWithError(r.error().c_str());
    entities = r ? r->entities.size() : 0;
    benchmark::DoNotOptimize(s.points.values.data());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["shapes"] = static_cast<double>(entities);
}
BENCHMARK(import_dxf)->Unit(benchmark::kMillisecond);

void import_svg(benchmark::State& state) {
  const std::string text = document();
  std::size_t entities = 0;
  for (auto _ : state) {
    ombric_sketch::model::Sketch s;
    const auto r = s.import_svg(text);
    if (!r) state.SkipWithError(r.error().c_str());
    entities = r ? r->entities.size() : 0;
    benchmark::DoNotOptimize(s.points.values.data());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["shapes"] = static_cast<double>(entities);
}
BENCHMARK(import_svg)->Unit(benchmark::kMillisecond);

}  // namespace
