#pragma once
// The rules of one visit of a safe's or drawer's page: its details and what the cashier may do with it, and
// the requests the page's dialogs submit (cash-in and cash-out with a count, linking an open drawer to this
// device, moves of cash, audits). Each request decides on the typed reply, shows its toast, closes its dialog,
// kicks the drawer and navigates; the page only shows the fields and forwards the cashier's taps. Made by the
// page for its life, not registered; toasts and navigation go through Notifier and Navigator, so the flow
// runs without the page.
//
// One request at a time: `busy` is set before the first wait (the dialogs' submit buttons watch it), so a
// double tap sends one request.
#include "app/model/cash/cash_values.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class CashController;
class HomeScreenController;

class SafeDrawerState : public QObject {
  Q_OBJECT
public:
  // How long after a cash-in or cash-out the drawer list is reloaded (the back office settles first).
  static constexpr int kReloadDelayMs = 100;

  // `context` is the page: its requests show the busy overlay and its toasts. May be nullptr.
  SafeDrawerState(bool isSafe, QString id, QObject *context = nullptr, QObject *parent = nullptr);

  bool isSafe() const { return m_isSafe; }
  QString id() const { return m_id; }
  // The safe or drawer once loaded.
  const std::optional<SafeDrawerDetails> &details() const { return m_details; }
  bool isOpen() const { return m_details && m_details->isOpen; }
  // The counting actions are allowed: this device holds the drawer (or nothing holds it), or, when this
  // device holds no drawer, the drawer is closed.
  bool actionsAllowed() const { return m_actionsAllowed; }
  // A drawer of this device is open.
  bool deviceHasOpen() const { return m_deviceHasOpen; }
  // This visit linked the drawer to this device.
  bool isLinked() const { return m_linked; }
  RxBool busy{false};

  // Loads the details; a failed or unreadable reply keeps what was shown.
  QCoro::Task<void> loadDetails();
  // The count dialog's submit: cash-in (or open the safe) with the count rows, or cash-out (close) with the
  // rows and notes. On success the dialog and the page close, the drawer list reloads (after a cash-in of a
  // drawer, the home screen opens on Sales) and the drawer is kicked.
  QCoro::Task<void> submitCount(bool closing);
  // Links the drawer to this device, then reloads the details.
  QCoro::Task<void> linkDevice();
  // A skim, transfer, addition or removal of cash, checked before it is sent: an amount that cannot be sent
  // or none typed closes the dialog with its toast; $0.00 keeps the dialog open; a transfer needs a drawer.
  // Any answer of the back office kicks the drawer; success reloads the details.
  QCoro::Task<void> moveCash(CashMove move);
  // The audit dialog's submit with the count rows; success reloads the details.
  QCoro::Task<void> submitAudit();
  // After a sign-out with a drawer to close: the safe dims, the first drawer of this device offers "Close"
  // and the home screen opens on the cash page.
  void printAfterSignOut();

Q_SIGNALS:
  void detailsLoaded();
  // Something shown changed (the drawer was linked).
  void changed();
  // A request of this visit has ended (its toast is shown).
  void requestFinished();

private:
  QObject *context() const { return m_context.data(); }

  QPointer<CashController> m_cash;
  QPointer<HomeScreenController> m_home;
  QPointer<QObject> m_context;
  bool m_isSafe;
  QString m_id;
  std::optional<SafeDrawerDetails> m_details;
  bool m_actionsAllowed = false;
  bool m_deviceHasOpen = false;
  bool m_linked = false;
};
