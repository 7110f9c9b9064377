#pragma once
// The store-change screen (route "/store_change"): the change to the store the back office names for this
// terminal, or to the one the cashier chose in Settings > Warehouse (StoreChangeController::change), runs here,
// with the download's progress, while nobody can open a drawer of the old store. It then opens the home screen:
// on Cash Management once the terminal sells from the new store (a drawer of it is opened there), on the page it
// had otherwise, where the store change notice says why the terminal's store is still in use. A cashier's change
// that finds a drawer of this terminal open is refused first with "Please close existing drawer to change
// warehouse!". "Keep <store> for now" stops the change to a named store (it is tried again later); "Keep
// <store>" drops the store the cashier chose.
#include "app/controller/auth_controller/store_change_controller.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class ProductSyncManager;
class SyncProgressBlock;

class StoreChangeScreen : public QWidget {
  Q_OBJECT
public:
  explicit StoreChangeScreen(QWidget *parent = nullptr);

  QLabel *titleLabel() const { return m_title; }
  QLabel *messageLabel() const { return m_message; }
  QPushButton *keepButton() const { return m_keep; }
  SyncProgressBlock *progressBlock() const { return m_progress; }

Q_SIGNALS:
  // The change ended (the home screen is opened next).
  void finished(StoreChangeController::Outcome outcome);

private:
  QCoro::Task<void> run();
  void refreshProgress();

  QPointer<StoreChangeController> m_change;
  QPointer<ProductSyncManager> m_sync;
  QLabel *m_title = nullptr;
  QLabel *m_message = nullptr;
  SyncProgressBlock *m_progress = nullptr;
  QPushButton *m_keep = nullptr;
  bool m_byCashier = false; // the change goes to a store the cashier chose
};
