#pragma once
// The Availability tab: the item's stock per warehouse, ten rows a page.
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

class ProductDetailsController;

// The rows of the table: one per stock row, the text form of each value ("null" when absent).
class AvalabilitySource {
public:
  static constexpr int kColumns = 5;
  AvalabilitySource() = default;
  explicit AvalabilitySource(QList<QStringList> rows) : m_rows(std::move(rows)) {}
  int rowCount() const { return int(m_rows.size()); }
  QStringList getRow(int index) const { return index < 0 || index >= rowCount() ? QStringList() : m_rows[index]; }
  static QStringList columns();

private:
  QList<QStringList> m_rows;
};

class Availability : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowsPerPage = 10;
  static constexpr int kHeight = 320;

  explicit Availability(ProductDetailsController *details = nullptr, QWidget *parent = nullptr);

  QLabel *emptyLabel() const { return m_empty; }
  QTableWidget *table() const { return m_table; }
  QToolButton *previousButton() const { return m_previous; }
  QToolButton *nextButton() const { return m_next; }
  QLabel *pageLabel() const { return m_pageLabel; }
  int currentPage() const { return m_page; }
  void showPage(int page);
  void refresh();

private:
  ProductDetailsController *m_details;
  AvalabilitySource m_source;
  int m_page = 0;
  QStackedWidget *m_stack;
  QLabel *m_empty;
  QTableWidget *m_table;
  QToolButton *m_previous;
  QToolButton *m_next;
  QLabel *m_pageLabel;
};
