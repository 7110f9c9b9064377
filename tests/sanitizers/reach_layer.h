#pragma once
// The layer side of tests/sanitizers: calls of row_reader.h made from a library linked as the layers are.
#include <QtGlobal>
#include <vector>

namespace reach_layer {

// rows[index] through row_reader.h, called from the library: an index past the end reads past the end.
int rowAt(const std::vector<int> &rows, qsizetype index);
// Where the readRow<int> that the library's calls run is.
const void *readRowOfLayer();

} // namespace reach_layer
