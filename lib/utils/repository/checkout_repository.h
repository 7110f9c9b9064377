#pragma once
// The checkout's calls to the back office as the checkout uses them: the invoice post and the card
// transaction recorded on an invoice. Each sends the request of the network repositories unchanged and hands
// back what card_flow_replies.h read, with the invoice carried as a KeptValue.
//
// The invoice post has a short deadline (call_deadlines::invoice). One that passes it without any answer makes
// the invoice call silent: later sales are kept on this terminal at once instead of each waiting out the
// deadline, and a check in the background asks the same call again until its first answer (any status) ends
// the silence. The check is a write that is safe to repeat, not a read (a back office may answer reads while
// its invoice write hangs): the upload of the oldest sale kept here under its client reference, which the
// back office makes once or answers 409 for (InvoiceSyncController sets it).
#include "app/model/back_office_reply.h"
#include "app/model/kept_value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

// The invoice the back office holds for a sale.
struct PostedSale {
  KeptValue invoice; // the invoice map as the back office returned it
  int status = 200;  // 409 when an earlier post of this sale made it
};

class CheckoutRepository {
public:
  // POST invoices with the map and "client_reference" after its keys, within call_deadlines::invoice; read by
  // invoice_post_replies::read. A post past its deadline without an answer starts the silence.
  static QCoro::Task<Reply<PostedSale>> postInvoice(KeptValue invoice, QString clientReference);
  // POST invoices/{id}/transaction with one card payment's details. Raises what the call raises.
  static QCoro::Task<Reply<Accepted>> recordCardTransaction(QString deviceId, QString invoiceId, QString modeOfPaymentId,
                                                            KeptValue details);

  // An invoice post ran out its deadline without an answer and the invoice call has not answered since.
  static bool invoiceCallSilent();

  // What a check of the silent invoice call found: its post answered (any status), got no answer, or there was
  // no kept sale to post (the silence then ends: the next sale's own post tells).
  enum class SilenceCheck { Answered, NoAnswer, NothingKept };
  using SilenceCheckFn = std::function<QCoro::Task<SilenceCheck>()>;
  // The check run every interval while silent, one at a time, for as long as its registration lives (a member
  // of what registers it); none registered: the silence ends at the first check. The last registration made is
  // the one used; its end unregisters it only when it is still the one set. The process-wide state holds only a
  // plain pointer to it, so neither can outlive the other's callback, at exit either.
  class SilenceCheckRegistration {
  public:
    explicit SilenceCheckRegistration(SilenceCheckFn check);
    ~SilenceCheckRegistration();
    SilenceCheckRegistration(const SilenceCheckRegistration &) = delete;
    SilenceCheckRegistration &operator=(const SilenceCheckRegistration &) = delete;
    const SilenceCheckFn &check() const { return m_check; }

  private:
    SilenceCheckFn m_check;
  };

  // Tests: the pause between two checks while silent (5 s), and the silence forgotten (no check runs on).
  static void setSilenceCheckInterval(std::chrono::milliseconds interval);
  static void forgetSilence();
};
