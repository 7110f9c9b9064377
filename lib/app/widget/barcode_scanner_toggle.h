#pragma once
// The scanner's input control: feeds the key presses of a keyboard-wedge scanner to BarcodeScannerInput and
// shows the on/off switch. Each completed code goes to `onScanned` (not awaited).
//
// While its switch is on and it is shown, the keys a scanner sends reach it wherever the keyboard focus is in
// its window (a card, a button, a panel that took the focus): an application-level filter hands them over.
// Keys typed into a text field, and keys while a modal dialog covers the window, are left alone. While its
// switch is off nothing is scanned, not even keys sent to the toggle itself: the switch always shows whether a
// scan reaches `onScanned`.
#include "app/controller/switch_controller/barcode_scanner_input.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class SwitchController;

// The two-state switch: 50 x 25, rounded ends, "On" on green, "Off" on red. Never takes the focus.
class ScannerSwitch : public QAbstractButton {
  Q_OBJECT
public:
  explicit ScannerSwitch(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {50, 25}; }

protected:
  void paintEvent(QPaintEvent *) override;
};

class BarcodeScannerToggle : public QWidget {
  Q_OBJECT
public:
  BarcodeScannerToggle(std::function<void(const QString &)> onScanned, bool scannerOn, QWidget *parent = nullptr);
  ~BarcodeScannerToggle() override;

  BarcodeScannerInput *input() const { return m_input; }
  ScannerSwitch *switchButton() const { return m_switch; }
  // A new scannerOn input; a change sets the switch (and takes the focus when it turns on).
  void setScannerOn(bool scannerOn);
  // Follows the SwitchController's flag (the sales screen): each change of the flag is a new scannerOn.
  void followSwitch(SwitchController *controller);
  // True while keys of its window that a scanner sends are handed to it (switch on, shown, no modal dialog).
  bool capturesKeysOf(const QWidget *receiver) const;
  // Feeds one key press that was sent to another widget of the window.
  void takeKey(const QKeyEvent *e);

protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void showEvent(QShowEvent *e) override;
  bool focusNextPrevChild(bool) override { return false; } // Tab is a key of the scan, not a focus move

private:
  ScannerKeyEvent toScannerEvent(const QKeyEvent *e, ScannerKeyEvent::Type type) const;
  bool dialogOpenOverWindow() const;
  // Takes the keyboard focus unless a dialog covers the window.
  void takeFocus();
  // The last dialog over the window closed: when the keyboard came back to this toggle, its keys are scanned,
  // so the switch says On.
  void afterDialogs(QWidget *window);

  BarcodeScannerInput *m_input = nullptr;
  ScannerSwitch *m_switch = nullptr;
  std::function<void(const QString &)> m_onScanned;
  bool m_shownOnce = false;
  QPointer<SwitchController> m_follows;
};
