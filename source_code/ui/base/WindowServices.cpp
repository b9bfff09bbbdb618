/*
 * Keeps one process-wide WindowServices table, which SetWindowServices overwrites and
 * GetWindowServices reads.
 */
#include "ui/base/WindowServices.h"

namespace {
WindowServices& table()
{
    static WindowServices services;
    return services;
}
}  // namespace

void SetWindowServices(const WindowServices& services)
{
    table() = services;
}

const WindowServices& GetWindowServices()
{
    return table();
}
