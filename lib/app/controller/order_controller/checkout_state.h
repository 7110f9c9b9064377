#pragma once
// The state and rules of one checkout page: the tender lines, the card payments on the terminal, the tender
// with its invoice (created on the back office at most once per sale, or kept on this terminal) and the
// after-sale steps. The page reads the fields and calls the operations; notices and navigation go through
// Notifier/Navigator, so every rule runs without a screen.
//
// Exactly once: the page makes one client_reference; every invoice POST of this page carries it. A 409 that
// names it means the invoice exists. No reply at all keeps the invoice (and its approved card payments) in
// the offline store. Once the invoice exists, a new Tender only posts the card transactions still missing.
#include "app/controller/order_controller/invoice_map.h"
#include "app/model/payment_model/payment_model.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class SalesController;
class CashController;
class OfflineController;

class CheckoutState : public QObject {
  Q_OBJECT
public:
  explicit CheckoutState(bool skipOrderStatusUpdate, QObject *parent = nullptr);
  ~CheckoutState() override;

  // Opening: clears the last terminal reply and the denomination counts, loads the payment modes and makes
  // one line per mode. Completes when the lines are made.
  QCoro::Task<void> open();

  // --- state read by the page
  QList<AmountReceived> amountsReceived;
  int activeIndex = -1; // the line on the numpad; -1 while the tiles show
  bool isPaymentMode = true;
  double totalAmountReceived = 0.0;
  double cashReturnAmount = 0.0;
  bool allowTender = false;
  bool isTendering = false;
  bool isCreatingInvoice = false;
  bool isOrderCompleted = false;
  bool terminalFailed = false;
  bool exchangeRunning = false;
  const QString clientReference;
  const bool skipOrderStatusUpdate;

  const AmountReceived *activePaymentType() const;
  // Cents of the cart's grand total now (0 without a cart).
  qint64 grandTotalCents() const;
  // A total that cannot be right (below zero, out of range, not worked out) is shown and refused: true then.
  bool refuseBadTotal();
  // The grand total minus every line's amount, in cents.
  qint64 amountToPayCents() const;
  int paidLineCount() const;
  bool hasPayment() const { return paidLineCount() > 0; }

  // Line tests.
  bool isCash(int index) const;
  bool isRedeem(int index) const;
  bool isCard(int index) const;
  bool isIntegrated() const;
  // The line holds an approved card payment: it cannot be confirmed again or removed.
  bool isLocked(int index) const;

  // --- operations
  void select(int index);
  void cancelSelection();
  void setAllowTender(bool allow);
  // Puts the numpad's amount (dollars) on the selected line; a card amount runs on the terminal first.
  QCoro::Task<void> confirm(double amount);
  // The remove control of a payment row (refused for a locked line).
  void removePayment(int index);
  // The Tender button (and the numpad's Tender when it settles the sale).
  QCoro::Task<void> confirmTenderDirectly();
  // The page may be left: false while a card exchange runs.
  bool canLeave() const;
  // The question to ask before leaving with approved card payments not yet recorded; empty: leave freely.
  QString leaveQuestion() const;

  // The invoice map of this sale now (the cart document's "containsDeliveryReceipt" is set when due).
  Json getInvoiceData(const QString &orderNumber = QString());

Q_SIGNALS:
  void changed();

private:
  enum class Created { Online, Stored, Failed };
  QCoro::Task<Created> createInvoice(Json *invoiceOut);
  QCoro::Task<bool> postMissingTransactions();
  void runOrderSuccessActions(Json invoice, bool success);
  void updateTotalAmountReceived();
  void saveCashInputsForCheckout(int index);
  void onTerminalOutcome(int index, double amount, const struct TerminalOutcome &outcome);
  Json approvedCardTransactions() const;
  bool cardDetailsOk() const;
  void tenderSoon();

  SalesController *m_sales = nullptr;
  CashController *m_cash = nullptr;
  OfflineController *m_offline = nullptr;
  // The approved reply of each line (same index as amountsReceived).
  QList<std::optional<PaymentTerminal>> m_approved;
  QSet<int> m_posted;           // card lines whose transaction the back office holds
  std::optional<Json> m_invoice; // the invoice created on the back office for this sale
};
