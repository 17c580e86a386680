// admesh as a peer reader of STL meshes, shared by the kernel's, the part library's and core's tests: its report on
// a mesh (facet count, volume, and the edges, facets and normals it had to fix) and the numbers in it.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace cadkernel::admesh_peer {

// admesh's report on the STL file (binary or ASCII) given by its bytes, standard error included; empty when admesh
// cannot be started or the temporary file cannot be written.
inline std::string report(std::span<const std::uint8_t> stl) {
  std::string path = (std::filesystem::temp_directory_path() / "ombric-admesh-XXXXXX.stl").string();
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) return {};
  bool written = true;
  for (std::size_t at = 0; at < stl.size() && written;) {
    const ssize_t n = ::write(fd, stl.data() + at, stl.size() - at);
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::string out;
  if (written) {
    if (FILE* pipe = ::popen(("admesh '" + path + "' 2>&1").c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      ::pclose(pipe);
    }
  }
  std::filesystem::remove(path);
  return out;
}

inline std::string report(std::string_view stl_text) {
  return report(std::span(reinterpret_cast<const std::uint8_t*>(stl_text.data()), stl_text.size()));
}

// The number after the report's line `label` ("Volume", "Edges fixed", "Backwards edges", ...); NaN when absent.
inline double number(const std::string& report, std::string_view label) {
  const auto at = report.find(label);
  if (at == std::string::npos) return std::nan("");
  const auto colon = report.find(':', at);
  if (colon == std::string::npos) return std::nan("");
  return std::stod(report.substr(colon + 1));
}

}  // namespace cadkernel::admesh_peer
