#pragma once
// The first-sync screen (route "/first_sync"): runs the product synchronisation without any input when the
// session key "syncCompleted" is not true, or when the catalogue in use was downloaded for another store than
// the terminal's, shows its progress, and then goes on to the home screen. Without a saved warehouse it first
// opens the warehouse selection, which leads back here once one is chosen, so the download carries the
// warehouse. A failed synchronisation stays on this screen with its error and a "Try Again" button; the
// previous catalogue is kept. "Back to Sign In" leaves (a stuck download can be left), but never by a key: it takes
// no keyboard focus, and leaving a download that runs asks first. One that put the terminal's store's catalogue in place of another store's says
// so ("Store changed"), in place of the note that it was being downloaded.
#include "app/controller/product_sync/product_sync_manager.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class SyncProgressBlock;

class AutoSyncProduct : public QWidget {
  Q_OBJECT
public:
  explicit AutoSyncProduct(QWidget *parent = nullptr);

  SyncProgressBlock *progressBlock() const { return m_progress; }
  QPushButton *retryButton() const { return m_retry; }
  QPushButton *backButton() const { return m_back; }
  QLabel *errorLabel() const { return m_error; }

private:
  QCoro::Task<void> _checkAndSync();
  QCoro::Task<void> _handleSyncPress();
  void _navigateToNextScreen();
  QCoro::Task<void> _leaveToSignIn();
  void refreshProgress();
  void showFailure(const QString &error);

  ProductSyncManager &m_manager;
  SyncProgressBlock *m_progress = nullptr;
  QLabel *m_error = nullptr;
  QPushButton *m_retry = nullptr;
  QPushButton *m_back = nullptr;
  bool m_running = false;
  bool m_left = false; // the cashier chose to go back to sign-in
  QPointer<QWidget> m_leaveQuestion; // the question asked before leaving a running download
  bool m_otherStore = false; // the catalogue in use was another store's when the screen opened
};
