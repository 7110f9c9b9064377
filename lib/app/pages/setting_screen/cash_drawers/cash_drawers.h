#pragma once
// The Cash Drawers tab of the settings page: the way to the Cash Management page and, behind
// "POS_VIEW_CASH_MANAGEMENT", the manual drawer kick through the default printer.
#include <QPointer>
#include <QWidget>

class CashController;
class HomeScreenController;

class CashDrawers : public QWidget {
  Q_OBJECT
public:
  explicit CashDrawers(QWidget *parent = nullptr);
  QWidget *manageTile() const { return m_manage; }
  // The "Open Cash Drawer" button (nullptr without the permission).
  QWidget *openButton() const { return m_open; }

  void redirectToCashManagementScreen();

private:
  QPointer<HomeScreenController> m_home;
  QPointer<CashController> m_cash;
  QWidget *m_manage = nullptr;
  QWidget *m_open = nullptr;
};
