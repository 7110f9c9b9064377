#pragma once
// What a page of the local catalogue is asked for (catalogue_store.h): the search, the group, the stock
// filters, the order and the page. A plain value without JSON, held by the sales list's model.
#include <QString>
#include <string_view>
#include <vector>

struct CatalogueQuery {
  enum SearchField { SearchName = 1, SearchItemName = 2, SearchItemCode = 4, SearchUpc = 8 };
  enum class Sort { Stored, PriceAscending, PriceDescending, NameAscending };

  // Case-insensitive substring; "%" and "_" are plain characters. Empty: no search.
  QString search;
  // Which columns the search text is looked for in (any of them matches).
  int searchFields = SearchName;
  // Case-insensitive substring of the item's group ("Flower" keeps "Pre-Roll Flower"). Empty: every group.
  QString group;
  Sort sort = Sort::Stored;
  // Both on or both off: every item. In stock: actual_qty > 0; out of stock: actual_qty == 0 (absent = 0).
  bool inStock = false;
  bool outOfStock = false;
  int offset = 0;
  int limit = 12; // <= 0: no limit
  // Count every match for CataloguePage::total. A list that only pages on ("load more") can turn it off: the
  // count reads every match, the page only the ones it shows.
  bool countTotal = true;
  // The item keys the reader uses: each row of the page is built with these members only (a keystroke decodes
  // no more than the card it draws). Empty: whole items.
  std::vector<std::string_view> keys;
};
