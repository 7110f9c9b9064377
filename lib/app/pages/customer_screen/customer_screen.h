#pragma once
// The Customer page of the home screen: the store's customers in a table of 10 rows a page, searched by a
// chosen field; a tapped row opens the customer's details below the table, and the add and edit form opens
// in place. The page holds no customer data: it drives CustomerController and shows its values; the
// page's mode (list, details, add, edit) is kept by the controller for the whole run.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

class CustomerController;
class CustomerDetail;
class CustomerAddScreen;
class CustomDropdown;
class OfflineController;
class PermissionWrapper;
class SearchInput;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

// The table's rows: the controller's rows of one page, placeholders where a batch has not arrived.
class CustomerTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kRowsPerPage = 10;
  explicit CustomerTableModel(CustomerController *controller, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int page() const { return m_page; }
  int pageCount() const;
  void setPage(int page);
  // The customer id of a shown row; empty for a placeholder.
  QString idAt(int row) const;

private:
  CustomerController *m_controller;
  int m_page = 0;
};

class CustomerScreen : public QWidget {
  Q_OBJECT
public:
  explicit CustomerScreen(QWidget *parent = nullptr);
  ~CustomerScreen() override;

  // Delay of the first load after the page is shown (tests shorten it).
  static void setFirstLoadDelayMs(int ms);

  // What the cashier sees (nullptr when not shown in the current mode or for this user).
  PermissionWrapper *gate() const { return m_gate; }
  SearchInput *searchInput() const { return m_search; }
  CustomDropdown *searchTypeChoice() const { return m_searchType; }
  QAbstractButton *addButton() const { return m_addButton; }
  QTableView *table() const { return m_table; }
  CustomerTableModel *tableModel() const { return m_model; }
  QToolButton *previousPageButton() const { return m_previous; }
  QToolButton *nextPageButton() const { return m_next; }
  QLabel *pageLabel() const { return m_pageLabel; }
  QLabel *offlineLabel() const { return m_offline; }
  // Shown in place of the table when its load failed: the reason and "Try again".
  QLabel *loadFailedLabel() const { return m_loadFailed; }
  QAbstractButton *retryButton() const { return m_retry; }
  CustomerDetail *detail() const { return m_detail; }
  CustomerAddScreen *form() const { return m_form; }
  // The table area's shown part: nothing, the offline text or the table.
  QWidget *tableArea() const;

  // A search from the first row with the controller's search text (the argument only chooses how).
  void fetchCustomersBySearch(const QString &text = QString());
  // A tap on a row of the shown page.
  void openRow(int row);
  // The pager: one page forward or back.
  void nextPage();
  void previousPage();
  // A tap on the "Email id" heading.
  void sortByEmail();

private:
  void rebuild();
  void refreshTableArea();
  void setData();
  void changePage(int page);
  QWidget *buildSearchRow();
  QWidget *buildHeaderRow();
  QWidget *buildTableArea(bool pagerInHeader);

  CustomerController *m_controller;
  OfflineController *m_offlineController;
  quint64 m_contentGeneration = 0;
  PermissionWrapper *m_gate = nullptr;
  QScrollArea *m_scroll = nullptr;
  QPointer<QWidget> m_content;
  SearchInput *m_search = nullptr;
  CustomDropdown *m_searchType = nullptr;
  QAbstractButton *m_addButton = nullptr;
  QStackedWidget *m_tableArea = nullptr;
  QWidget *m_tableBox = nullptr;
  QTableView *m_table = nullptr;
  CustomerTableModel *m_model = nullptr;
  QWidget *m_pager = nullptr;
  QToolButton *m_previous = nullptr;
  QToolButton *m_next = nullptr;
  QLabel *m_pageLabel = nullptr;
  QLabel *m_offline = nullptr;
  QWidget *m_blank = nullptr;
  QWidget *m_failedBox = nullptr;
  QLabel *m_loadFailed = nullptr;
  QAbstractButton *m_retry = nullptr;
  CustomerDetail *m_detail = nullptr;
  CustomerAddScreen *m_form = nullptr;
};
