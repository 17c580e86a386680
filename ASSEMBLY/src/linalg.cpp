#include "ombric_assembly/linalg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ombric_assembly/order.hpp"

namespace ombric_assembly::linalg {

std::pair<std::vector<double>, std::vector<double>> Sparse::normal(std::span<const double> r) const {
  const std::size_t n = cols;
  std::vector<double> ata(n * n, 0.0);
  std::vector<double> atr(n, 0.0);
  const std::size_t count = std::min(rows.size(), r.size());
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& [p, x] : rows[i]) {
      atr[p] += x * r[i];
      for (const auto& [q, y] : rows[i]) ata[p * n + q] += x * y;
    }
  }
  return {std::move(ata), std::move(atr)};
}

Ordering Ordering::from_adjacency(std::vector<std::vector<std::size_t>> adjacency) {
  const std::size_t n = adjacency.size();
  std::vector<std::uint64_t> degree(n);
  for (std::size_t v = 0; v < n; ++v) degree[v] = adjacency[v].size();
  const std::vector<std::size_t> starts = order::order(degree);

  std::vector<bool> visited(n, false);
  std::vector<std::size_t> out;
  out.reserve(n);
  std::vector<std::size_t> queue;  // breadth-first, read from head
  queue.reserve(n);
  std::vector<std::size_t> fresh;
  for (const std::size_t s : starts) {
    if (visited[s]) continue;
    visited[s] = true;
    queue.clear();
    queue.push_back(s);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t v = queue[head];
      out.push_back(v);
      fresh.clear();
      for (const std::size_t u : adjacency[v]) {
        if (visited[u]) continue;
        visited[u] = true;
        fresh.push_back(u);
      }
      std::stable_sort(fresh.begin(), fresh.end(),
                       [&](std::size_t a, std::size_t b) { return degree[a] < degree[b]; });
      queue.insert(queue.end(), fresh.begin(), fresh.end());
    }
  }
  std::reverse(out.begin(), out.end());

  Ordering ordering;
  std::vector<std::size_t> pos(n);
  for (std::size_t k = 0; k < n; ++k) pos[out[k]] = k;
  ordering.first.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t f = k;
    for (const std::size_t u : adjacency[out[k]]) f = std::min(f, pos[u]);
    ordering.first[k] = f;
  }
  ordering.perm = std::move(out);
  return ordering;
}

Envelope Envelope::shaped(Ordering ordering) {
  Envelope env;
  env.n = ordering.perm.size();
  env.start.resize(env.n + 1);
  std::size_t total = 0;
  for (std::size_t k = 0; k < env.n; ++k) {
    env.start[k] = total;
    total += k - ordering.first[k] + 1;
  }
  env.start[env.n] = total;
  env.values.assign(total, 0.0);
  env.failed.assign(env.n, false);
  env.perm = std::move(ordering.perm);
  env.first = std::move(ordering.first);
  return env;
}

void Envelope::factor_in_place(double shift, double tol) {
  constexpr double largest = std::numeric_limits<double>::max();
  for (std::size_t k = 0; k < n; ++k) {
    double* lk = values.data() + start[k];
    const std::size_t fk = first[k];
    for (std::size_t j = fk; j < k; ++j) {
      double& entry = lk[j - fk];
      if (failed[j]) {
        entry = 0.0;
        continue;
      }
      const double* lj = values.data() + start[j];
      const std::size_t fj = first[j];
      const std::size_t from = std::max(fk, fj);
      double s = 0.0;
      for (std::size_t i = from; i < j; ++i) s += lk[i - fk] * lj[i - fj];
      entry = (entry - s) / lj[j - fj];
    }
    double d = lk[k - fk] + shift;
    for (std::size_t j = fk; j < k; ++j) d -= lk[j - fk] * lk[j - fk];
    if (std::fabs(d) <= largest && d > tol) {
      lk[k - fk] = std::sqrt(d);
    } else {
      failed[k] = true;
      lk[k - fk] = 0.0;
    }
  }
}

Envelope Envelope::factor(std::span<const double> a, std::size_t n, double tol) {
  std::vector<std::vector<std::size_t>> adjacency(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && a[i * n + j] != 0.0) adjacency[i].push_back(j);
    }
  }
  Envelope env = shaped(Ordering::from_adjacency(std::move(adjacency)));
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t pk = env.perm[k];
    const std::span<double> row = env.row(k);
    for (std::size_t j = env.first[k]; j <= k; ++j) row[j - env.first[k]] = a[pk * n + env.perm[j]];
  }
  env.factor_in_place(0.0, tol);
  return env;
}

std::optional<std::vector<double>> Envelope::solve(std::span<const double> b) const {
  if (std::find(failed.begin(), failed.end(), true) != failed.end()) return std::nullopt;
  std::vector<double> y(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::span<const double> lk = row(k);
    const std::size_t fk = first[k];
    double s = b[perm[k]];
    for (std::size_t j = fk; j < k; ++j) s -= lk[j - fk] * y[j];
    y[k] = s / lk[k - fk];
  }
  for (std::size_t k = n; k-- > 0;) {
    const std::span<const double> lk = row(k);
    const std::size_t fk = first[k];
    y[k] /= lk[k - fk];
    for (std::size_t j = fk; j < k; ++j) y[j] -= y[k] * lk[j - fk];
  }
  std::vector<double> x(n);
  for (std::size_t k = 0; k < n; ++k) x[perm[k]] = y[k];
  return x;
}

}  // namespace ombric_assembly::linalg
