/*
 * Builds a fixed-size card from the caller's widgets stacked in a column, with a close button
 * floating over its top right corner. showCustomDialog opens such a card and waits until it
 * closes.
 */
#include "app/components/custom_dialog.h"

#include "app/components/confirmation_dialog.h"
#include "app/components/app_style.h"

#include <QVBoxLayout>

CustomDialog::CustomDialog(const QList<QWidget *> &column, QWidget *parent) : DialogCard(parent) {
  setObjectName(QStringLiteral("CustomDialog"));
  setFixedSize(423, 350);
  auto *l = new QVBoxLayout(this);
  QMargins m = contentsMargins();
  // The extra 20 px on the right keeps the column clear of the close button.
  m.setRight(m.right() + 20);
  l->setContentsMargins(m);
  for (QWidget *w : column) l->addWidget(w);
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("close"));
  m_close->setText(QStringLiteral("✕"));
  m_close->setAutoRaise(true);
  m_close->setCursor(Qt::PointingHandCursor);
  m_close->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @pureBlack; border: none; font-size: 20px; }")));
  connect(m_close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });
}

void CustomDialog::resizeEvent(QResizeEvent *e) {
  DialogCard::resizeEvent(e);
  m_close->adjustSize();
  // The close button is not in the layout, so each resize places it by hand 14 px from the top and
  // right and raises it above the column.
  m_close->move(width() - m_close->width() - 14, 14);
  m_close->raise();
}

QCoro::Task<void> showCustomDialog(QObject *context, const QList<QWidget *> &column) {
  co_await waitForDialog(openAppDialog(context, new CustomDialog(column)));
}
