#pragma once
// What the callers of the repositories share: the error a back-office call raises, the text of any error and
// the refresh of the transport's headers. No JSON here: controllers include this rather than repository_frame.h.
#include "app/model/back_office_reply.h"

#include <QString>
#include <exception>
#include <stdexcept>

// The error a repository call raises (rules ToastRaise and Propagate); what() is the message shown.
class RepositoryError : public std::runtime_error {
public:
  explicit RepositoryError(const QString &message);
  QString message() const { return QString::fromUtf8(what()); }
};

namespace repo {

// Text of any exception (RepositoryError, std::exception, other).
QString errorText(std::exception_ptr e);

// Starts a rebuild of the transport client without waiting for it.
void startHeaderRefresh();

// The transport's error text when the back office's certificate was refused (a failure's `transportError`).
QString certificateRefusedText();
// The transport's error text when a reply was over its size cap (a failure's `transportError`).
QString tooLargeText();
// The transport's error text when the back office's address answered in plain HTTP.
QString plainHttpText();

// Why a call failed, as one sentence a cashier reads after what failed ("The customers could not be loaded.
// <cause>"): a reply too large to read, plain HTTP where HTTPS is expected, a refused certificate, no whole
// answer in time (silent, or a reply that never ended), no answer, no network on this terminal, a reply that
// could not be read, or the back office's error status (with its own message, when it sent one).
QString failureCause(const BackOfficeFailure &failure);
// The back office's own words in a refusal (an error status with its reply's message): on one line, without
// controls, at most 120 characters; empty when it said nothing.
QString backOfficeWords(const BackOfficeFailure &failure);
// A write that failed this way may still have been done by the back office: it went out and no whole answer came
// (its deadline passed, the reply stopped or was too large). Not for a call that never left (no connection in
// time, a refused handshake) nor one the back office answered.
bool mayHaveBeenDone(const BackOfficeFailure &failure);

// True when `id` names a store: not null, not empty (blanks aside), not the text "null".
bool namesStore(const QString &id);
// What the cashier reads when a call needs the terminal's store and none is set (`what`: "the safe and drawers
// cannot be loaded", ...): which store is missing and how to set it. No request goes out then.
QString noStoreText(const QString &what);

} // namespace repo
