/*
 * Builds a title-and-description card; showSuccessDialog opens it as an app dialog and awaits it
 * through waitForDialog.
 */
#include "app/components/success_dialog.h"

#include "app/components/confirmation_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget *makeSuccessDialogCard(const QString &description, const QString &title) {
  auto *card = new DialogCard();
  card->setObjectName(QStringLiteral("SuccessDialog"));
  card->setFixedWidth(400);
  auto *t = new QLabel(title, card);
  t->setObjectName(QStringLiteral("title"));
  styleDialogTitle(t);
  auto *d = new QLabel(description, card);
  d->setObjectName(QStringLiteral("description"));
  styleDialogDescription(d);
  auto *l = new QVBoxLayout(card);
  // Reusing the card's own contents margins keeps the padding DialogCard defines around the texts.
  l->setContentsMargins(card->contentsMargins());
  l->setSpacing(0);
  l->addSpacing(50);
  l->addWidget(t);
  l->addSpacing(20);
  l->addWidget(d);
  // Once the layout is filled, adjustSize fits the height to the content at the fixed width of
  // 400.
  card->adjustSize();
  return card;
}

QCoro::Task<void> showSuccessDialog(QObject *context, const QString &description, const QString &title) {
  co_await waitForDialog(openAppDialog(context, makeSuccessDialogCard(description, title)));
}
