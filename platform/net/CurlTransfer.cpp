/*
 * Runs one HTTP exchange on a libcurl easy handle. The address is checked to be http or https
 * first, then headers, method, body, timeout, redirect and proxy options are set, the body is
 * collected by appendBody under HttpTransfer::kMaxBodyBytes, and cancellation is polled through
 * the progress callback. A guard resets every option when the function returns, so pointers into
 * this call's frame do not stay on a handle that HttpConnection keeps with its open connection. On
 * failure the body is cleared and an HttpError is set; on success only the status is filled in.
 */
#include "platform/net/CurlTransfer.h"

#include "platform/net/CurlEasy.h"
#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct CurlUrl {
    CURLU* handle { curl_url() };
    ~CurlUrl() { curl_url_cleanup(handle); }
};

struct CurlText {
    char* text { nullptr };
    ~CurlText() { curl_free(text); }
};

// The host of a valid http or https address; nothing for anything else.
std::optional<std::string> hostOfWebAddress(const std::string& url)
{
    CurlUrl parsed;
    if (!parsed.handle || curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    CurlText scheme;
    CurlText host;
    if (curl_url_get(parsed.handle, CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK
        || curl_url_get(parsed.handle, CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return std::nullopt;
    if (std::strcmp(scheme.text, "http") != 0 && std::strcmp(scheme.text, "https") != 0)
        return std::nullopt;
    return std::string(host.text);
}

bool isLoopbackHost(const std::string& host)
{
    // libcurl returns an IPv6 host in brackets, and the bare form is accepted too; the "127."
    // prefix covers dotted 127.x.y.z addresses.
    return host == "localhost" || host == "[::1]" || host == "::1" || host.rfind("127.", 0) == 0;
}

struct BodySink {
    std::string& body;
    bool overflowed { false };
};

// The limit is checked as a subtraction because body.size() never exceeds kMaxBodyBytes, so the
// difference cannot wrap; e.g. with 10 bytes of room left, a 16-byte chunk sets overflowed and
// appends nothing.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& sink = *static_cast<BodySink*>(target);
    std::size_t length = size * count;
    if (length > HttpTransfer::kMaxBodyBytes - sink.body.size()) {
        // Returning less than was handed over ends the transfer.
        sink.overflowed = true;
        return 0;
    }
    sink.body.append(data, length);
    return length;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which errorFor maps to
// Cancelled.
int checkCancel(void* shouldCancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& ask = *static_cast<const std::function<bool()>*>(shouldCancel);
    return ask && ask() ? 1 : 0;
}

HttpError errorFor(CURLcode code, const char* buffer)
{
    // The library's text for the code, followed by the error buffer's text when the library wrote
    // any; status is 0 for each kind here.
    std::string detail = curl_easy_strerror(code);
    if (buffer && *buffer)
        detail += std::string(": ") + buffer;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return { HttpError::Kind::TimedOut, 0, detail };
    case CURLE_COULDNT_CONNECT:
        return { HttpError::Kind::CannotConnect, 0, detail };
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return { HttpError::Kind::CannotFindHost, 0, detail };
    case CURLE_ABORTED_BY_CALLBACK:
        return { HttpError::Kind::Cancelled, 0, detail };
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return { HttpError::Kind::BadAddress, 0, detail };
    default:
        return { HttpError::Kind::Other, 0, detail };
    }
}

const char* methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Delete:
        return "DELETE";
    case HttpMethod::Put:
        return "PUT";
    }
    // Reached only for a value outside the named methods.
    return "POST";
}

} // namespace

HttpResponse performCurlTransfer(const HttpRequest& request, const std::function<bool()>& shouldCancel,
    const std::optional<std::string>& authorityFile)
{
    CurlEasy curl;
    return performCurlTransferOn(curl, request, shouldCancel, authorityFile);
}

HttpResponse performCurlTransferOn(CurlEasy& curl, const HttpRequest& request,
    const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile)
{
    HttpResponse response;
    auto host = hostOfWebAddress(request.url);
    if (!host) {
        response.error = HttpError { HttpError::Kind::BadAddress, 0, "not an http or https address" };
        return response;
    }
    CurlHeaderList headers;
    bool headersTaken = true;
    // Every header is appended even after one fails, because append comes first in the expression;
    // headersTaken remembers any failure.
    for (const auto& [name, value] : request.headers)
        headersTaken = headers.append(name + ": " + value) && headersTaken;
    // A handle that curl_easy_init could not make and a header the list could not take are both
    // reported as Other.
    if (!curl || !headersTaken) {
        response.error = HttpError { HttpError::Kind::Other, 0, "out of memory" };
        return response;
    }

    CURL* handle = curl.get();
    // The handle may outlive this exchange: its options (pointers into this
    // frame among them) go at the end, its live connection stays.
    struct ResetOptions {
        CURL* handle;
        // Runs on every return after this point; headers is declared before the guard, so the
        // header list still exists when the reset runs.
        ~ResetOptions() { curl_easy_reset(handle); }
    } resetAtEnd { handle };
    // Zeroed so errorFor can tell from the first byte whether the library wrote a message.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Worker threads must not take signals from the library.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // A lesson's own authority, when given, vouches for its servers (verification stays on).
    if (authorityFile)
        curl_easy_setopt(handle, CURLOPT_CAINFO, authorityFile->c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // A loopback address (the local lesson service) is never reached through
    // a proxy the environment may name.
    if (isLoopbackHost(*host))
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    // E.g. 2.5 seconds gives 2500 ms; zero or a negative value gives 1 ms, because a timeout of 0
    // would mean no limit to libcurl.
    long timeoutMillis = static_cast<long>(std::ceil(std::max(request.timeoutSeconds, 0.001) * 1000));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMillis);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, methodName(request.method));
    if (request.method == HttpMethod::Get) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        // libcurl does not copy POSTFIELDS, so the body is read from request.body, which lives for
        // the whole call.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink { response.body };
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (shouldCancel) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkCancel);
        // libcurl takes a plain void pointer; checkCancel only reads through it.
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::function<bool()>*>(&shouldCancel));
    }

    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        response.body.clear();
        // overflowed is checked first, because an oversized body ends the transfer with a write
        // error whose text would not explain the cause.
        response.error = sink.overflowed
            ? HttpError { HttpError::Kind::Other, 0,
                  "the answer is larger than " + std::to_string(HttpTransfer::kMaxBodyBytes) + " bytes" }
            : errorFor(result, errorBuffer);
        return response;
    }
    // Any status the server sends, 4xx and 5xx included, comes back without an error from this
    // function.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace platform
