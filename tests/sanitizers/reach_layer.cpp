/*
 * Runs readRow and takes its address from within this library, not the calling suite.
 */
#include "reach_layer.h"

#include "row_reader.h"

namespace reach_layer {

int rowAt(const std::vector<int> &rows, qsizetype index) {
  return readRow(rows.data(), index);
}

const void *readRowOfLayer() {
  return reinterpret_cast<const void *>(&readRow<int>);
}

} // namespace reach_layer
