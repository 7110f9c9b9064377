/*
 * Reads an invoice upload's reply exactly as the checkout's post is read. It then marks a 409 as
 * an invoice the back office already held under the client reference, and keeps the invoice as
 * sent.
 */
#include "utils/repository/invoice_sync_replies.h"
#include "core/json.h"

#include "utils/repository/invoice_post_replies.h"

namespace invoice_sync_replies {

Reply<UploadedInvoice> readUpload(const Json &reply, const QString &clientReference) {
  const Reply<PostedInvoice> posted = invoice_post_replies::read(reply, clientReference);
  if (!posted) return posted.failure();
  UploadedInvoice made;
  made.id = posted->id;
  made.name = posted->name;
  made.alreadyHeld = posted->status == 409;
  if (made.alreadyHeld) made.held = KeptValue(posted->invoice);
  return made;
}

} // namespace invoice_sync_replies
