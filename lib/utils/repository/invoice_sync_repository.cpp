/*
 * Builds the body sent for a stored invoice row and posts it through
 * NetworkRepository::createInvoice. The reply is read with invoice_sync_replies::readUpload
 * against the row's own client reference, so a 409 naming that reference counts as an upload
 * already made.
 */
#include "utils/repository/invoice_sync_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

Json InvoiceSyncRepository::uploadBody(const StoredInvoice &row) {
  Json body(row.invoice);
  if (!body.is_object()) body = Json::object();
  // Each key is erased before being set, so client_reference and sync are appended after every
  // other key, even when the stored invoice already held them; the four stamps never reach the
  // back office.
  for (const char *stamp : {"name", "creation", "createdAt", "updatedAt"}) body.erase(stamp);
  body.erase("client_reference");
  body.erase("sync");
  body["client_reference"] = row.clientReference.toStdString();
  body["sync"] = true;
  return body;
}

QCoro::Task<Reply<UploadedInvoice>> InvoiceSyncRepository::upload(const StoredInvoice &row,
                                                                  std::optional<std::chrono::milliseconds> deadline) {
  const Json body = uploadBody(row);
  const QString reference = row.clientReference;
  // A null context: the upload runs without the busy overlay. A failed call comes back as a null
  // reply, and readUpload turns it into the failure.
  const Json reply = co_await NetworkRepository::createInvoice(nullptr, body, deadline);
  co_return invoice_sync_replies::readUpload(reply, reference);
}

