#pragma once

#include "platform/net/HttpTransfer.h"

namespace platform {

// Exchanges made one after another, on one thread at a time, over one
// connection that stays open between them while the server keeps it: a
// request sent every second opens one TCP (and TLS) connection, not one
// each time. Closing it ends the connection.
class HttpConnection {
public:
    HttpConnection()
        : m_handle(HttpTransfer::openConnection())
    {
    }
    ~HttpConnection() { HttpTransfer::closeConnection(m_handle); }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    HttpResponse perform(const HttpRequest& request, const std::function<bool()>& shouldCancel = {})
    {
        return HttpTransfer::perform(m_handle, request, shouldCancel);
    }

private:
    HttpConnectionHandle* m_handle { nullptr };
};

} // namespace platform
