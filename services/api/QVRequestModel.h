#pragma once

#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpSession.h"

#include <functional>
#include <memory>
#include <string>

template<typename T>
class ProcessWide;

// Method codes of the lesson service's requests; every call of this client uses Post.
enum class QVRequestMethod : int { Get = 0, Post = 1, Delete = 2, Put = 3 };

// The HTTP request manager under every API call: sends the parameters as a
// JSON body ("Content-Type" "application/json"), hands the answer back as
// raw bytes and gives up after the timeout (15 seconds). Only a status from
// 200 to 299 counts as an answer; any other status, every network error and
// the timeout are transport failures. Results arrive on the main thread.
class QVRequestModel {
public:
    using Success = std::function<void(const std::string& body)>;
    using Failure = std::function<void(const platform::HttpError& error)>;

    static std::shared_ptr<QVRequestModel> sharedInstance();
    QVRequestModel(const QVRequestModel&) = delete;
    QVRequestModel& operator=(const QVRequestModel&) = delete;

    // Sends `parameters` to the full address `url`; `prepareExecute` runs just
    // before sending. A method code outside the four sends nothing and calls
    // neither callback. A GET carries the parameters in the query instead.
    void requestWithPath(const std::string& url, QVRequestMethod method, const platform::Json& parameters,
        const std::function<void()>& prepareExecute, Success success, Failure failure);
    // Whether the network can be tried: always, as a request that cannot
    // reach the server fails on its own.
    bool isConnectionAvailable() const { return true; }
    // Ends every request still running; each fails as cancelled.
    void cancleAllHttpRequestOperations();

    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

private:
    friend class ProcessWide<QVRequestModel>;
    QVRequestModel() = default;

    platform::HttpSession m_manager;
    double m_timeoutInterval { 15 };
};
