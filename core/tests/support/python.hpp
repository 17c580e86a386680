// Python oracles for tests: a script run by the system interpreter, which has the Debian packages.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ombric_core::testing {

// Writes the script into the folder as "oracle.py" and runs it with the folder as its one argument; its
// standard output, empty when it could not run.
inline std::string run_system_python(const std::string& script, const std::filesystem::path& dir) {
  const auto path = dir / "oracle.py";
  std::ofstream(path) << script;
  std::string out;
  if (FILE* pipe = ::popen(("/usr/bin/python3 " + path.string() + " " + dir.string()).c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace ombric_core::testing
