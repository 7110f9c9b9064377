#pragma once
#include "app/components/modal_dialog.h"
#include "app/model/printer_model/printer_model.h"
#include "engine/services.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class PrinterController;
class QVBoxLayout;
class QGridLayout;

// "Scanned Printers" and "Connected Printers" from the printer controller; rebuilt when its lists change.
class SavedScannedPrinterList : public QWidget {
  Q_OBJECT
public:
  explicit SavedScannedPrinterList(QWidget *parent = nullptr);

private:
  void rebuild();
  QPointer<PrinterController> m_controller;
  QVBoxLayout *m_column = nullptr;
};
