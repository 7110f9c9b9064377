#pragma once
// The success message: a card 400 wide, as high as its content, with a 50 px gap, the title, a 20 px gap
// and the description. No button: a tap on the barrier (or the back navigation) closes it.
#include "app/components/modal_dialog.h"

QCoro::Task<void> showSuccessDialog(QObject *context, const QString &description, const QString &title);
// The card itself (tests and callers that open it themselves).
QWidget *makeSuccessDialogCard(const QString &description, const QString &title);
