#pragma once
// The settings tab "Product Sync": the time of the last synchronisation, the progress and product counts,
// and the "Sync Products" button, usable only while online and while no synchronisation runs.
// "Products synchronized successfully" is shown only after a synchronisation that completed.
#include "app/controller/product_sync/product_sync_manager.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class SyncProgressBlock;
class SmallSpinner;

class ProductSyncScreen : public QWidget {
  Q_OBJECT
public:
  explicit ProductSyncScreen(QWidget *parent = nullptr);
  ~ProductSyncScreen() override;

  Rx<bool> online{false};

  QPushButton *syncButton() const { return m_button; }
  QLabel *lastSyncLabel() const { return m_lastSync; }
  QLabel *fetchedLabel() const { return m_fetched; }
  QLabel *catalogueCountLabel() const { return m_inUse; }
  QLabel *lastRunLabel() const { return m_lastRun; }
  QLabel *notConnectedLabel() const { return m_notConnected; }
  SyncProgressBlock *progressBlock() const { return m_progress; }

  // "yyyy-MM-dd HH:mm:ss" of a stored "lastSyncTime" text; "Sync First" when empty.
  static QString lastSyncDisplay(const QString &lastSyncText);

private:
  QCoro::Task<void> _checkConnectivity();
  QCoro::Task<void> _handleSyncPress();
  void refresh();

  ProductSyncManager &m_manager;
  QLabel *m_lastSync = nullptr;
  QLabel *m_fetched = nullptr;
  QLabel *m_inUse = nullptr;
  QLabel *m_lastRun = nullptr;
  QLabel *m_notConnected = nullptr;
  QPushButton *m_button = nullptr;
  QLabel *m_buttonText = nullptr;
  SmallSpinner *m_spinner = nullptr;
  SyncProgressBlock *m_progress = nullptr;
  bool m_runSeen = false; // a run was under way at the last refresh
};
