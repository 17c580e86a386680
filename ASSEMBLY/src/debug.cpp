/*
 * Builds debug text for plain values, tuples and records; a Record takes its fields one by one,
 * and finish gives "Name { a: 1, b: 2 }", or the bare name if no field was added.
 */
#include "ombric_assembly/debug.hpp"

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/quote.hpp"

namespace ombric_assembly::debug {

std::string u64(std::uint64_t v) { return fmt::format("{}", v); }
std::string f64(double v) { return base::debug(v); }
std::string flag(bool v) { return v ? "true" : "false"; }
std::string text(std::string_view v) { return base::debug_quoted(v); }
std::string pair(std::pair<double, double> v) { return "(" + f64(v.first) + ", " + f64(v.second) + ")"; }
std::string tuple(std::string_view name, std::string_view value) {
  std::string out(name);
  out += '(';
  out += value;
  out += ')';
  return out;
}

Record::Record(std::string_view name) : out_(name) {}

Record& Record::field(std::string_view name, std::string_view value) {
  // The first field opens the brace and later ones add a comma; finish reads any_ to know whether
  // to close it.
  out_ += any_ ? ", " : " { ";
  any_ = true;
  out_ += name;
  out_ += ": ";
  out_ += value;
  return *this;
}

std::string Record::finish() const { return any_ ? out_ + " }" : out_; }

}  // namespace ombric_assembly::debug
