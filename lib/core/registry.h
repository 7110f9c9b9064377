#pragma once
// Controller registry keyed by type. A controller lives from its registration until Get::reset(), which the
// application calls while QApplication still exists (when its window and engine are gone); controllers are
// deleted in the reverse order of their registration, so one that looked others up in its constructor goes
// before them.
#include <QObject>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

class Get {
public:
  // Registers `instance` for type T and takes ownership. Putting the same instance again is a no-op.
  // Another instance while one is registered is refused: screens may still point to the registered one, so
  // it is never deleted under them. The refused instance is deleted and std::logic_error thrown.
  template <class T> static T *put(T *instance) {
    const std::type_index key(typeid(T));
    auto &slot = map()[key];
    if (slot.get() == instance) return instance;
    if (slot) {
      delete instance;
      throw std::logic_error(std::string("controller already registered: ") + typeid(T).name());
    }
    slot.reset(instance);
    order().push_back(key);
    return instance;
  }
  // The registered instance; throws std::logic_error when T is not registered.
  template <class T> static T *find() {
    T *t = tryFind<T>();
    if (!t) throw std::logic_error(std::string("controller not registered: ") + typeid(T).name());
    return t;
  }
  template <class T> static T *tryFind() {
    auto it = map().find(std::type_index(typeid(T)));
    return it == map().end() ? nullptr : static_cast<T *>(it->second.get());
  }
  // The first registered instance that implements interface I, or nullptr: how a lower layer reaches a
  // controller through an interface of its own without knowing the controller's type.
  template <class I> static I *tryFindImplementing() {
    for (const std::type_index &key : order()) {
      auto it = map().find(key);
      if (it == map().end()) continue;
      if (I *found = dynamic_cast<I *>(it->second.get())) return found;
    }
    return nullptr;
  }
  template <class T> static bool isRegistered() { return tryFind<T>() != nullptr; }
  // Unregisters and deletes the instance of T (nothing when none is registered).
  template <class T> static void remove() { removeKey(std::type_index(typeid(T))); }
  // The registered types, in the order they were registered.
  static std::vector<std::type_index> registrationOrder() { return order(); }
  // Deletes every registered controller, the last registered first. Each is unregistered before it is
  // deleted, so a destructor that looks another controller up finds only those registered before it.
  static void reset();

private:
  struct Deleter {
    void operator()(QObject *o) const { delete o; }
  };
  static void removeKey(std::type_index key);
  static std::unordered_map<std::type_index, std::unique_ptr<QObject, Deleter>> &map();
  static std::vector<std::type_index> &order();
};
