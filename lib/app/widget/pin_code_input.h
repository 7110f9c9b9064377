#pragma once
// A code entry of separate cells (four by default): digits only (anything else is refused as typed), each
// cell showing its digit, or "•" when obscured, or a grey placeholder when empty. Bound to a controller's
// text field. Entering the last digit emits completed(). Digits are added at the end and Backspace takes the
// last one: the text cursor never leaves the end and no text is selected.
#include "core/observable.h"

#include <QLineEdit>
#include <QPointer>

class PinCodeInput : public QLineEdit {
  Q_OBJECT
public:
  PinCodeInput(RxString *controller, bool obscure, const QString &emptyCellText = QString(), int cells = 4,
               QWidget *parent = nullptr);
  int cellCount() const { return m_cells; }
  bool obscured() const { return m_obscure; }
  // What each cell shows (the digit, "•", or the placeholder).
  QStringList cellTexts() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
  void completed(const QString &code);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  int m_cells;
  bool m_obscure;
  QString m_emptyCellText;
};
