/*
 * Declares the printer tile. It holds its own copy of the PrinterModel and the connected state it
 * was built with.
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

// One printer tile: picture, name, model and the Connect / Disconnect button; the tiles of the connected list
// also carry edit and remove buttons.
class PrinterContainer : public QFrame {
  Q_OBJECT
public:
  // When isScanned is true, the tile has no edit or remove button. isConnected fixes the tile's
  // look and its button's action for the tile's whole life.
  PrinterContainer(const PrinterModel &printer, bool isScanned, bool isConnected, QWidget *parent = nullptr);
  const PrinterModel &printer() const { return m_printer; }
  bool isConnected() const { return m_connected; }
  QPushButton *connectButton() const { return m_connect; }
  QToolButton *editButton() const { return m_edit; }
  QToolButton *removeButton() const { return m_remove; }

  void connectPrinter();
  void disconnectPrinter();
  void handleEditPrinter();
  void handleRemove();

private:
  PrinterModel m_printer;
  bool m_connected;
  // Null when no controller was registered at construction or when it has since been destroyed.
  QPointer<PrinterController> m_controller;
  QPushButton *m_connect = nullptr;
  QToolButton *m_edit = nullptr;
  QToolButton *m_remove = nullptr;
};
