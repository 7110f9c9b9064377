#pragma once
// The discount dialog: one cart line ("Product Discount") or the whole cart ("Overall Discount"), with a
// "Preset Discount" tab (the back office's customer-group percentages) and a "Manual Discount" tab (an
// amount or a percentage; for a line also a new unit or total price). Its values live in its visit's
// DiscountDialogState; the discount is written into the cart by SalesController.
//
// Opening removes every discount of the cart at once; input and Submit are enabled only once the totals run
// of that clear has ended, so nothing typed or submitted is ever wiped by it. A refused value shows a red line
// and Submit does nothing.
#include "app/components/modal_dialog.h"
#include "app/model/cart_model/product_item.h"
#include "app/model/customer/customer_values.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <optional>

class CustomDropdown;
class DiscountDialogState;
class SalesController;

class DiscountDialog : public DialogCard {
  Q_OBJECT
public:
  // `line` none: the whole cart.
  DiscountDialog(const QString &title, std::optional<ProductItem> line, SalesController *sale = nullptr,
                 QWidget *parent = nullptr);
  ~DiscountDialog() override;

  // "(Reg. 12.0)": the shortest decimal form, always with a fractional part.
  static QString regularText(double price);

  bool isReady() const { return m_ready; }
  DiscountDialogState *state() const { return m_state; }
  QLabel *titleLabel() const { return m_title; }
  QToolButton *closeButton() const { return m_close; }
  QTabBar *tabs() const { return m_tabs; }
  QPushButton *submitButton() const { return m_submit; }
  QToolButton *amountTypeButton() const { return m_dollar; }
  QToolButton *percentTypeButton() const { return m_percent; }
  QLineEdit *discountInput() const { return m_input; }
  QLabel *inputSuffix() const { return m_suffix; }
  QLabel *manualWarning() const { return m_manualWarning; }
  QLineEdit *unitPriceField() const { return m_unit; }
  QLineEdit *totalPriceField() const { return m_total; }
  QLabel *unitRegularLabel() const { return m_unitReg; }
  QLabel *totalRegularLabel() const { return m_totalReg; }
  QWidget *priceFields() const { return m_priceFields; }
  QLabel *manualAfterPrice() const { return m_manualAfter; }
  CustomDropdown *presetDropdown() const { return m_presetBox; }
  QLabel *presetWarning() const { return m_presetWarning; }
  QLabel *presetAfterPrice() const { return m_presetAfter; }
  QWidget *notesArea() const { return m_notes; }
  QList<DiscountPreset> presets() const;

  // Chooses a preset by id (the drop-down's change).
  void handleDiscountChange(const QString &id);
  // The Submit bar; ends when the submission has been stored (or refused).
  QCoro::Task<void> submitDiscount();
  // Ends when the opening's clear has run and the dialog is ready (or has closed).
  QCoro::Task<void> whenReady();

Q_SIGNALS:
  void ready();
  void presetsLoaded();

private:
  QWidget *buildManualPage();
  QWidget *buildPresetPage();
  QCoro::Task<void> prepare(std::optional<ProductItem> line);
  QCoro::Task<void> loadPresets();
  void onTabChanged(int index);
  void refresh();
  void setPresetEntries();

  QPointer<SalesController> m_sale;
  DiscountDialogState *m_state = nullptr;
  bool m_lineMode;
  bool m_ready = false;
  bool m_submitting = false;
  QString m_chosenPreset;

  QLabel *m_title = nullptr;
  QToolButton *m_close = nullptr;
  QTabBar *m_tabs = nullptr;
  QStackedWidget *m_pages = nullptr;
  QPushButton *m_submit = nullptr;
  QToolButton *m_dollar = nullptr;
  QToolButton *m_percent = nullptr;
  QLineEdit *m_input = nullptr;
  QLabel *m_suffix = nullptr;
  QLabel *m_manualWarning = nullptr;
  QWidget *m_priceFields = nullptr;
  QLineEdit *m_unit = nullptr;
  QLineEdit *m_total = nullptr;
  QLabel *m_unitReg = nullptr;
  QLabel *m_totalReg = nullptr;
  QLabel *m_manualAfter = nullptr;
  CustomDropdown *m_presetBox = nullptr;
  QLabel *m_presetWarning = nullptr;
  QLabel *m_presetAfter = nullptr;
  QWidget *m_notes = nullptr;
};

// Opens the dialog for one line; ends when it closes.
QCoro::Task<void> showProductDiscountDialog(QObject *context, ProductItem line);
// Opens the dialog for the whole cart; ends when it closes.
QCoro::Task<void> showOveralldiscountDialog(QObject *context);
