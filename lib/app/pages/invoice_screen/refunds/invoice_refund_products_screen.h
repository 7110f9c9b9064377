#pragma once
// The refund's first step: the invoice's lines with a selection box and the units to refund, the refund's
// sub total and total, and the button to the payment step. The choices live in the refund controller.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>

class RefundController;
class QCheckBox;
class QVBoxLayout;

class InvoiceRefundProductsScreen : public QWidget {
  Q_OBJECT
public:
  InvoiceRefundProductsScreen(QString invoiceName, std::function<void()> onBack, std::function<void()> onNext,
                              QWidget *parent = nullptr);

  // Inspection (tests).
  bool isLoaded() const { return m_loaded; }
  // Why the invoice could not be loaded, once a load has failed; nullptr before.
  QLabel *failureLabel() const { return m_failure; }
  QTableWidget *table() const { return m_table; }
  QPushButton *nextButton() const { return m_next; }
  QLabel *selectHint() const { return m_selectHint; }
  QLabel *subTotalLabel() const { return m_subTotal; }
  QLabel *finalTotalLabel() const { return m_finalTotal; }
  // The rows between them (discount, each tax row, deposits, reward), top to bottom.
  QList<QLabel *> partLabels() const;
  QPushButton *backLink() const { return m_back; }

private:
  void startLoading();
  void showLoaded();
  void showFailure(const QString &cause);
  void dataChange();
  void refreshSelection();
  void refreshTotals();
  void buildRowControls(int row);

  struct RowControls {
    QCheckBox *box = nullptr;
    QPushButton *minus = nullptr;
    QLabel *qty = nullptr;
    QPushButton *plus = nullptr;
  };
  QList<RowControls> m_rows;

  const QString m_invoiceName;
  std::function<void()> m_onBack, m_onNext;
  RefundController *m_refund = nullptr;
  bool m_loaded = false;
  QVBoxLayout *m_content = nullptr;
  QLabel *m_loading = nullptr;
  QLabel *m_failure = nullptr;
  QWidget *m_body = nullptr;
  QTableWidget *m_table = nullptr;
  QLabel *m_subTotal = nullptr;
  QVBoxLayout *m_parts = nullptr; // the rows between the Sub Total and the Final Total
  QLabel *m_finalTotal = nullptr;
  QLabel *m_selectHint = nullptr;
  QPushButton *m_next = nullptr;
  QPushButton *m_back = nullptr;
};
