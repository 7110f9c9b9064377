#pragma once
// One invoice inside the Invoice page: number, date, customer, type, lines, payments and totals, and the
// refund button. An invoice waiting in the offline store is shown from there without asking the back office;
// any other is asked for by name.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class InvoiceDetailsState;
struct ShownInvoice;
class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTableView;
class QVBoxLayout;

// One labelled value: the label and " : " in normal weight, then the value in bold (nothing when absent).
QLabel *RichTextWrapper(const QString &label, const QString &value, QWidget *parent = nullptr);

// The lines table's rows: one per invoice line; the "Qty Refunded" column only for an invoice that is not a
// refund.
class InvoiceLinesTable : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit InvoiceLinesTable(QObject *parent = nullptr);
  // The rows of the shown invoice, each cell as shown; the "Qty Refunded" column when `refundedColumn`.
  void setLines(bool refundedColumn, QVector<QStringList> rows);
  bool showsRefundedColumn() const { return m_refundedColumn; }
  QStringList headers() const { return m_headers; }
  // The pixel width of each column before the table is fitted to its room: the most a column after the second
  // takes; the Name/ID column takes what its names need, the product column the room left.
  QList<int> widths() const;

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  QStringList m_headers;
  QVector<QStringList> m_rows;
  bool m_refundedColumn = true;
};

class InvoiceDetailsScreen : public QWidget {
  Q_OBJECT
public:
  // `shownBefore`: the invoice as the page showed it before (back from its refund), kept in view when this load
  // fails; nullptr for none.
  InvoiceDetailsScreen(std::function<void()> onBack, std::function<void(const QString &)> onRefund,
                       QString invoiceName, QWidget *parent = nullptr, const ShownInvoice *shownBefore = nullptr);
  ~InvoiceDetailsScreen() override;

  QString invoiceName() const { return m_name; }
  bool isLoaded() const;
  bool hasFailed() const;
  // The refund checks of the shown invoice.
  bool allLinesRefunded() const;
  bool rewardRedeemed() const;

  // What the cashier sees (nullptr when not shown).
  QAbstractButton *backLink() const { return m_back; }
  // "Loading Invoice Details... " or "Failed to load invoice!!!".
  QLabel *stateLabel() const { return m_state; }
  // Why the load failed, under "Failed to load invoice!!!"; or, over an invoice kept in view after a failed load,
  // that it could not be loaded again and why (nullptr when neither).
  QLabel *causeLabel() const { return m_cause; }
  // The invoice shown (nullptr before one is).
  const ShownInvoice *shownInvoice() const;
  QLabel *titleLabel() const { return m_title; }
  QAbstractButton *refundButton() const { return m_refund; }
  // "This refund is not finished" (nullptr when the invoice has no unfinished refund).
  QLabel *unfinishedRefundText() const { return m_unfinished; }
  // The receipt buttons shown: "PDF", "Delivery Print" when the sale has a delivery receipt, "Print".
  QList<QAbstractButton *> printButtons() const;
  QTableView *linesTable() const { return m_lines; }
  InvoiceLinesTable *linesModel() const { return m_linesModel; }
  // The plain texts of the labelled values ("Invoice Number : ACC-1", "Customer : Guest", ...).
  QStringList labelledTexts() const;
  // The payment section's lines, left and right joined ("Cash  |:  $12.00"), or the redeem line.
  QStringList paymentTexts() const;
  // The value shown beside a totals label ("Sub Total", "Tax", ..., "Final Total:"); null when not shown.
  QString totalText(const QString &label) const;

  // The refund button's tap.
  void onRefundTapped();

Q_SIGNALS:
  // The invoice is shown, or the back office answered without one.
  void loaded();
  void loadFailed();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void rebuild();
  QLabel *causeText(const QString &text, QWidget *parent);
  QWidget *buildInvoice();
  QLabel *labelled(const QString &label, const QString &value, QWidget *content);
  void buildHeading(QVBoxLayout *col, QWidget *content, const ShownInvoice &inv);
  QTableView *buildLinesTable(QWidget *content);
  QHBoxLayout *buildMoneyRow(QWidget *content, const ShownInvoice &inv);
  QGridLayout *buildPayments(QWidget *content, const ShownInvoice &inv);
  QGridLayout *buildTotals(QWidget *content, const ShownInvoice &inv);
  void buildActions(QVBoxLayout *col, QWidget *content, const ShownInvoice &inv);
  QHBoxLayout *buildPrintButtons(QWidget *content, const ShownInvoice &inv);
  void dataChange();
  void fitLineColumns();

  std::function<void()> m_onBack;
  std::function<void(const QString &)> m_onRefund;
  QString m_name;
  // The visit: the invoice shown (each screen keeps its own) and the refund's gate.
  InvoiceDetailsState *m_visit = nullptr;

  QVBoxLayout *m_column = nullptr;
  QWidget *m_body = nullptr;
  QAbstractButton *m_back = nullptr;
  QLabel *m_state = nullptr;
  QLabel *m_cause = nullptr;
  QLabel *m_title = nullptr;
  QAbstractButton *m_refund = nullptr;
  QLabel *m_unfinished = nullptr;
  QList<QAbstractButton *> m_printButtons;
  QTableView *m_lines = nullptr;
  InvoiceLinesTable *m_linesModel = nullptr;
  QList<QLabel *> m_labelled;
  QList<QPair<QLabel *, QLabel *>> m_paymentLines;
  QList<QPair<QLabel *, QLabel *>> m_totals;
};
