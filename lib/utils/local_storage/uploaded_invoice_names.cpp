/*
 * Keeps, for each kept invoice, the name the back office gave it on upload. The names live in the
 * uploadedInvoiceNames box of the record store, keyed by the invoice's name and creation time.
 */
#include "utils/local_storage/uploaded_invoice_names.h"

#include "utils/local_storage/record_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUploadedNames, "pos.invoices.uploaded", QtInfoMsg)

namespace uploaded_invoices {

namespace {
const QString kUploadedNamesBox = QStringLiteral("uploadedInvoiceNames");
}

QString keyOf(const Json &keptInvoice) {
  const QString name = json::str(keptInvoice, "name");
  const QString createdAt = json::str(keptInvoice, "createdAt");
  // Without both fields there is no key, and remember and backOfficeName then do nothing. Example:
  // name "A7" and createdAt "t1" give "A7|t1".
  if (name.isEmpty() || createdAt.isEmpty()) return QString();
  return name + QLatin1Char('|') + createdAt;
}

bool remember(const Json &keptInvoice, const QString &backOfficeName) {
  const QString key = keyOf(keptInvoice);
  // Returns false when there is no key or no name, the store is closed, or the write fails.
  if (key.isEmpty() || backOfficeName.isEmpty() || !RecordStore::isOpen()) return false;
  const bool ok = RecordStore::box(kUploadedNamesBox).put(key, Json{{"name", backOfficeName.toStdString()}});
  if (!ok) qCWarning(lcUploadedNames) << "the uploaded invoice's name could not be kept";
  return ok;
}

std::optional<QString> backOfficeName(const Json &keptInvoice) {
  const QString key = keyOf(keptInvoice);
  if (key.isEmpty() || !RecordStore::isOpen()) return std::nullopt;
  const QString name = json::str(RecordStore::box(kUploadedNamesBox).get(key), "name");
  // A missing record and a record with an empty name both read as no name.
  if (name.isEmpty()) return std::nullopt;
  return name;
}

} // namespace uploaded_invoices
