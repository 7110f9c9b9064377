/*
 * Wraps one themed button whose tap runs handleSync. Both the tap and the first show check
 * InvoiceSyncController's static state in the same order. Offline mode stops everything; a pending
 * count above zero leads to triggerSyncModal, which needs an open drawer before it opens
 * InvoiceSyncModal with the stored completion callback.
 */
#include "app/components/invoices/invoice_sync_btn.h"

#include "app/components/app_assets.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/invoices/invoice_sync_modal.h"
#include "app/components/modal_dialog.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "core/common_method.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QTimer>

InvoiceSyncBtn::InvoiceSyncBtn(std::function<void()> onCompleted, QWidget *parent)
    : QWidget(parent), m_onCompleted(std::move(onCompleted)) {
  setObjectName(QStringLiteral("InvoiceSyncBtn"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_button = new AppThemeBtn(false, QStringLiteral("Sync Offline Invoices"), [this] { handleSync(); }, 44, 210,
                             std::nullopt, QIcon(assetFile(QStringLiteral("assets/icons/svg/refresh.svg"))));
  // The button is built without a parent, so it is given this widget here, before the row layout
  // takes it.
  m_button->setParent(this);
  row->addWidget(m_button);
}

void InvoiceSyncBtn::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Only the first show checks for waiting invoices, so hiding and showing the button again never
  // reopens the dialog by itself.
  if (m_shownOnce) return;
  m_shownOnce = true;
  QTimer::singleShot(10, this, [this] {
    // Unlike handleSync, an empty count here is silent: the first show raises no "No offline
    // invoices" toast.
    if (InvoiceSyncController::offlineMode()) return;
    if (InvoiceSyncController::pendingCount() > 0) triggerSyncModal();
  });
}

void InvoiceSyncBtn::triggerSyncModal() {
  if (!InvoiceSyncController::drawerOpen()) {
    InvoiceSyncController::showNoDrawer();
    return;
  }
  InvoiceSyncModal::open(this, m_onCompleted);
}

void InvoiceSyncBtn::handleSync() {
  if (InvoiceSyncController::offlineMode()) return;
  if (InvoiceSyncController::pendingCount() > 0) {
    triggerSyncModal();
    return;
  }
  // Reached only when online with nothing waiting.
  CommonMethod::showToastUsingDefaultSystem(this, QStringLiteral("Sync Cancelled"),
                                            QStringLiteral("No offline invoices to sync!"), QStringLiteral("error"));
}
