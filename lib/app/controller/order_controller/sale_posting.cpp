#include "app/controller/order_controller/sale_posting.h"

#include "app/controller/order_controller/checkout_words.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/shown_text.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/repository_calls.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSalePosting, "pos.checkout.posting", QtInfoMsg)

namespace {

// The back office's words as the cashier reads them: on one line, cleaned, at most 240 characters.
QString shownWords(const QString &text) {
  const QString said = shown_text::neutralised(text).simplified();
  return said.size() > 240 ? said.left(239) + QChar(0x2026) : said;
}

// A reason as a sentence of a notice: it ends with its stop, so the next sentence does not run into it.
QString noticeSentence(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('!')) || t.endsWith(QLatin1Char('?')) ||
      t.endsWith(QChar(0x2026)))
    return t;
  return t + QLatin1Char('.');
}

SaleNotice failedNotice(const QString &text, const QString &title) { return {text, title, QStringLiteral("error")}; }

} // namespace

namespace sale_posting {

bool claimsSuccess(const QString &text) {
  static const QRegularExpression success(QStringLiteral("\\bsuccess(ful(ly)?)?\\b|^\\s*ok\\s*[.!]?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return success.match(text).hasMatch();
}

QString failureReason(const BackOfficeFailure &failure, const QString &fallback) {
  BackOfficeFailure f = failure;
  // Its own words for a plain refusal, whatever they say; the cause (with its status) for anything else.
  const bool refusal = f.kind == BackOfficeFailure::Kind::Refused && f.status && *f.status >= 400 && *f.status < 500;
  if (!refusal) {
    // Words that claim success beside a failure would tell the cashier the opposite of what happened.
    if (claimsSuccess(f.message)) f.message.clear();
    if (claimsSuccess(f.transportError)) f.transportError.clear();
  }
  const QString said = shownWords(f.message);
  if (refusal && !said.isEmpty()) return said;
  if (!f.status && f.kind == BackOfficeFailure::Kind::NoReply && f.transportError.isEmpty()) return fallback;
  return repo::failureCause(f);
}

namespace {
// The sale as it stands on disk now, for a copy whose write was refused because the row moved on.
SaleRecord standing(const SaleRecord &copy) {
  return SaleRecord::load(copy.clientReference()).value_or(SaleRecord(copy.clientReference()));
}

// Notes an answer of the back office in `out.record`. A write refused because the sale moved on meanwhile (another
// copy finished it, handed it back or continued it) makes the answer change nothing: the outcome becomes MovedOn
// and the record the sale as it stands. A write the disk refused leaves the answer in memory (logged): the step
// before stays on disk ("sent" with no answer), and that is asked about again before anything goes a second time.
void noted(PostOutcome &out, SaleRecord &sale, bool written) {
  if (!written && sale.movedOn()) {
    qCWarning(lcSalePosting).noquote() << "the answer for" << sale.clientReference() << "came after the sale moved on: not noted";
    out.kind = PostOutcome::Kind::MovedOn;
    out.reason = sale_words::movedOn();
    out.record = standing(sale);
    return;
  }
  if (!written)
    qCWarning(lcSalePosting).noquote() << "the answer for" << sale.clientReference()
                                       << "could not be written: it is asked about again before anything goes";
  out.record = sale;
}
} // namespace

QCoro::Task<PostOutcome> postInvoice(SaleRecord sale, KeptValue body, bool byLookUp) {
  PostOutcome out;
  // Nothing is posted whose payments are not the money taken.
  if (const std::optional<PaymentsImbalance> why = SaleRecord::unbalanced(body)) {
    out.kind = PostOutcome::Kind::NotBalanced;
    out.reason = QStringLiteral("The invoice was not sent: ") + sale_words::imbalance(*why) + QLatin1Char('.');
    out.record = sale;
    co_return out;
  }
  // Written before it goes, unless the record already says this very body was sent (and the row is still the one
  // this copy read: a sale settled elsewhere meanwhile is not posted again).
  const bool sentBefore = sale.invoiceUnknown() && sale.invoice() == body;
  if (sentBefore && !sale.isCurrent()) {
    out.kind = PostOutcome::Kind::MovedOn;
    out.reason = sale_words::movedOn();
    out.record = standing(sale);
    co_return out;
  }
  const int fullBefore = disk_space::fullCount();
  if (!sentBefore && !sale.beginPost(body)) {
    if (sale.movedOn()) {
      out.kind = PostOutcome::Kind::MovedOn;
      out.reason = sale_words::movedOn();
      out.record = standing(sale);
      co_return out;
    }
    out.kind = PostOutcome::Kind::NotWritten;
    out.reason = disk_space::explained(QStringLiteral("The sale could not be written on this terminal, so its invoice was"
                                                      " not sent"),
                                       fullBefore) +
                 QLatin1Char('.');
    out.record = sale;
    co_return out;
  }
  const QString reference = sale.clientReference();
  const Reply<PostedSale> posted = co_await CheckoutRepository::postInvoice(body, reference);
  qCInfo(lcSalePosting).noquote() << "invoice POST of" << reference << "answered"
                                  << (posted                    ? QString::number(posted->status)
                                      : posted.failure().status ? QString::number(*posted.failure().status)
                                                                : QStringLiteral("nothing"));
  if (posted) {
    out.invoice = posted->invoice;
    if (posted->status == 409) {
      // An earlier POST of this reference made an invoice: it is this sale only if it took these payments.
      if (const std::optional<QString> differs = checkout_records::invoiceDiffers(body, posted->invoice)) {
        out.kind = PostOutcome::Kind::Differs;
        out.differs = *differs;
        noted(out, sale, sale.noteMismatch(posted->invoice, *differs));
        co_return out;
      }
    }
    out.kind = PostOutcome::Kind::Made;
    out.madeNow = posted->status != 409;
    noted(out, sale, sale.noteMade(posted->invoice, byLookUp && out.madeNow));
    co_return out;
  }
  const BackOfficeFailure &f = posted.failure();
  const std::optional<int> status = f.status;
  if (status == 409) {
    // It holds an invoice under this reference that this reply does not name (or names another sale's).
    out.kind = PostOutcome::Kind::HeldUnread;
    out.reason = repo::failureCause(f);
    noted(out, sale, sale.noteHeldUnread());
    co_return out;
  }
  if (f.kind == BackOfficeFailure::Kind::Unreadable && status && *status >= 200 && *status < 300 && f.bodyIsMap) {
    // A success status without the invoice: the back office may still hold it under the sale's reference, so the
    // sale is kept for the upload; its words say why it gave none ("Error: item out of stock").
    out.kind = PostOutcome::Kind::NoAnswer;
    out.answeredWithoutInvoice = true;
    out.said = shownWords(f.message);
    out.reason = out.keptBecause() + QLatin1Char('.');
    qCWarning(lcSalePosting).noquote() << "the invoice POST of" << reference << "answered" << *status
                                       << "without the invoice:" << shown_text::logged(f.message);
  } else if (f.kind == BackOfficeFailure::Kind::NoReply || f.kind == BackOfficeFailure::Kind::Unreadable) {
    out.kind = PostOutcome::Kind::NoAnswer;
    out.reason = repo::failureCause(f);
  } else if (f.aboutSession()) {
    // The sign-in, not the sale, was answered: nothing is noted against the sale; it goes again as it was.
    out.kind = PostOutcome::Kind::SignedOut;
    out.reason = QStringLiteral("status %1").arg(*status);
    qCWarning(lcSalePosting).noquote() << "the invoice POST of" << reference << "was answered about the session ("
                                       << *status << "): the sale waits for a new sign-in";
  } else if (!status || *status >= 500 || *status == 408 || *status == 429) {
    out.kind = PostOutcome::Kind::Passing;
    out.reason = failureReason(f, QStringLiteral("The back office did not answer."));
  } else {
    out.kind = PostOutcome::Kind::Refused;
    out.reason = failureReason(f, QString());
    // Refused at the checkout, the money is still in the cashier's hands there; refused when the list asked, the
    // sale keeps it until it is handed back (or tendered again from its cart).
    noted(out, sale, sale.noteRefused(out.reason, !byLookUp));
    co_return out;
  }
  // No clear answer: the record already says the POST went ("sent"); it is the sale as this copy holds it.
  out.record = sale;
  co_return out;
}

QCoro::Task<CardRecordOutcome> sendCardRecord(QString invoiceId, QString modeOfPaymentId, KeptValue details,
                                              bool sentBefore, std::function<bool()> markSent) {
  CardRecordOutcome out;
  if (sentBefore) {
    // Sent before without a clear answer: the invoice's payments say whether the back office holds it.
    QCoro::Task<std::optional<bool>> looking = InvoiceRepository::holdsCardRecord(
        nullptr, invoiceId, modeOfPaymentId, checkout_records::transactionResultOf(details));
    const std::optional<bool> held = co_await std::move(looking);
    if (!held) {
      out.kind = CardRecordOutcome::Kind::Unknown;
      out.reason = QStringLiteral("The card may already be recorded on the invoice, and the back office did not say.");
      co_return out;
    }
    if (*held) {
      qCInfo(lcSalePosting) << "the card is already on the invoice: not sent again";
      out.kind = CardRecordOutcome::Kind::AlreadyThere;
      co_return out;
    }
  }
  // Marked before it goes: a record whose answer is lost is looked for, never sent twice.
  const int fullBefore = disk_space::fullCount();
  if (!markSent()) {
    out.kind = CardRecordOutcome::Kind::NotWritten;
    out.reason = disk_space::explained(QStringLiteral("The card's record could not be noted on this terminal, so it was"
                                                      " not sent"),
                                       fullBefore) +
                 QLatin1Char('.');
    co_return out;
  }
  Reply<Accepted> recorded = BackOfficeFailure{};
  try {
    recorded = co_await CheckoutRepository::recordCardTransaction(getDeviceId(), invoiceId, modeOfPaymentId, details);
  } catch (const std::exception &e) {
    qCWarning(lcSalePosting).noquote() << "card transaction not recorded: " + QString::fromUtf8(e.what());
  }
  if (!recorded) {
    out.kind = CardRecordOutcome::Kind::Failed;
    out.reason = failureReason(recorded.failure(), QStringLiteral("Could not record the card payment"));
    co_return out;
  }
  out.kind = CardRecordOutcome::Kind::Recorded;
  co_return out;
}

QCoro::Task<CardRecordOutcome> recordCard(SaleRecord sale, QString invoiceId, QString modeOfPaymentId, KeptValue details,
                                          bool sentBefore) {
  // The mark and the step are named before the co_await: GCC 12 may destroy an argument temporary of one twice.
  std::function<bool()> markSent = [&sale, modeOfPaymentId] { return sale.beginCardRecord(modeOfPaymentId); };
  QCoro::Task<CardRecordOutcome> step = sendCardRecord(invoiceId, modeOfPaymentId, std::move(details), sentBefore, markSent);
  CardRecordOutcome out = co_await std::move(step);
  if (out.kind == CardRecordOutcome::Kind::NotWritten && sale.movedOn()) {
    // The sale moved on since this copy read it: its card is not this copy's to record.
    out.kind = CardRecordOutcome::Kind::MovedOn;
    out.reason = sale_words::movedOn();
    out.record = SaleRecord::load(sale.clientReference()).value_or(SaleRecord(sale.clientReference()));
    co_return out;
  }
  if (out.ok() && !sale.noteCardRecorded(modeOfPaymentId)) {
    // The back office holds the record; the mark "sent" stays on disk, so it is looked for before any second one.
    qCWarning(lcSalePosting).noquote() << "the card's record on" << invoiceId << "could not be noted on this terminal";
    if (sale.movedOn()) out.record = SaleRecord::load(sale.clientReference()).value_or(SaleRecord(sale.clientReference()));
    else out.record = sale;
    co_return out;
  }
  out.record = sale;
  co_return out;
}

QCoro::Task<CardRecordOutcome> recordCards(SaleRecord sale, QString invoiceId) {
  const QList<ApprovedCard> cards = sale.cards();
  for (int i = 0; i < cards.size(); ++i) {
    const ApprovedCard &c = cards[i];
    if (c.refund == QLatin1String("refunded") || c.record == QLatin1String("recorded")) continue;
    if (!c.refund.isEmpty()) {
      CardRecordOutcome out;
      out.kind = CardRecordOutcome::Kind::Failed;
      out.reason = QStringLiteral("A card of this sale has a refund under way: it is not recorded on the invoice.");
      out.record = sale;
      co_return out;
    }
    CardRecordOutcome out = co_await recordCard(sale, invoiceId, c.modeOfPaymentId, sale.cardDetails(i),
                                                c.record == QLatin1String("sent"));
    sale = out.record;
    if (!out.ok()) co_return out;
    qCInfo(lcSalePosting).noquote() << "the card ending" << c.cardSuffix << "is on the invoice";
  }
  CardRecordOutcome done;
  done.kind = CardRecordOutcome::Kind::Recorded;
  done.record = sale;
  co_return done;
}

CardApprovalNote approvalNote(const AmountReceived &line, const PaymentTerminal &reply, bool onTerminalWord) {
  CardApprovalNote card;
  const qint64 now = Clock::instance()->msSinceEpoch();
  const QString suffix = reply.cardSuffix();
  card.modeOfPaymentId = line.id();
  card.modeName = line.name();
  card.amountCents = line.cents;
  card.cardSuffix = suffix.isEmpty() ? QStringLiteral("XXXX") : suffix;
  card.terminalReference = reply.referenceText();
  card.onTerminalWord = onTerminalWord;
  card.approvedAt = Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs);
  card.transactionDetails = checkout_records::cardDetails(reply.redacted(), now, onTerminalWord);
  return card;
}

KeptValue receiptInvoice(const SaleRecord &sale, const KeptValue &invoice, std::optional<PaymentTerminal> *lastReply) {
  QList<checkout_records::ApprovedCard> cards;
  for (const ApprovedCard &c : sale.cards()) {
    if (c.refund == QLatin1String("refunded")) continue;
    const std::optional<PaymentTerminal> reply = checkout_records::storedReply(c.terminalResult);
    if (!reply) continue;
    *lastReply = reply;
    if (!c.onTerminalWord) cards.append({c.modeOfPaymentId, *reply});
  }
  return checkout_records::withCardReplies(invoice, cards);
}

bool cardDetailsComplete(const SaleRecord &sale) {
  for (const ApprovedCard &c : sale.cards()) {
    // The cashier's word stands for the terminal's id.
    if (c.refund == QLatin1String("refunded") || c.onTerminalWord) continue;
    const std::optional<PaymentTerminal> reply = checkout_records::storedReply(c.terminalResult);
    if (reply && !checkout_records::cardDetailsComplete(*reply)) return false;
  }
  return true;
}

QString noteCardNotMade(SaleRecord &sale, const QString &key, const TerminalOutcome &outcome) {
  const QString text = checkout_words::declined(outcome);
  // Unnoted, the request stays "sent" in the journal: the cashier is asked about it on the Invoice page.
  if (!sale.cardNotMade(key, outcome.requestSent ? CardRequest::kDeclined : CardRequest::kSettled, text))
    qCWarning(lcSalePosting).noquote() << "the card request of" << sale.clientReference()
                                       << "that made no payment could not be noted: it stays open on the Invoice page";
  return text;
}

bool everyCardRecorded(const SaleRecord &sale) {
  for (const ApprovedCard &c : sale.cards())
    if (c.refund != QLatin1String("refunded") && c.record != QLatin1String("recorded")) return false;
  return true;
}

QString signInAgain() {
  return QStringLiteral("Sign in again: the sale is then sent again, the same, and made once.");
}

SaleNotice keptNotice(const QString &why, bool signInFirst) {
  if (signInFirst)
    return {why + QStringLiteral(": the invoice is kept on this terminal and waits for the upload. ") + signInAgain(),
            QStringLiteral("Saved Offline"), QStringLiteral("warning")};
  return {why + QStringLiteral(": the invoice is kept on this terminal and will be uploaded."),
          QStringLiteral("Saved Offline"), QStringLiteral("success")};
}

std::optional<SaleNotice> postNotice(const PostOutcome &posted, bool hasCards) {
  switch (posted.kind) {
  case PostOutcome::Kind::Made:
  case PostOutcome::Kind::NoAnswer:
  case PostOutcome::Kind::SignedOut:
    return std::nullopt;
  case PostOutcome::Kind::MovedOn:
    return SaleNotice{posted.reason, QStringLiteral("Sale Settled Elsewhere"), QStringLiteral("error")};
  case PostOutcome::Kind::NotWritten:
    return failedNotice(noticeSentence(posted.reason) + QStringLiteral(" Then tender again."),
                        QStringLiteral("Storage Error"));
  case PostOutcome::Kind::NotBalanced:
    return failedNotice(noticeSentence(posted.reason) + QStringLiteral(" Check the payments and tender again."),
                        QStringLiteral("Payments Do Not Balance"));
  case PostOutcome::Kind::Differs:
    return failedNotice(QStringLiteral("The back office already holds an invoice for this sale with other payments (") +
                            posted.differs +
                            QStringLiteral("). Nothing was attached to it: have the back office correct it."),
                        QStringLiteral("Invoice Differs"));
  case PostOutcome::Kind::HeldUnread:
    return failedNotice(
        QStringLiteral("The back office already holds an invoice under this sale's reference, but its answer could not"
                       " be read. The sale is kept on this terminal to be checked: tender again, or leave the"
                       " checkout to keep it for the upload."),
        QStringLiteral("Invoice Already Held"));
  case PostOutcome::Kind::Passing:
    // A passing failure (a 5xx, a time-out, too many requests) may come after the invoice was made: from now on
    // this sale's payments stay as they were posted and the same invoice goes again.
    return failedNotice(noticeSentence(posted.reason) + QLatin1Char(' ') + checkout_words::frozen() +
                            (hasCards ? QStringLiteral(" The card payment is kept on this terminal with this sale.")
                                      : QString()),
                        QStringLiteral("Failed"));
  case PostOutcome::Kind::Refused:
    // The card is charged: the sale stays on this terminal with its cards until it is posted or refunded.
    if (hasCards)
      return failedNotice((posted.reason.isEmpty() ? QStringLiteral("The back office refused the invoice.")
                                                   : noticeSentence(posted.reason)) +
                              QStringLiteral(" The card payment is kept on this terminal: tender again, or hand it"
                                             " back on the Invoice page (its \"Refund\" button names the card)."),
                          QStringLiteral("Failed"));
    // Nothing was made and no money is held: the back office's words, or that no invoice came.
    if (!posted.reason.isEmpty()) return failedNotice(posted.reason, QStringLiteral("Failed"));
    return failedNotice(QStringLiteral("Could not generate invoice!"), QStringLiteral("Error"));
  }
  return std::nullopt;
}

std::optional<SaleNotice> cardRecordNotice(const CardRecordOutcome &out) {
  switch (out.kind) {
  case CardRecordOutcome::Kind::Recorded:
  case CardRecordOutcome::Kind::AlreadyThere:
    return std::nullopt;
  case CardRecordOutcome::Kind::Unknown:
    return failedNotice(noticeSentence(out.reason) + QStringLiteral(" Tender again to check."),
                        QStringLiteral("Failed"));
  case CardRecordOutcome::Kind::NotWritten:
    return failedNotice(noticeSentence(out.reason) + QStringLiteral(" Then tender again."),
                        QStringLiteral("Storage Error"));
  case CardRecordOutcome::Kind::Failed:
    return failedNotice(out.reason, QStringLiteral("Failed"));
  case CardRecordOutcome::Kind::MovedOn:
    return SaleNotice{out.reason, QStringLiteral("Sale Settled Elsewhere"), QStringLiteral("error")};
  }
  return std::nullopt;
}

} // namespace sale_posting

QString PostOutcome::keptBecause() const {
  if (kind == Kind::SignedOut)
    return QStringLiteral("The back office no longer accepts this terminal's sign-in (") + reason + QLatin1Char(')');
  if (answeredWithoutInvoice)
    return said.isEmpty() ? QStringLiteral("The back office answered without naming an invoice")
                          : QStringLiteral("The back office answered without naming an invoice (it said: \"") + said +
                                QStringLiteral("\")");
  if (reason.contains(QLatin1String("could not be read"))) return QStringLiteral("The back office's answer could not be read");
  return QStringLiteral("The back office did not answer");
}
