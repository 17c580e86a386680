// Runs Python oracles through popen in a temporary folder of their own.
#include "support/python.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sketch_testing {

std::string run_python(const std::string& script, const std::string& input) {
  // The process id and this counter together give each call its own folder, so neither a second
  // call nor another test process overwrites its files.
  static int runs = 0;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sketch_oracle_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
  std::filesystem::create_directories(dir);
  const auto script_path = dir / "oracle.py", input_path = dir / "input.txt";
  // Both streams are temporaries that close at the end of their statement, so the text is on disk
  // before python3 starts.
  std::ofstream(script_path) << script;
  std::ofstream(input_path) << input;
  const std::string command = "/usr/bin/python3 " + script_path.string() + " " + input_path.string();
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return out;
}

std::string number(double v) {
  // The longest text, such as -1.7976931348623157e+308, takes 24 characters and the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace sketch_testing
