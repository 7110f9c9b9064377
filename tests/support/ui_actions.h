#pragma once
// Small cashier actions shared by the screen suites.
#include <QAbstractButton>
#include <QtTest>

// A left click in the middle of the button, as a cashier would tap it.
inline void click(QAbstractButton *b) {
  QVERIFY(b);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

#include "app/components/modal_dialog.h"

#include <QPointer>
#include <algorithm>

// Closes every open dialog, as dismissing them would, and waits until each is gone. A dialog's task resumes
// on the next loop turn, before the dialog's deferred delete: once the dialogs are gone, no task of the screens
// is left waiting on one (which would outlive the suite).
inline bool closeDialogsAndWait() {
  QList<QPointer<DialogBarrier>> open;
  for (DialogBarrier *b : DialogBarrier::openDialogs()) open.append(b);
  closeAllDialogs();
  return QTest::qWaitFor([&open] { return std::all_of(open.begin(), open.end(), [](const auto &b) { return b.isNull(); }); });
}
