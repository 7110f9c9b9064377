#pragma once
// The refund's payment step: the refund total, the payment modes the invoice was paid with and the rows that
// share the total among them, the summary of the chosen lines and the "Refund Invoice" button. The rules
// live in RefundPaymentState.
#include "app/components/terminal_wait_panel.h"
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

class CustomDropdown;
class RefundController;
class RefundPaymentState;
class QGridLayout;
class QVBoxLayout;

class InvoiceRefundPaymentScreen : public QWidget {
  Q_OBJECT
public:
  InvoiceRefundPaymentScreen(QString invoiceName, std::function<void()> onBack, QWidget *parent = nullptr);
  ~InvoiceRefundPaymentScreen() override;

  // Inspection (tests).
  RefundPaymentState *state() const { return m_state; }
  CustomDropdown *dropdown() const { return m_dropdown; }
  QList<QLineEdit *> amountFields() const { return m_amounts; }
  QList<QPushButton *> removeButtons() const { return m_removes; }
  QPushButton *refundButton() const { return m_refundButton; }
  QLabel *emptyRowsText() const { return m_noRows; }
  // What the step tells the cashier (a refund in doubt, a card that must be refunded in cash); hidden when empty.
  QLabel *noticeText() const { return m_notice; }
  // Why the last tap of the refund button was refused (RefundPaymentState::refusal()), under the button; hidden
  // when empty.
  QLabel *refusalText() const { return m_refusal; }
  QPushButton *backLink() const { return m_back; }
  // The wait on the card terminal ("Waiting for the payment terminal…", the time left, "Cancel on the terminal").
  QWidget *terminalWait() const { return m_wait; }
  QLabel *terminalWaitTime() const { return m_waitTime; }
  QPushButton *cancelOnTerminalButton() const { return m_cancelOnTerminal; }
  // The card shares still owed, each with the way it goes back (its card, or cash), in the order of
  // RefundPaymentState::owedShares(); empty while none is owed.
  QList<CustomDropdown *> owedWays() const { return m_owedWays; }
  QWidget *owedBox() const { return m_owedBox; }
  // The modes' lists are read (the dropdown shows what the invoice was paid with).
  bool modesRead() const { return m_modesRead; }

private:
  QWidget *buildPaymentSide(double shownTotal);
  QWidget *buildSummary(bool finishing, double shownTotal);
  QWidget *buildSummaryHeadings(const QString &bold);
  void buildSummaryLines(QVBoxLayout *rcol, bool finishing, const QString &plain);
  void buildSummaryShares(QVBoxLayout *rcol, const QString &plain, const QString &bold);
  QPushButton *buildRefundButton();
  void followState();
  void readModesLater();
  void rebuildDropdown();
  void rebuildRows();
  void rewriteAmounts();
  void rebuildOwed();
  void refreshButton();
  void refreshWait();
  void holdNavigation(bool hold);

  std::function<void()> m_onBack;
  RefundController *m_refund = nullptr;
  RefundPaymentState *m_state = nullptr;
  bool m_modesRead = false;
  CustomDropdown *m_dropdown = nullptr;
  QWidget *m_rowsHost = nullptr;
  QWidget *m_rowsBox = nullptr;
  QGridLayout *m_rowsGrid = nullptr;
  QLabel *m_noRows = nullptr;
  QLabel *m_notice = nullptr;
  QLabel *m_refusal = nullptr;
  QList<QLineEdit *> m_amounts;
  QList<QPushButton *> m_removes;
  QWidget *m_owedBox = nullptr;
  QList<CustomDropdown *> m_owedWays;
  QStringList m_shownOwed;
  bool m_rowsBuilt = false;
  QStringList m_shownIds;
  bool m_shownLocked = false;
  QPushButton *m_refundButton = nullptr;
  QPushButton *m_back = nullptr;
  TerminalWaitPanel *m_wait = nullptr;
  QLabel *m_waitTime = nullptr;
  QPushButton *m_cancelOnTerminal = nullptr;
  QTimer m_tick;
  bool m_holding = false;
};
