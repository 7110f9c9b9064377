#pragma once
// The page after a sale (or refund): whether the invoice was made, the change to hand back, the grand total,
// and the way back to the home screen.
#include "app/model/order_model/sale_result.h"
#include "app/model/payment_model/payment_model.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class PrintInvoiceBtn;
class QHBoxLayout;
class QVBoxLayout;

class SalesTransactionScreen : public QWidget {
  Q_OBJECT
public:
  // A refund's page shows the refund (the return invoice in `invoiceData`): its lines, its total and how it was
  // paid back; its print buttons carry the refund's own terminal reply, and "View Order" opens the refunded
  // invoice.
  struct RefundSide {
    QString refundedInvoice;
    // The refund's figures in rows that add up to its total (none: only its lines are shown).
    QList<RefundResultRow> rows;
    // The card reply of this sale or refund (none without a card payment): the receipt prints it and no other.
    std::optional<PaymentTerminal> reply;
    // What the refund paid back (none: the return invoice's total), and what the back office booked for it
    // when that is another amount.
    std::optional<qint64> paidBack;
    std::optional<qint64> booked;
  };
  // `keptBecause`: a sale kept on this terminal for the upload because the back office answered without the
  // invoice, and why in its words; `keptOnTerminal`: a sale kept on this terminal as an invoice to upload
  // (SaleResultArgs::keptOnTerminal). The page says so and never that the invoice was generated.
  SalesTransactionScreen(bool isSuccess, SaleResultInvoice invoiceData, bool containsDeliveryReceipt,
                         qint64 changeCents, bool isRefund, QWidget *parent = nullptr, RefundSide refund = {},
                         QString keptBecause = QString(), bool keptOnTerminal = false);
  // The outcome line of a sale kept on this terminal.
  static QString keptText() {
    return QStringLiteral("Kept on this terminal: the invoice will be uploaded to the back office.");
  }
  // From the route's arguments.
  static SalesTransactionScreen *fromArgs(SaleResultArgs args);

  QPushButton *viewOrderButton() const { return m_viewOrder; }
  QPushButton *backToSalesButton() const { return m_backToSales; }
  // The receipt button ("Print") and, when the invoice asks for one, the delivery copy's ("Delivery Print").
  PrintInvoiceBtn *printButton() const { return m_print; }
  PrintInvoiceBtn *deliveryPrintButton() const { return m_deliveryPrint; }

private:
  void buildHeading(QVBoxLayout *col, qint64 changeCents);
  void buildRefundDetails(QVBoxLayout *col);
  void buildOutcome(QVBoxLayout *col, const QString &invoiceName);
  QHBoxLayout *buildActions();
  // (Re)makes the print buttons; they print on showing while "Auto Print on Tender" is on.
  void rebuildPrintButtons();

  bool m_success;
  bool m_isRefund = false;
  bool m_kept = false;
  RefundSide m_refund;
  QString m_keptBecause;
  SaleResultInvoice m_invoice;
  bool m_containsDeliveryReceipt = false;
  QHBoxLayout *m_printRow = nullptr;
  QPushButton *m_viewOrder = nullptr;
  QPushButton *m_backToSales = nullptr;
  PrintInvoiceBtn *m_print = nullptr;
  PrintInvoiceBtn *m_deliveryPrint = nullptr;
};
