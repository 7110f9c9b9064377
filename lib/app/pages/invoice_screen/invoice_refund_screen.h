#pragma once
// The refund page of one invoice, shown in place of its details: step 1 chooses the lines, step 2 pays the
// refund back. Each switch makes the step anew (going back to step 1 loads the invoice again and clears every
// choice). The page knows only the invoice's name and where "back" leads. A refund of the invoice that is not
// finished opens the payment step at once, which finishes it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

class InvoiceRefundScreen : public QWidget {
  Q_OBJECT
public:
  InvoiceRefundScreen(QString invoiceName, std::function<void()> onBack, QWidget *parent = nullptr);

  bool isPaymentStep() const { return m_paymentStep; }
  // The step shown now (InvoiceRefundProductsScreen or InvoiceRefundPaymentScreen).
  QWidget *currentStep() const { return m_step; }

private:
  void showStep(bool payment);

  const QString m_invoiceName;
  std::function<void()> m_onBack;
  bool m_paymentStep = false;
  bool m_finishing = false; // opened on a refund kept unfinished
  QVBoxLayout *m_layout = nullptr;
  QPointer<QWidget> m_step;
};
