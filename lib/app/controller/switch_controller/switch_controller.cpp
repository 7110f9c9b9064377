#include "app/controller/switch_controller/switch_controller.h"

SwitchController::SwitchController(QObject *parent) : QObject(parent) {}
