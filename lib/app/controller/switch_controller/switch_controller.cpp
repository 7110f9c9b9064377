#include "app/controller/switch_controller/switch_controller.h"

#include "core/registry.h"

SwitchController::SwitchController(QObject *parent) : QObject(parent) {}

void SwitchController::turnSwitchOn() {
  // One notification per call: set() notifies on a change, refresh() when the value stays.
  if (!isSwitchOn.value())
    isSwitchOn.set(true);
  else
    isSwitchOn.refresh();
}

void SwitchController::turnSwitchOff() {
  if (isSwitchOn.value())
    isSwitchOn.set(false);
  else
    isSwitchOn.refresh();
}

SwitchController *switchController() { return Get::tryFind<SwitchController>(); }
