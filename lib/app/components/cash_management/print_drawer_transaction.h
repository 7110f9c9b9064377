#pragma once
// "Print Last Cashout Transaction": fetches the last cash-out of a safe or drawer and prints it as a text slip,
// 47 characters wide, on the receipt printer. It prints only what this tap fetched; a tap while one runs is
// ignored.
#include "core/sale/cash/cash_out_slip.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class AppThemeBtn;

class PrintDrawerTransaction : public QWidget {
  Q_OBJECT
public:
  explicit PrintDrawerTransaction(const QString &id, QWidget *parent = nullptr);
  AppThemeBtn *button() const { return m_button; }
  // The last cash-out this tap fetched (none: never cashed out, or nothing fetched yet).
  const std::optional<sale::CashOutSlip> &lastTransaction() const { return m_transaction; }
  bool isRunning() const { return m_running; }

  // One tap: fetch, then print when the fetch succeeded.
  QCoro::Task<void> tap();
  // True when this fetch succeeded (the last cash-out, or none when there was none).
  QCoro::Task<bool> loadDrawerTransactionDetails();
  QCoro::Task<void> printPdfDrawerTransaction();

Q_SIGNALS:
  void tapFinished();

private:
  QString m_id;
  std::optional<sale::CashOutSlip> m_transaction;
  bool m_running = false;
  AppThemeBtn *m_button = nullptr;
};
