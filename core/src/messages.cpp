// File-error reasons: a fixed sentence per known failure, else the error's own text cleaned up.
#include "ombric_core/messages.hpp"

#include <cerrno>
#include <string_view>

#include "base/white_space.hpp"

namespace ombric_core::messages {
namespace {

using cadkernel::vfs::IoError;

// The fixed sentence for a failure the user can act on, by errno first and then by the error's kind.
const char* known(const IoError& error) {
  switch (error.os_code) {
    case ENOENT: return "it isn't there any more";
    case EPERM:
    case EACCES: return "OMBRIC isn't allowed to open it";
    case EEXIST: return "a file of that name is there already";
    case ENOTDIR: return "a file stands where its folder should be";
    case EISDIR: return "it's a folder";
    case EROFS: return "that disk can't be written";
    case ENOSPC: return "the disk is full";
    default: break;
  }
  switch (error.kind) {
    case IoError::Kind::NotFound: return "it isn't there any more";
    case IoError::Kind::InvalidData: return "it isn't text OMBRIC reads";
    default: return nullptr;
  }
}

}  // namespace

std::string io_why(const IoError& error) {
  if (const char* sentence = known(error)) return sentence;
  std::string_view text = error.message;
  // A leading "path: " goes; a colon with no path before it is part of the message.
  if (const auto colon = text.rfind(": "); colon != std::string_view::npos &&
                                            text.substr(0, colon).find('/') != std::string_view::npos) {
    text.remove_prefix(colon + 2);
  }
  if (const auto tail = text.find(" (os error"); tail != std::string_view::npos) text = text.substr(0, tail);
  text = base::trim(text);
  if (text.empty()) return "it couldn't be read or written";
  return std::string(text);
}

}  // namespace ombric_core::messages
