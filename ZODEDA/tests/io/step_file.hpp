// A small STEP (ISO 10303-21) reader for the export tests: splits the file into header and DATA records and
// parses each record's parameters, so tests can check ids, references and entity structure.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace step_test {

struct Value {
  enum class Kind { Ref, String, Real, Integer, Enum, Unset, Derived, List, Typed };
  Kind kind = Kind::Unset;
  std::string text;  // string contents (escapes kept, '' undone), enum name, number text, typed name
  std::size_t ref = 0;
  std::vector<Value> items;  // list items or a typed value's parameters
};

// One simple entity, or one part of a complex one.
struct Part {
  std::string name;
  std::vector<Value> params;
};

struct Record {
  std::size_t id = 0;
  std::vector<Part> parts;  // one for a simple entity
  bool complex = false;
  std::string text;  // as written between "=" and ";"

  const std::string& name() const { return parts.front().name; }
  const std::vector<Value>& params() const { return parts.front().params; }
  // Every reference anywhere in the record.
  std::vector<std::size_t> refs() const;
};

struct File {
  std::vector<std::string> header;  // the lines before "DATA;"
  std::vector<Record> records;      // in file order
  std::string error;                // first problem found; empty when the file parsed

  // The record with this id; must exist.
  const Record& at(std::size_t id) const;
  // Records whose (first) entity has this name, in file order.
  std::vector<const Record*> all(std::string_view name) const;
  std::size_t count(std::string_view name) const { return all(name).size(); }
};

File parse(std::string_view text);

}  // namespace step_test
