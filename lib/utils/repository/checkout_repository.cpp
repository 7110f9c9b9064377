#include "utils/repository/checkout_repository.h"
#include "core/json.h"
#include "core/log.h"
#include "core/task.h"

#include "utils/network_http/network_http.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QDebug>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The back office's silence towards the invoice call, for the life of the process.
struct Silence {
  bool silent = false;
  bool checking = false;
  quint64 generation = 0; // bumped when forgotten: a check still under way then changes nothing
  std::chrono::milliseconds every = 5s;
  QTimer *timer = nullptr; // made on first use, on the UI thread; lives as long as the process
  std::function<QCoro::Task<CheckoutRepository::SilenceCheck>()> check;
};

Silence &silence() {
  static Silence s;
  return s;
}

void endSilence(const char *why) {
  Silence &s = silence();
  if (s.silent)
    qCInfo(lcBackOffice).noquote() << QStringLiteral("The invoice call answers again (%1): sales are posted")
                                          .arg(QLatin1String(why));
  s.silent = false;
  if (s.timer) s.timer->stop();
}

QCoro::Task<void> checkOnce(quint64 generation) {
  using Found = CheckoutRepository::SilenceCheck;
  silence().checking = true;
  // A copy: the check set may change while this one runs.
  const std::function<QCoro::Task<Found>()> check = silence().check;
  const Found found = check ? co_await check() : Found::NothingKept;
  Silence &s = silence();
  if (s.generation != generation) co_return;
  s.checking = false;
  if (found == Found::Answered) endSilence("the upload of a kept sale");
  else if (found == Found::NothingKept) endSilence("no kept sale to upload: the next sale's post asks");
}

void startSilence() {
  Silence &s = silence();
  if (!s.silent)
    qCWarning(lcBackOffice).noquote() << "The invoice call got no answer within its deadline: sales are kept on this"
                                         " terminal until the upload of the oldest kept sale is answered";
  s.silent = true;
  if (!s.timer) {
    s.timer = new QTimer();
    QObject::connect(s.timer, &QTimer::timeout, s.timer, [] {
      Silence &now = silence();
      if (now.silent && !now.checking) startTask(checkOnce(now.generation), "invoice call check");
    });
  }
  s.timer->start(int(s.every.count()));
}

} // namespace

QCoro::Task<Reply<PostedSale>> CheckoutRepository::postInvoice(KeptValue invoice, QString clientReference) {
  Json body(invoice);
  body["client_reference"] = clientReference.toStdString();
  const Json result = co_await NetworkRepository::createInvoice(nullptr, body, call_deadlines::invoice);
  const Reply<PostedInvoice> posted = card_flow_replies::readPostedInvoice(result, clientReference);
  if (!posted && posted.failure().kind == BackOfficeFailure::Kind::NoReply &&
      posted.failure().transportError == NetworkHttp::lateReplyText())
    startSilence();
  else if (posted || posted.failure().status)
    endSilence("an invoice post");
  if (!posted) co_return posted.failure();
  co_return PostedSale{KeptValue(posted->invoice), posted->status};
}

QCoro::Task<Reply<Accepted>> CheckoutRepository::recordCardTransaction(QString deviceId, QString invoiceId,
                                                                       QString modeOfPaymentId, KeptValue details) {
  const Json reply = co_await RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(
      nullptr, deviceId, invoiceId, modeOfPaymentId, Json(details));
  co_return card_flow_replies::readTransactionRecorded(reply);
}

bool CheckoutRepository::invoiceCallSilent() { return silence().silent; }

void CheckoutRepository::setSilenceCheck(std::function<QCoro::Task<SilenceCheck>()> check) {
  silence().check = std::move(check);
}

void CheckoutRepository::setSilenceCheckInterval(std::chrono::milliseconds interval) { silence().every = interval; }

void CheckoutRepository::forgetSilence() {
  Silence &s = silence();
  s.silent = false;
  s.checking = false;
  ++s.generation;
  if (s.timer) s.timer->stop();
}
