// The `ombric` program: one call from the terminal to the window, its answer printed, its code returned.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ombric_agent/client.hpp"

namespace ombric {

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // An unset variable gives none, while one set to nothing gives an empty string, so `request_of`
  // can tell them apart.
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // With an error code, a working folder that can't be read doesn't throw; the request then
  // carries an empty path.
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const auto request = ombric_agent::client::request_of(arguments, env, ec ? std::string() : here.native());
  std::optional<std::filesystem::path> folder;
  // Here an empty value counts as unset.
  if (const char* dir = std::getenv("OMBRIC_DIR"); dir != nullptr && *dir != '\0') folder = std::filesystem::path(dir);
  const ombric_agent::proto::Reply reply = ombric_agent::client::run(folder, request);
  if (!reply.text.empty()) {
    // Written by length, so a zero byte in the answer doesn't end it early.
    std::fwrite(reply.text.data(), 1, reply.text.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  return reply.code;
}

}  // namespace ombric

int main(int argc, char** argv) { return ombric::main(argc, argv); }
