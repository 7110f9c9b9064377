/*
 * Shows a red, focusless button built from RefundReferenceStore::unfinished(). recount reads that
 * list, sets the text through textFor and hides the button when the list is empty. The constructor
 * counts once; later counts happen only when recount is called. A tap passes the list's first
 * entry to the openInvoice callback.
 */
#include "app/components/invoices/unfinished_refunds_banner.h"

#include "app/components/app_style.h"
#include "core/shown_text.h"
#include "utils/local_storage/refund_reference_store.h"

UnfinishedRefundsBanner::UnfinishedRefundsBanner(std::function<void(const QString &)> openInvoice, QWidget *parent)
    : QPushButton(parent), m_open(std::move(openInvoice)) {
  setObjectName(QStringLiteral("unfinishedRefundsBanner"));
  setMinimumHeight(40);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: @dangerRed; border-radius: 8px;"
                                            " font-size: 15px; font-weight: 700; padding: 6px 16px; }")));
  connect(this, &QPushButton::clicked, this, [this] {
    // An empty list or a missing callback makes the tap do nothing.
    if (!m_invoices.isEmpty() && m_open) m_open(m_invoices.first());
  });
  recount();
}

QString UnfinishedRefundsBanner::textFor(const QStringList &invoices) {
  if (invoices.isEmpty()) return QString();
  // Only the first invoice is named, after passing through shown_text::neutralised. Three invoices
  // give "3 refunds not finished. Open <first> to finish its refund."
  const QString first = shown_text::neutralised(invoices.first());
  if (invoices.size() == 1) return QStringLiteral("1 refund not finished: %1. Open it to finish the refund.").arg(first);
  return QStringLiteral("%1 refunds not finished. Open %2 to finish its refund.").arg(invoices.size()).arg(first);
}

void UnfinishedRefundsBanner::recount() {
  m_invoices = RefundReferenceStore::unfinished();
  setText(textFor(m_invoices));
  setVisible(!m_invoices.isEmpty());
}
