/*
 * Implements the singleton repository's back-office calls: sign-in and device checks, catalogue
 * and settings, customers and promotions, invoices and refunds, the cash drawers and safe, and
 * stock counts, plus hand-offs to the payment terminal. Each call runs its body inside repo::guard
 * with a FailRule that decides whether a failure is toasted, raised, logged or turned into null.
 * Inside, the body builds its URL with repo::buildUrl, picks a header set (signInSet before
 * sign-in, commonSet after), sets options such as a deadline or a secret body, and awaits
 * NetworkHttp. Many calls first start a header refresh without waiting. Store-bound calls resolve
 * the saved warehouse before anything is sent, so a missing store raises RepositoryError under
 * that call's rule.
 */
#include "utils/repository/rudido_network_repository.h"
#include "core/log.h"
#include "core/json.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/app_constants.h"
#include "utils/environment.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/repository_frame.h"

#include <QtDebug>
#include <cmath>

using repo::FailRule;
using repo::getOptions;
using repo::options;

namespace {

// Used for query values where an absent value must go as empty, because queryValue writes a null
// QString as the text null.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

QString cashRoot() { return ApiAppConstants::apiEndPointCASHMANAGEMENT(); }

// Invoice list: the qualified column names of the list view.
QString qualified(const QString &column) {
  // For example qualified("name") gives `tabPOS Invoice`.`name`; the backticks quote the table
  // name, which contains a space.
  return QStringLiteral("`tabPOS Invoice`.`") + column + QStringLiteral("`");
}

// Built once, on the first call; its order is the order of the requested fields.
const QStringList &invoiceListColumns() {
  static const QStringList columns{
      "name", "total_qty", "posting_date", "owner", "creation", "modified", "modified_by", "_user_tags",
      "_comments", "_assign", "_liked_by", "docstatus", "parent", "parenttype", "parentfield", "idx", "total",
      "net_total", "total_taxes_and_charges", "discount_amount", "grand_total", "rounding_adjustment",
      "rounded_total", "total_advance", "outstanding_amount", "paid_amount", "change_amount", "write_off_amount",
      "status", "title", "customer", "customer_name", "base_grand_total", "due_date", "company", "currency",
      "is_return", "_seen", "party_account_currency"};
  return columns;
}

// A picked date text: empty, or the four letters null when the picker was closed without a choice.
bool datePicked(const QString &date) { return !date.isEmpty() && date != QLatin1String("null"); }

// Serialises to one line of text, used as the value of a form field.
QString compact(const Json &j) { return QString::fromUtf8(json::dump(j)); }

// A decimal read from text or a number; 0 when it is neither.
double amountOf(const Json &v) {
  // Numbers are read as double. Text is trimmed and parsed, so "12.50 " gives 12.5. Unparsable
  // text, a non-finite parse, null, bool and objects all give 0.
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return 0;
}

// A refund line's quantity as it was written: whole units as a whole number, a fraction as a decimal (never
// cut to its whole units); a numeric text as its number, anything else 0.
Json quantityOf(const Json &v) {
  // Integers pass through unchanged. Anything else goes through amountOf: 2.0 and "2" become the
  // integer 2, "1.5" stays 1.5, and null or "abc" become the integer 0. The 1e15 bound keeps the
  // qint64 conversion exact.
  if (v.is_number_integer() || v.is_number_unsigned()) return v;
  const double d = amountOf(v);
  if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15) return Json(qint64(d));
  return Json(d);
}

} // namespace

// A function-local static, created on first use; C++ makes that first initialisation thread-safe.
RudIdoNetworkRepository &RudIdoNetworkRepository::instance() {
  static RudIdoNetworkRepository repository;
  return repository;
}

// ---------------------------------------------------------------- sign-in and devices

