#pragma once
// Observable fields of controllers: a value plus a changed signal that screens connect to.
#include <QObject>
#include <QList>
#include <utility>

class ObservableBase : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
Q_SIGNALS:
  void changed();
};

template <class T> class Rx : public ObservableBase {
public:
  explicit Rx(T initial = T(), QObject *parent = nullptr) : ObservableBase(parent), m_value(std::move(initial)) {}
  const T &value() const { return m_value; }
  const T &operator()() const { return m_value; }
  operator const T &() const { return m_value; }
  // Sets the value; emits changed() when it differs.
  void set(T v) {
    if constexpr (requires(const T &a, const T &b) { a == b; }) {
      if (m_value == v) return;
    }
    m_value = std::move(v);
    Q_EMIT changed();
  }
  Rx &operator=(T v) {
    set(std::move(v));
    return *this;
  }
  // Changes the value in place and always notifies (lists, maps).
  template <class F> void update(F &&f) {
    f(m_value);
    Q_EMIT changed();
  }
  void refresh() { Q_EMIT changed(); }

private:
  T m_value;
};

using RxBool = Rx<bool>;
using RxInt = Rx<int>;
using RxString = Rx<QString>;
using RxDouble = Rx<double>;
