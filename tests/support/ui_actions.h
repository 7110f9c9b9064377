#pragma once
// Small cashier actions shared by the screen suites.
#include <QAbstractButton>
#include <QtTest>

// A left click in the middle of the button, as a cashier would tap it.
inline void click(QAbstractButton *b) {
  QVERIFY(b);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}
