#pragma once

#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"
#include "services/api/QVRequestModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

template<typename T>
class ProcessWide;
struct QVClassDataModel;

// The lesson service's HTTP client: adds the fixed parameters to every body,
// unpacks the answer envelope {"code", "msg", "time", "data"}, shows failures
// as timed messages and maps "data" onto the call's model.
//
// Asynchronous request outcomes:
//   transport failure (status outside 200-299, no network, timeout): the
//     error's description is shown for 3 s, failure with the error;
//   answer empty or not a JSON object: "OVERLAY_MSG_UNKOWN_REASON" is shown,
//     success with no model;
//   code 2 or 8: nothing shown, the log-out hook runs, failure without error;
//   any other non-zero code: "msg" (or "OVERLAY_MSG_UNKOWN_REASON") is shown,
//     failure without error;
//   code 0 (or none): success with the mapped "data" (or no model).
class QVHttpClient : public std::enable_shared_from_this<QVHttpClient> {
public:
    using Failure = std::function<void(const std::optional<platform::HttpError>& error)>;
    // The same, with the envelope's non-zero "code" (0 for a transport
    // failure), for a caller that tells the service's refusals apart.
    using CodedFailure = std::function<void(const std::optional<platform::HttpError>& error, std::int64_t code)>;
    template<typename Model>
    using Success = std::function<void(std::optional<Model> model)>;

    static std::shared_ptr<QVHttpClient> sharedInstance();
    QVHttpClient(const QVHttpClient&) = delete;
    QVHttpClient& operator=(const QVHttpClient&) = delete;

    // The asynchronous request with envelope handling; exactly one callback
    // runs, on the main thread. A lesson-access answer (QVClassDataModel)
    // also stores the envelope's "time" as the join time.
    template<typename Model>
    void initWithUrl(const std::string& url, std::optional<platform::Json> parameters, QVRequestMethod method,
        Success<Model> success, Failure failure)
    {
        initWithUrlTellingCode<Model>(url, std::move(parameters), method, std::move(success),
            [failure = std::move(failure)](const std::optional<platform::HttpError>& error, std::int64_t) {
                if (failure)
                    failure(error);
            });
    }
    // initWithUrl, with the refusal's code handed to `failure`.
    template<typename Model>
    void initWithUrlTellingCode(const std::string& url, std::optional<platform::Json> parameters, QVRequestMethod method,
        Success<Model> success, CodedFailure failure)
    {
        auto joinTime = std::is_same_v<Model, QVClassDataModel> ? JoinTime::Store : JoinTime::Ignore;
        sendWithEnvelope(url, std::move(parameters), method, joinTime,
            [success = std::move(success)](const platform::Json* data) {
                if (success)
                    success(mappedModel<Model>(data));
            },
            std::move(failure));
    }

    // Fire and forget: the body is built the same way; no answer is read and
    // no failure is shown.
    void initWithUrlForLog(const std::string& url, std::optional<platform::Json> parameters, QVRequestMethod method);

    // The start-up request: a POST of the fixed keys alone (pretty-printed)
    // that blocks the calling thread until the answer or the synchronous
    // timeout (10 seconds). Any answer counts, whatever its status and
    // "code": success with the mapped "data". No answer: failure without
    // error. Nothing is shown; the callbacks run on the calling thread.
    template<typename Model>
    void synRequestWithUrl(const std::string& url, Success<Model> success, Failure failure)
    {
        auto data = synchronousData(url);
        if (!data) {
            if (failure)
                failure(std::nullopt);
        } else if (success) {
            success(mappedModel<Model>(&*data));
        }
    }

    // Adds the fixed keys ("ver", "app", "lan", "business", "token") to
    // `parameters`, replacing call keys of the same names, and returns it.
    platform::Json& fixedParameters(platform::Json& parameters) const;

    // What a non-zero envelope code does (see above).
    void responseStatusCodeException(std::int64_t code, const std::string& msg);
    // A one-shot callback given the "msg" of the next successful answer.
    void didSuccessMsg(std::function<void(const std::string& msg)> block) { m_blockSuccessMsg = std::move(block); }
    void cancleAllHttpRequestOperations();

    // Hooks the client offers and that do nothing here: a newer token in an
    // answer is not stored, no log-out alert is shown, the server's access
    // is not checked apart from the requests themselves, and the log
    // configuration is not requested.
    void updateTokenToLatest(const std::string&) { }
    void showAlertLogout(const std::string&) { }
    void checkServerAccess(const std::string&, const std::function<void(bool reachable)>&) { }
    void initWithUrlForUloadLogConfig(const std::string&, std::optional<platform::Json>, QVRequestMethod,
        const std::function<void(std::optional<platform::Json>)>&, const Failure&)
    {
    }
    // Every request is taken as valid; nothing asks.
    bool isRequestValid() const { return true; }

    double synchronousTimeout() const { return m_synchronousTimeout; }
    void setSynchronousTimeout(double seconds) { m_synchronousTimeout = seconds; }

private:
    friend class ProcessWide<QVHttpClient>;
    QVHttpClient() = default;

    enum class JoinTime { Ignore, Store };
    using DataHandler = std::function<void(const platform::Json* data)>;

    template<typename Model>
    static std::optional<Model> mappedModel(const platform::Json* data)
    {
        if (!data || !data->is_object())
            return std::nullopt;
        return Model::fromJson(*data);
    }

    // The call's parameters (none: an empty object) with the fixed keys.
    platform::Json requestBody(std::optional<platform::Json> parameters) const;
    void sendWithEnvelope(const std::string& url, std::optional<platform::Json> parameters, QVRequestMethod method,
        JoinTime joinTime, DataHandler success, CodedFailure failure);
    void handleAnswer(const std::string& body, JoinTime joinTime, const DataHandler& success, const CodedFailure& failure);
    // Codes 2 and 8: the stored login is no longer good. It is blanked, so a
    // stale token cannot lock the user out; nothing is shown.
    void logoutToLoginPage(const std::string& message);
    void handleTransportFailure(const platform::HttpError& error, const CodedFailure& failure);
    // "data" of an answer, null when there is none; nothing when no answer came.
    std::optional<platform::Json> synchronousData(const std::string& url);

    std::function<void(const std::string&)> m_blockSuccessMsg;
    double m_synchronousTimeout { 10 };
};
