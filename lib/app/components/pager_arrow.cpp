/*
 * Builds a pager arrow: a fixed 40 by 36 tool button with a pointing cursor, whose style sheet
 * tokens are resolved by style::sheet and which gives the disabled state its own text colour.
 */
#include "app/components/pager_arrow.h"
#include "app/components/app_style.h"

#include <QToolButton>

QToolButton *pagerArrow(const QString &text, const QString &objectName, const QString &accessibleName,
                        QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(objectName);
  b->setAccessibleName(accessibleName);
  b->setFixedSize(40, 36);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(style::sheet(QStringLiteral("QToolButton { font-size: 20px; color: @inkText; border: 1px solid @hairline;"
                                  " border-radius: 6px; background: @pureWhite; }"
                                  "QToolButton:disabled { color: @disabledFill; }")));
  return b;
}
