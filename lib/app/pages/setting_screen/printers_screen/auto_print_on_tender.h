/*
 * Declares the row that toggles auto printing on tender.
 */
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

// The row "Auto Print on Tender: " with its checkbox, following the controller's flag.
class AutoPrintOnTender : public QFrame {
  Q_OBJECT
public:
  explicit AutoPrintOnTender(QWidget *parent = nullptr);
  QCheckBox *checkBox() const { return m_check; }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  // Becomes null once the registered PrinterController is destroyed, and every handler checks it
  // first.
  QPointer<PrinterController> m_controller;
  QCheckBox *m_check = nullptr;
};
