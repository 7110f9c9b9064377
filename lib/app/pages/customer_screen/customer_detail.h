#pragma once
// The details of the customer opened from the customers table: contact details with the edit button, and the
// tabs "Loyalty Points", "Order History" and "Notes". Everything follows CustomerController::customerDetail as
// it arrives; while no record is held every value shows "-".
#include "app/model/customer/customer_values.h"

class CustomerOrdersState;

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CustomerController;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QTableView;

// The loyalty figures of the shown customer and the date the customer joined.
class LoyaltyPoints : public QWidget {
  Q_OBJECT
public:
  explicit LoyaltyPoints(QWidget *parent = nullptr);
  // Figures as the record holds them ("0" where it has none); since: the customer's creation.
  void setValues(const QString &points, const QString &redeemed, const QString &redeemedValue, const QString &earned,
                 const std::optional<QDateTime> &since);
  // The four figures in caption order: "Total Points", "Total points redeemed ", "$ Value of redemption",
  // "Lifetime points collected".
  QStringList figures() const;
  QString sinceText() const;

  // "21st Mar 2024": the day with its suffix, the short month and the year of the date as written (no
  // conversion of zone); no date gives today's date.
  static QString formatDate(const std::optional<QDateTime> &date);

private:
  QList<QLabel *> m_figures;
  QLabel *m_since;
};


// The last 15 invoices of the shown customer; only the reply to the latest request is shown.
class OrderHistory : public QWidget {
  Q_OBJECT
public:
  explicit OrderHistory(QWidget *parent = nullptr);
  // Requests the invoices of `customerId` when it changes (nothing while it is empty).
  void setCustomerId(const QString &customerId);
  QString customerId() const;
  bool isLoading() const;
  QLabel *heading() const { return m_heading; }
  QTableView *table() const { return m_table; }
  QProgressBar *spinner() const { return m_spinner; }
  QList<OrderHistoryModel> rows() const;

private:
  void render();

  CustomerOrdersState *m_orders;
  QLabel *m_heading;
  QProgressBar *m_spinner;
  QTableView *m_table;
  QStandardItemModel *m_model;
};

// A line of notes added to the shown customer's notes.
class CustomerNotes : public QWidget {
  Q_OBJECT
public:
  explicit CustomerNotes(QWidget *parent = nullptr);
  QLineEdit *field() const { return m_field; }
  QAbstractButton *submitButton() const { return m_submit; }

private:
  void submit();
  CustomerController *m_controller;
  QLineEdit *m_field;
  QAbstractButton *m_submit;
};

class CustomerDetail : public QWidget {
  Q_OBJECT
public:
  CustomerDetail(std::function<void()> onBack, std::function<void(const QString &)> onEdit, QWidget *parent = nullptr);

  QAbstractButton *backButton() const { return m_back; }
  QLabel *nameLabel() const { return m_name; }
  // "Phone Number", "Address", "Email id", "Type": the shown values ("-" when missing).
  QString shownValue(const QString &caption) const;
  QLabel *groupLabel() const { return m_group; }
  // nullptr for a user without "POS_CREATE_CUSTOMER".
  QAbstractButton *editButton() const { return m_edit; }
  QString editButtonText() const;
  // The icon beside it: the edit pencil with "Update Details", the eye with "View Details" (an asset key).
  QString editButtonIconKey() const;
  QTabBar *tabs() const { return m_tabs; }
  LoyaltyPoints *loyalty() const { return m_loyalty; }
  OrderHistory *orders() const { return m_orders; }
  CustomerNotes *notes() const { return m_notes; }

private:
  void refresh();
  QIcon editButtonIcon(const QColor &colour) const;

  CustomerController *m_controller;
  std::function<void()> m_onBack;
  std::function<void(const QString &)> m_onEdit;
  QAbstractButton *m_back;
  QLabel *m_name;
  QList<QPair<QString, QLabel *>> m_values;
  QLabel *m_group;
  QAbstractButton *m_edit = nullptr;
  QTabBar *m_tabs;
  QStackedWidget *m_bodies;
  LoyaltyPoints *m_loyalty;
  OrderHistory *m_orders;
  CustomerNotes *m_notes;
};
