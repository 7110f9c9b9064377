#include "core/registry.h"

std::unordered_map<std::type_index, std::unique_ptr<QObject, Get::Deleter>> &Get::map() {
  static std::unordered_map<std::type_index, std::unique_ptr<QObject, Deleter>> m;
  return m;
}

void Get::reset() {
  // Delete in reverse order of nothing in particular; controllers must not look each other up in destructors.
  auto &m = map();
  while (!m.empty()) m.erase(m.begin());
}
