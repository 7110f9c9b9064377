#pragma once
// The loyalty panel of the tender screen and its redeem dialog: the chosen customer's SpringBig balance, the
// number of rewards available and the applied reward (with "Remove"); a tap on the balance card opens the
// rewards of the catalogue, one page at a time, and applies the one the cashier picks to the sale.
//
// The panel uses the registered RewardController, restarted from page 1 for each tender screen, and hands it
// to the dialog. It shows nothing while the sale has no customer.
#include "app/controller/reward_controller/reward_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class CustomerController;
class SalesController;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// A label and a value, side by side (horizontal) or stacked.
class RewardRedeemInfo : public QWidget {
  Q_OBJECT
public:
  RewardRedeemInfo(const QString &label, const QString &value, bool horizontal, QWidget *parent = nullptr);
  QString label() const;
  QString value() const;

private:
  QLabel *m_label;
  QLabel *m_value;
};

// One reward: name, discount, points needed and a "Use" (or "Remove") button.
class CustomerRewardRedeemItem : public QWidget {
  Q_OBJECT
public:
  CustomerRewardRedeemItem(const RewardRecord &reward, std::function<void(const RewardRecord &)> action, bool greyed,
                           bool remove, bool vertical, QWidget *parent = nullptr);
  QAbstractButton *button() const { return m_button; }
  // "10%" for a percentage, "$5" for an amount.
  QString discountText() const;
  bool isGreyed() const { return m_greyed; }
  const RewardRecord &reward() const { return m_reward; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  RewardRecord m_reward;
  QString m_discount = QStringLiteral("0");
  bool m_greyed;
  QAbstractButton *m_button;
};

class RedeemRewardDialog : public QWidget {
  Q_OBJECT
public:
  RedeemRewardDialog(const QString &points, RewardController *rewards, QWidget *parent = nullptr);
  QList<CustomerRewardRedeemItem *> items() const { return m_items; }
  QLabel *emptyLabel() const { return m_empty; }
  QList<QAbstractButton *> pageButtons() const { return m_pages; }
  QAbstractButton *closeButton() const { return m_close; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void rebuild();
  void apply(const RewardRecord &reward);

  QString m_points;
  QPointer<RewardController> m_rewards;
  SalesController *m_sale;
  QAbstractButton *m_close;
  QWidget *m_list;
  QVBoxLayout *m_listLayout;
  QWidget *m_pageStrip;
  QLabel *m_empty;
  QList<CustomerRewardRedeemItem *> m_items;
  QList<QAbstractButton *> m_pages;
};

// Opens the redeem dialog over the application view; completes when it closes.
QCoro::Task<void> showRedeemRewardDialog(QObject *context, const QString &points, RewardController *rewards);

class CustomerRewardPoint : public QWidget {
  Q_OBJECT
public:
  explicit CustomerRewardPoint(QWidget *parent = nullptr);

  RewardController *rewardController() const { return m_rewards; }
  QString balance() const { return m_balance; }
  // What is shown (nullptr when no customer is chosen).
  QWidget *card() const { return m_card; }
  QLabel *balanceLabel() const { return m_balanceLabel; }
  QLabel *rewardsAvailableLabel() const { return m_availableLabel; }
  // The applied reward's tile (nullptr when none is applied).
  CustomerRewardRedeemItem *appliedItem() const { return m_applied; }
  // A tap on the balance card.
  void openRewards();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QCoro::Task<void> loadLatestSpringBigPoints();
  void rebuild();

  RewardController *m_rewards;
  SalesController *m_sale;
  CustomerController *m_customers;
  QString m_balance = QStringLiteral("0");
  QVBoxLayout *m_layout;
  QPointer<QWidget> m_content;
  QWidget *m_card = nullptr;
  QLabel *m_balanceLabel = nullptr;
  QLabel *m_availableLabel = nullptr;
  CustomerRewardRedeemItem *m_applied = nullptr;
  bool m_capShown = false; // the note that the reward is capped at the sale's total is shown
};
