#pragma once
// What the local back office holds, read back through the typed repositories, for suites that compare what the
// terminal shows or sends with it.
#include "core/json.h"
#include "support/wait_task.h"
#include "utils/repository/catalogue_repository.h"

namespace back_office_reads {

// The catalogue rows of the page from `start` (pages of 200), each as the back office sent it. Raises when the
// call fails; null when the reply is not a page.
inline Json catalogueRows(int start) {
  Reply<FetchedCataloguePage> page = waitOrThrow(CatalogueRepository::page(nullptr, start));
  if (!page) return Json();
  Json rows = Json::array();
  for (Json &row : std::move(page).take().rows) rows.push_back(std::move(row));
  return rows;
}

} // namespace back_office_reads
