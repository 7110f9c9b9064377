#include "utils/local_storage/invoice_hive_storage.h"
#include "core/json.h"

#include "core/clock.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/record_store.h"

#include <QLocale>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcInvoiceStore, "pos.store.invoices", QtInfoMsg)

namespace {
const QString kBox = QStringLiteral("invoiceList");

std::optional<StoredInvoice> fromRow(const RecordRow &row) {
  if (!row.value.is_object() || !row.value.contains("invoice") || !row.value["invoice"].is_object()) return std::nullopt;
  StoredInvoice s;
  s.id = row.id;
  s.invoice = row.value["invoice"];
  s.clientReference = json::str(row.value, "client_reference");
  s.tenant = json::str(row.value, "tenant");
  s.uploadState = json::str(row.value, "upload_state");
  const Json &cards = json::at(row.value, "card_transactions");
  s.cardTransactions = cards.is_array() ? cards : Json::array();
  return s;
}
} // namespace

QCoro::Task<InvoiceHiveStorage> InvoiceHiveStorage::init() {
  initHive();
  co_return InvoiceHiveStorage();
}

QList<StoredInvoice> InvoiceHiveStorage::rows() const {
  QList<StoredInvoice> out;
  try {
    const QList<RecordRow> all = RecordStore::rows(kBox);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
      if (std::optional<StoredInvoice> s = fromRow(*it)) out.append(std::move(*s));
      else qCWarning(lcInvoiceStore) << "Error in getting invoices: row" << it->id << "is not an invoice row; left in place";
    }
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error in getting invoices: " + QString::fromUtf8(e.what());
    return {};
  }
  return out;
}

Json InvoiceHiveStorage::getInvoices() const {
  Json list = Json::array();
  for (const StoredInvoice &s : rows()) list.push_back(s.invoice);
  return list;
}

QCoro::Task<std::optional<Json>> InvoiceHiveStorage::addInvoice(Json &invoice, QString clientReference,
                                                                Json cardTransactions, qint64 *rowId) {
  qCInfo(lcInvoiceStore) << "Entered Invoice detail save!";
  try {
    if (!invoice.is_object()) throw std::runtime_error("the invoice is not a map");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = Clock::instance()->now().toLocalTime();
    invoice["name"] = local.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    invoice["creation"] = english.toString(local, QStringLiteral("MMM dd, yyyy | HH:mm:ss")).toStdString();
    const QDateTime utc = Clock::instance()->now().toUTC();
    const std::string stamp = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    invoice["createdAt"] = stamp;
    invoice["updatedAt"] = stamp;

    Json row = Json::object();
    row["invoice"] = invoice;
    row["client_reference"] = clientReference.toStdString();
    row["tenant"] = Preferences::getTenant().value_or(QString()).toStdString();
    row["upload_state"] = "waiting";
    row["card_transactions"] = cardTransactions.is_array() ? cardTransactions : Json::array();
    const qint64 id = RecordStore::appendRow(kBox, row);
    if (id < 0) throw std::runtime_error("the row could not be written");
    if (rowId) *rowId = id;
    qCInfo(lcInvoiceStore).noquote() << "Invoice details saved successfully! " + json::str(invoice, "name");
    co_return Json(invoice); // a copy: the caller keeps its stamped map
  } catch (const std::exception &e) {
    qCWarning(lcInvoiceStore).noquote() << "Error saving invoice details: " + QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
}

bool InvoiceHiveStorage::removeInvoice(qint64 rowId) {
  if (!RecordStore::removeRow(kBox, rowId)) {
    qCWarning(lcInvoiceStore) << "Error in removing invoice: row" << rowId;
    return false;
  }
  return true;
}

Json InvoiceHiveStorage::getFormattedInvoicesForListing(const QString &search) const {
  qCInfo(lcInvoiceStore) << "search text for invoice local listing";
  Json list = Json::array();
  const QString needle = search.toLower();
  for (const StoredInvoice &s : rows()) {
    const Json &inv = s.invoice;
    const QString name = json::str(inv, "name");
    if (!needle.isEmpty() && !name.toLower().contains(needle)) continue;
    Json row = Json::object();
    row["name"] = json::at(inv, "name");
    row["customer_name"] = "guest";
    row["formatted_date"] = json::at(inv, "creation");
    row["is_refund"] = false;
    row["total_qty"] = json::at(inv, "total_qty");
    row["base_total"] = json::at(inv, "base_total");
    row["reward_redeem_amount"] = json::at(inv, "reward_redeem_amount");
    row["discount_amount"] = json::at(inv, "discount_amount");
    row["total_taxes_and_charges"] = json::at(inv, "total_taxes_and_charges");
    row["all_deposits"] = "-";
    row["grand_total"] = json::at(inv, "grand_total");
    list.push_back(row);
  }
  return list;
}
