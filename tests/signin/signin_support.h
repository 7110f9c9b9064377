#pragma once
// Helpers of the sign-in screen tests: the recording notifier from tests/support (it can still pass every
// notice on to the real overlay), and a few look-ups of what the cashier sees.
#include "app/components/toast_overlay.h"
#include "support/recording_notifier.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

// The child of `root` named `name` of type T (nullptr when none).
template <class T> T *child(QWidget *root, const QString &name) {
  return root ? root->findChild<T *>(name) : nullptr;
}
