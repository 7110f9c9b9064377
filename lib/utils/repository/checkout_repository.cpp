#include "utils/repository/checkout_repository.h"
#include "core/json.h"
#include "core/log.h"
#include "core/task.h"

#include "utils/network_http/network_http.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/invoice_post_replies.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <type_traits>

namespace {

using namespace std::chrono_literals;

// The back office's silence towards the invoice call, for the life of the process. Trivially destructible on
// purpose: a registration that ends during the process's static destruction still finds it whole, and it owns
// no callback into an object that may already be gone.
struct Silence {
  bool silent = false;
  bool checking = false;
  quint64 generation = 0; // bumped when forgotten: a check still under way then changes nothing
  std::chrono::milliseconds every = 5s;
  QTimer *timer = nullptr; // made on first use, on the UI thread, a child of the application object
  const CheckoutRepository::SilenceCheckRegistration *check = nullptr; // owned by what registered it
};
static_assert(std::is_trivially_destructible_v<Silence>);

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
  // A copy: the registration may end while this check runs.
  const CheckoutRepository::SilenceCheckFn check = silence().check ? silence().check->check() : nullptr;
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
    s.timer = new QTimer(QCoreApplication::instance());
    // Gone with the application: a later silence makes another.
    QObject::connect(s.timer, &QObject::destroyed, [] { silence().timer = nullptr; });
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
  const Reply<PostedInvoice> posted = invoice_post_replies::read(result, clientReference);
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

CheckoutRepository::SilenceCheckRegistration::SilenceCheckRegistration(SilenceCheckFn check) : m_check(std::move(check)) {
  silence().check = this;
}

CheckoutRepository::SilenceCheckRegistration::~SilenceCheckRegistration() {
  if (silence().check == this) silence().check = nullptr;
}

void CheckoutRepository::setSilenceCheckInterval(std::chrono::milliseconds interval) { silence().every = interval; }

void CheckoutRepository::forgetSilence() {
  Silence &s = silence();
  s.silent = false;
  s.checking = false;
  ++s.generation;
  if (s.timer) s.timer->stop();
}
