#pragma once
// The lower part of the cart panel: the lines, the totals tile (Final Total; expanded: Sub Total = base_total,
// Tax with its breakdown, Discount (Included), All Deposits, Reward Discount; the tax note when the terminal
// worked out the tax; "Working out totals…" while a totals run is pending) and the checkout bar ("%" for the
// whole-cart discount, Checkout).
//
// Checkout passes, in order: the drawer gate (a drawer open online, the offline drawer offline), the age
// dialog (a chosen customer's birth date is checked; a guest sale asks for the ID check), the customer gate
// (a customer or the guest marking). It then waits behind the busy overlay until no totals run is pending and
// pushes the tender screen ("/checkout") on the final totals; a cart emptied meanwhile stops it.
#include "app/components/modal_dialog.h"
#include "core/sale/cart/age_gate.h"

#include <QCoroTask>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>
#include <chrono>

class ElidedLabel;
class AppThemeBtn;
class CartItem;
class CashController;
class CommonButton;
class OfflineController;
class SalesController;
class QVBoxLayout;

// One row of the totals tile: the title (with an optional info icon) at the left, the value at the right.
class CustomListTile : public QWidget {
  Q_OBJECT
public:
  CustomListTile(const QString &title, QFont titleFont, QRgb titleColour, QFont valueFont, bool indent,
                 std::function<void()> onInfo = {}, QWidget *parent = nullptr);
  QLabel *titleLabel() const { return m_title; }
  QLabel *valueLabel() const { return m_value; }
  QToolButton *infoButton() const { return m_info; }
  void setValue(const QString &text) { m_value->setText(text); }

private:
  QLabel *m_title;
  QLabel *m_value;
  QToolButton *m_info = nullptr;
};

// The enabled Checkout: the word when it is wider than 135 px, a cart icon otherwise.
class CheckoutButton : public QAbstractButton {
  Q_OBJECT
public:
  explicit CheckoutButton(QWidget *parent = nullptr);
  bool showsWord() const { return width() > 135; }
  QSize sizeHint() const override { return size(); }

protected:
  void paintEvent(QPaintEvent *) override;
};

// The age dialog. A guest sale: the limit and "ID SKIPPED" / "ID CHECKED" (both go on). A customer without a
// readable birth date: the line "No birth date on file: check the customer's ID.", "Close" (stays) and
// "ID CHECKED" (goes on). A customer under the limit: a red reason and "Close" only.
class AgeVerificationDialog : public DialogCard {
  Q_OBJECT
public:
  enum class Mode { Guest, Under, NoBirthDate };
  AgeVerificationDialog(const QString &limitText, Mode mode, QSize window, QWidget *parent = nullptr);
  Mode mode() const { return m_mode; }
  QLabel *limitLabel() const { return m_limit; }
  QLabel *reasonLabel() const { return m_reason; }
  CommonButton *skippedButton() const { return m_skipped; }
  CommonButton *checkedButton() const { return m_checked; }
  CommonButton *closeButton() const { return m_close; }

private:
  Mode m_mode;
  QLabel *m_limit = nullptr;
  QLabel *m_reason = nullptr;
  CommonButton *m_skipped = nullptr;
  CommonButton *m_checked = nullptr;
  CommonButton *m_close = nullptr;
};

class SavedCartDetails : public QWidget {
  Q_OBJECT
public:
  // `sale` nullptr: the registered controllers.
  explicit SavedCartDetails(SalesController *sale = nullptr, QWidget *parent = nullptr);
  ~SavedCartDetails() override;

  // What the totals tile shows while a totals run is pending, in place of figures that are not worked out yet:
  // the folded tile's value, and each row's.
  static QString workingText() { return QStringLiteral("Working out totals\u2026"); }
  static QString workingValue() { return QStringLiteral("\u2026"); }

  // How long the spinner stands before the content shows (1 s; tests set 0).
  static void setRevealDelay(std::chrono::milliseconds delay);

