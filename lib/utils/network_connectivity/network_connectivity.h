#pragma once
// Whether there is a network right now, asked of the platform's connectivity monitor.
// The monitor (engine::ConnectivityService) is injected: main wires the plug-in's service, tests a fake.
// Without one, the machine's network interfaces stand in (an interface that is up and running, not loopback).
#include "engine/services.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class NetworkConnectivity : public QObject {
  Q_OBJECT
public:
  static NetworkConnectivity &instance();

  // The monitor to ask; nullptr restores the built-in fallback. Not owned.
  static void setSource(engine::ConnectivityService *source);
  static engine::ConnectivityService *source();

  // The current connection kinds ({None} when there is none).
  static QCoro::Task<QList<engine::ConnectionKind>> checkConnectivity();
  // True when a connection is neither "none" nor "other" ("other" alone counts as offline).
  static QCoro::Task<bool> check();

  // Rules over a list of kinds.
  static bool anyNotNone(const QList<engine::ConnectionKind> &kinds);     // isOnline's rule
  static bool anyRealConnection(const QList<engine::ConnectionKind> &kinds); // check's rule
  static QString kindName(engine::ConnectionKind kind); // "none", "wifi", "ethernet", ..., "other"
  static QStringList kindNames(const QList<engine::ConnectionKind> &kinds);

Q_SIGNALS:
  // The stream of changes: the new list of kinds, delivered only when it differs from the previous one.
  void connectivityChanged(const QList<engine::ConnectionKind> &kinds);

private:
  explicit NetworkConnectivity(QObject *parent = nullptr);
  void onSourceChanged(const QList<engine::ConnectionKind> &kinds);
  QList<engine::ConnectionKind> currentKinds();

  QPointer<engine::ConnectivityService> m_source;
  QMetaObject::Connection m_connection;
  QList<engine::ConnectionKind> m_last;
  bool m_haveLast = false;
};

// True when at least one connection kind is not "none" ("other" counts as online).
// Logs "connectivity results" and the kinds.
QCoro::Task<bool> isOnline();
// The negation of isOnline(); logs "is online" and its value.
QCoro::Task<bool> isOffline();
