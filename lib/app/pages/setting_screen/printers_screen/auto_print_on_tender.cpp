/*
 * Builds the "Auto Print on Tender" row, a label and a checkbox that mirror the autoPrintOnTender
 * flag of the registered PrinterController. A click on the box, or a left release anywhere on the
 * row, asks the controller to update the flag. The controller's changed notice then sets the box
 * to whatever value the flag holds. Without a controller, the box starts unchecked and its clicks
 * reach no controller.
 */
#include "app/pages/setting_screen/printers_screen/auto_print_on_tender.h"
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

AutoPrintOnTender::AutoPrintOnTender(QWidget *parent)
    : QFrame(parent), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("AutoPrintOnTender"));
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(8);
  QLabel *label = plainLabel(QStringLiteral("Auto Print on Tender: "), appFont(16, 700), inkText(), false);
  label->setObjectName(QStringLiteral("autoPrintLabel"));
  m_check = new QCheckBox;
  m_check->setObjectName(QStringLiteral("autoPrintCheck"));
  m_check->setAccessibleName(QStringLiteral("Auto Print on Tender"));
  m_check->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 20px; height: 20px; }"));
  // The box is checked only when a controller exists and its flag is true. When no controller is
  // found, the pointer is never dereferenced.
  m_check->setChecked(m_controller && m_controller->autoPrintOnTender.value());
  row->addWidget(label);
  row->addWidget(m_check);
  row->addStretch(1);
  // clicked is emitted on user interaction and not by setChecked, so the sync below cannot feed
  // back into updateAutoPrintOnTender.
  connect(m_check, &QCheckBox::clicked, this, [this](bool checked) {
    qCInfo(lcPrinters).noquote() << QStringLiteral("on changed check box val ") +
                                        (checked ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_controller) m_controller->updateAutoPrintOnTender(checked);
  });
  if (m_controller)
    connect(&m_controller->autoPrintOnTender, &ObservableBase::changed, this, [this] {
      // Keeps the box's own signals quiet while its state is copied from the flag, so listeners
      // see no change caused by the sync.
      const QSignalBlocker block(m_check);
      m_check->setChecked(m_controller->autoPrintOnTender.value());
    });
}

// The new value is the negation of the controller's flag, not of the box's state. A release
// outside the row's rect, as when the press is dragged away, does nothing.
void AutoPrintOnTender::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_controller)
    m_controller->updateAutoPrintOnTender(!m_controller->autoPrintOnTender.value());
}