  bool isLoaded() const { return m_loaded; }
  bool isExpanded() const { return m_expanded; }
  QLabel *emptyLabel() const { return m_empty; }
  QScrollArea *lineList() const { return m_scroll; }
  QList<CartItem *> lines() const;
  // The row of the line named `lineKey` (ProductItem::lineKey).
  CartItem *lineOf(const QString &lineKey) const { return m_items.value(lineKey); }
  QWidget *totalsTile() const { return m_tile; }
  QToolButton *expandButton() const { return m_expand; }
  QLabel *headerTitle() const { return m_headerTitle; }
  QLabel *headerValue() const { return m_headerValue; }
  // The rows by title ("Tax", "Discount (Included)", "All Deposits", "Reward Discount", "Final Total").
  CustomListTile *row(const QString &title) const { return m_rows.value(title); }
  // "Tax worked out on this terminal" when the back office did not work out the tax (hidden otherwise).
  QLabel *taxNoteLabel() const { return m_taxNote; }
  QWidget *checkoutBar() const { return m_bar; }
  QToolButton *discountButton() const { return m_percentButton; }
  CheckoutButton *checkoutButton() const { return m_checkout; }
  AppThemeBtn *disabledCheckoutButton() const { return m_disabledCheckout; }

  // The drawer gate: a drawer open online, the offline drawer offline.
  bool checkoutEnabled() const;
  // Sizes the enabled Checkout for a window of this width (half of it, at most 200 px).
  void applyWindowWidth(int windowWidth);
  void setExpanded(bool expanded);

  // The Checkout tap, awaitable (tests): the gates, the totals, the tender screen.
  QCoro::Task<void> checkout();
  // The "Tax" row's information: the totals worked out again for the lines as they are, then the "Taxes"
  // dialog with their tax rows.
  QCoro::Task<void> showTaxBreakdown();
  // The age dialog for the sale as it stands; true when the cashier may go on.
  QCoro::Task<bool> ageVerification();
  bool isCheckingOut() const { return m_checkingOut; }

Q_SIGNALS:
  void loaded();
  void checkoutEnded();

protected:
  void resizeEvent(QResizeEvent *e) override;
  void showEvent(QShowEvent *e) override;

private:
  QWidget *buildSpinnerPage();
  QWidget *buildContent();
  QScrollArea *buildLineList();
  QWidget *buildTotalsTile();
  QWidget *buildTotalsRows();
  QWidget *buildCheckoutBar();
  void rebuildLines();
  void refreshTotals();
  void refreshGate();
  void scheduleScrollToLastItem();
  void _scrollToLastItem();

  QPointer<SalesController> m_sale;
  QPointer<CashController> m_cash;
  QPointer<OfflineController> m_offline;
  bool m_loaded = false;
  bool m_expanded = false;
  bool m_checkingOut = false;

  QStackedWidget *m_stack = nullptr;
  QWidget *m_content = nullptr;
  QLabel *m_empty = nullptr;
  QScrollArea *m_scroll = nullptr;
  QWidget *m_listContent = nullptr;
  QVBoxLayout *m_listLayout = nullptr;
  QHash<QString, CartItem *> m_items; // the rows by their line's key
  QWidget *m_gap = nullptr;
  QWidget *m_tile = nullptr;
  QToolButton *m_expand = nullptr;
  QLabel *m_headerTitle = nullptr;
  QLabel *m_headerValue = nullptr;
  QWidget *m_rowsBox = nullptr;
  QHash<QString, CustomListTile *> m_rows;
  QLabel *m_taxNote = nullptr;
  ElidedLabel *m_paidNote = nullptr;
  QWidget *m_bar = nullptr;
  QToolButton *m_percentButton = nullptr;
  CheckoutButton *m_checkout = nullptr;
  AppThemeBtn *m_disabledCheckout = nullptr;
};
