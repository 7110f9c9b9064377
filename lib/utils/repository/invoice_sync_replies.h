#pragma once
// The readers of the invoice upload's replies (the calls: invoice_sync_repository.h). Nothing else looks into
// these maps.
#include "app/model/back_office_reply.h"
#include "app/model/kept_value.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

struct StoredInvoice;

// An invoice the back office holds after an upload: made now (200 or 201), or made by an earlier upload whose answer
// was lost (409 naming the same client reference).
struct UploadedInvoice {
  QString id;   // the invoice's id (its name when it has no id)
  QString name; // the back office's name of the invoice (a name: invoice_post_replies::isName)
  bool alreadyHeld = false;
  KeptValue held; // with a 409: the invoice the back office holds under the reference, as it sent it
  bool operator==(const UploadedInvoice &) const = default;
};

namespace invoice_sync_replies {

// invoices (POST): read as the checkout's post is (invoice_post_replies::read), so an invoice counts as made
// for both by one rule.
Reply<UploadedInvoice> readUpload(const Json &reply, const QString &clientReference);

} // namespace invoice_sync_replies
