#include "tests/support/net/TestCertificates.h"

#include <cstdlib>
#include <string>

namespace testsupport {

bool makeTestCertificates(const std::filesystem::path& folder)
{
    std::string script = "cd '" + folder.string() + "' && "
        "openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj '/CN=test authority' "
        "-keyout ca-key.pem -out ca.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout server-key.pem -out server.csr && "
        "printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 -sha256 "
        "-extfile server.ext -out server.pem";
    // True only when every step exits with success; all output is discarded, so a failure gives no
    // reason.
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

} // namespace testsupport
