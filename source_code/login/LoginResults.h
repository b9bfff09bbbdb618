// Results of the login window: a failed sign-in, and the logout the cloud
// ordered (the restart opens the login window saying so).
#pragma once

#include "helper/ProcessUIHelper/ResultFamilies.h"

class LoginResultHandlers final : public LoginResults {
public:
    void showLoginError(TaskPayload& payload) override;
    void logout(TaskPayload& payload) override;
};
