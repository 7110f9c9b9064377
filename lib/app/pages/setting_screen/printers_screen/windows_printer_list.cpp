/*
 * Builds the Scan Printers list from a snapshot of printers and the current selection, plus the
 * status-colour helper used for the row marks and the selected printer's icon. The widget keeps no
 * state: its owner makes it anew on each redraw, and the two callbacks carry taps back to the
 * owner. With a selection, it shows only that printer with a clear button; without one, it shows
 * one tappable row for each listed printer.
 */
#include "app/pages/setting_screen/printers_screen/windows_printer_list.h"
#include "app/pages/setting_screen/printers_screen/printer_status_mark.h"
#include "app/pages/setting_screen/printers_screen/tappable_printer_row.h"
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

QColor getPrinterStatusColor(const engine::PrinterInfo &printer) {
  // Availability decides first: an unavailable printer is red even with a USB or network address.
  if (!printer.available) return dangerRed();
  static const QStringList ready = {QStringLiteral("usb://"),  QStringLiteral("socket://"), QStringLiteral("ipp://"),
                                    QStringLiteral("ipps://"), QStringLiteral("lpd://"),    QStringLiteral("dnssd://")};
  for (const QString &prefix : ready)
    if (printer.address.startsWith(prefix, Qt::CaseInsensitive)) return successGreen();
  return inactiveGrey();
}

WindowsPrinterList::WindowsPrinterList(const QList<engine::PrinterInfo> &printers,
                                       const std::optional<engine::PrinterInfo> &selected,
                                       std::function<void(const std::optional<engine::PrinterInfo> &)> onSelect,
                                       std::function<void()> onClear, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("WindowsPrinterList"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QColor dark = inkText();
  // A selection replaces the list: the constructor returns after the selected row, so the other
  // printers appear only once the selection is cleared.
  if (selected) {
    column->addWidget(sectionHeading(QStringLiteral("Selected Printer:")));
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("selectedPrinterRow"));
    row->setStyleSheet(style::sheet(QStringLiteral("QFrame#selectedPrinterRow { background: @panelFill; border-radius: 10px; }")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(12);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("selectedPrinterIcon"));
    icon->setPixmap(svgPixmap(QStringLiteral("assets/images/svg/printer_outline.svg"), 36, getPrinterStatusColor(*selected)));
    // The colour is also kept as a property, so it can be read without inspecting the pixmap.
    icon->setProperty("statusColor", getPrinterStatusColor(*selected));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(selected->name, appFont(16, 700), dark);
    name->setObjectName(QStringLiteral("printerName"));
    QLabel *available = plainLabel(availableText(*selected), appFont(14), mutedText(), false);
    available->setObjectName(QStringLiteral("printerAvailable"));
    texts->addWidget(name);
    texts->addWidget(available);
    line->addLayout(texts, 1);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearSelectedPrinter"));
    clear->setAccessibleName(QStringLiteral("Clear"));
    clear->setText(QStringLiteral("✕"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(appFont(18, 700));
    clear->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @inkText; background: transparent; border: none; padding: 4px 8px; }")));
    // onClear is captured by copy and checked, so an empty function makes the button do nothing.
    connect(clear, &QToolButton::clicked, this, [onClear] {
      if (onClear) onClear();
    });
    line->addWidget(clear, 0, Qt::AlignVCenter);
    column->addWidget(row);
    return;
  }
  // An empty list leaves the widget with no rows.
  for (const engine::PrinterInfo &p : printers) {
    // Each row captures its own copy of the printer, so a tap reports that row's printer and not
    // the last one in the loop.
    auto *row = new TappablePrinterRow([onSelect, p] {
      if (onSelect) onSelect(p);
    });
    row->setObjectName(QStringLiteral("systemPrinterRow"));
    row->setStyleSheet(style::sheet(QStringLiteral("QFrame#systemPrinterRow { background: @pureWhite; border: 1px solid @hairline; border-radius: 10px; }")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    line->addWidget(new PrinterStatusMark(getPrinterStatusColor(p)), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(p.name, appFont(16, 700), dark);
    name->setObjectName(QStringLiteral("printerName"));
    QLabel *available = plainLabel(availableText(p), appFont(14), mutedText(), false);
    available->setObjectName(QStringLiteral("printerAvailable"));
    // The labels let mouse events through, so a release on the text reaches the row's
    // mouseReleaseEvent and counts as a tap.
    for (QLabel *l : {name, available}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(available);
    line->addLayout(texts, 1);
    column->addWidget(row);
  }
}
