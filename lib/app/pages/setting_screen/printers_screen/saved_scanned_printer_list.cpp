/*
 * Shows the printer controller's scanned printers and connected printers as two headed sections,
 * each either a PrinterListView or a muted "not found" line. Apart from the controller pointer and
 * its column, the widget keeps no state. rebuild() clears the column and reads both lists again,
 * once at construction and again after either list reports a change. Without a registered
 * controller, both sections show their empty message.
 */
#include "app/pages/setting_screen/printers_screen/saved_scanned_printer_list.h"
#include "app/pages/setting_screen/printers_screen/printer_list_view.h"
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

SavedScannedPrinterList::SavedScannedPrinterList(QWidget *parent)
    : QWidget(parent), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("SavedScannedPrinterList"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  // Both observables feed the same slot, so a change to either list redraws both sections.
  if (m_controller) {
    // Rebuilt after the change, never inside it: a tile's own tap may be what changed the list.
    for (ObservableBase *o : {static_cast<ObservableBase *>(&m_controller->printerList),
                              static_cast<ObservableBase *>(&m_controller->scannedPrinters)})
      connect(o, &ObservableBase::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
  }
  rebuild();
}

void SavedScannedPrinterList::rebuild() {
  clearBox(m_column);
  // The lists are held by value, so both views are built from one reading of each list.
  const PrinterList scanned = m_controller ? m_controller->scannedPrinters.value() : PrinterList();
  const PrinterList listed = m_controller ? m_controller->printerList.value() : PrinterList();
  const auto empty = [](const QString &text, const QString &name) {
    QLabel *label = plainLabel(text, appFont(15), mutedText(), false);
    label->setObjectName(name);
    return label;
  };
  m_column->addWidget(sectionHeading(QStringLiteral("Scanned Printers")));
  if (scanned.isEmpty())
    m_column->addWidget(empty(QStringLiteral("No scanned printers found!"), QStringLiteral("noScannedPrinters")));
  else
    m_column->addWidget(new PrinterListView(scanned, true));
  m_column->addWidget(sectionHeading(QStringLiteral("Connected Printers")));
  if (listed.isEmpty())
    m_column->addWidget(empty(QStringLiteral("No connected printers found!"), QStringLiteral("noConnectedPrinters")));
  else
    m_column->addWidget(new PrinterListView(listed, false));
}
