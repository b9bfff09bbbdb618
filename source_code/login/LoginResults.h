// Results of the login window: a failed sign-in, and the logout the cloud
// ordered (the restart opens the login window saying so).
#pragma once

#include "engine/ResultKinds.h"
#include "dispatch/ResultRoutes.h"

class LoginResultHandlers final {
public:
    // Routes kLoginFailed and kLoggedOut to this family's handlers.
    void routeResults(ResultRoutes& routes);

    void showLoginError(LoginFailure& failure);
    void logout();
};
