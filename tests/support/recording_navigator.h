#pragma once
// A navigator that records each call ("push /home", "replaceAll /login_users", "back") with its arguments and
// keeps the stack of routes those calls would leave.
#include "core/json.h"
#include "core/navigator.h"

#include <QList>
#include <QString>
#include <QStringList>

class RecordingNavigator : public Navigator {
public:
  QStringList calls;
  QList<Json> args; // one per call ("back" records null)
  QStringList stack;

  void push(const QString &route, const Json &a) override {
    record("push", route, a);
    stack.append(route);
  }
  void replaceThis(const QString &route, const Json &a) override {
    record("replaceThis", route, a);
    if (!stack.isEmpty()) stack.removeLast();
    stack.append(route);
  }
  void replaceAll(const QString &route, const Json &a) override {
    record("replaceAll", route, a);
    stack = QStringList{route};
  }
  void back() override {
    calls << QStringLiteral("back");
    args << Json();
    if (!stack.isEmpty()) stack.removeLast();
  }
  QString currentRoute() const override { return stack.isEmpty() ? QString() : stack.last(); }
  bool contains(const QString &route) const override { return stack.contains(route); }

  void clear() {
    calls.clear();
    args.clear();
    stack.clear();
  }

private:
  void record(const char *how, const QString &route, const Json &a) {
    calls << QString::fromLatin1(how) + QLatin1Char(' ') + route;
    args << a;
  }
};
