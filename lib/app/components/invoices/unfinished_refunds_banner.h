#pragma once
// The Invoice page's line for refunds that are not finished (kept on this terminal: the back office, the card or
// the cash record has not agreed yet): "1 refund not finished: <invoice>. Open it to finish" above the list, so
// the cashier meets it on signing in without opening the invoice. A tap opens that invoice (the first by name
// when there are several), whose details offer "Finish the refund". Hidden when none is left.
#include <QPushButton>
#include <QStringList>
#include <functional>

class UnfinishedRefundsBanner : public QPushButton {
  Q_OBJECT
public:
  explicit UnfinishedRefundsBanner(std::function<void(const QString &)> openInvoice, QWidget *parent = nullptr);
  // Reads the unfinished refunds again and shows or hides itself.
  void recount();
  const QStringList &invoices() const { return m_invoices; }
  // The banner's text for these invoices (empty when none).
  static QString textFor(const QStringList &invoices);

private:
  std::function<void(const QString &)> m_open;
  QStringList m_invoices;
};
