// Writes catalogue generations into a record store in a loop, for the interrupted-write test:
//   catalogue_writer_child <database> <items per generation> <page size>
// Prints "PAGE <generation> <page>" after each page and "COMMITTED <generation>" after each switch, and runs
// until it is killed.
#include "utils/local_storage/catalogue_store.h"
#include "core/json.h"
#include "utils/local_storage/record_store.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <database> <items> <page size>\n", argv[0]);
    return 2;
  }
  try {
    RecordStore::open(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "cannot open: %s\n", e.what());
    return 1;
  }
  const int items = QByteArray(argv[2]).toInt();
  const int pageSize = QByteArray(argv[3]).toInt();
  for (int generation = 1;; ++generation) {
    if (!CatalogueStore::beginGeneration()) return 1;
    int page = 0;
    for (int start = 0; start < items; start += pageSize, ++page) {
      Json rows = Json::array();
      for (int i = start; i < items && i < start + pageSize; ++i) {
        Json item = Json::object();
        item["id"] = "id-" + std::to_string(i);
        item["name"] = "generation " + std::to_string(generation) + " item " + std::to_string(i);
        item["item_code"] = "CODE-" + std::to_string(i);
        item["upc"] = std::to_string(100000 + i);
        item["tag"] = generation;
        rows.push_back(std::move(item));
      }
      if (!CatalogueStore::writeRows(rows)) return 1;
      std::printf("PAGE %d %d\n", generation, page);
      std::fflush(stdout);
    }
    if (!CatalogueStore::commitGeneration()) return 1;
    std::printf("COMMITTED %d\n", generation);
    std::fflush(stdout);
  }
}
