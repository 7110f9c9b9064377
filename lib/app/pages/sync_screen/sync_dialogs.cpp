/*
 * Asks the repeat question as an in-window confirmation card and turns the card's result into a
 * bool.
 */
#include "app/pages/sync_screen/sync_dialogs.h"

#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"

#include <QPointer>

QCoro::Task<bool> AppProductSyncDialogs::showSyncConfirmationDialog() {
  // The "Yes" callback is built before the card exists, so it reaches the card through this shared
  // QPointer, which is filled just after; if the card is already gone the callback does nothing.
  auto holder = std::make_shared<QPointer<ConfirmationDialogComponent>>();
  auto *card = new ConfirmationDialogComponent(
      QStringLiteral("Sync Already Completed"), QStringLiteral("The sync has already been completed. Do you want to sync again?"),
      QStringLiteral("No"), QStringLiteral("Yes"), [holder] {
        if (*holder) closeAppDialog(*holder, QVariant(true));
      });
  *holder = card;
  const QVariant answer = co_await showAppDialog(nullptr, card);
  // Only a result of true counts; "No" or a close without a result gives false.
  co_return answer.isValid() && answer.toBool();
}
