#pragma once
// The offline-mode flag (set by an offline sign-in, cleared by sign-out) and the offline cash-drawer flag.
// Neither is stored; both live as long as the process.
#include "core/observable.h"
#include <QObject>

class OfflineController : public QObject {
  Q_OBJECT
public:
  explicit OfflineController(QObject *parent = nullptr);

  // True only between an offline sign-in and the next sign-out.
  Rx<bool> isOfflineMode{false};
  // State of the offline cash drawer tile.
  Rx<bool> offlineDrawerStatus{false};

  // Logs the current value, sets the negation and returns it.
  bool toggleOfflineDrawerStatus();
};
