#pragma once

#include <filesystem>

namespace testsupport {

// Makes, in `folder`, what the run command makes for servers beyond
// loopback: an authority (ca.pem, ca-key.pem) and a certificate for
// 127.0.0.1 signed by it (server.pem, server-key.pem), with openssl.
bool makeTestCertificates(const std::filesystem::path& folder);

} // namespace testsupport
