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

// The colour of a printer's status: red when it is not available, green for a USB or network address,
// grey otherwise.
QColor getPrinterStatusColor(const engine::PrinterInfo &printer);

// The printing service's printers: every printer as a row to tap, or the selected one with a clear button.
class WindowsPrinterList : public QWidget {
  Q_OBJECT
public:
  WindowsPrinterList(const QList<engine::PrinterInfo> &printers, const std::optional<engine::PrinterInfo> &selected,
                     std::function<void(const std::optional<engine::PrinterInfo> &)> onSelect,
                     std::function<void()> onClear, QWidget *parent = nullptr);
};
