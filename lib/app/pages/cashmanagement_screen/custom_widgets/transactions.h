#pragma once
// The transactions of one safe or drawer: loaded when the view is created, "No transactions found!" or
// "Latest 15 transactions:" with a "Reload" button, and a table of every row the back office returned.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class CashController;
class QLabel;
class QTableView;

class TransactionsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TransactionsModel(CashController *cash, QObject *parent = nullptr);
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  QPointer<CashController> m_cash;
};

class CashManagementTransactions : public QWidget {
  Q_OBJECT
public:
  CashManagementTransactions(const QString &id, QWidget *parent = nullptr);
  QLabel *caption() const { return m_caption; }
  QTableView *table() const { return m_table; }
  void reload();

private:
  void refresh();
  QPointer<CashController> m_cash;
  QString m_id;
  QLabel *m_caption = nullptr;
  QTableView *m_table = nullptr;
};
