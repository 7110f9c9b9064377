/*
 * Lays out tiles for a fixed copy of a PrinterList in a grid five columns wide. A tile is shown as
 * connected when its id equals the controller's connected printer id. The whole grid is rebuilt
 * each time the connected printer changes.
 */
#include "app/pages/setting_screen/printers_screen/printer_list_view.h"
#include "app/pages/setting_screen/printers_screen/printer_container.h"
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

PrinterListView::PrinterListView(const PrinterList &printers, bool isScanned, QWidget *parent)
    : QWidget(parent), m_printers(printers), m_scanned(isScanned), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(isScanned ? QStringLiteral("scannedPrinterGrid") : QStringLiteral("connectedPrinterGrid"));
  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(12);
  m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // All five columns stretch equally, so tiles share the width evenly even when a row holds fewer
  // than five.
  for (int c = 0; c < 5; ++c) m_grid->setColumnStretch(c, 1);
  if (m_controller) connect(&m_controller->connectedPrinter, &ObservableBase::changed, this, [this] { rebuild(); });
  rebuild();
}

void PrinterListView::rebuild() {
  // The old tiles are hidden and freed later, not at once, so a tile whose own click caused this
  // rebuild is not deleted while its handler runs.
  clearBox(m_grid);
  // With no controller, nothing is connected and every tile offers "Connect".
  const std::optional<PrinterModel> connected = m_controller ? m_controller->connectedPrinter.value() : std::nullopt;
  int i = 0;
  for (const PrinterModel &p : m_printers) {
    const bool isConnected = connected && connected->id == p.id;
    // Printer i goes to row i / 5, column i % 5. For example, the seventh printer (i = 6) lands in
    // row 1, column 1.
    m_grid->addWidget(new PrinterContainer(p, m_scanned, isConnected), i / 5, i % 5);
    ++i;
  }
}

// Reads the tiles currently in the grid. Tiles removed by a rebuild and still waiting for deletion
// are not included.
QList<PrinterContainer *> PrinterListView::tiles() const {
  QList<PrinterContainer *> out;
  for (int i = 0; i < m_grid->count(); ++i)
    if (auto *tile = qobject_cast<PrinterContainer *>(m_grid->itemAt(i)->widget())) out << tile;
  return out;
}
