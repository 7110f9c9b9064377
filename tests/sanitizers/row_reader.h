#pragma once
// A header template that reads a row by index, as the product's record readers and observable.h are header
// templates: every library and suite that uses one compiles a copy of its own.
#include <QtGlobal>

// Unchecked, as a reader's inner loop is: the caller keeps the index below the row count.
template <class Row> Row readRow(const Row *rows, qsizetype index) {
  return rows[index];
}
