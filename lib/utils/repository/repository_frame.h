#pragma once
// What every back-office call shares: URL building from percent-encoded parts, the per-call header sets
// read from the session store at call time, and the fixed failure rules.
#include "core/json_fwd.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/repository_calls.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace repo {

// How a call reports an error raised while it runs (a refused request is not an error: it comes back as the
// result map).
enum class FailRule {
  ToastRaise,    // toast (message = error text, title "Error", kind "error"), then raise RepositoryError
  ToastNull,     // toast (the call's text and title, or the error's text titled "Error"), complete with null
  Null,          // log, complete with null
  Propagate,     // let the error reach the caller
  Logged,        // log, complete normally with no result
  StoreLogsNull, // hand to storeLogs, complete with null
};

// Runs `call` under `rule`. `what` names the call in the log; `toastMessage`/`toastTitle` replace the error
// text and "Error" for ToastNull.
QCoro::Task<Json> guard(const char *what, FailRule rule, std::function<QCoro::Task<Json>()> call,
                        QString toastMessage = QString(), QString toastTitle = QString());

// Percent-encodes one path segment or query value: everything but A-Z a-z 0-9 - . _ ~ ("+" and "/" too).
// A segment made of dots only cannot be sent safely (URL normalisation would resolve it) and raises.
QString segment(const QString &value);
QString queryValue(const QString &value);
// The value for a URL where an absent (null) value is written as the four letters null.
QString orNull(const QString &value);

// root + path segments joined by "/" (each encoded) + "?" + encoded query pairs, in the given order.
// A query value that is a null QString is written as "null"; pass QStringLiteral("") for an empty value.
struct Query {
  QList<QPair<QString, QString>> items;
  Query &add(const QString &name, const QString &value) {
    items.append({name, value});
    return *this;
  }
};
QString buildUrl(const QString &root, const QStringList &segments, const Query &query = {});

// Options of a POST or PUT: its header set, and whether its body stays out of the log.
RequestOptions options(HeaderList headers, bool secretBody = false);
// Options of a GET: the context that owns the request and its header set.
GetOptions getOptions(QObject *context, HeaderList headers);
// The same for a call a cashier waits on, with its own deadline from sending to the last byte
// (call_deadlines.h): past it the call fails at once as not answered.
RequestOptions options(HeaderList headers, std::chrono::milliseconds deadline, bool secretBody = false);
GetOptions getOptions(QObject *context, HeaderList headers, std::chrono::milliseconds deadline);

// Session values for headers.
QString cookieText();   // "full_name={fname}; sid={sid}; system_user=yes; user_id={uid}; user_image="
QString nobodyCookieText(); // the cookie text with no user: each value the four letters null
QString bearerValue();  // the stored "token" as stored ("" when none)
QString storedTenant(); // Preferences tenant, "" when none

// Per-call header sets.
// The sets of the calls made before sign-in send no session credentials: the cookie of nobody and no
// Authorization (not even the transport's default one).
HeaderList signInSet();                          // tenant (stored), Cookie of nobody
HeaderList tenantCheckSet(const QString &tenant); // tenant (given), Cookie of nobody
HeaderList registrationSet();                    // tenant, Content-Type, Cookie of nobody
HeaderList commonSet();                          // Cookie, Authorization

// The saved warehouse of the current user ({"id", "name"}) or null.
Json savedWarehouse();
// Its id / name as text; a null QString when there is no warehouse or no such member.
QString savedWarehouseId();
QString savedWarehouseName();

// For the calls that work on one store's records (its catalogue and stock, drawers and safe, counts, invoices):
// the saved warehouse's id or name. Without one (none saved, or an empty or "null" value) nothing is sent: the
// call raises RepositoryError with noStoreText(what) (repository_calls.h; `what` says what could not be done).
QString requiredWarehouseId(const QString &what);
QString requiredWarehouseName(const QString &what);
// The same check for a store the caller names (the catalogue of the store the back office names for this device,
// downloaded before it becomes the terminal's): `id` when it names a store, else RepositoryError as above.
QString requiredStoreId(const QString &id, const QString &what);

} // namespace repo
