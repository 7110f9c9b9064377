#pragma once
// A navigator that records each call ("push /home", "replaceAll /login_users", "back") with its arguments and
// keeps the stack of routes those calls would leave.
#include "core/navigator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class RecordingNavigator : public Navigator {
public:
  QStringList calls;
  QList<QVariant> args; // one per call: the route's typed arguments, invalid when none ("back" records none)
  QStringList stack;

  void push(const QString &route, const QVariant &a) override {
    record("push", route, a);
    stack.append(route);
  }
  void replaceThis(const QString &route, const QVariant &a) override {
    record("replaceThis", route, a);
    if (!stack.isEmpty()) stack.removeLast();
    stack.append(route);
  }
  void replaceAll(const QString &route, const QVariant &a) override {
    record("replaceAll", route, a);
    stack = QStringList{route};
  }
  void back() override {
    calls << QStringLiteral("back");
    args << QVariant();
    if (!stack.isEmpty()) stack.removeLast();
  }
  QString currentRoute() const override { return stack.isEmpty() ? QString() : stack.last(); }
  bool contains(const QString &route) const override { return stack.contains(route); }

  // The arguments of the last call as the route's struct; none when that call carried none or another type.
  template <typename T>
  std::optional<T> lastArgs() const {
    if (args.isEmpty() || args.last().metaType() != QMetaType::fromType<T>()) return std::nullopt;
    return args.last().value<T>();
  }

  void clear() {
    calls.clear();
    args.clear();
    stack.clear();
  }

private:
  void record(const char *how, const QString &route, const QVariant &a) {
    calls << QString::fromLatin1(how) + QLatin1Char(' ') + route;
    args << a;
  }
};
