#pragma once
// The one reading of what a POST of a sale's invoice got back, shared by the checkout, the unfinished sales list's
// look-up (both through CheckoutRepository) and the upload of kept invoices (InvoiceSyncRepository): the reply
// holds the invoice only when its invoice names itself, so a sale counts as made for all three by the same rule.
#include "app/model/back_office_reply.h"
#include "core/json.h"

#include <QString>

// The invoice the back office holds for a sale after its POST.
struct PostedInvoice {
  Json invoice;     // the invoice map as the back office returned it (its "name" taken from the reply's body when
                    // only the body of a 409 names it)
  int status = 200; // 201 when the reply said so; 409 when an earlier post of this sale made it
  QString id;       // the invoice's "id" (its name when it has none)
  QString name;     // the invoice's name, as the back office wrote it
};

namespace invoice_post_replies {

// True when `name` draws a letter or a digit once cleaned (shown_text::namesSomething): blanks, combining marks
// alone, the braille blank, no-break and ideographic spaces and invisible characters are no name.
bool isName(const QString &name);
// The map's "name" is a text that is a name (isName).
bool namesItself(const Json &invoice);

// invoices (POST) with `clientReference`: 200 or 201 with "result" an invoice map that names itself (made now), or
// 409 whose body names `clientReference` (not empty) with such a map, or a body "name" that is a name (an earlier
// post of this sale made it). No reply, or no whole-number status, is NoReply. A success status (2xx) without such
// an invoice, and a 409 naming this reference without one, are Unreadable with the back office's "message" (it may
// hold the invoice: the sale stays kept); every other answer is Refused, the status telling the caller whether it
// judges the sale.
Reply<PostedInvoice> read(const Json &reply, const QString &clientReference);

} // namespace invoice_post_replies
