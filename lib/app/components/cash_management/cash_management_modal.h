#pragma once
// The safe's "Manage Cash" dialogs: the menu, the transfer to a drawer and the addition or removal of cash. None
// of them talks to the back office: "Confirm" hands the page's submit action what was entered as a CashMove: the
// safe, the kind of move, the drawer ("" when none) and the counted total with two decimals ("" before the
// form reported one). The cash is counted in the
// denomination form, whose counts live in the cash controller.
#include "app/model/cash/cash_values.h"
#include "core/sale/cash/cash_count.h"

#include <QPushButton>
#include <QWidget>
#include <functional>

class CustomDropdown;
class CashDenominationForm;
class DialogBarrier;

using CashMoveAction = std::function<void(const CashMove &)>;

// The plain button of the cash pages: 168 x 44, radius 9, bold 12; in the application colour with a white title
// when it has an action, else light grey with a dark grey title, and a tap does nothing.
class SimpleBtn : public QPushButton {
  Q_OBJECT
public:
  SimpleBtn(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);
  bool hasAction() const { return bool(m_onTap); }
  // Replaces the action (none: greyed out).
  void setAction(std::function<void()> onTap);

private:
  void restyle();
  std::function<void()> m_onTap;
};

// A menu tile: a tap closes the dialog it stands in and opens the dialog that `open` shows.
class ManageCashModalOption : public QPushButton {
  Q_OBJECT
public:
  ManageCashModalOption(const QString &title, std::function<void()> open, QWidget *parent = nullptr);
};

class CashManagementModal : public QWidget {
  Q_OBJECT
public:
  CashManagementModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent = nullptr);
};

class TransferCashModal : public QWidget {
  Q_OBJECT
public:
  TransferCashModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent = nullptr);
  CustomDropdown *drawerList() const { return m_drawers; }
  CashDenominationForm *form() const { return m_form; }
  QString selectedDrawerId() const { return m_selected; }
  QString amountText() const { return m_amount; }
  void handleTransfer();

private:
  QString m_safeId;
  CashMoveAction m_onSubmit;
  QString m_selected;
  QString m_amount;
  CustomDropdown *m_drawers = nullptr;
  CashDenominationForm *m_form = nullptr;
};

class AddOrRemoveCashModal : public QWidget {
  Q_OBJECT
public:
  AddOrRemoveCashModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent = nullptr);
  QPushButton *addButton() const { return m_add; }
  QPushButton *removeButton() const { return m_remove; }
  CashDenominationForm *form() const { return m_form; }
  bool removeMode() const { return m_removeMode; }
  QString amountText() const { return m_amount; }
  void handleAddRemove();

private:
  void select(int index);
  QString m_safeId;
  CashMoveAction m_onSubmit;
  bool m_removeMode = false;
  QString m_amount;
  QPushButton *m_add = nullptr;
  QPushButton *m_remove = nullptr;
  CashDenominationForm *m_form = nullptr;
};

namespace cash_modals {
// Opens the "Manage Cash" menu / the transfer dialog / the add or remove dialog over the window of `context`;
// each closes when the cashier taps outside it.
DialogBarrier *openManageCash(QObject *context, const QString &safeId, CashMoveAction onSubmit);
DialogBarrier *openTransfer(QObject *context, const QString &safeId, CashMoveAction onSubmit);
DialogBarrier *openAddOrRemove(QObject *context, const QString &safeId, CashMoveAction onSubmit);
// Installs the opener the modal frame's "Cancel" uses to return to the menu.
void installCancelOpener();
} // namespace cash_modals
