#pragma once
// The modal frame of the cash-management and offline-invoice dialogs: a white panel (corner radius 10,
// 30 px padding left and right) of the given size holding either the content alone (headerless) or a header
// row with the title (size 18) and "Cancel", a divider and the content. "Cancel" closes this dialog and opens
// the cash-management dialog again for the same drawer, through the opener the cash screens install.
#include "app/model/cash/cash_values.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class SimpleModalWrapper : public QWidget {
  Q_OBJECT
public:
  // Opens the cash-management dialog for a drawer with its callback (installed by the cash screens).
  using CashManagementOpener = std::function<void(QObject *context, const QString &drawerId,
                                                  std::function<void(const CashMove &)> callback)>;
  static void setCashManagementOpener(CashManagementOpener opener);

  SimpleModalWrapper(QWidget *content, const QString &title, bool headerless, const QString &drawerId,
                     std::function<void(const CashMove &)> callback, int width, int height, QWidget *parent = nullptr);

  // nullptr when headerless.
  QPushButton *cancelButton() const { return m_cancel; }
  QWidget *content() const { return m_content; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QWidget *m_content;
  QPushButton *m_cancel = nullptr;
  QString m_drawerId;
  std::function<void(const CashMove &)> m_callback;
};
