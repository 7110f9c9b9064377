/*
 * Answers whether the terminal has a network, through one process-wide instance that asks an
 * injected monitor or, without one, the machine's interfaces. setSource wires that instance to the
 * monitor's change signal and resets the last-seen list, so onSourceChanged passes on only lists
 * that differ from the previous one. checkConnectivity and the free isOnline/isOffline read the
 * current kinds; check accepts only kinds other than None and Other, while isOnline accepts Other
 * too.
 */
#include "utils/network_connectivity/network_connectivity.h"
#include "core/log.h"

#include <QDebug>
#include <QNetworkInterface>

using engine::ConnectionKind;

NetworkConnectivity::NetworkConnectivity(QObject *parent) : QObject(parent) {}

NetworkConnectivity &NetworkConnectivity::instance() {
  // Made on the first call and never deleted, so every static caller gets the same object.
  static NetworkConnectivity *self = new NetworkConnectivity();
  return *self;
}

void NetworkConnectivity::setSource(engine::ConnectivityService *source) {
  auto &self = instance();
  // The old monitor's connection goes first, so a replaced monitor's signals no longer reach
  // onSourceChanged.
  if (self.m_connection) QObject::disconnect(self.m_connection);
  self.m_source = source;
  // Reset so the new monitor's first change is always emitted, even when it equals the old
  // monitor's last list.
  self.m_haveLast = false;
  self.m_last.clear();
  if (source)
    self.m_connection = QObject::connect(source, &engine::ConnectivityService::connectivityChanged, &self,
                                         [&self](const QList<ConnectionKind> &kinds) { self.onSourceChanged(kinds); });
}

engine::ConnectivityService *NetworkConnectivity::source() { return instance().m_source.data(); }

void NetworkConnectivity::onSourceChanged(const QList<ConnectionKind> &kinds) {
  // QList equality compares in order. {Wifi} then {Wifi} emits once. {Wifi, Vpn} after {Vpn, Wifi}
  // emits again.
  if (m_haveLast && kinds == m_last) return;
  m_last = kinds;
  m_haveLast = true;
  Q_EMIT connectivityChanged(kinds);
}

QList<ConnectionKind> NetworkConnectivity::currentKinds() {
  if (m_source) {
    QList<ConnectionKind> kinds = m_source->checkConnectivity();
    // An empty answer becomes {None}, so callers always get at least one kind.
    if (kinds.isEmpty()) kinds << ConnectionKind::None;
    return kinds;
  }
  // No monitor wired: an interface that is up and running with an address, other than loopback, counts as a
  // wired connection.
  for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    if (iface.addressEntries().isEmpty()) continue;
    // Only the first interface that qualifies counts. The Wifi type maps to Wifi, and every other
    // type maps to Ethernet.
    return {iface.type() == QNetworkInterface::Wifi ? ConnectionKind::Wifi : ConnectionKind::Ethernet};
  }
  return {ConnectionKind::None};
}

QCoro::Task<QList<ConnectionKind>> NetworkConnectivity::checkConnectivity() {
  co_return instance().currentKinds();
}

bool NetworkConnectivity::anyNotNone(const QList<ConnectionKind> &kinds) {
  for (ConnectionKind k : kinds)
    if (k != ConnectionKind::None) return true;
  return false;
}

bool NetworkConnectivity::anyRealConnection(const QList<ConnectionKind> &kinds) {
  for (ConnectionKind k : kinds)
    if (k != ConnectionKind::None && k != ConnectionKind::Other) return true;
  return false;
}

QString NetworkConnectivity::kindName(ConnectionKind kind) {
  switch (kind) {
  case ConnectionKind::None: return QStringLiteral("none");
  case ConnectionKind::Wifi: return QStringLiteral("wifi");
  case ConnectionKind::Ethernet: return QStringLiteral("ethernet");
  case ConnectionKind::Mobile: return QStringLiteral("mobile");
  case ConnectionKind::Vpn: return QStringLiteral("vpn");
  case ConnectionKind::Bluetooth: return QStringLiteral("bluetooth");
  case ConnectionKind::Other: return QStringLiteral("other");
  }
  // Reached only for a value outside the listed enumerators.
  return QStringLiteral("other");
}

QStringList NetworkConnectivity::kindNames(const QList<ConnectionKind> &kinds) {
  QStringList out;
  for (ConnectionKind k : kinds) out << kindName(k);
  return out;
}

QCoro::Task<bool> NetworkConnectivity::check() {
  const QList<ConnectionKind> kinds = co_await checkConnectivity();
  // {Other} gives false here, while isOnline gives true for the same list.
  co_return anyRealConnection(kinds);
}

QCoro::Task<bool> isOnline() {
  const QList<ConnectionKind> kinds = co_await NetworkConnectivity::checkConnectivity();
  qCInfo(lcTransport).noquote() << "connectivity results" << NetworkConnectivity::kindNames(kinds).join(QStringLiteral(", "));
  co_return NetworkConnectivity::anyNotNone(kinds);
}

QCoro::Task<bool> isOffline() {
  const bool online = co_await isOnline();
  qCInfo(lcTransport).noquote() << "is online" << (online ? "true" : "false");
  co_return !online;
}
