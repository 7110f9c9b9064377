#include "app/controller/offline_controller/offline_controller.h"

#include <QDebug>

OfflineController::OfflineController(QObject *parent) : QObject(parent) {}

bool OfflineController::toggleOfflineDrawerStatus() {
  qInfo().noquote() << "toggle offline drawer status" << (offlineDrawerStatus.value() ? "true" : "false");
  offlineDrawerStatus.set(!offlineDrawerStatus.value());
  return offlineDrawerStatus.value();
}
