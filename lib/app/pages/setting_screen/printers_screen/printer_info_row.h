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

// One read-only row of the edit dialog: the label in a column 200 wide, then the value ("NA" when empty).
class PrinterInfo : public QWidget {
  Q_OBJECT
public:
  PrinterInfo(const QString &label, const QString &value, QWidget *parent = nullptr);
  QString value() const { return m_value; }

private:
  QString m_value;
};
