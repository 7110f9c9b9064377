#pragma once
// The cart panel beside the product list: the sale's customer (customer chip, guest chip), clear-cart and
// close buttons, the line count ("2 ITEMS" / "PRICE") and the cart summary. Clearing the cart keeps the
// customer.
//
// CartLimitToggleWidget: the cart button with the number of lines ("2 Items"). The sales screen's one toggles
// the panel and is drawn only while the panel is closed; the details panel's one opens the panel and the
// Sales page and stays drawn.
#include <QAbstractButton>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class CartPanelController;
class HomeScreenController;
class SalesController;
class SavedCartDetails;

class CartLimitToggleWidget : public QAbstractButton {
  Q_OBJECT
public:
  CartLimitToggleWidget(bool showWhenOpen, bool toggleOnTap, bool openOnTap, std::function<void()> afterTap = {},
                        QWidget *parent = nullptr);
  // The shown count and word: "2 Items".
  QString countText() const { return text(); }
  QSize sizeHint() const override;
  void refresh();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void onTap();

  bool m_showWhenOpen;
  bool m_toggleOnTap;
  bool m_openOnTap;
  std::function<void()> m_afterTap;
  QPointer<SalesController> m_sale;
  QPointer<CartPanelController> m_panel;
  QPointer<HomeScreenController> m_home;
};

// A chip of the customer row (customer or guest): highlighted in the application colour or light grey.
class CustomerChip : public QAbstractButton {
  Q_OBJECT
public:
  explicit CustomerChip(const QString &icon, QWidget *parent = nullptr);
  void setState(bool highlighted, const QString &name, const QString &tier = QString());
  bool isHighlighted() const { return m_highlighted; }
  QString name() const { return m_name; }
  QString tier() const { return m_tier; }
  // The name and tier as drawn at the chip's width (elided where they must be).
  QString shownName() const { return texts().name; }
  QString shownTier() const { return texts().tier; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  struct Texts {
    QString name, tier;
    QRect nameRect, tierRect;
  };
  Texts texts() const;
  QFont nameFont() const;
  QString m_icon;
  bool m_highlighted = false;
  QString m_name;
  QString m_tier;
};

class CartWidget : public QWidget {
  Q_OBJECT
public:
  explicit CartWidget(QWidget *parent = nullptr);

  CustomerChip *customerChip() const { return m_customer; }
  CustomerChip *guestChip() const { return m_guest; }
  QToolButton *clearCartButton() const { return m_clear; }
  QToolButton *closeButton() const { return m_close; }
  QWidget *countHeader() const { return m_header; }
  QLabel *countLabel() const { return m_count; }
  QLabel *priceLabel() const { return m_price; }
  SavedCartDetails *summary() const { return m_summary; }

  // The clear-cart button's dialog, awaitable (tests).
  QCoro::Task<void> clearCart();
  // The customer chip: the customer pick dialog; ends when it closes.
  QCoro::Task<void> openCustomerPicker();
  // "Yes" of that dialog: the cart goes (the customer stays), then the dialog closes.
  QCoro::Task<void> confirmClearCart();

  void refresh();

private:
  QPointer<SalesController> m_sale;
  QPointer<CartPanelController> m_panel;
  CustomerChip *m_customer;
  CustomerChip *m_guest;
  QToolButton *m_clear;
  QToolButton *m_close;
  QWidget *m_header;
  QLabel *m_count;
  QLabel *m_price;
  SavedCartDetails *m_summary;
};
