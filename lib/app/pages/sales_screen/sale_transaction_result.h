#pragma once
// The page after a sale (or refund): whether the invoice was made, the change to hand back, the grand total,
// and the way back to the home screen.
#include "core/json.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class SalesTransactionScreen : public QWidget {
  Q_OBJECT
public:
  SalesTransactionScreen(bool isSuccess, Json invoiceData, bool containsDeliveryReceipt, double changeAmount,
                         bool isRefund, QWidget *parent = nullptr);
  // From route arguments {"isSuccess", "invoiceData", "containsDeliveryReceipt", "changeAmount", "isRefund"}.
  static SalesTransactionScreen *fromArgs(const Json &args);

  QPushButton *viewOrderButton() const { return m_viewOrder; }
  QPushButton *backToSalesButton() const { return m_backToSales; }

private:
  bool m_success;
  QPushButton *m_viewOrder = nullptr;
  QPushButton *m_backToSales = nullptr;
};
