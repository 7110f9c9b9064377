/*
 * Builds the two tab buttons and forwards a click to the onSelect callback with that button's
 * option. A click does not restyle anything by itself: the owner has to call setSelected to move
 * the grey background.
 */
#include "app/pages/setting_screen/printers_screen/printer_tabs.h"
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

PrinterTabs::PrinterTabs(TabOptions selected, std::function<void(TabOptions)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("PrinterTabs"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // The constructor's selected value gives the buttons their first styling.
  m_scan = buildTab(QStringLiteral("Scan Printers"), TabOptions::ScanPrinters, selected);
  m_saved = buildTab(QStringLiteral("Saved Printers"), TabOptions::SavedPrinters, selected);
  row->addWidget(m_scan);
  row->addWidget(m_saved);
  row->addStretch(1);
}

QPushButton *PrinterTabs::buildTab(const QString &label, TabOptions option, TabOptions selected) {
  auto *button = new QPushButton(label);
  button->setObjectName(option == TabOptions::ScanPrinters ? QStringLiteral("scanPrintersTab")
                                                           : QStringLiteral("savedPrintersTab"));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(appFont(15, 700));
  // The option is captured by value, so each button always reports its own tab.
  connect(button, &QPushButton::clicked, this, [this, option] {
    if (m_onSelect) m_onSelect(option);
  });
  styleTab(button, option == selected);
  return button;
}

void PrinterTabs::styleTab(QPushButton *button, bool selected) {
  // The "selected" property records the state on the button. The style sheet is replaced whole on
  // each call, not merged with the previous one.
  button->setProperty("selected", selected);
  button->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; background: %1; border: none; border-radius: 8px;"
                                       " padding: 10px 18px; }"))
                            .arg(selected ? hairline().name() : QStringLiteral("transparent")));
}

void PrinterTabs::setSelected(TabOptions selected) {
  styleTab(m_scan, selected == TabOptions::ScanPrinters);
  styleTab(m_saved, selected == TabOptions::SavedPrinters);
}

QPushButton *PrinterTabs::button(TabOptions option) const {
  // Any option other than ScanPrinters maps to the Saved button.
  return option == TabOptions::ScanPrinters ? m_scan : m_saved;
}
