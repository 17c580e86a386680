// Parse tree of one typed entry: numbers with units, names, constants, arithmetic, calls and the
// comparison of if(); optionally a definition "name = formula".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_expr/error.hpp"
#include "ombric_expr/lex.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_expr::parse {

// Index of a node in its Expr.
using NodeId = std::uint32_t;

struct Span {
  std::size_t start = 0;  // bytes, end exclusive
  std::size_t end = 0;
  friend bool operator==(Span, Span) = default;
};

namespace node {
struct Number {
  double value;  // fractions already divided
};
struct Quantity {
  quantity::Quantity value;
};
struct Name {
  std::string name;
};
struct Const {
  std::string_view word;
  double value;
};
struct Neg {
  NodeId child;
};
struct Binary {
  lex::Op op;
  NodeId left;
  NodeId right;
};
struct Compare {
  lex::Cmp cmp;
  NodeId left;
  NodeId right;
};
struct Call {
  std::uint8_t function;  // index in the function word table
  std::vector<NodeId> args;
};
struct Unit {
  quantity::UnitKind kind;
  double factor;  // table factor (0 for the marks)
  std::string text;  // as typed
  NodeId child;
};
}  // namespace node

// Node kinds in declared order (the order is part of the contract).
struct NodeKind {
  using Number = node::Number;
  using Quantity = node::Quantity;
  using Name = node::Name;
  using Const = node::Const;
  using Neg = node::Neg;
  using Binary = node::Binary;
  using Compare = node::Compare;
  using Call = node::Call;
  using Unit = node::Unit;
  using Variant = std::variant<Number, Quantity, Name, Const, Neg, Binary, Compare, Call, Unit>;
};

struct Node {
  NodeKind::Variant kind;
  std::size_t start = 0;
  std::size_t end = 0;
  bool parenthesized = false;  // written inside parentheses, which the span then includes

  Span span() const { return {start, end}; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
};

struct Expr {
  // Every node of the tree; children are indices into this list.
  std::vector<Node> nodes;
  NodeId root_id = 0;
  std::optional<std::string> name;  // the defined name of "name = formula"
  Span name_span;

  // Fails with the first error; the error's span points into the text.
  static std::expected<Expr, error::ExprError> parse(std::string_view text, const quantity::Options& options);

  const Node& root() const { return nodes[root_id]; }
  const Node& node(NodeId id) const { return nodes[id]; }

  // Calls f on the node and then on its children, depth first, left to right.
  template <class F>
  void visit(NodeId id, F&& f) const;
  template <class F>
  void visit(F&& f) const {
    visit(root_id, f);
  }

  // The Name nodes in visit order, each with its span; a name used twice appears twice.
  std::vector<std::pair<std::string, Span>> names() const;
};

template <class F>
void Expr::visit(NodeId id, F&& f) const {
  const Node& n = nodes[id];
  f(n);
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, node::Neg> || std::is_same_v<K, node::Unit>) {
          visit(k.child, f);
        } else if constexpr (std::is_same_v<K, node::Binary> || std::is_same_v<K, node::Compare>) {
          visit(k.left, f);
          visit(k.right, f);
        } else if constexpr (std::is_same_v<K, node::Call>) {
          for (NodeId a : k.args) visit(a, f);
        }
      },
      n.kind);
}

}  // namespace ombric_expr::parse
