#pragma once
// "Purchasing Limit Exceeded": tells the cashier that an item would take the sale past the legal weight
// limit. It only informs; the item that triggered it is simply not added or raised.
#include "app/components/modal_dialog.h"
#include "app/controller/sales_controller/sales_dialogs.h"

#include <QCoroTask>
#include <QToolButton>

class OverweightCartDialog : public DialogCard {
  Q_OBJECT
public:
  explicit OverweightCartDialog(QWidget *parent = nullptr);
  QToolButton *closeButton() const { return m_close; }

private:
  QToolButton *m_close = nullptr;
};

// Shows the dialog centred over the application; a tap outside it closes it too. Ends when it closes.
QCoro::Task<void> showoverWeightCartDialog(QObject *context);

// The sale controller's dialogs, shown over the application view.
class AppSalesDialogs : public SalesDialogs {
public:
  void showoverWeightCartDialog() override;
  // Makes an instance the one the sale controller uses (the root application calls it once).
  static void install();
};
