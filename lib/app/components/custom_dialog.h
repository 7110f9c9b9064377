#pragma once
// A card (423 x 350) for free content: the caller's column with 20 px of free space on its right and a black
// close cross in the top right corner.
#include "app/components/modal_dialog.h"

#include <QToolButton>

class CustomDialog : public DialogCard {
  Q_OBJECT
public:
  // Takes ownership of the views of `column`, laid out top to bottom.
  explicit CustomDialog(const QList<QWidget *> &column, QWidget *parent = nullptr);
  QToolButton *closeButton() const { return m_close; }

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  QToolButton *m_close;
};

QCoro::Task<void> showCustomDialog(QObject *context, const QList<QWidget *> &column);
