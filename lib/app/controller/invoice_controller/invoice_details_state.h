#pragma once
// One visit of an invoice's details on the Invoice page: the invoice, read once, from the invoices kept on this
// terminal when it is one of them (nothing is asked of the back office), else from the back office by name;
// and the refund's gate. Made by the details page for its life, not registered; the page shows what it holds.
#include "app/model/order_model/invoice_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class InvoiceDetailsState : public QObject {
  Q_OBJECT
public:
  enum class Status {
    Loading,    // before the load has ended (and for ever without a name)
    Shown,      // the invoice is held
    Failed,     // the back office answered without one ("Failed to load invoice!!!")
    Unavailable // the call gave nothing at all, or the store could not be read: the page goes back
  };

  // `shownBefore`: the invoice as this page showed it before (the page came back to it from the refund); a load
  // that fails then keeps it in view, with the reason it could not be loaded again.
  explicit InvoiceDetailsState(QString invoiceName, std::optional<ShownInvoice> shownBefore = std::nullopt,
                               QObject *parent = nullptr);

  QString invoiceName() const { return m_name; }
  Status status() const { return m_status; }
  // The invoice shown (none until it is).
  const std::optional<ShownInvoice> &invoice() const { return m_invoice; }
  // Shown from the invoices kept on this terminal: not on the back office yet.
  bool keptHere() const { return m_keptHere; }
  // A kept invoice the upload's back office refused, whose sale (with a card) waits on the unfinished sales list:
  // where its money is handed back (empty for any other invoice).
  QString keptNote() const { return m_keptNote; }
  // Why the load failed, as a sentence after "Failed to load invoice!!!" (empty unless it failed).
  QString failureCause() const { return m_cause; }
  // The invoice shown is the one shown before, because this load failed: what failed and why (empty otherwise).
  QString staleNote() const { return m_staleNote; }

  // Reads the invoice once; emits loaded, loadFailed or unavailable as it ends (nothing without a name).
  QCoro::Task<void> load();

  // The refund checks of the shown invoice (false before it is shown).
  bool allLinesRefunded() const;
  bool rewardRedeemed() const;
  // A refund of this invoice was started on this terminal and is not finished (kept on disk with its request):
  // "This refund is not finished", and the refund opens to finish it.
  bool refundUnfinished() const;
  // "This refund is not finished: " and what is left to do of it (empty when nothing is unfinished).
  QString refundLeftToDo() const;
  // The refund may not open: it is kept here, a reward was redeemed, or every line was refunded.
  bool refundBlocked() const;
  // The refund's tap: true when the refund may open; otherwise tells the cashier why ("Refund not possible")
  // and returns false. An invoice kept here is told first (it must be uploaded), then the reward.
  bool approveRefund() const;

Q_SIGNALS:
  void loaded();
  void loadFailed();
  void unavailable();

private:
  QString m_name;
  Status m_status = Status::Loading;
  std::optional<ShownInvoice> m_invoice;
  std::optional<ShownInvoice> m_shownBefore;
  bool m_keptHere = false;
  QString m_keptNote;
  QString m_cause;
  QString m_staleNote;
};
