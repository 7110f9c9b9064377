/*
 * Keeps a stack of (route, screen) entries mirrored in a QStackedWidget, and builds screens from
 * registered factories. push, replaceThis and replaceAll first try returnTo for routes marked
 * single-instance and then build; a failed build leaves the stack unchanged and records why in
 * lastFailure. Entries hold guarded pointers, so screens deleted elsewhere are pruned before each
 * change. Screens taken off are hidden and deleted later.
 */
#include "app/components/app_navigator.h"
#include "core/log.h"

#include "app/components/modal_dialog.h"
#include "core/task.h"

#include <QDebug>
#include <stdexcept>

AppNavigator::AppNavigator(QStackedWidget *stack, QObject *parent) : QObject(parent), m_stack(stack) {}

AppNavigator::~AppNavigator() {
  if (Navigator::instance() == this) Navigator::setInstance(nullptr);
}

AppNavigator *AppNavigator::instance() { return dynamic_cast<AppNavigator *>(Navigator::instance()); }

void AppNavigator::registerRoute(const QString &route, RouteFactory factory) {
  // Registering a route again replaces its factory.
  m_routes.insert(route, std::move(factory));
}

QStringList AppNavigator::routes() const {
  QStringList names = m_routes.keys();
  // Sorted, because the hash gives no stable order.
  names.sort();
  return names;
}

bool AppNavigator::hasRoute(const QString &route) const { return m_routes.contains(route); }

void AppNavigator::setSingleInstance(const QString &route, bool single) {
  if (single) m_singleInstance.insert(route);
  else m_singleInstance.remove(route);
}

bool AppNavigator::returnTo(const QString &route, bool dropBelow) {
  // Only routes marked single-instance are reused; other routes always get a new screen.
  if (!m_singleInstance.contains(route)) return false;
  prune();
  int at = -1;
  // Searches from the top, so the newest entry of the route wins. E.g. for [a, b, c, d], returning
  // to b gives [a, b], or just [b] with dropBelow.
  for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
    if (m_entries[i].route == route) {
      at = i;
      break;
    }
  }
  if (at < 0) return false;
  closeAllDialogs();
  QList<QWidget *> dropped;
  while (m_entries.size() > at + 1) dropped.append(m_entries.takeLast().screen);
  if (dropBelow) {
    for (int i = 0; i < at; ++i) dropped.append(m_entries[i].screen);
    m_entries.erase(m_entries.begin(), m_entries.begin() + at);
  }
  showTop();
  // The dropped screens are discarded only after the new top is shown.
  for (QWidget *w : dropped) discard(w);
  return true;
}

void AppNavigator::requireArgs(const QString &route, const QVariant &args, QMetaType expected) {
  // The types must match exactly; a convertible type still throws.
  if (args.metaType() == expected) return;
  const QString got = QString::fromLatin1(args.metaType().name());
  qCCritical(lcUi).noquote() << "Route" << route << "takes" << expected.name() << "but was given" << got;
  throw std::invalid_argument(QStringLiteral("%1 takes %2, not %3")
                                  .arg(route, QString::fromLatin1(expected.name()), got)
                                  .toStdString());
}

QWidget *AppNavigator::build(const QString &route, const QVariant &args) {
  const auto it = m_routes.constFind(route);
  if (it == m_routes.constEnd()) {
    qCWarning(lcUi).noquote() << "Navigation to unknown route" << route << "ignored";
    m_lastFailure = QStringLiteral("no screen is registered for %1").arg(route);
    return nullptr;
  }
  try {
    // A factory may return null or throw. Both give null and leave lastFailure set; a success
    // clears it.
    QWidget *w = (*it)(args);
    if (w) {
      m_lastFailure.clear();
      return w;
    }
    qCWarning(lcUi).noquote() << "Route" << route << "made no screen";
    m_lastFailure = QStringLiteral("%1 made no screen").arg(route);
    return nullptr;
  } catch (...) {
    const QString error = task_detail::describe(std::current_exception());
    task_detail::reportFailure("opening a screen", route + QStringLiteral(": ") + error);
    m_lastFailure = QStringLiteral("%1 could not be built: %2").arg(route, error);
    return nullptr;
  }
}

void AppNavigator::prune() {
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.screen; }),
                  m_entries.end());
}

void AppNavigator::discard(QWidget *w) {
  if (!w) return;
  if (m_stack) m_stack->removeWidget(w);
  w->hide();
  // Deleted later: the screen may be the one whose handler asked for this navigation.
  w->deleteLater();
}

void AppNavigator::showTop() {
  prune();
  // With no entries, the stacked widget keeps whatever it showed and no routeChanged is emitted.
  if (!m_stack || m_entries.isEmpty()) return;
  m_stack->setCurrentWidget(m_entries.last().screen);
  Q_EMIT routeChanged(m_entries.last().route);
}

void AppNavigator::push(const QString &route, const QVariant &args) {
  if (!m_stack) return;
  if (returnTo(route, false)) return;
  QWidget *w = build(route, args);
  if (!w) return;
  m_stack->addWidget(w);
  m_entries.append({route, w});
  showTop();
}

void AppNavigator::replaceThis(const QString &route, const QVariant &args) {
  if (!m_stack) return;
  if (returnTo(route, false)) return;
  QWidget *w = build(route, args);
  if (!w) return;
  // Pruned after the build, so a screen deleted meanwhile is not taken as the one to replace.
  prune();
  QWidget *old = m_entries.isEmpty() ? nullptr : m_entries.takeLast().screen.data();
  m_stack->addWidget(w);
  m_entries.append({route, w});
  showTop();
  discard(old);
}

void AppNavigator::replaceAll(const QString &route, const QVariant &args) {
  if (!m_stack) return;
  if (returnTo(route, true)) return;
  QWidget *w = build(route, args);
  if (!w) return;
  // Dialogs close only once the new screen exists, so a failed build leaves them open.
  closeAllDialogs();
  prune();
  const QList<Entry> old = std::exchange(m_entries, {});
  m_stack->addWidget(w);
  m_entries.append({route, w});
  showTop();
  for (const Entry &e : old) discard(e.screen);
}

void AppNavigator::back() {
  // An open dialog takes the back step first; back never removes the last screen.
  if (closeTopDialog()) return;
  prune();
  if (m_entries.size() <= 1) return;
  QWidget *old = m_entries.takeLast().screen;
  showTop();
  discard(old);
}

QString AppNavigator::currentRoute() const {
  // Skips entries whose screen is gone without pruning them, since this method is const.
  for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
    if (it->screen) return it->route;
  }
  return QString();
}

bool AppNavigator::contains(const QString &route) const {
  return std::any_of(m_entries.cbegin(), m_entries.cend(),
                     [&](const Entry &e) { return e.screen && e.route == route; });
}

QStringList AppNavigator::routeStack() const {
  QStringList out;
  for (const Entry &e : m_entries) {
    if (e.screen) out.append(e.route);
  }
  return out;
}

QWidget *AppNavigator::currentScreen() const {
  for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
    if (it->screen) return it->screen;
  }
  return nullptr;
}
