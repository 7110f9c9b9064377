#pragma once
// The scanner switch: one system-wide flag saying whether the sales screen's scanner input holds the
// keyboard. Screens and dialogs that take the keyboard for typing turn it off and hand it back by turning
// it on.
#include "core/observable.h"

#include <QObject>

class SwitchController : public QObject {
  Q_OBJECT
public:
  explicit SwitchController(QObject *parent = nullptr);

  // True: the scanner holds the keyboard on the sales screen. Starts true.
  RxBool isSwitchOn{true};

  // Sets the flag to true when it is not; observers are notified in every case.
  void turnSwitchOn();
  // Sets the flag to false when it is true; observers are notified in every case.
  void turnSwitchOff();
};

// The registered SwitchController, looked up at each use (nullptr when none is registered).
SwitchController *switchController();
