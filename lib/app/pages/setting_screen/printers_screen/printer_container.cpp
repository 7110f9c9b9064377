/*
 * Builds one printer tile and routes its buttons to the registered PrinterController. isScanned
 * decides whether edit and remove buttons exist; they are absent on scanned tiles. isConnected
 * picks the border colour, the button's label, icon and colour, and whether the button disconnects
 * or connects. Connect adds the printer to the controller and marks it connected; disconnect and
 * remove call the controller directly; edit opens PrinterEditFormDialog on the tile's window.
 * Success toasts use the controller as their context.
 */
#include "app/pages/setting_screen/printers_screen/printer_container.h"
#include "app/pages/setting_screen/printers_screen/printer_edit_form_dialog.h"
#include "app/pages/setting_screen/printers_screen/printer_tab_parts.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/printer_utils/printer_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

using namespace printers_tab;

PrinterContainer::PrinterContainer(const PrinterModel &printer, bool isScanned, bool isConnected, QWidget *parent)
    : QFrame(parent), m_printer(printer), m_connected(isConnected), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("PrinterContainer"));
  // %1 is filled after style::sheet has replaced the @ names: a green border when connected, the
  // hairline colour otherwise.
  setStyleSheet(style::sheet(QStringLiteral("QFrame#PrinterContainer { background: @pureWhite; border: 1px solid %1; border-radius: 12px; }"))
                    .arg(isConnected ? successGreen().name() : hairline().name()));
  setMinimumWidth(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);
  auto *top = new QHBoxLayout;
  auto *picture = new QLabel;
  picture->setObjectName(QStringLiteral("printerPicture"));
  picture->setPixmap(svgPixmap(kPrinterPicture, 56));
  top->addWidget(picture, 0, Qt::AlignLeft | Qt::AlignTop);
  top->addStretch(1);
  // On scanned tiles m_edit and m_remove stay null, so editButton() and removeButton() return null
  // there.
  if (!isScanned) {
    const QString iconStyle = QStringLiteral("QToolButton { background: transparent; border: none; padding: 2px; }");
    m_edit = new QToolButton;
    m_edit->setObjectName(QStringLiteral("editPrinter"));
    m_edit->setAccessibleName(QStringLiteral("Edit"));
    m_edit->setIcon(QIcon(svgPixmap(QStringLiteral("assets/images/svg/edit_pencil.svg"), 20)));
    m_remove = new QToolButton;
    m_remove->setObjectName(QStringLiteral("removePrinter"));
    m_remove->setAccessibleName(QStringLiteral("Remove"));
    m_remove->setIcon(QIcon(svgPixmap(QStringLiteral("assets/icons/svg/trash.svg"), 20)));
    for (QToolButton *b : {m_edit, m_remove}) {
      b->setIconSize(QSize(20, 20));
      b->setCursor(Qt::PointingHandCursor);
      b->setStyleSheet(iconStyle);
      top->addWidget(b, 0, Qt::AlignTop);
    }
    connect(m_edit, &QToolButton::clicked, this, [this] { handleEditPrinter(); });
    connect(m_remove, &QToolButton::clicked, this, [this] { handleRemove(); });
  }
  column->addLayout(top);
  QLabel *name = plainLabel(printer.name, appFont(15, 700), inkText());
  name->setObjectName(QStringLiteral("printerName"));
  QLabel *model = plainLabel(printer.model, appFont(13), mutedText());
  model->setObjectName(QStringLiteral("printerModel"));
  column->addWidget(name);
  column->addWidget(model);
  column->addStretch(1);
  m_connect = new QPushButton(isConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
  m_connect->setObjectName(QStringLiteral("printerConnect"));
  m_connect->setFont(appFont(14, 700));
  m_connect->setCursor(Qt::PointingHandCursor);
  m_connect->setMinimumHeight(36);
  if (isConnected) m_connect->setIcon(QIcon(svgPixmap(QStringLiteral("assets/icons/svg/minus.svg"), 16, pureWhite())));
  m_connect->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: %1; border: none; border-radius: 8px;"
                                          " padding: 6px 10px; }"))
                               .arg(isConnected ? dangerRed().name() : appColor().name()));
  // m_connected is set only in the constructor. A tile therefore keeps its connect or disconnect
  // role until the list view builds a new tile.
  connect(m_connect, &QPushButton::clicked, this, [this] {
    if (m_connected) disconnectPrinter();
    else connectPrinter();
  });
  column->addWidget(m_connect);
}

void PrinterContainer::connectPrinter() {
  // Only connect reports a missing controller. Disconnect and remove return silently in that case.
  if (!m_controller) {
    toast(this, QStringLiteral("Bluetooth or LAN might be disabled!"), QStringLiteral("Error"), QStringLiteral("error"));
    return;
  }
  // The controller's change notices rebuild the grid, and with it this tile: work from copies.
  QPointer<PrinterController> controller = m_controller;
  const PrinterModel printer = m_printer;
  // The printer is added to the controller's list first, then made the connected printer.
  controller->addPrinter(printer);
  controller->updateConnectedPrinter(printer);
  toast(controller, QStringLiteral("Printer Connected Successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
}

void PrinterContainer::disconnectPrinter() {
  if (!m_controller) return;
  QPointer<PrinterController> controller = m_controller;
  controller->disconnectPrinter();
  toast(controller, QStringLiteral("Printer Disconnected Successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
}

void PrinterContainer::handleEditPrinter() {
  // The dialog is created without a parent and handed to openAppDialog together with the top-level
  // window. When that call reports failure, the error toast appears on the tile.
  QWidget *page = window();
  auto *dialog = new PrinterEditFormDialog(m_printer);
  if (!openAppDialog(page, dialog)) {
    toast(this, QStringLiteral("Bluetooth or LAN might be disabled!"), QStringLiteral("Error"), QStringLiteral("error"));
  }
}

void PrinterContainer::handleRemove() {
  if (!m_controller) return;
  QPointer<PrinterController> controller = m_controller;
  const PrinterModel printer = m_printer;
  controller->removePrinter(printer);
  toast(controller, QStringLiteral("Printer Removed"), QStringLiteral("Success"), QStringLiteral("success"));
}
