/*
 * Builds the Printers settings tab: a header with the tab switcher and a Refresh button, the Auto
 * Print on Tender row, and a scrolling column whose contents redraw() rebuilds from the screen's
 * state. That state is the selected tab, whether a listing runs, the listed system printers, the
 * last listing error and the selected printer. Opening the tab and Refresh both run loadOnOpening,
 * which awaits getListOfPrinters and then restores the saved choice. selectPrinter and
 * clearSelection write the preferences first and change the selection only when the write
 * succeeded. Every state change ends in redraw(), which discards the column's widgets and creates
 * them again.
 */
#include "app/pages/setting_screen/printers_screen/printers_screen.h"
#include "app/pages/setting_screen/printers_screen/printer_tab_parts.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/pages/home_screen/home_registration.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/disk_space.h"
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

PrintersScreen::PrintersScreen(QWidget *parent)
    : QWidget(parent), m_controller(Get::find<PrinterController>()) {
  setObjectName(QStringLiteral("PrintersScreen"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(30, 24, 30, 12);
  outer->setSpacing(12);
  // The switcher gets the current tab and a callback that goes through selectTab, so the
  // switcher's highlight and the column are redrawn together.
  m_tabs = new PrinterTabs(m_selectedTab, [this](TabOptions o) { selectTab(o); });
  m_refresh = new QPushButton(QStringLiteral("Refresh"));
  m_refresh->setObjectName(QStringLiteral("refreshPrintersButton"));
  m_refresh->setCursor(Qt::PointingHandCursor);
  m_refresh->setFont(appFont(15, 700));
  m_refresh->setStyleSheet(style::sheet(QStringLiteral(
      "QPushButton { color: @inkText; background: transparent; border: 1px solid @hairline; border-radius: 8px;"
      " padding: 9px 18px; } QPushButton:disabled { color: @mutedText; }")));
  // The lambda goes through refresh(), whose guard stops a second listing from starting while one
  // runs.
  connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
  auto *header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(m_tabs, 1);
  header->addWidget(m_refresh);
  outer->addLayout(header);
  auto *divider = new QFrame;
  divider->setObjectName(QStringLiteral("printerTabsDivider"));
  divider->setFixedHeight(1);
  divider->setStyleSheet(style::sheet(QStringLiteral("background: @hairline;")));
  outer->addWidget(divider);
  // The row sits outside the scroll area, so it stays in place on both tabs and is not rebuilt by
  // redraw().
  outer->addWidget(new AutoPrintOnTender);
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("printersScroll"));
  // Resizable, so m_content takes the scroll area's width and only its height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("printersContent"));
  m_contentColumn = new QVBoxLayout(m_content);
  m_contentColumn->setContentsMargins(0, 0, 8, 0);
  scroll->setWidget(m_content);
  outer->addWidget(scroll, 1);

  // The first drawing happens before any listing: m_looking is still false, so the column shows
  // the chosen tab with an empty printer list.
  redraw();
  // The printers are listed off the UI thread (CUPS can take seconds); the tab shows that it looks meanwhile,
  // then the printers and the saved choice among them.
  QTimer::singleShot(0, this, [this] { startTask(loadOnOpening(), "printers tab listing"); });
}

QCoro::Task<void> PrintersScreen::loadOnOpening() {
  // The screen can be destroyed while the coroutine waits; the QPointer then turns null, and the
  // check after the await stops any use of the members.
  QPointer<PrintersScreen> self(this);
  QCoro::Task<bool> listing = getListOfPrinters();
  co_await std::move(listing);
  if (!self) co_return;
  // Read only after the listing, because the saved name is matched against the fresh
  // m_systemPrinters; a saved printer that is no longer listed gives no selection.
  m_selectedPrinter = getSavedPrinterAddress();
  redraw();
}

void PrintersScreen::refresh() {
  // redraw() also disables the button while looking, but this guard covers direct calls, so two
  // listings never overlap and the earlier one cannot clear m_looking while the later one runs.
  if (m_looking) return;
  startTask(loadOnOpening(), "printers tab listing");
}

void PrintersScreen::selectTab(TabOptions option) {
  m_selectedTab = option;
  redraw();
}

QCoro::Task<bool> PrintersScreen::getListOfPrinters() {
  QPointer<PrintersScreen> self(this);
  // Set before the first await so that redraw() shows "Looking for printers…" and disables Refresh
  // while the service is asked.
  m_looking = true;
  redraw();
  bool listed = false;
  // With a controller, its refresh does the asking and this screen copies the result; without one,
  // the printer utility is asked directly.
  if (m_controller) {
    // One listing serves the controller's printers and this list.
    QCoro::Task<void> refreshing = m_controller->refreshPrinters();
    co_await std::move(refreshing);
    if (!self) co_return false;
    // The error is taken even when no list follows, so it replaces the previous message;
    // m_systemPrinters keeps its previous contents when there is no printing service.
    m_listingError = m_controller->listingError();
    if (printer_utils::printingService()) {
      m_systemPrinters = m_controller->systemPrinters();
      listed = true;
    }
  } else {
    QCoro::Task<printer_utils::PrinterListing> asking = printer_utils::listPrintersAsync();
    const printer_utils::PrinterListing found = co_await std::move(asking);
    if (!self) co_return false;
    m_listingError = found.error;
    // No service leaves the previous list as it was, the same as the controller path.
    if (!found.noService) {
      m_systemPrinters = found.printers;
      listed = true;
    }
  }
  if (!listed) qCWarning(lcPrinters) << "no printing service to list the printers";
  // Cleared only on paths that reach here; the early returns happen only when the screen is gone
  // and nothing is left to update.
  m_looking = false;
  redraw();
  co_return listed;
}

std::optional<engine::PrinterInfo> PrintersScreen::getSavedPrinterAddress() {
  // The name is looked for only while a printer address is stored; the first stored detail is
  // taken as the printer name.
  if (!Preferences::isPrinterDetailAvailable()) return std::nullopt;
  const std::optional<QString> name = Preferences::getPrinterDetails().value(0);
  if (!name) return std::nullopt;
  // The first listed printer with exactly the saved name wins: a saved "Receipt" does not match a
  // printer named "receipt".
  for (const engine::PrinterInfo &p : m_systemPrinters)
    if (p.name == *name) return p;
  return std::nullopt;
}

void PrintersScreen::selectPrinter(const std::optional<engine::PrinterInfo> &printer) {
  // Taken before the save and passed with the failure text to disk_space::explained for the toast.
  const int full = disk_space::fullCount();
  // A choice that could not be written is not shown as made: the printer saved before stays selected.
  if (!Preferences::savePrinterDetails(printer ? printer->name : QString(), printer ? printer->model : QString())) {
    CommonMethod::showToast(this, disk_space::explained(QStringLiteral("The printer could not be saved"), full),
                            QStringLiteral("Printer not saved"), QStringLiteral("error"));
    return;
  }
  m_selectedPrinter = printer;
  redraw();
}

void PrintersScreen::clearSelection() {
  const int full = disk_space::fullCount();
  // The stored address is cleared first. Only when that works does selectPrinter write empty texts
  // and drop the selection, and that write can still fail and show its own toast.
  if (!Preferences::clearPrinterAddress()) {
    CommonMethod::showToast(this, disk_space::explained(QStringLiteral("The printer could not be cleared"), full),
                            QStringLiteral("Printer not saved"), QStringLiteral("error"));
    return;
  }
  selectPrinter(std::nullopt);
}

void PrintersScreen::redraw() {
  m_tabs->setSelected(m_selectedTab);
  m_refresh->setEnabled(!m_looking);
  // Everything from the previous drawing is removed before the column is filled again.
  clearBox(m_contentColumn);
  if (m_looking) {
    auto *looking = new QLabel(QStringLiteral("Looking for printers…"));
    looking->setObjectName(QStringLiteral("printersLooking"));
    looking->setFont(appFont(15));
    looking->setStyleSheet(style::text(mutedText()));
    m_contentColumn->addWidget(looking);
  } else if (!m_listingError.isEmpty()) {
    // The print server could not be asked: its printers are unknown, not none.
    auto *failed = plainLabel(m_listingError, appFont(15), dangerRed());
    failed->setObjectName(QStringLiteral("printersListingError"));
    m_contentColumn->addWidget(failed);
  }
  if (m_selectedTab == TabOptions::ScanPrinters) {
    // Taps are deferred with a zero timer because selectPrinter and clearSelection call redraw(),
    // which would remove this very list from the column while its own tap handler runs.
    m_contentColumn->addWidget(new WindowsPrinterList(
        m_systemPrinters, m_selectedPrinter,
        [this](const std::optional<engine::PrinterInfo> &p) {
          QTimer::singleShot(0, this, [this, p] { selectPrinter(p); });
        },
        [this] { QTimer::singleShot(0, this, [this] { clearSelection(); }); }));
  } else {
    // The saved list reads the printer controller and follows its changes by itself, so it ignores
    // this screen's listing state.
    m_contentColumn->addWidget(new SavedScannedPrinterList);
  }
  // The stretch keeps the content at the top when it is shorter than the scroll area.
  m_contentColumn->addStretch(1);
}

void registerPrintersTab() {
  // The factory makes a new screen on each call, so each opening lists the printers again.
  SettingsTabs::registerTab(SettingsTabs::Printers, [] { return new PrintersScreen(); });
}
