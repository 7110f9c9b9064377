#pragma once
// Navigation over one QStackedWidget: push, replace-this, replace-all and back over screens made by route
// factories. Each screen's owner registers its route (`registerRoute`) from the register_routes.cpp of its
// folder, called by the root application. An unknown route is logged and changes nothing.
// A route that takes arguments is registered with its argument struct (`registerRoute<PasscodeArgs>`): its
// factory receives that struct, or the struct's defaults when the navigation carried none; arguments of
// another type are logged as critical and the route builds nothing.
#include "core/navigator.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QVariant>
#include <functional>

class AppNavigator : public QObject, public Navigator {
  Q_OBJECT
public:
  using RouteFactory = std::function<QWidget *(const QVariant &args)>;

  explicit AppNavigator(QStackedWidget *stack, QObject *parent = nullptr);
  ~AppNavigator() override;

  // Registers (or replaces) the factory of `route`.
  void registerRoute(const QString &route, RouteFactory factory);
  // Registers a route taking `Args`: `make(const Args &)` builds its screen.
  template <typename Args, typename Make>
  void registerRoute(const QString &route, Make make) {
    registerRoute(route, RouteFactory([route, make = std::move(make)](const QVariant &args) -> QWidget * {
      if (!args.isValid()) return make(Args{});
      requireArgs(route, args, QMetaType::fromType<Args>());
      return make(args.value<Args>());
    }));
  }
  bool hasRoute(const QString &route) const;
  // Every registered route, sorted.
  QStringList routes() const;
  // A single-instance route is never built twice: navigating to it (push, replace-this or replace-all) while
  // it is in the stack closes the open dialogs and returns to that screen, discarding the screens above it
  // (replace-all also those below it).
  void setSingleInstance(const QString &route, bool single = true);
  bool isSingleInstance(const QString &route) const { return m_singleInstance.contains(route); }

  // Navigator. replaceAll also closes every open dialog; back closes the top dialog first when one is open,
  // and never removes the last screen.
  void push(const QString &route, const QVariant &args = {}) override;
  void replaceThis(const QString &route, const QVariant &args = {}) override;
  void replaceAll(const QString &route, const QVariant &args = {}) override;
  void back() override;
  QString currentRoute() const override;
  bool contains(const QString &route) const override;

  // Routes of the stack, bottom to top.
  QStringList routeStack() const;
  QWidget *currentScreen() const;
  QStackedWidget *stack() const { return m_stack; }
  // Why the last navigation built no screen (unknown route, a factory that threw or made nothing); empty
  // once a screen was built.
  QString lastFailure() const { return m_lastFailure; }

  // The navigator installed as Navigator::instance(), when it is an AppNavigator.
  static AppNavigator *instance();

Q_SIGNALS:
  void routeChanged(const QString &route);

private:
  struct Entry {
    QString route;
    QPointer<QWidget> screen;
  };
  // Throws, after a critical log, when `args` is not of the type the route takes.
  static void requireArgs(const QString &route, const QVariant &args, QMetaType expected);
  QWidget *build(const QString &route, const QVariant &args);
  void prune();
  void showTop();
  void discard(QWidget *w);
  bool returnTo(const QString &route, bool dropBelow);

  QPointer<QStackedWidget> m_stack;
  QHash<QString, RouteFactory> m_routes;
  QSet<QString> m_singleInstance;
  QList<Entry> m_entries;
  QString m_lastFailure;
};
