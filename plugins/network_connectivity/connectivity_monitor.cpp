/*
 * Works out which kinds of connection the computer has. The monitor asks QNetworkInformation
 * first. When there is no backend, or it reports Unknown, the monitor reads the kernel's default
 * routes from /proc and classes the interfaces that hold them. A test probe replaces both. refresh
 * recomputes the list and emits connectivityChanged only when it differs. It runs on the backend's
 * signals, and on a five-second timer when the backend could not tell at start.
 */
#include "network_connectivity/connectivity_monitor.h"
#include <QFile>
#include <QNetworkInterface>
#include <QSet>

using engine::ConnectionKind;

std::optional<QList<ConnectionKind>> ConnectionKindsFor(QNetworkInformation::Reachability reachability,
                                                        QNetworkInformation::TransportMedium medium) {
  using R = QNetworkInformation::Reachability;
  using M = QNetworkInformation::TransportMedium;
  // Unknown returns nullopt, so checkConnectivity falls back to the route tables.
  switch (reachability) {
  case R::Unknown:
    return std::nullopt;
  case R::Disconnected:
    return QList<ConnectionKind>{ConnectionKind::None};
  case R::Local:
  case R::Site:
  case R::Online:
    break;
  }
  switch (medium) {
  case M::WiFi:
    return QList<ConnectionKind>{ConnectionKind::Wifi};
  case M::Cellular:
    return QList<ConnectionKind>{ConnectionKind::Mobile};
  case M::Bluetooth:
    return QList<ConnectionKind>{ConnectionKind::Bluetooth};
  case M::Ethernet:
  case M::Unknown:
  default:
    // Ethernet, Unknown and any other medium all map to Ethernet, so any reachable state yields a
    // single real kind.
    return QList<ConnectionKind>{ConnectionKind::Ethernet};
  }
}

static ConnectionKind kindOfInterface(const QNetworkInterface &iface) {
  switch (iface.type()) {
  case QNetworkInterface::Wifi:
  case QNetworkInterface::Ieee80216:
    return ConnectionKind::Wifi;
  case QNetworkInterface::Phonet:
  case QNetworkInterface::Ieee802154:
  case QNetworkInterface::SixLoWPAN:
    return ConnectionKind::Mobile;
  case QNetworkInterface::Virtual:
    // A virtual interface is taken as a VPN only when its name starts with "tun" or "wg"; any
    // other virtual interface counts as Ethernet.
    return iface.name().startsWith(QLatin1String("tun")) || iface.name().startsWith(QLatin1String("wg"))
               ? ConnectionKind::Vpn
               : ConnectionKind::Ethernet;
  default:
    return ConnectionKind::Ethernet;
  }
}

QList<ConnectionKind> ConnectionKindsFromRoutes(const QString &ipv4RouteTable, const QString &ipv6RouteTable) {
  // A set, so an interface holding both an IPv4 and an IPv6 default route is classed once.
  QSet<QString> names;
  // /proc/net/route: Iface Destination Gateway Flags ...; a default route has destination 00000000, flag UP.
  const QStringList v4 = ipv4RouteTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Starts at 1 to skip the header line of /proc/net/route.
  for (int i = 1; i < v4.size(); ++i) {
    const QStringList f = v4[i].simplified().split(QLatin1Char(' '));
    if (f.size() < 4) continue;
    bool ok = false;
    const uint flags = f[3].toUInt(&ok, 16);
    if (ok && f[1] == QLatin1String("00000000") && (flags & 0x1)) names.insert(f[0]);
  }
  // /proc/net/ipv6_route: dest prefixlen src srclen nexthop metric refcnt use flags iface.
  for (const QString &line : ipv6RouteTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.simplified().split(QLatin1Char(' '));
    if (f.size() < 10) continue;
    bool ok = false;
    const uint flags = f[8].toUInt(&ok, 16);
    // The IPv6 table has no header line. A default route is 32 zero digits with prefix length 00,
    // and the loopback interface "lo" is skipped by name.
    if (ok && f[0] == QString(32, QLatin1Char('0')) && f[1] == QLatin1String("00") && (flags & 0x1) &&
        f[9] != QLatin1String("lo"))
      names.insert(f[9]);
  }
  QList<ConnectionKind> kinds;
  for (const QString &name : names) {
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
    if (!iface.isValid()) continue;
    const auto flags = iface.flags();
    // Interfaces that are down, not running or loopback add no kind.
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    const ConnectionKind kind = kindOfInterface(iface);
    if (!kinds.contains(kind)) kinds << kind;
  }
  // Sorting by enum order makes two lists with the same kinds compare equal in refresh, whatever
  // order the set gave.
  std::sort(kinds.begin(), kinds.end());
  // No usable default route gives [None], the same answer as a Disconnected backend.
  if (kinds.isEmpty()) kinds << ConnectionKind::None;
  return kinds;
}

static QString readAll(const char *path) {
  QFile f(QString::fromLatin1(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // An unreadable file gives an empty table, which counts as having no routes.
  return QString::fromLatin1(f.readAll());
}

ConnectivityMonitor::ConnectivityMonitor(QObject *parent, Probe probe)
    : engine::ConnectivityService(parent), probe_(std::move(probe)) {
  if (probe_) {
    // With a probe, no backend is loaded and no timer is started; last_ is seeded from the probe
    // alone.
    last_ = probe_();
    return;
  }
  for (const char *backend : {"glib", "networkmanager"}) {
    // The backends are tried in order, and the first one that both loads and yields an instance is
    // kept.
    if (QNetworkInformation::loadBackendByName(QString::fromLatin1(backend)) && QNetworkInformation::instance()) {
      info_ = QNetworkInformation::instance();
      break;
    }
  }
  if (info_) {
    connect(info_, &QNetworkInformation::reachabilityChanged, this, &ConnectivityMonitor::refresh);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, &ConnectivityMonitor::refresh);
  }
  // Without a backend that knows, the route table is watched.
  poll_.setInterval(5000);
  connect(&poll_, &QTimer::timeout, this, &ConnectivityMonitor::refresh);
  last_ = checkConnectivity();
  // Polling starts only when there is no backend, or the backend reports Unknown at construction.
  if (!info_ || info_->reachability() == QNetworkInformation::Reachability::Unknown) poll_.start();
}

QList<ConnectionKind> ConnectivityMonitor::checkConnectivity() {
  if (probe_) return probe_();
  if (info_) {
    // Unknown reachability gives nullopt here and falls through to the route tables.
    if (auto kinds = ConnectionKindsFor(info_->reachability(), info_->transportMedium())) return *kinds;
  }
  return ConnectionKindsFromRoutes(readAll("/proc/net/route"), readAll("/proc/net/ipv6_route"));
}

void ConnectivityMonitor::refresh() {
  const QList<ConnectionKind> now = checkConnectivity();
  // The comparison is order-sensitive; the sorted route lists and the single-kind backend lists
  // keep it steady.
  if (now == last_) return;
  last_ = now;
  Q_EMIT connectivityChanged(now);
}
