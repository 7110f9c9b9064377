#pragma once
// The Barcode Scanner tab of the settings: the scanner toggle and the (always empty) list of devices.
#include <QWidget>

class BarcodeScannerToggle;

class BarcodeScannerScreen : public QWidget {
  Q_OBJECT
public:
  explicit BarcodeScannerScreen(QWidget *parent = nullptr);
  BarcodeScannerToggle *toggle() const { return m_toggle; }

private:
  BarcodeScannerToggle *m_toggle = nullptr;
};
