#pragma once
// The client reference of a refund whose outcome is not known yet, kept on disk with the invoice's name.
// It is written before the refund goes out and removed once the back office answered clearly (it made the
// refund, or it refused it). Until then every refund of that invoice, from any visit of the refund page and
// after a restart, goes out with the same reference, so the back office answers with the first refund
// instead of making a second one.
#include <QString>
#include <optional>

namespace RefundReferenceStore {

// The reference kept for this invoice; none when no refund of it is in doubt (or the store cannot be read).
std::optional<QString> pending(const QString &invoiceName);
// Keeps `reference` for the invoice (a reference already kept is left as it is). False when it could not be
// written: the refund must then not be sent.
bool keep(const QString &invoiceName, const QString &reference);
// The back office answered this reference clearly: nothing is in doubt any more.
void settle(const QString &invoiceName, const QString &reference);

} // namespace RefundReferenceStore