QCoro::Task<Json> RudIdoNetworkRepository::verifyTenant(QObject *context, QString tenant) {
  // Parameters are taken by value, so this coroutine's frame owns them. The [&] lambda refers into
  // that frame, which stays alive while guard awaits the lambda's task. Under Null any failure
  // comes back as null Json. The given tenant is sent, not the stored one.
  co_return co_await repo::guard("verifyTenant", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointTenant(), {QStringLiteral("tenant-info")});
    RequestOptions o = options(repo::tenantCheckSet(tenant));
    o.bodyOnFailure = true; // a refusal of the tenant is told apart from another peer's error page by its body
    co_return co_await NetworkHttp::getHttpMethod1(context, std::move(o), url);
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::connectDevice(QString deviceId) {
  // This logs under the name "verifyDeviceId", the same as its caller, so the failure lines of the
  // two calls cannot be told apart. A device id made only of dots raises in buildUrl, and under
  // Null that gives null.
  co_return co_await repo::guard("verifyDeviceId", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(),
                                       {QStringLiteral("devices"), QStringLiteral("connect-device"), deviceId});
    GetOptions o = getOptions(nullptr, repo::signInSet());
    // The body of a refusal is kept, so verifyDeviceId can log the back office's message.
    o.header.bodyOnFailure = true;
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::verifyDeviceId(QString deviceId) {
  co_return co_await repo::guard("verifyDeviceId", FailRule::Null, [&]() -> QCoro::Task<Json> {
    // connectDevice has its own Null rule, so its failures come back here as null Json, not as
    // exceptions. The reply is the "body" member when there is one, otherwise the whole result.
    const Json result = co_await connectDevice(deviceId);
    const Json &reply = result.contains("body") ? result["body"] : result;
    // Only statusCode 200 passes. Any other code, or a missing one (read as -1), is logged with
    // the reply's message (null when it has none) and gives null.
    if (json::integer(result, "statusCode", -1) != 200) {
      qCDebug(lcBackOffice).noquote() << "Device ID verification failed: " + json::str(reply, "message", QStringLiteral("null"));
      co_return Json();
    }
    // The caller gets only the reply's "data".
    co_return Json(json::at(reply, "data"));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::verifyDeviceCode(QObject *context, QString deviceCode, QString deviceId) {
  co_return co_await repo::guard("verifyDeviceCode", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString root = ApiAppConstants::apiEndPointSetting();
    // The query goes into both the real URL and the logged one, so the two differ only in the code
    // segment.
    const auto query = repo::Query().add(QStringLiteral("device_id"), deviceId);
    const QString url = repo::buildUrl(root, {QStringLiteral("devices"), QStringLiteral("connect"), deviceCode}, query);
    GetOptions o = getOptions(context, repo::signInSet());
    // The registration code is a one-time secret: the log shows the address without it.
    o.header.logUrl = repo::buildUrl(root, {QStringLiteral("devices"), QStringLiteral("connect"), QStringLiteral("<redacted>")}, query);
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::verifyOpenProducts(QObject *context, QString password, QString productId,
                                                              QString userName) {
  // ToastNull with no text of its own, so the toast shows the error's text under "Error" and the
  // call completes with null.
  co_return co_await repo::guard("verifyOpenProducts", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url =
        repo::buildUrl(ApiAppConstants::apiEndPointAuth(), {QStringLiteral("auth"), QStringLiteral("verify-open-product")});
    Json body = Json::object();
    body["productId"] = productId.toStdString();
    body["username"] = userName.toStdString();
    body["userPassword"] = password.toStdString();
    // Only the URL and product id are logged; the body carries the password and goes out with
    // secretBody set.
    qCInfo(lcBackOffice).noquote() << "verifyOpenProducts" << url << "product" << productId;
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::lookup, true));
  });
}

// ---------------------------------------------------------------- catalogue and settings

QCoro::Task<Json> RudIdoNetworkRepository::getItemsList(QObject *context, int start, std::optional<QString> store) {
  // With a store given, that id must name a store; otherwise the saved warehouse's id is required.
  // Either way a missing store raises before the request, and ToastRaise then toasts and raises it
  // to the caller. Pages hold at most 200 items, starting at the given offset.
  co_return co_await repo::guard("getItemsList", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString what = QStringLiteral("the catalogue cannot be loaded");
    const QString warehouseId = store ? repo::requiredStoreId(*store, what) : repo::requiredWarehouseId(what);
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCatalogs(), {QStringLiteral("items"), QStringLiteral("mobile-app")},
                                       repo::Query()
                                           .add(QStringLiteral("variants"), QStringLiteral("true"))
                                           .add(QStringLiteral("warehouse_id"), warehouseId)
                                           .add(QStringLiteral("limit"), QStringLiteral("200"))
                                           .add(QStringLiteral("start"), QString::number(start))
                                           .add(QStringLiteral("sync"), QStringLiteral("true")));
    GetOptions o = getOptions(context, repo::commonSet());
    o.processIndicator1 = false;
    o.header.size = ReplySize::Page;
    o.header.group = QString::fromLatin1(kCatalogueRequests);
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::gteAllAItemsGroup() {
  // Propagate: the caller gets the original exception, with no log or toast. There is no context
  // and no deadline of its own.
  co_return co_await repo::guard("gteAllAItemsGroup", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCatalogs(), {QStringLiteral("item-groups")});
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(nullptr, repo::commonSet()));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::updateProductNotes(QString itemId, QString notes) {
  // itemId is an encoded path segment; the notes go in a JSON body with no deadline of its own.
  co_return co_await repo::guard("updateProductNotes", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url =
        repo::buildUrl(ApiAppConstants::apiEndPointCatalogs(), {QStringLiteral("items"), itemId, QStringLiteral("notes")});
    Json body = Json::object();
    body["notes"] = notes.toStdString();
    co_return co_await NetworkHttp::postHttpMethod(nullptr, body, url, options(repo::commonSet()));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getRewards(QObject *context, int page) {
  // Only the page number varies; the lookup deadline bounds the wait for the cashier.
  co_return co_await repo::guard("getRewards", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("springbig-rewards")},
                                       repo::Query().add(QStringLiteral("page"), QString::number(page)));
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getPaymentTerminals(QObject *context) {
  // The header refresh starts before the store check, so it has begun even when the call then
  // raises for want of a store.
  co_return co_await repo::guard("getPaymentTerminals", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString warehouseId = repo::requiredWarehouseId(QStringLiteral("the payment terminals cannot be loaded"));
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("payment-hardware"), QStringLiteral("formatted")},
                                       repo::Query()
                                           .add(QStringLiteral("is_printer"), QStringLiteral("false"))
                                           .add(QStringLiteral("warehouse_id"), warehouseId));
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet()));
  });
}

// ---------------------------------------------------------------- customers and promotions

QCoro::Task<Json> RudIdoNetworkRepository::updateCustomerSpringBigPoints(QObject *context, QString customerId) {
  // Shown in the given view; without one the caller gets the error.
  const FailRule rule = context ? FailRule::ToastRaise : FailRule::Propagate;
  // The rule is chosen before guard runs: with a view the error is toasted and raised, without one
  // it passes to the caller untouched. The body is an empty JSON object and the record deadline
  // applies.
  co_return co_await repo::guard("updateCustomerSpringBigPoints", rule, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCustomer(),
                                       {QStringLiteral("customers"), customerId, QStringLiteral("update-spring-big-points")});
    co_return co_await NetworkHttp::postHttpMethod(context, Json::object(), url, options(repo::commonSet(), call_deadlines::record));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getPromotions(QObject *context) {
  // Under Null a failure gives null promotions with no toast. This uses getHttpMethod1 with
  // RequestOptions, like verifyTenant, and no deadline.
  co_return co_await repo::guard("getPromotions", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url =
        repo::buildUrl(ApiAppConstants::apiEndPointPromotions(), {QStringLiteral("promotions"), QStringLiteral("formatted")});
    co_return co_await NetworkHttp::getHttpMethod1(context, options(repo::commonSet()), url);
  });
}

// ---------------------------------------------------------------- invoices

QCoro::Task<Json> RudIdoNetworkRepository::getPosInvoiceListReply(QObject *context, QString endDate, int pageLength,
                                                                  QString search, QString startDate, QString customerId) {
  // Propagate leaves every failure to getPosInvoiceList's own guard, so nothing is toasted twice.
  // The store's name, not its id, is required here.
  co_return co_await repo::guard("getPosInvoiceList", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    const QString warehouseName = repo::requiredWarehouseName(QStringLiteral("the invoice list cannot be loaded"));
    const QString doctype = QStringLiteral("POS Invoice");
    Json filters = Json::array();
    // Both dates picked give a Between filter. Only one gives >= or <=. None, or the text null
    // from a closed picker, gives no date filter.
    if (datePicked(startDate) && datePicked(endDate)) {
      filters.push_back(Json::array({doctype.toStdString(), "posting_date", "Between",
                                     Json::array({startDate.toStdString(), endDate.toStdString()})}));
    } else if (datePicked(startDate)) {
      filters.push_back(Json::array({doctype.toStdString(), "posting_date", ">=", startDate.toStdString()}));
    } else if (datePicked(endDate)) {
      filters.push_back(Json::array({doctype.toStdString(), "posting_date", "<=", endDate.toStdString()}));
    }
    // The search text is wrapped for a like match: "ABC" becomes "%ABC%". An empty search adds no
    // filter.
    if (!search.isEmpty())
      filters.push_back(Json::array({doctype.toStdString(), "name", "like", QString("%" + search + "%").toStdString()}));
    // The company filter is always added, using getStoreName.
    filters.push_back(Json::array({doctype.toStdString(), "company", "=", getStoreName().toStdString()}));

    Json fields = Json::array();
    // Each column is qualified with its table so the list view's group_by and order_by refer to
    // the same names.
    for (const QString &column : invoiceListColumns()) fields.push_back(qualified(column).toStdString());

    FormFields form;
    // The form always asks for the first page (start "0"), newest first by modified time, grouped
    // by invoice name.
    form.fields = {{QStringLiteral("doctype"), doctype},
                   {QStringLiteral("fields"), compact(fields)},
                   {QStringLiteral("filters"), compact(filters)},
                   {QStringLiteral("order_by"), qualified(QStringLiteral("modified")) + QStringLiteral(" desc")},
                   {QStringLiteral("start"), QStringLiteral("0")},
                   {QStringLiteral("page_length"), QString::number(pageLength)},
                   {QStringLiteral("view"), QStringLiteral("List")},
                   {QStringLiteral("group_by"), qualified(QStringLiteral("name"))},
                   {QStringLiteral("with_comment_count"), QStringLiteral("true")}};

    // A picked date keeps only its first ten characters; an empty or null one is sent as "".
    auto day = [](const QString &date) { return datePicked(date) ? date.left(10) : QStringLiteral(""); };
    // The same search goes out again as query values. Here an empty or null search or customer is
    // sent as "" rather than null.
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(), {QStringLiteral("invoices")},
                                       repo::Query()
                                           .add(QStringLiteral("warehouse"), warehouseName)
                                           .add(QStringLiteral("start"), QStringLiteral("0"))
                                           .add(QStringLiteral("limit"), QString::number(pageLength))
                                           .add(QStringLiteral("search"), nonNull(search))
                                           .add(QStringLiteral("start_date"), day(startDate))
                                           .add(QStringLiteral("end_date"), day(endDate))
                                           .add(QStringLiteral("customer_id"), nonNull(customerId)));
    GetOptions o = getOptions(context, repo::commonSet(), call_deadlines::lookup);
    // The form fields go with the GET as its data.
    o.data = std::move(form);
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getPosInvoiceList(QObject *context, QString endDate, int pageLength,
                                                             QString search, QString startDate, QString customerId) {
  // A reply whose "body" is not an object raises inside this guard, so ToastNull shows
  // error_description (or "Something Went Wrong" when that is empty) and completes with null.
  // Otherwise the caller gets body.result.
  co_return co_await repo::guard("getPosInvoiceList", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    QCoro::Task<Json> asking = getPosInvoiceListReply(context, endDate, pageLength, search, startDate, customerId);
    const Json result = co_await std::move(asking);
    const Json &body = json::at(result, "body");
    if (!body.is_object()) {
      const QString error = json::str(result, "error_description");
      throw RepositoryError(error.isEmpty() ? QStringLiteral("Something Went Wrong") : error);
    }
    co_return Json(json::at(body, "result"));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::fetchInvoicePayments(QObject *context, QString invoiceId) {
  // Returns only the reply's "body". A failure is toasted with the error's text and gives null.
  co_return co_await repo::guard("fetchInvoicePayments", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                       {QStringLiteral("invoices"), invoiceId, QStringLiteral("payments")});
    const Json result = co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
    co_return Json(json::at(result, "body"));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(QObject *context, QString deviceId,
                                                                                  QString invoiceId,
                                                                                  QString modeOfPaymentId,
                                                                                  Json transactionDetails) {
  // ToastRaise: a failure is toasted and raised. transactionDetails is put into the body as given.
  co_return co_await repo::guard("updateInvoicePaymentTransactionDetails", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                       {QStringLiteral("invoices"), invoiceId, QStringLiteral("transaction")});
    Json body = Json::object();
    body["mode_of_payment_id"] = modeOfPaymentId.toStdString();
    body["payment_transaction_details"] = transactionDetails;
    body["device_id"] = deviceId.toStdString();
    // The transaction record of a card payment stays out of the log.
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record, true));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::createInvoiceRefund(QObject *context, QString invoiceId, Json refundLines,
                                                               Json refundPaymentLines, QString clientReference) {
  // Non-array inputs give empty lists. Each payment line keeps only modeOfPaymentId and a numeric
  // amount ("10.00" becomes 10.0). Each item keeps item_code, its quantity and, when present,
  // invoice_item; any other member of a line is dropped.
  co_return co_await repo::guard("createInvoiceRefund", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                       {QStringLiteral("invoices"), invoiceId, QStringLiteral("refund")});
    Json payments = Json::array();
    if (refundPaymentLines.is_array())
      for (const Json &line : refundPaymentLines) {
        Json p = Json::object();
        p["modeOfPaymentId"] = json::at(line, "modeOfPaymentId");
        p["amount"] = amountOf(json::at(line, "amount"));
        payments.push_back(std::move(p));
      }
    Json items = Json::array();
    if (refundLines.is_array())
      for (const Json &line : refundLines) {
        Json i = Json::object();
        i["item_code"] = json::at(line, "item_code");
        // quantityOf keeps fractions: "0.5" is sent as 0.5, "3" as 3.
        i["qty"] = quantityOf(json::at(line, "qty"));
        // The invoice row the units come from, when the line names one.
        if (const Json &row = json::at(line, "invoice_item"); !row.is_null()) i["invoice_item"] = row;
        items.push_back(std::move(i));
      }
    Json body = Json::object();
    body["payment_methods"] = std::move(payments);
    body["refund_items"] = std::move(items);
    // The client reference is left out when empty, not sent as "".
    if (!clientReference.isEmpty()) body["client_reference"] = clientReference.toStdString();
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

// ---------------------------------------------------------------- cash management

QCoro::Task<Json> RudIdoNetworkRepository::getModeOfPayments() {
  // Propagate. The log shows only body.result, but the caller gets the whole result, with the
  // paymentModes deadline.
  co_return co_await repo::guard("getModeOfPayments", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("mode-of-payments"), QStringLiteral("for-mobile")});
    Json result = co_await NetworkHttp::getHttpMethod(url, getOptions(nullptr, repo::commonSet(), call_deadlines::paymentModes));
    qCInfo(lcBackOffice).noquote() << "mode of payment api200==> " + json::logged(json::at(json::at(result, "body"), "result"));
    co_return result;
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getSafeList(QObject *context) {
  // Requires the saved warehouse's id and sends it as the warehouseId query; a missing store
  // raises before any request.
  co_return co_await repo::guard("getSafeList", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString warehouseId = repo::requiredWarehouseId(QStringLiteral("the safe and drawers cannot be loaded"));
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers")},
                                       repo::Query().add(QStringLiteral("warehouseId"), warehouseId));
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

// An empty id asks for safe-drawers itself; any other id asks for safe-drawers/<id>.
QCoro::Task<Json> RudIdoNetworkRepository::getDrawerDetails(QObject *context, QString id) {
  co_return co_await repo::guard("getDrawerDetails", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    QStringList path{QStringLiteral("safe-drawers")};
    if (!id.isEmpty()) path.append(id);
    const QString url = repo::buildUrl(cashRoot(), path);
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getSafeDrawerTransactions(QObject *context, QString id) {
  // A null id is sent in the query as the text null, since queryValue writes it so.
  co_return co_await repo::guard("getSafeDrawerTransactions", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawer-transactions")},
                                       repo::Query().add(QStringLiteral("safe_drawer_id"), id));
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::fetchLastDrawerTransaction(QObject *context, QString id) {
  // This one starts no header refresh. A failure is toasted and gives null.
  co_return co_await repo::guard("fetchLastDrawerTransaction", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), id, QStringLiteral("last-transaction")});
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::getDrawerCloseExpectedAmounts(QObject *context, QString id) {
  // The id is a path segment between safe-drawers and expected-amounts; the lookup deadline
  // applies.
  co_return co_await repo::guard("getDrawerCloseExpectedAmounts", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), id, QStringLiteral("expected-amounts")});
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

// Opening, closing and auditing all use this, so the three send counted rows in the same form.
Json RudIdoNetworkRepository::formatDrawerAmountsForServer(const QList<CashCountRow> &rows) {
  return formatCashAmountLines(rows);
}

QCoro::Task<Json> RudIdoNetworkRepository::openDrawerEntry(QObject *context, QList<CashCountRow> rows, Json drawer) {
  // Under StoreLogsNull a failure is logged, storeLogs is awaited, and the call completes with
  // null; nothing is toasted.
  co_return co_await repo::guard("openDrawerEntry", FailRule::StoreLogsNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), QStringLiteral("cash-in")});
    Json body = Json::object();
    // drawer may be the id itself as a string, or an object carrying safeDrawerId; for example
    // "D1" and {"safeDrawerId": "D1"} send the same value.
    body["safeDrawerId"] = drawer.is_string() ? drawer : Json(json::at(drawer, "safeDrawerId"));
    body["data"] = formatDrawerAmountsForServer(rows);
    body["deviceName"] = "windows";
    body["deviceId"] = getDeviceId().toStdString();
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::closeDrawerEntry(QObject *context, QList<CashCountRow> rows,
                                                            QString drawerId, QString notes) {
  // Like opening, without deviceName and with the cashier's notes; the drawer id is sent as text.
  co_return co_await repo::guard("closeDrawerEntry", FailRule::StoreLogsNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), QStringLiteral("cash-out")});
    Json body = Json::object();
    body["safeDrawerId"] = drawerId.toStdString();
    body["notes"] = notes.toStdString();
    body["data"] = formatDrawerAmountsForServer(rows);
    body["deviceId"] = getDeviceId().toStdString();
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::linkDeviceToDrawer(QObject *context, QString drawerId) {
  // Sends only this terminal's device id. A failure is toasted and gives null.
  co_return co_await repo::guard("linkDeviceToDrawer", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), drawerId, QStringLiteral("link-device")});
    Json body = Json::object();
    body["deviceId"] = getDeviceId().toStdString();
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::cashSkimOrTransferOrAddRemove(QObject *context, bool addOrRemove,
                                                                         QString amount, Json denominations,
                                                                         QString drawerId, bool removeMode,
                                                                         QString safeId, std::optional<bool> transfer) {
  // A missing transfer flag raises inside the guard, so under Null it is only logged and nothing
  // is sent. addOrRemove takes precedence; otherwise true selects cash-transfer and false selects
  // cash-skim.
  co_return co_await repo::guard("cashSkimOrTransferOrAddRemove", FailRule::Null, [&]() -> QCoro::Task<Json> {
    if (!transfer) throw RepositoryError(QStringLiteral("The transfer flag is missing"));
    const QString action = addOrRemove ? QStringLiteral("add-or-remove")
                           : *transfer ? QStringLiteral("cash-transfer")
                                       : QStringLiteral("cash-skim");
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), action});
    Json body = Json::object();
    body["drawer_id"] = drawerId.toStdString();
    body["safe_id"] = safeId.toStdString();
    // The amount is sent as the given text, not converted to a number.
    body["amount"] = amount.toStdString();
    body["remove_mode"] = removeMode;
    body["denominations"] = denominations;
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::cashAudit(QObject *context, QList<CashCountRow> rows, QString id) {
  // The audit sends the counted rows with audit_mode set; under Null a failure only logs.
  co_return co_await repo::guard("cashAudit", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(cashRoot(), {QStringLiteral("safe-drawers"), id, QStringLiteral("cash-audit")});
    Json body = Json::object();
    body["data"] = formatDrawerAmountsForServer(rows);
    body["audit_mode"] = true;
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet(), call_deadlines::record));
  });
}

// ---------------------------------------------------------------- stock reconciliation

QCoro::Task<Json> RudIdoNetworkRepository::getStockReconciliationData(QObject *context, QString itemGroup, int page,
                                                                      QString search) {
  // Fifty rows per page. A search or item group that is null is sent as "". A missing store raises
  // before the request and is toasted.
  co_return co_await repo::guard("getStockReconciliationData", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString warehouseId = repo::requiredWarehouseId(QStringLiteral("the inventory cannot be loaded"));
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointReconsiliation(),
                                       {QStringLiteral("reconciliations"), QStringLiteral("inventory")},
                                       repo::Query()
                                           .add(QStringLiteral("page"), QString::number(page))
                                           .add(QStringLiteral("limit"), QStringLiteral("50"))
                                           .add(QStringLiteral("search"), nonNull(search))
                                           .add(QStringLiteral("item_group"), nonNull(itemGroup))
                                           .add(QStringLiteral("warehouse_id"), warehouseId));
    GetOptions o = getOptions(context, repo::commonSet());
    o.data = FormFields{};
    const Json result = co_await NetworkHttp::getHttpMethod(url, std::move(o));
    // Only the reply's "body" is returned.
    co_return Json(json::at(result, "body"));
  });
}

