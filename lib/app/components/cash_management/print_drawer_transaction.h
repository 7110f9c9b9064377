#pragma once
// "Print Last Cashout Transaction": fetches the last cash-out of a safe or drawer and prints it as a text slip,
// 47 characters wide, on the receipt printer. It prints only what this tap fetched; a tap while one runs is
// ignored.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppThemeBtn;

namespace sale {
struct CashOutSlip;
}

// The slip's values from the back office's last transaction: texts as they are, whole JSON numbers without a
// point, other numbers in their shortest form with a point (0.25, 60.0), a missing value as "null".
sale::CashOutSlip cashOutSlipFromJson(const Json &transaction);

class PrintDrawerTransaction : public QWidget {
  Q_OBJECT
public:
  explicit PrintDrawerTransaction(const QString &id, QWidget *parent = nullptr);
  AppThemeBtn *button() const { return m_button; }
  const Json &lastTransaction() const { return m_transaction; }
  bool isRunning() const { return m_running; }

  // One tap: fetch, then print when the fetch succeeded.
  QCoro::Task<void> tap();
  // True when this fetch succeeded (the transaction is this reply's "result", none when it has none).
  QCoro::Task<bool> loadDrawerTransactionDetails();
  QCoro::Task<void> printPdfDrawerTransaction();

Q_SIGNALS:
  void tapFinished();

private:
  QString m_id;
  Json m_transaction;
  bool m_running = false;
  AppThemeBtn *m_button = nullptr;
};
