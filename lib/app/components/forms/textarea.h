#pragma once
// The notes field: three lines over a controller's text, hint "Notes" (sandBorder()), a 1 px outline in the same
// colour with corner radius 4.
#include "core/observable.h"

#include <QPlainTextEdit>
#include <QPointer>

class Textarea : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit Textarea(RxString *controller, QWidget *parent = nullptr);

private:
  QPointer<RxString> m_controller;
};
