/*
 * Builds the parts that every back-office call is made of: percent-encoded URLs, header sets read
 * from the session store at call time, the saved warehouse's id and name with checks that a store
 * is set, and the cashier-facing wording of a failure. guard awaits a call's coroutine. When the
 * call throws, guard keeps the exception, turns it into text with errorText, and then logs,
 * toasts, rethrows or completes with null, as its FailRule says. Each header function reads the
 * store every time it is called, so a set built after sign-in carries that session's values. The
 * failure helpers compare a failure's transportError with NetworkHttp's own texts using ==, so
 * only an exact match counts.
 */
#include "utils/repository/repository_frame.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/customer/get_all_store_model.h"
#include "core/navigator.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/repository/rudido_network_repository.h"

#include <QUrl>
#include <QtDebug>

// The message is stored as UTF-8 through toStdString, and message() reads it back with fromUtf8,
// so non-ASCII text comes back unchanged.
RepositoryError::RepositoryError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace repo {

namespace {

// With no Notifier instance nothing is shown; the guard rules that toast still log and then raise
// or complete with null.
void toast(const QString &message, const QString &title) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, title, QStringLiteral("error"));
}

// Both the exclude and include sets are empty, so only QUrl's unreserved characters (letters,
// digits, - . _ ~) stay as they are; all else becomes %XX of its UTF-8 bytes. For example "a b/c+"
// becomes "a%20b%2Fc%2B". The output is plain ASCII, so fromLatin1 reads it exactly.
QString encode(const QString &value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArray(), QByteArray()));
}

// A session value for the cookie: its text form, or the four letters null when it is not stored.
QString cookiePart(const char *key) {
  // A value the store holds as JSON null is written as null; any other value goes through
  // json::text.
  const Json value = dataStorages().read(QString::fromLatin1(key));
  if (value.is_null()) return QStringLiteral("null");
  return json::text(value);
}

// bearerValue returns a null QString only when no token is stored, and then the header is left
// out. A stored token whose text is null comes back as "", so that case still sends an empty
// Authorization header.
void appendAuthorization(HeaderList &headers) {
  const QString bearer = bearerValue();
  if (!bearer.isNull()) headers.append({QStringLiteral("Authorization"), bearer});
}

} // namespace

