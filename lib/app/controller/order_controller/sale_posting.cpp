#include "app/controller/order_controller/sale_posting.h"

#include "app/model/customer/get_all_store_model.h"
#include "app/model/order_model/checkout_records.h"
#include "core/shown_text.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/invoice_repository.h"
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

// The answers are noted in the record without stopping on a failed write (the record logs it): the step
// before stays on disk, a POST or card record "sent" with no answer, and that is asked about again by the
// sale's reference before anything goes a second time.
QCoro::Task<PostOutcome> postInvoice(SaleRecord sale, KeptValue body, bool byLookUp) {
  PostOutcome out;
  // Nothing is posted whose payments are not the money taken.
  if (const std::optional<QString> why = SaleRecord::unbalanced(body)) {
    out.kind = PostOutcome::Kind::NotBalanced;
    out.reason = QStringLiteral("The invoice was not sent: ") + *why + QLatin1Char('.');
    out.record = sale;
    co_return out;
  }
  // Written before it goes, unless the record already says this very body was sent.
  const bool noted = sale.invoiceUnknown() && sale.invoice() == body;
  const int fullBefore = disk_space::fullCount();
  if (!noted && !sale.beginPost(body)) {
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
        sale.noteMismatch(posted->invoice, *differs);
        out.record = sale;
        co_return out;
      }
    }
    out.kind = PostOutcome::Kind::Made;
    out.madeNow = posted->status != 409;
    sale.noteMade(posted->invoice, byLookUp && out.madeNow);
    out.record = sale;
    co_return out;
  }
  const BackOfficeFailure &f = posted.failure();
  const std::optional<int> status = f.status;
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
  } else if (status == 409) {
    out.kind = PostOutcome::Kind::HeldUnread;
    out.reason = repo::failureCause(f);
    sale.noteHeldUnread();
  } else if (!status || *status >= 500 || *status == 408 || *status == 429) {
    out.kind = PostOutcome::Kind::Passing;
    out.reason = failureReason(f, QStringLiteral("The back office did not answer."));
  } else {
    out.kind = PostOutcome::Kind::Refused;
    out.reason = failureReason(f, QString());
    // Refused at the checkout, the money is still in the cashier's hands there; refused when the list asked, the
    // sale keeps it until it is posted or handed back.
    sale.noteRefused(out.reason, !byLookUp);
  }
  out.record = sale;
  co_return out;
}

QCoro::Task<CardRecordOutcome> recordCard(SaleRecord sale, QString invoiceId, QString modeOfPaymentId, KeptValue details,
                                          bool sentBefore) {
  CardRecordOutcome out;
  if (sentBefore) {
    // Sent before without a clear answer: the invoice's payments say whether the back office holds it.
    const std::optional<bool> held = co_await InvoiceRepository::holdsCardRecord(
        nullptr, invoiceId, modeOfPaymentId, checkout_records::transactionResultOf(details));
    if (!held) {
      out.kind = CardRecordOutcome::Kind::Unknown;
      out.reason = QStringLiteral("The card may already be recorded on the invoice, and the back office did not say.");
      out.record = sale;
      co_return out;
    }
    if (*held) {
      qCInfo(lcSalePosting) << "the card is already on the invoice: not sent again";
      sale.noteCardRecorded(modeOfPaymentId);
      out.kind = CardRecordOutcome::Kind::AlreadyThere;
      out.record = sale;
      co_return out;
    }
  }
  // Marked before it goes: a record whose answer is lost is looked for, never sent twice.
  const int fullBefore = disk_space::fullCount();
  if (!sale.beginCardRecord(modeOfPaymentId)) {
    out.kind = CardRecordOutcome::Kind::NotWritten;
    out.reason = disk_space::explained(QStringLiteral("The card's record could not be noted on this terminal, so it was"
                                                      " not sent"),
                                       fullBefore) +
                 QLatin1Char('.');
    out.record = sale;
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
    out.record = sale;
    co_return out;
  }
  sale.noteCardRecorded(modeOfPaymentId);
  out.kind = CardRecordOutcome::Kind::Recorded;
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

} // namespace sale_posting

QString PostOutcome::keptBecause() const {
  if (answeredWithoutInvoice)
    return said.isEmpty() ? QStringLiteral("The back office answered without the invoice")
                          : QStringLiteral("The back office answered without the invoice (it said: \"") + said +
                                QStringLiteral("\")");
  if (reason.contains(QLatin1String("could not be read"))) return QStringLiteral("The back office's answer could not be read");
  return QStringLiteral("The back office did not answer");
}
