// Runs a shell command for a peer tool used as an oracle and returns what it printed.
#pragma once

#include <cstdio>
#include <string>

namespace cadkernel::support {

// Standard output of the command (standard error is left alone); empty when it cannot be started.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace cadkernel::support
