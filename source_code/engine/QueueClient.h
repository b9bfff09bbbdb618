#pragma once
// A request on a queue's own HTTP client: the client is borrowed under the
// queue's client lock, set up for the request, and put back to its plain
// state after, so one request's body, headers or user agent never reach the
// queue's next request.

#include <mutex>
#include <string>

#include "engine/HttpResult.h"
#include "engine/TaskEngine.h"
#include "net/WinHttpClient.h"

// The result of a request whose client gave no answer: an answer refused
// for its size says so; anything else is a network failure.
inline HttpResult FailedRequestResult(const WinHttpClient& client) {
    return client.getLastError() == WINHTTP_CLIENT_ERROR_TOO_LARGE ? HTTP_RESULT_ANSWER_TOO_LARGE
                                                                    : HTTP_RESULT_NETWORK_ERROR;
}

// The URL set, no body and no extra headers.
inline void PrepareClient(WinHttpClient& client, const std::wstring& url) {
    client.setUrl(url);
    client.clearRequestBody();
    client.setExtraHeaders(std::wstring());
}

// No body, no extra headers and the default user agent.
inline void ResetClient(WinHttpClient& client) {
    client.clearRequestBody();
    client.setExtraHeaders(std::wstring());
    client.setUserAgent(L"WinHttpClient");
}

// Runs use(client) on the queue's client of `taskId`, prepared for `url`,
// and resets the client after.
template <class Use>
void UseQueueClient(TaskEngine& engine, int taskId, const std::wstring& url, Use&& use) {
    WinHttpClient* client;
    std::mutex* lock;
    engine.getQueueClient(taskId, client, lock);
    std::lock_guard<std::mutex> g(*lock);
    PrepareClient(*client, url);
    use(*client);
    ResetClient(*client);
}