// Rethrowing is the only way to find the type behind an exception_ptr. A null pointer gives a null
// QString. Anything that does not derive from std::exception gives "Unknown error".
QString errorText(std::exception_ptr e) {
  if (!e) return QString();
  try {
    std::rethrow_exception(e);
  } catch (const RepositoryError &error) {
    return error.message();
  } catch (const std::exception &error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

// co_await may not appear inside a catch handler, so the handler only keeps the exception, and all
// handling (toasts, logs, the storeLogs await) runs after the try block. Control only gets past
// the try when the call threw, so failure is never null below.
QCoro::Task<Json> guard(const char *what, FailRule rule, std::function<QCoro::Task<Json>()> call,
                        QString toastMessage, QString toastTitle) {
  std::exception_ptr failure;
  try {
    co_return co_await call();
  } catch (...) {
    failure = std::current_exception();
  }
  // The text is worked out once and shared by every rule, including Propagate, which does not use
  // it.
  const QString text = errorText(failure);
  switch (rule) {
  case FailRule::Propagate:
    // The original exception goes on with its own type. Nothing is logged or toasted, so the
    // caller has to report it.
    std::rethrow_exception(failure);
  case FailRule::ToastRaise:
    qCWarning(lcBackOffice).noquote() << what << "catch==>" << text;
    toast(text, QStringLiteral("Error"));
    // Whatever type was thrown, the caller gets a RepositoryError whose what() is the same text
    // that was toasted.
    throw RepositoryError(text);
  case FailRule::ToastNull:
    qCWarning(lcBackOffice).noquote() << what << "catch==>" << text;
    // An empty toastMessage falls back to the error's text, and an empty toastTitle falls back to
    // "Error".
    toast(toastMessage.isEmpty() ? text : toastMessage, toastTitle.isEmpty() ? QStringLiteral("Error") : toastTitle);
    co_return Json();
  case FailRule::Null:
  // Null and Logged behave the same here: both log and complete with null Json.
  case FailRule::Logged:
    qCWarning(lcBackOffice).noquote() << what << "failed:" << text;
    co_return Json();
  case FailRule::StoreLogsNull:
    qCWarning(lcBackOffice).noquote() << what << "failed:" << text;
    // The bool that storeLogs returns is ignored; the call completes with null whatever it says.
    co_await RudIdoNetworkRepository::storeLogs(nullptr);
    co_return Json();
  }
  // Reached only by a FailRule value outside the listed cases.
  co_return Json();
}

// A null value becomes the text null before the dots check. ".." raises, but "..a" passes (two
// dots against three characters). An empty but non-null value passes and gives an empty segment,
// so buildUrl would write "a//b".
QString segment(const QString &value) {
  const QString v = value.isNull() ? QStringLiteral("null") : value;
  if (!v.isEmpty() && v.count(QLatin1Char('.')) == v.size())
    throw RepositoryError(QStringLiteral("Invalid value in a request path"));
  return encode(v);
}

// A null value is sent as null, while an empty one stays empty ("name=").
QString queryValue(const QString &value) { return encode(orNull(value)); }

QString orNull(const QString &value) { return value.isNull() ? QStringLiteral("null") : value; }

QString buildUrl(const QString &root, const QStringList &segments, const Query &query) {
  QStringList encoded;
  encoded.reserve(segments.size());
  for (const QString &s : segments) encoded.append(segment(s));
  QString url = root + encoded.join(QLatin1Char('/'));
  if (!query.items.isEmpty()) {
    QStringList pairs;
    for (const auto &[name, value] : query.items) pairs.append(encode(name) + QLatin1Char('=') + queryValue(value));
    url += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
  }
  return url;
}

// Each value is read at the moment of the call, so a header built after sign-in or a change of
// user carries the new session. user_image is always empty.
QString cookieText() {
  return QStringLiteral("full_name=") + cookiePart(session_keys::fname) + QStringLiteral("; sid=") +
         cookiePart(session_keys::sid) + QStringLiteral("; system_user=yes; user_id=") + cookiePart(session_keys::uid) +
         QStringLiteral("; user_image=");
}

QString nobodyCookieText() {
  return QStringLiteral("full_name=null; sid=null; system_user=yes; user_id=null; user_image=");
}

// There are three outcomes: a null QString when no token is stored, so no header is sent; "" when
// the token's text is null; otherwise the text as stored, with no prefix added here.
QString bearerValue() {
  const Json token = dataStorages().read(QString::fromLatin1(session_keys::token));
  if (token.is_null()) return QString();
  const QString text = json::text(token);
  return text.isNull() ? QStringLiteral("") : text;
}

// With no tenant preference the header is still sent, with an empty value.
QString storedTenant() { return Preferences::getTenant().value_or(QStringLiteral("")); }

// The calls made before a user signs in (tenant and device checks, warehouse look-up, the sign-in itself) carry
// no credentials of an earlier session: the cookie of nobody, and a null Authorization, which also removes the
// transport's default one.
HeaderList signInSet() {
  return {{QStringLiteral("tenant"), storedTenant()},
          {QStringLiteral("Cookie"), nobodyCookieText()},
          {QStringLiteral("Authorization"), QString()}};
}

// A null tenant is sent as an empty value, not as the text null the way cookie values are.
HeaderList tenantCheckSet(const QString &tenant) {
  return {{QStringLiteral("tenant"), tenant.isNull() ? QStringLiteral("") : tenant},
          {QStringLiteral("Cookie"), nobodyCookieText()},
          {QStringLiteral("Authorization"), QString()}};
}

HeaderList registrationSet() {
  return {{QStringLiteral("tenant"), storedTenant()},
          {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
          {QStringLiteral("Cookie"), nobodyCookieText()},
          {QStringLiteral("Authorization"), QString()}};
}

// No tenant header here. Authorization is left out entirely when no token is stored (see
// appendAuthorization).
HeaderList commonSet() {
  HeaderList h{{QStringLiteral("Cookie"), cookieText()}};
  appendAuthorization(h);
  return h;
}

Json savedWarehouse() { return getSavedWareHouseJson(); }

// A missing warehouse and a missing id both give a null QString, which namesStore rejects because
// trimming it leaves it empty.
QString savedWarehouseId() {
  const auto wh = getSavedWareHouse();
  if (!wh || !wh->id) return QString();
  return *wh->id;
}

QString savedWarehouseName() {
  const auto wh = getSavedWareHouse();
  if (!wh || !wh->name) return QString();
  return *wh->name;
}

// The check trims first, so " null " and "   " are rejected too. The comparison is case-sensitive:
// "NULL" counts as a store.
bool namesStore(const QString &id) { return !id.trimmed().isEmpty() && id.trimmed() != QLatin1String("null"); }

QString noStoreText(const QString &what) {
  // Short enough for a notice's two lines.
  return QStringLiteral("No store is set for this terminal: %1. Choose one in Settings > Warehouse or sign in again.")
      .arg(what);
}

// On success the id is returned as given, not trimmed.
QString requiredStoreId(const QString &id, const QString &what) {
  if (!namesStore(id)) throw RepositoryError(noStoreText(what));
  return id;
}

QString requiredWarehouseId(const QString &what) { return requiredStoreId(savedWarehouseId(), what); }

// The id must name a store as well as the name, so a saved name whose id is missing or "null"
// still raises.
QString requiredWarehouseName(const QString &what) {
  const QString name = savedWarehouseName();
  if (!namesStore(savedWarehouseId()) || !namesStore(name)) throw RepositoryError(noStoreText(what));
  return name;
}

// Any field not set here keeps RequestOptions' default; the overloads with a deadline build on
// this one and only add it.
RequestOptions options(HeaderList headers, bool secretBody) {
  RequestOptions o;
  o.headers = std::move(headers);
  o.secretBody = secretBody;
  return o;
}

// context and headers are the only fields set; the rest keep GetOptions' defaults.
GetOptions getOptions(QObject *context, HeaderList headers) {
  GetOptions o;
  o.context = context;
  o.header.headers = std::move(headers);
  return o;
}

RequestOptions options(HeaderList headers, std::chrono::milliseconds deadline, bool secretBody) {
  RequestOptions o = options(std::move(headers), secretBody);
  o.deadline = deadline;
  return o;
}

GetOptions getOptions(QObject *context, HeaderList headers, std::chrono::milliseconds deadline) {
  GetOptions o = getOptions(context, std::move(headers));
  o.header.deadline = deadline;
  return o;
}

// The task goes to startTask and is not awaited, so the call that starts it goes on with the
// header set it builds right now.
void startHeaderRefresh() { startTask(NetworkHttp::setDynamicHeader(), "setDynamicHeader"); }

QString certificateRefusedText() { return NetworkHttp::certificateRefusedText(); }

QString tooLargeText() { return NetworkHttp::tooLargeText(); }

QString plainHttpText() { return NetworkHttp::plainHttpText(); }

// Words come only from a refusal that carries a status. The reply's message is preferred. Failing
// that, transportError is used, unless it is the transport's text for a refusal without a message.
// The text is neutralised and its whitespace collapsed. A 121-character result keeps its first 119
// characters plus an ellipsis, so at most 120 come back.
QString backOfficeWords(const BackOfficeFailure &failure) {
  if (failure.kind != BackOfficeFailure::Kind::Refused || !failure.status) return QString();
  // Its reply's "message" (which the transport hands over as the error text when the reply itself is not kept).
  const QString &transport = failure.transportError;
  const QString message = !failure.message.isEmpty() ? failure.message
                          : transport != NetworkHttp::refusedWithoutMessageText() ? transport
                                                                                  : QString();
  const QString said = shown_text::neutralised(message).simplified();
  return said.size() > 120 ? said.left(119) + QChar(0x2026) : said;
}

// An answered call gives false, and so does an empty cause. The three causes of a call that never
// left give false too. Any other transport text (a receive timeout, a reply that was too large or
// stopped) gives true.
bool mayHaveBeenDone(const BackOfficeFailure &failure) {
  if (failure.answered()) return false;
  const QString &cause = failure.transportError;
  return !cause.isEmpty() && cause != NetworkHttp::certificateRefusedText() && cause != NetworkHttp::plainHttpText() &&
         cause != NetworkHttp::connectTimeoutText();
}

// Transport texts are checked before the kind, so a too-large reply is worded as such even when
// the kind is Refused. The too-large text gets a full stop added; the certificate and plain-HTTP
// texts are returned as they are.
QString failureCause(const BackOfficeFailure &failure) {
  const QString &transport = failure.transportError;
  // The peer answered in each of these: not worded as an outage.
  if (transport == NetworkHttp::tooLargeText()) return transport + QLatin1Char('.');
  if (transport == NetworkHttp::certificateRefusedText() || transport == NetworkHttp::plainHttpText()) return transport;
  if (transport == NetworkHttp::noNetworkText())
    return QStringLiteral("The back office could not be reached: check this terminal's network connection.");
  // Silent, or a reply that began and never ended (or came a byte at a time): no whole answer by the deadline.
  if (transport == NetworkHttp::receiveTimeoutText() || transport == NetworkHttp::connectTimeoutText())
    return QStringLiteral("The back office did not answer in time.");
  switch (failure.kind) {
  case BackOfficeFailure::Kind::Unreadable: return QStringLiteral("The back office's reply could not be read.");
  case BackOfficeFailure::Kind::Refused: {
    if (!failure.status) break;
    const int status = *failure.status;
    // 429 is tested before >= 500. For example 429 gives the busy sentence, 503 gives "failed to
    // answer (status 503)" and 404 gives "refused the request (status 404)".
    QString text = status == 429   ? QStringLiteral("The back office is too busy to answer (status 429): try again shortly.")
                   : status >= 500 ? QStringLiteral("The back office failed to answer (status %1).").arg(status)
                                   : QStringLiteral("The back office refused the request (status %1).").arg(status);
    const QString said = backOfficeWords(failure);
    // Its words end the sentence: a stop after them, unless they end with one of their own.
    if (!said.isEmpty()) {
      // For example, said "Out of stock" gives ... It said: "Out of stock". while said "Done."
      // adds no stop. A cut text ends in an ellipsis and so counts as already stopped.
      const QChar last = said.back();
      const bool stopped = last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?') ||
                           last == QChar(0x2026);
      text += QStringLiteral(" It said: \"") + said + QStringLiteral("\"") + (stopped ? QString() : QStringLiteral("."));
    }
    return text;
  }
  case BackOfficeFailure::Kind::NoReply: break;
  }
  // Reached by NoReply and by a Refused failure that has no status.
  return QStringLiteral("The back office did not answer.");
}

} // namespace repo
