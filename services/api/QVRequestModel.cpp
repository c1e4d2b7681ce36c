/*
 * Builds and sends the API's HTTP requests through one process-wide client. requestWithPath starts
 * from a POST that carries the parameters as a compact JSON body, then changes the method, address
 * and body to suit the method code before handing the request to the session. The reply callback
 * turns an error-free reply with a non-success status into an error, so at most one of the failure
 * or success callbacks runs per reply. The helpers above build the GET query text,
 * percent-encoding every byte except the unreserved characters.
 */
#include "services/api/QVRequestModel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/LogRedaction.h"
#include "platform/foundation/ProcessWide.h"

#include <cctype>

namespace {

// Keeps letters, digits and - _ . ~ as they are and writes every other byte as % plus two
// uppercase hex digits; a space becomes %20, and each byte of a multi-byte character is encoded on
// its own.
std::string percentEncoded(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // The high nibble comes first: the byte 0x2F gives '2' then 'F'.
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

// Appends a JSON object's entries as key=value pairs joined by &, in the object's iteration order;
// a non-object or an empty object leaves the URL unchanged, and a value with no text form goes in
// as an empty value.
std::string withQuery(const std::string& url, const platform::Json& parameters)
{
    std::string query;
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items()) {
            query += query.empty() ? "" : "&";
            query += percentEncoded(key) + "=" + percentEncoded(platform::textOf(&value).value_or(""));
        }
    }
    if (query.empty())
        return url;
    // Uses & when the URL already has a query, so "a?x=1" with {"y":"b"} becomes "a?x=1&y=b".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

} // namespace

std::shared_ptr<QVRequestModel> QVRequestModel::sharedInstance()
{
    return ProcessWide<QVRequestModel>::instance("QVRequestModel");
}

void QVRequestModel::requestWithPath(const std::string& url, QVRequestMethod method, const platform::Json& parameters,
    const std::function<void()>& prepareExecute, Success success, Failure failure)
{
    platform::Log::write("Request path:" + platform::urlForLog(url));
    if (!isConnectionAvailable())
        return;
    // Runs before the request is built, so it still runs for a method code that then sends
    // nothing.
    if (prepareExecute)
        prepareExecute();
    // The POST form is the default and the switch below only overrides what differs; the timeout
    // is read here, so setTimeoutInterval affects only requests sent afterwards.
    platform::HttpRequest request { url, platform::HttpMethod::Post, { { "Content-Type", "application/json" } },
        platform::compactJson(parameters), m_timeoutInterval };
    switch (method) {
    case QVRequestMethod::Get:
        request.method = platform::HttpMethod::Get;
        // GET moves the parameters into the query string and drops the JSON body, but the
        // Content-Type header stays.
        request.url = withQuery(url, parameters);
        request.body.clear();
        break;
    case QVRequestMethod::Post:
        break;
    case QVRequestMethod::Delete:
        request.method = platform::HttpMethod::Delete;
        break;
    case QVRequestMethod::Put:
        request.method = platform::HttpMethod::Put;
        break;
    default:
        return;
    }
    m_manager.send(std::move(request),
        [success = std::move(success), failure = std::move(failure)](platform::HttpResponse response) {
            // A transport error keeps its own error; only an error-free reply whose status is
            // outside success becomes a bad-status error.
            if (!response.error && !response.hasSuccessStatus())
                response.error = platform::HttpError::badStatus(response.status);
            if (response.error) {
                if (failure)
                    failure(*response.error);
            } else if (success) {
                success(response.body);
            }
        });
}

void QVRequestModel::cancleAllHttpRequestOperations() { m_manager.cancelAll(); }
