/*
 * Builds the cashier's sentence about what remains of a refund kept unfinished. `leftToDo` looks
 * at the kept refund's confirmation first, then its cash part, then each card share, and turns
 * each pending item into a phrase. `nameOf` and `shareOf` turn a mode id into shown text through
 * the caller's `modeName` callback. `notFinished` wraps the joined phrases into a full sentence.
 */
#include "app/controller/refund_controller/refund_words.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "utils/local_storage/refund_reference_store.h"

#include <QStringList>

namespace refund_words {

namespace {
QString nameOf(const std::function<QString(const QString &)> &modeName, const QString &modeId) {
  // An empty callback, or a name that `shown_text::brief` leaves empty, falls back to the briefed
  // id, so a share is never shown without a name.
  const QString name = modeName ? shown_text::brief(modeName(modeId)) : QString();
  return name.isEmpty() ? shown_text::brief(modeId) : name;
}
QString shareOf(const std::function<QString(const QString &)> &modeName, const QString &modeId, sale::Cents cents) {
  // A share reads as the mode's name, " $", then `money::centsText` of its cents.
  return nameOf(modeName, modeId) + QStringLiteral(" $") + money::centsText(cents);
}
} // namespace

// An unconfirmed refund is answered alone: cash and cards are not listed until `kept.made` is set.
QString leftToDo(const KeptRefund &kept, const std::function<QString(const QString &)> &modeName) {
  if (!kept.made)
    return QStringLiteral("the back office has not confirmed it yet (\"Finish the refund\" asks again; it is never made twice)");
  QStringList parts;
  // Cash is listed only when some is owed and its hand-back was not yet recorded.
  if (kept.cashCents > 0 && !kept.cashRecorded)
    parts << QStringLiteral("the cash $") + money::centsText(kept.cashCents) + QStringLiteral(" is still to hand back");
  for (const KeptRefund::CardRefund &c : kept.cardRefunds) {
    // Zero or negative shares and shares no longer owed are skipped. For the rest, a hand-back in
    // another mode is checked before the card's state, so it wins when both apply.
    if (c.cents <= 0 || !c.owed()) continue;
    const QString share = shareOf(modeName, c.modeId, c.cents);
    if (!c.otherModeId.isEmpty())
      parts << share + QStringLiteral(" is still to hand back in ") + nameOf(modeName, c.otherModeId);
    else if (c.card == KeptRefund::Card::Approved)
      parts << share + QStringLiteral(" went back to its card; its record is still to send");
    else if (c.card == KeptRefund::Card::Sent || c.card == KeptRefund::Card::Unclear)
      parts << share + QStringLiteral(": the card terminal's answer is not known (check the terminal)");
    else
      parts << share + QStringLiteral(" is still owed to the customer (on its card again, or in cash)");
  }
  // Confirmed with no cash or card left still counts as unfinished: only its records remain.
  if (parts.isEmpty()) return QStringLiteral("its last records are still to send");
  return parts.join(QStringLiteral("; "));
}

QString notFinished(const KeptRefund &kept, const std::function<QString(const QString &)> &modeName) {
  return QStringLiteral("This refund is not finished: ") + leftToDo(kept, modeName) + QLatin1Char('.');
}

} // namespace refund_words
