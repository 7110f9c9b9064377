#pragma once
// A connectivity monitor whose answer the test sets; announce() also delivers the change as the real
// monitor does.
#include "engine/services.h"

#include <QList>

class FakeConnectivity : public engine::ConnectivityService {
public:
  explicit FakeConnectivity(QList<engine::ConnectionKind> initial = {engine::ConnectionKind::Ethernet})
      : kinds(std::move(initial)) {}

  QList<engine::ConnectionKind> kinds;
  QList<engine::ConnectionKind> checkConnectivity() override { return kinds; }

  void announce(const QList<engine::ConnectionKind> &now) {
    kinds = now;
    Q_EMIT connectivityChanged(kinds);
  }
  void change(engine::ConnectionKind kind) { announce({kind}); }
};
