// Results of the login window: a failed sign-in, and the logout the cloud
// ordered (the restart opens the login window saying so).
#pragma once

class TaskPayload;

namespace LoginResults {
void showLoginError(TaskPayload& payload);  // LoginFailure
void logout(TaskPayload& payload);          // no payload
// Adds these routes to the dispatcher.
void registerRoutes();
}  // namespace LoginResults
