#pragma once
// The previous/next arrow of a paged table (customers, invoices): a 40 x 36 outlined button whose disabled
// state stays readable.
#include <QString>

class QToolButton;
class QWidget;

QToolButton *pagerArrow(const QString &text, const QString &objectName, const QString &accessibleName,
                        QWidget *parent);
