#include "app/components/pager_arrow.h"

#include <QToolButton>

QToolButton *pagerArrow(const QString &text, const QString &objectName, const QString &accessibleName,
                        QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(objectName);
  b->setAccessibleName(accessibleName);
  b->setFixedSize(40, 36);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { font-size: 20px; color: #1A1A1A; border: 1px solid #DADCE1;"
                                  " border-radius: 6px; background: white; }"
                                  "QToolButton:disabled { color: #767676; }"));
  return b;
}
