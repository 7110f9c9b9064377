#pragma once
// The page of the store safe or of one drawer, pushed over the home screen: its state and amounts per payment
// mode, its transactions, and what the cashier may do with it: cash-in and cash-out with a count, audit, skim,
// link an open drawer to this device, and, for the safe, transfers and additions or removals of cash. After
// a drawer has been closed it offers the last cash-out slip.
//
// The page shows what its visit (SafeDrawerState) holds and forwards the cashier's taps: the visit makes the
// requests and decides on their replies. One request at a time: the visit's busy flag is set before the first
// wait and the dialogs' submit buttons are disabled while it is set, so a double tap sends one request. The
// actions that count cash stay disabled until the payment modes have loaded.
#include "app/controller/cash_controller/safe_drawer_state.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class CashController;
class PaymentModesController;
class HomeScreenController;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class SimpleBtn;

enum class CashTabOptions { Summary, TransactionDetails };

class StoreSafeCashManagement : public QWidget {
  Q_OBJECT
public:
  static constexpr int kStartDelayMs = 100;
  StoreSafeCashManagement(bool isSafe, const QString &id, QWidget *parent = nullptr);

  bool isSafe() const { return m_visit->isSafe(); }
  QString id() const { return m_visit->id(); }
  SafeDrawerState *visit() const { return m_visit; }
  const std::optional<SafeDrawerDetails> &details() const { return m_visit->details(); }
  bool actionsAllowed() const { return m_visit->actionsAllowed(); }
  bool deviceHasOpen() const { return m_visit->deviceHasOpen(); }
  bool isLinked() const { return m_visit->isLinked(); }
  RxBool &busy() { return m_visit->busy; }
  CashTabOptions selectedTab() const { return m_tab; }
  // The buttons of the button row, by title (nullptr when not shown).
  QWidget *button(const QString &title) const;
  QStringList buttonTitles() const;

  QCoro::Task<void> loadSafeDrawerDetails();
  QCoro::Task<void> handleSafeOpenClose();
  QCoro::Task<void> handleOpenDrawer(bool closing);
  QCoro::Task<void> linkDeviceToDrawer();
  void handleCashSkimOpen();
  // A move of cash as the dialogs ask for it (no amount: a skim).
  QCoro::Task<void> handleCashSkimOrTransferOrAddRemove(CashMove move);
  QCoro::Task<void> handleAudit();
  void selectTab(CashTabOptions tab);
  void printAfterSignOut();

Q_SIGNALS:
  void detailsLoaded();
  // A cash request of this page has ended (its toast is shown).
  void requestFinished();

private:
  bool isOpen() const;
  void rebuild();
  void rebuildButtons();
  QWidget *buildSummary();

  QPointer<CashController> m_cash;
  QPointer<PaymentModesController> m_payments;
  SafeDrawerState *m_visit = nullptr;
  CashTabOptions m_tab = CashTabOptions::Summary;
  QLabel *m_title = nullptr;
  QWidget *m_tabs = nullptr;
  QVBoxLayout *m_contentLayout = nullptr;
  QPointer<QWidget> m_content;
  QHBoxLayout *m_buttonLayout = nullptr;
  QPointer<QWidget> m_buttons;
};
