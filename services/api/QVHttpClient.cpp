/*
 * Implements the shared client. Every body gets the fixed keys. Asynchronous answers pass through
 * handleAnswer, which logs the answer, checks the envelope and then calls exactly one of the
 * success or coded-failure callbacks; transport errors go through handleTransportFailure. The
 * one-shot success-message block is dropped on every failure path and used by the first successful
 * answer. Callbacks hold only a weak reference, so an answer that arrives after the client is gone
 * runs neither callback.
 */
#include "services/api/QVHttpClient.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogRedaction.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/net/HttpSession.h"
#include "services/account/QVAccount.h"
#include "services/api/TimedMessage.h"

namespace {

constexpr double messageSeconds { 3 };

std::string unknownReason() { return platform::localized("OVERLAY_MSG_UNKOWN_REASON"); }

// The envelope's "msg" when it is a text, else the unknown-reason message.
std::string messageOf(const platform::Json& answer)
{
    auto it = answer.find("msg");
    return it != answer.end() && it->is_string() ? it->get<std::string>() : unknownReason();
}

} // namespace

std::shared_ptr<QVHttpClient> QVHttpClient::sharedInstance()
{
    return ProcessWide<QVHttpClient>::instance("QVHttpClient");
}

// A non-object is first replaced by an empty object, so call keys in, for example, an array body
// are lost. A missing or blank token is sent as the empty string.
platform::Json& QVHttpClient::fixedParameters(platform::Json& parameters) const
{
    if (!parameters.is_object())
        parameters = platform::Json::object();
    auto token = QVAccount::getToken();
    parameters["ver"] = platform::Bundle::main().shortVersion();
    parameters["app"] = "mac";
    parameters["lan"] = platform::localized("GLOBAL_APP_LANGUAGE");
    parameters["business"] = "quorivale";
    parameters["token"] = platform::isMissingOptionalText(token) ? std::string() : *token;
    return parameters;
}

platform::Json QVHttpClient::requestBody(std::optional<platform::Json> parameters) const
{
    platform::Json body = parameters && parameters->is_object() ? std::move(*parameters) : platform::Json::object();
    return fixedParameters(body);
}

void QVHttpClient::sendWithEnvelope(const std::string& url, std::optional<platform::Json> parameters,
    QVRequestMethod method, JoinTime joinTime, DataHandler success, CodedFailure failure)
{
    platform::Json body = requestBody(std::move(parameters));
    std::weak_ptr<QVHttpClient> weakSelf = weak_from_this();
    QVRequestModel::sharedInstance()->requestWithPath(
        url, method, body, [] {},
        [weakSelf, joinTime, success, failure](const std::string& answer) {
            if (auto self = weakSelf.lock())
                self->handleAnswer(answer, joinTime, success, failure);
        },
        [weakSelf, failure](const platform::HttpError& error) {
            if (auto self = weakSelf.lock())
                self->handleTransportFailure(error, failure);
        });
}

void QVHttpClient::handleAnswer(
    const std::string& body, JoinTime joinTime, const DataHandler& success, const CodedFailure& failure)
{
    auto answer = platform::parseJson(body);
    // Only a parsed answer is logged, in the platform's log form of the answer; an unparsable body
    // is not written to the log.
    if (answer)
        platform::Log::write(platform::compactJson(platform::answerForLog(*answer)));
    // An unreadable answer counts as success with no data, not as failure, so callers get no model
    // and the lesson-access path clears its keys.
    if (!answer || !answer->is_object()) {
        m_blockSuccessMsg = nullptr;
        TimedMessage::show(unknownReason(), messageSeconds);
        if (success)
            success(nullptr);
        return;
    }
    // A newer "token" the envelope may carry goes to a hook that keeps the
    // stored one.
    if (auto token = platform::textAt(*answer, "token"); !platform::isMissingOptionalText(token))
        updateTokenToLatest(*token);
    auto codeIt = answer->find("code");
    // A missing "code" counts as 0, which means success.
    std::int64_t code = codeIt == answer->end() ? 0 : platform::int64Of(&*codeIt);
    if (code != 0) {
        responseStatusCodeException(code, messageOf(*answer));
        if (failure)
            failure(std::nullopt, code);
        return;
    }
    // Only calls for QVClassDataModel store the join time, and only on success, before the message
    // block and the success callback run.
    if (joinTime == JoinTime::Store)
        QVAccount::saveUserJoinClassTime(platform::textAt(*answer, "time"));
    // std::exchange clears the block before calling it, so a block that registers a new one keeps
    // that new block for the next answer.
    if (auto block = std::exchange(m_blockSuccessMsg, nullptr))
        block(messageOf(*answer));
    auto data = answer->find("data");
    if (success)
        success(data == answer->end() || data->is_null() ? nullptr : &*data);
}

void QVHttpClient::handleTransportFailure(const platform::HttpError& error, const CodedFailure& failure)
{
    platform::Log::write("Request failed: " + error.detail);
    m_blockSuccessMsg = nullptr;
    TimedMessage::show(error.localizedDescription(), messageSeconds);
    if (failure)
        failure(error, 0);
}

void QVHttpClient::responseStatusCodeException(std::int64_t code, const std::string& msg)
{
    m_blockSuccessMsg = nullptr;
    // Code 2 blanks the login with an empty message in the log line, and code 8 logs the
    // envelope's msg. Every other code shows msg for 3 seconds.
    if (code == 2)
        logoutToLoginPage({});
    else if (code == 8)
        logoutToLoginPage(msg);
    else
        TimedMessage::show(msg, messageSeconds);
}

void QVHttpClient::logoutToLoginPage(const std::string& message)
{
    platform::Log::write("The lesson service ended the login; the stored login values are blanked. " + message);
    QVAccount::removeUserAllInfo();
}

void QVHttpClient::initWithUrlForLog(
    const std::string& url, std::optional<platform::Json> parameters, QVRequestMethod method)
{
    platform::Json body = requestBody(std::move(parameters));
    // No callbacks are passed, so nothing about these requests is logged or shown, whether they
    // succeed or fail.
    QVRequestModel::sharedInstance()->requestWithPath(url, method, body, nullptr, nullptr, nullptr);
}

std::optional<platform::Json> QVHttpClient::synchronousData(const std::string& url)
{
    platform::Json body = platform::Json::object();
    fixedParameters(body);
    platform::HttpRequest request { url, platform::HttpMethod::Post, { { "Content-Type", "application/json" } },
        platform::prettyJson(body), m_synchronousTimeout };
    platform::HttpResponse response = platform::HttpSession().sendAndWait(request);
    platform::Log::write("数据加载完成！");
    // hasAnswer is the only test: an answer with any status, even an error status, goes on to
    // parsing.
    if (!response.hasAnswer()) {
        platform::Log::write("失败了");
        return std::nullopt;
    }
    auto answer = platform::parseJson(response.body);
    // An unparsable or non-object answer still counts as an answer. It is returned as a JSON null,
    // which mappedModel turns into no model, while the caller's success still runs.
    if (!answer || !answer->is_object())
        return platform::Json();
    auto data = answer->find("data");
    return data == answer->end() ? platform::Json() : *data;
}

void QVHttpClient::cancleAllHttpRequestOperations() { QVRequestModel::sharedInstance()->cancleAllHttpRequestOperations(); }
