#pragma once
// The page of the store safe or of one drawer, pushed over the home screen: its state and amounts per payment
// mode, its transactions, and what the cashier may do with it: cash-in and cash-out with a count, audit, skim,
// link an open drawer to this device, and, for the safe, transfers and additions or removals of cash. After
// a drawer has been closed it offers the last cash-out slip.
//
// One request at a time: the busy flag is set before the first wait and the dialogs' submit buttons are
// disabled while it is set, so a double tap sends one request. The actions that count cash stay disabled until
// the payment modes have loaded.
#include "core/json.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class CashController;
class SalesController;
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

  bool isSafe() const { return m_isSafe; }
  QString id() const { return m_id; }
  const Json &details() const { return m_details; }
  bool actionsAllowed() const { return m_actionsAllowed; }
  bool deviceHasOpen() const { return m_deviceHasOpen; }
  bool isLinked() const { return m_linked; }
  RxBool &busy() { return m_busy; }
  CashTabOptions selectedTab() const { return m_tab; }
  // The buttons of the button row, by title (nullptr when not shown).
  QWidget *button(const QString &title) const;
  QStringList buttonTitles() const;

  QCoro::Task<void> loadSafeDrawerDetails();
  QCoro::Task<void> handleSafeOpenClose();
  QCoro::Task<void> handleOpenDrawer(bool closing);
  QCoro::Task<void> linkDeviceToDrawer();
  void handleCashSkimOpen();
  // args: "safeId", "transferMode", "addRemoveMode", "removeMode", "drawerId", "amountInput" (absent: a skim).
  QCoro::Task<void> handleCashSkimOrTransferOrAddRemove(Json args);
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
  QPointer<SalesController> m_sales;
  QPointer<HomeScreenController> m_home;
  bool m_isSafe;
  QString m_id;
  bool m_linked = false;
  CashTabOptions m_tab = CashTabOptions::Summary;
  Json m_details;
  Json m_amounts = Json::array();
  RxBool m_busy{false};
  bool m_actionsAllowed = false;
  bool m_deviceHasOpen = false;
  QLabel *m_title = nullptr;
  QWidget *m_tabs = nullptr;
  QVBoxLayout *m_contentLayout = nullptr;
  QPointer<QWidget> m_content;
  QHBoxLayout *m_buttonLayout = nullptr;
  QPointer<QWidget> m_buttons;
};
