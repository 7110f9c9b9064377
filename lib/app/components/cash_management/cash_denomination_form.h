#pragma once
// The panel in which the cashier counts cash by denomination: eleven count fields ($100 ... 1c), each with the
// amount it makes, and the total below them. The counts live in the cash controller (every field writes its
// count there at once); whoever embeds the form learns the total, in cents, through a callback.
//
// A field counts digits only, at most sale::kMaxCount; the empty field counts 0. Anything else, typed or pasted,
// stays in the field as typed, marked in red, with the reason below the total: it is never read as another
// number, its row counts 0 and refused() names it, so the dialogs send nothing until the cashier corrects it.
#include "core/sale/cash/cash_count.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class CashController;
class QLabel;

// One denomination row: the label, a multiplication sign, the count field and the row amount.
class CashFormInput : public QWidget {
  Q_OBJECT
public:
  CashFormInput(const QString &label, qint64 count, std::function<void(const QString &)> onChanged,
                QWidget *parent = nullptr);
  QLineEdit *field() const { return m_field; }
  QLabel *amountLabel() const { return m_amount; }
  void setAmount(sale::Cents cents);
  // Marks the field as refused (red border) or accepted.
  void setRefused(bool refused);

private:
  QLineEdit *m_field;
  QLabel *m_amount;
};

class CashDenominationForm : public QWidget {
  Q_OBJECT
public:
  // The first recount after the form is shown (so the total picks up counts already held).
  static constexpr int kFirstRecountMs = 300;

  CashDenominationForm(std::function<void()> backAction, bool showBackTile,
                       std::function<void(sale::Cents)> totalChanged, QWidget *parent = nullptr);

  // The rows in display order ($100 ... 1c).
  CashFormInput *row(int index) const { return m_rows[size_t(index)]; }
  QLabel *totalLabel() const { return m_total; }
  // The line under the total that says why a count is refused (hidden while every count is accepted).
  QLabel *messageLabel() const { return m_message; }
  // Why counts are refused, one line per refused field ("$20: ..."), empty while every field holds a count.
  QString refused() const;
  QWidget *backTile() const { return m_back; }
  sale::Cents total() const { return m_totalCents; }

  // Recomputes the total from the controller's counts, shows it and reports it.
  void updateTotalCashAmount();

private:
  void onFieldChanged(int index, const QString &text);

  QPointer<CashController> m_cash;
  std::function<void()> m_backAction;
  std::function<void(sale::Cents)> m_totalChanged;
  std::array<CashFormInput *, sale::kDenominationCount> m_rows{};
  QLabel *m_total = nullptr;
  QLabel *m_message = nullptr;
  std::array<QString, sale::kDenominationCount> m_reasons{};
  QWidget *m_back = nullptr;
  sale::Cents m_totalCents = 0;
};
