#pragma once
// "Sync Offline Invoices" in the header of the online invoice list. The button only asks the process's one
// invoice upload (InvoiceSyncController) to run through the sync dialog; it keeps no state between taps.
// Shown while invoices of this tenant wait, it opens the dialog by itself once, 10 ms after it first appears.
#include <QPointer>
#include <QWidget>
#include <functional>

class AppThemeBtn;
class DialogBarrier;

class InvoiceSyncBtn : public QWidget {
  Q_OBJECT
public:
  // `onCompleted` runs when an upload watched by its dialog completes (the invoice list reloads).
  explicit InvoiceSyncBtn(std::function<void()> onCompleted, QWidget *parent = nullptr);

  AppThemeBtn *button() const { return m_button; }

  // Opens the sync dialog when a drawer of this user is open; otherwise the toast "No open drawer found!".
  void triggerSyncModal();
  // The tap: with invoices waiting, triggerSyncModal; with none, the toast "No offline invoices to sync!".
  // Nothing while the user works offline.
  void handleSync();

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::function<void()> m_onCompleted;
  AppThemeBtn *m_button = nullptr;
  bool m_shownOnce = false;
};
