#include "app/controller/offline_controller/offline_controller.h"

OfflineController::OfflineController(QObject *parent) : QObject(parent) {}
