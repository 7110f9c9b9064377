#pragma once
// The customer pick dialog: the cashier searches the back office's customers (first 10 matches) and taps a
// card to make that customer the sale's customer. A panel of 60 % of the window's width and 80 % of its
// height with the search field on top, the cards below and a close button in its top right corner.
#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class CustomerPopUpController;
class SalesController;
class SearchInput;
struct GetCustomerData;
class QLabel;
class QGridLayout;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// One customer as the dialog lists it: name, e-mail ("N/A" when absent), "|" and the mobile number ("N/A"
// when absent), and the value of the customer's loyalty points ("$0.00" when absent). The whole card is the tap target.
class CustomerCard : public QAbstractButton {
  Q_OBJECT
public:
  explicit CustomerCard(const GetCustomerData &customer, QWidget *parent = nullptr);
  QLabel *nameLabel() const { return m_name; }
  // The e-mail as shown (cut with an ellipsis when it does not fit) and the "| " + mobile number after it.
  QLabel *emailLabel() const { return m_email; }
  QLabel *mobileLabel() const { return m_mobile; }
  QString email() const;
  QLabel *pointsLabel() const { return m_points; }
  QLabel *pointsValueLabel() const { return m_value; }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void elide();
  QString m_fullName, m_fullEmail;
  QLabel *m_name, *m_email, *m_mobile, *m_points, *m_value;
};

class CustomerListDialogWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCardMaxWidth = 300;
  static constexpr int kCardSpacing = 10;

  explicit CustomerListDialogWidget(QWidget *parent = nullptr);
  ~CustomerListDialogWidget() override;

  CustomerPopUpController *controller() const { return m_controller; }
  SearchInput *searchInput() const { return m_search; }
  QToolButton *closeButton() const { return m_close; }
  // The "No customer Found" text; shown only when no search is running and nothing is listed.
  QLabel *emptyLabel() const { return m_empty; }
  QList<CustomerCard *> cards() const { return m_cards; }
  QWidget *resultsArea() const;

  // Delay between the first frame and the opening search (tests keep it).
  static void setOpeningSearchDelayMs(int ms);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void rebuildResults();
  void layoutCards();
  void pick(int index);
  void search();

  CustomerPopUpController *m_controller;
  SalesController *m_sale;
  SearchInput *m_search;
  QToolButton *m_close;
  QStackedWidget *m_results;
  QLabel *m_empty;
  QScrollArea *m_scroll;
  QWidget *m_grid;
  QWidget *m_blank;
  QList<CustomerCard *> m_cards;
  int m_columns = 0;
};

// Opens the pick dialog over the application view; completes when it closes (after a pick, the close
// button, Escape or a tap outside it).
QCoro::Task<void> showCustomerListDialog(QObject *context);
