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

// "Edit Printer": the name to edit and the printer's id, model and interface.
class PrinterEditFormDialog : public DialogCard {
  Q_OBJECT
public:
  explicit PrinterEditFormDialog(const PrinterModel &printer, QWidget *parent = nullptr);
  QLineEdit *nameField() const { return m_name; }
  QPushButton *saveButton() const { return m_save; }
  QPushButton *cancelButton() const { return m_cancel; }
  // Saves the typed name (as typed) and closes; an empty name shows "Please enter printer name!" and stays.
  void handleUpdate();

private:
  PrinterModel m_printer;
  QLineEdit *m_name = nullptr;
  QPushButton *m_save = nullptr;
  QPushButton *m_cancel = nullptr;
};