QCoro::Task<Json> RudIdoNetworkRepository::createReconciliation(QObject *context, Json reconciliation,
                                                                Json reconciliationItems) {
  // The store check comes before the header refresh, so a count that names no store starts
  // nothing. A warehouse_id that is missing, not a string, empty or "null" raises and is toasted.
  co_return co_await repo::guard("createReconciliation", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    // A count belongs to the store whose stock was counted: one that names none is not sent.
    const Json &counted = json::at(reconciliation, "warehouse_id");
    if (!counted.is_string() || !repo::namesStore(json::toQ(counted.get_ref<const std::string &>())))
      throw RepositoryError(repo::noStoreText(QStringLiteral("the stock count cannot be sent")));
    repo::startHeaderRefresh();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointReconsiliation(), {QStringLiteral("reconciliations")});
    Json body = Json::object();
    body["reconciliation"] = reconciliation;
    body["reconciliation_items"] = reconciliationItems;
    co_return co_await NetworkHttp::postHttpMethod(context, body, url, options(repo::commonSet()));
  });
}

// Does nothing and completes with true, so under StoreLogsNull a failure here is only logged.
QCoro::Task<bool> RudIdoNetworkRepository::storeLogs(QObject *) { co_return true; }

// Passes the engine on to NetworkRepository's setter unchanged.
void RudIdoNetworkRepository::setOfflineTaxEngine(NetworkRepository::OfflineTaxEngine engine) {
  NetworkRepository::setOfflineTaxEngine(std::move(engine));
}

// ---------------------------------------------------------------- payment terminal

void RudIdoNetworkRepository::initiatePaymentSockets(double amount, PaymentTerminalExchange::Done done) {
  // Not wrapped in guard; the amount and the callback are passed on as they are.
  PaymentTerminalExchange::sale(amount, std::move(done));
}

void RudIdoNetworkRepository::initiatePaymentSocketsRefund(double amount, QString storedResult,
                                                           PaymentTerminalExchange::Done done) {
  // The stored result goes with the refund as given, with no check here.
  PaymentTerminalExchange::refund(amount, storedResult, std::move(done));
}
