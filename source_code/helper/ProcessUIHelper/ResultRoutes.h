#pragma once

#include <span>

struct ResultRoute;

// The routing table of the result dispatcher, one row per result id: the
// dispatcher's own rows and those the window families have registered.
std::span<const ResultRoute> resultRoutes();
