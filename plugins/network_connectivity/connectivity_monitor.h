#pragma once
// The connectivity monitor: QNetworkInformation (glib backend, then networkmanager) and, when neither can
// tell, interfaces that are up with a default route.
#include "engine/services.h"
#include <QNetworkInformation>
#include <QTimer>
#include <functional>

// The connection kinds for a reachability and transport medium. Being online over a medium the backend
// cannot name is a real connection (Ethernet), not "other"; std::nullopt when the reachability is unknown.
__attribute__((visibility("default"))) std::optional<QList<engine::ConnectionKind>>
ConnectionKindsFor(QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

// The kinds from the interfaces that are up and running and hold a default route (IPv4 or IPv6), read from
// the given route tables.
__attribute__((visibility("default"))) QList<engine::ConnectionKind>
ConnectionKindsFromRoutes(const QString &ipv4RouteTable, const QString &ipv6RouteTable);

class __attribute__((visibility("default"))) ConnectivityMonitor : public engine::ConnectivityService {
  Q_OBJECT
public:
  using Probe = std::function<QList<engine::ConnectionKind>()>;

  // Without a probe the platform is asked (see above); tests give their own.
  explicit ConnectivityMonitor(QObject *parent = nullptr, Probe probe = {});
  QList<engine::ConnectionKind> checkConnectivity() override;
  // Asks again and emits connectivityChanged when the list differs from the last one.
  void refresh();

private:
  Probe probe_;
  QNetworkInformation *info_ = nullptr;
  QList<engine::ConnectionKind> last_;
  QTimer poll_;
};
