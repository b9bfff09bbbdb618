#pragma once

#include <span>

struct ResultRoute;

// The routing table of the result dispatcher, one row per result id.
std::span<const ResultRoute> resultRoutes();
