#include "core/registry.h"

#include <algorithm>

std::unordered_map<std::type_index, std::unique_ptr<QObject, Get::Deleter>> &Get::map() {
  static std::unordered_map<std::type_index, std::unique_ptr<QObject, Deleter>> m;
  return m;
}

std::vector<std::type_index> &Get::order() {
  static std::vector<std::type_index> o;
  return o;
}

void Get::removeKey(std::type_index key) {
  auto &o = order();
  o.erase(std::remove(o.begin(), o.end(), key), o.end());
  auto it = map().find(key);
  if (it == map().end()) return;
  std::unique_ptr<QObject, Deleter> instance = std::move(it->second);
  map().erase(it);
  instance.reset();
}

void Get::reset() {
  // A destructor may register or remove controllers itself: take the last one again after each deletion.
  while (!order().empty()) removeKey(order().back());
  map().clear();
}
