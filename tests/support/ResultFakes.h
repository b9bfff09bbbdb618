// The dispatcher routing by a test's table of result routes for as long as
// a RoutesInFront lives (null: by none, results are left to their senders);
// the routes before come back afterwards.
#pragma once

#include "dispatch/ProcessUIHelper.h"
#include "dispatch/ResultRoutes.h"

namespace qmtest {

class RoutesInFront {
public:
    explicit RoutesInFront(const ResultRoutes* routes)
        : before_(ProcessUIHelper::getInstance().setResultRoutes(routes))
    {
    }
    ~RoutesInFront() { ProcessUIHelper::getInstance().setResultRoutes(before_); }
    RoutesInFront(const RoutesInFront&) = delete;
    RoutesInFront& operator=(const RoutesInFront&) = delete;

private:
    const ResultRoutes* before_;
};

}  // namespace qmtest
