/*
 * Declares the printer grid, which is built once from a given list.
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
#include "app/pages/setting_screen/printers_screen/printer_container.h"

class PrinterController;
class QVBoxLayout;
class QGridLayout;

// A grid of printer tiles, five to a row; rebuilt when the connected printer changes.
class PrinterListView : public QWidget {
  Q_OBJECT
public:
  PrinterListView(const PrinterList &printers, bool isScanned, QWidget *parent = nullptr);
  QList<PrinterContainer *> tiles() const;

private:
  void rebuild();
  // This copy has no setter, and only a change of the connected printer causes a rebuild, so a new
  // list needs a new view.
  PrinterList m_printers;
  bool m_scanned;
  QPointer<PrinterController> m_controller;
  QGridLayout *m_grid = nullptr;
};
