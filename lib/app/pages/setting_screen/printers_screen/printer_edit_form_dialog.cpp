/*
 * Builds the "Edit Printer" dialog: a name field filled with the printer's name, three read-only
 * PrinterInfo rows, and Cancel and Save buttons. Save and Return in the name field both run
 * handleUpdate. handleUpdate checks the name, copies the stored model with only the name replaced,
 * passes the copy to the controller's updatePrinter, then closes the dialog. Cancel closes the
 * dialog without touching the controller.
 */
#include "app/pages/setting_screen/printers_screen/printer_edit_form_dialog.h"
#include "app/pages/setting_screen/printers_screen/printer_info_row.h"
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

PrinterEditFormDialog::PrinterEditFormDialog(const PrinterModel &printer, QWidget *parent)
    : DialogCard(parent, 20, 0), m_printer(printer) {
  setObjectName(QStringLiteral("PrinterEditFormDialog"));
  setFixedWidth(520);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(12);
  const QColor dark = inkText();
  column->addWidget(plainLabel(QStringLiteral("Edit Printer"), appFont(20, 700), dark, false));
  column->addWidget(plainLabel(QStringLiteral("Printer Name"), appFont(15, 700), dark, false));
  m_name = new QLineEdit(printer.name);
  m_name->setObjectName(QStringLiteral("printerNameField"));
  m_name->setFont(appFont(15));
  m_name->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { color: @inkText; background: @pureWhite; border: 1px solid @inactiveGrey;"
                                       " border-radius: 6px; padding: 6px; }")));
  column->addWidget(m_name);
  column->addWidget(new PrinterInfo(QStringLiteral("Printer ID"), printer.id));
  column->addWidget(new PrinterInfo(QStringLiteral("Printer Model"), printer.model));
  column->addWidget(new PrinterInfo(QStringLiteral("Printer Interface"), printer.interface));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_cancel = new QPushButton(QStringLiteral("Cancel"));
  m_cancel->setObjectName(QStringLiteral("printerEditCancel"));
  m_save = new QPushButton(QStringLiteral("Save"));
  m_save->setObjectName(QStringLiteral("printerEditSave"));
  m_cancel->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; background: @hairline; border: none; border-radius: 8px;"
                                         " padding: 9px 22px; }")));
  m_save->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: @appColor; border: none; border-radius: 8px;"
                                       " padding: 9px 22px; }")));
  for (QPushButton *b : {m_cancel, m_save}) {
    b->setFont(appFont(15, 700));
    b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  connect(m_cancel, &QPushButton::clicked, this, [this] { closeAppDialog(this); });
  connect(m_save, &QPushButton::clicked, this, [this] { handleUpdate(); });
  connect(m_name, &QLineEdit::returnPressed, this, [this] { handleUpdate(); });
  // The width is fixed at 520, and the height is what the layout needs at that width. When
  // heightForWidth is not positive, sizeHint's height is used instead.
  setFixedHeight(heightForWidth(520) > 0 ? heightForWidth(520) : sizeHint().height());
}

void PrinterEditFormDialog::handleUpdate() {
  // The text is not trimmed, so a name of only blanks such as "  " passes the empty check and is
  // saved.
  const QString name = m_name->text();
  if (name.isEmpty()) {
    toast(this, QStringLiteral("Please enter printer name!"), QStringLiteral("Failed"), QStringLiteral("error"));
    return;
  }
  // The controller is looked up when Save is pressed, not when the dialog is built, so one
  // registered later is still found.
  auto *controller = Get::tryFind<PrinterController>();
  if (!controller) {
    qCWarning(lcPrinters) << "Couldn't update printer details: no printer controller";
    toast(this, QStringLiteral("Couldn't update printer details!"), QStringLiteral("Failed"), QStringLiteral("error"));
    return;
  }
  // The copy keeps the id, model and interface the dialog opened with; only the name changes.
  PrinterModel updated = m_printer;
  updated.name = name;
  // If the dialog no longer exists once updatePrinter returns, the guard makes the close step skip
  // it.
  QPointer<PrinterEditFormDialog> self(this);
  controller->updatePrinter(updated);
  if (self) closeAppDialog(self);
  // The success toast uses the controller as its context, not the dialog, which has just been
  // asked to close.
  toast(controller, QStringLiteral("Printer details updated!"), QStringLiteral("Success"), QStringLiteral("success"));
}
