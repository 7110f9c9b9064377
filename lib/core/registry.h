#pragma once
// Controller registry keyed by type. Controllers live from their registration to the end of the process.
#include <QObject>
#include <QHash>
#include <typeindex>
#include <stdexcept>
#include <memory>

class Get {
public:
  // Registers `instance` for type T and takes ownership. Putting the same instance again is a no-op.
  // Another instance while one is registered is refused: screens may still point to the registered one, so
  // it is never deleted under them. The refused instance is deleted and std::logic_error thrown.
  template <class T> static T *put(T *instance) {
    auto &slot = map()[std::type_index(typeid(T))];
    if (slot.get() == instance) return instance;
    if (slot) {
      delete instance;
      throw std::logic_error(std::string("controller already registered: ") + typeid(T).name());
    }
    slot.reset(instance);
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
    for (auto &entry : map()) {
      if (I *found = dynamic_cast<I *>(entry.second.get())) return found;
    }
    return nullptr;
  }
  template <class T> static bool isRegistered() { return tryFind<T>() != nullptr; }
  template <class T> static void remove() { map().erase(std::type_index(typeid(T))); }
  // Deletes every registered controller (tests; process end).
  static void reset();

private:
  struct Deleter {
    void operator()(QObject *o) const { delete o; }
  };
  static std::unordered_map<std::type_index, std::unique_ptr<QObject, Deleter>> &map();
};
