// Names read by a dimension formula, from its parse tree.
#include "ombric_sketch/value/names.hpp"

#include "ombric_expr/parse.hpp"

namespace ombric_sketch::value {

std::vector<std::string> names(std::string_view text) {
  const auto expr = ombric_expr::parse::Expr::parse(text, {});
  if (!expr) return {};
  std::vector<std::string> out;
  for (auto& [name, span] : expr->names()) out.push_back(std::move(name));
  return out;
}

}  // namespace ombric_sketch::value
