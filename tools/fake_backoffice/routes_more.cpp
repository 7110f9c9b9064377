/*
 * Adds no routes to the back office: its registration function does nothing.
 */
#include "route_helpers.h"
#include "routes.h"

namespace fbo {

void registerMoreRoutes(BackOffice &office, Data &data) {}

} // namespace fbo
