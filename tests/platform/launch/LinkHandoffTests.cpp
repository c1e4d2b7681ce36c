/*
 * Exercises LinkHandoff, which lets one running client own a socket under the fixture's temporary
 * folder so that a later start can pass its links on. claim decides the role. Primary listens and
 * gets each batch through the startListening callback, and Secondary sends with sendLinks.
 * Unavailable is the answer when a regular file sits at the socket path. The tests also cover a
 * stale socket and an oversized message.
 */
#include "platform/launch/LinkHandoff.h"
#include "tests/support/ProcessFixture.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace platform;

namespace {

class LinkHandoffTest : public testsupport::ProcessFixture {
protected:
    std::filesystem::path socketPath() const { return tempDir() / "run" / "links.sock"; }
};

TEST_F(LinkHandoffTest, SecondStartHandsItsLinksToTheRunningClient)
{
    LinkHandoff first(socketPath());
    ASSERT_EQ(first.claim(), LinkHandoff::Role::Primary);
    std::vector<std::string> received;
    first.startListening([&](std::vector<std::string> links) { received = std::move(links); });

    struct stat info {};
    ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
    // The group and other permission bits, mask 0077, must all be clear.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the socket must be private to the user";

    LinkHandoff second(socketPath());
    ASSERT_EQ(second.claim(), LinkHandoff::Role::Secondary);
    // The link with a newline in it is not delivered; only the first link reaches the listener.
    ASSERT_TRUE(second.sendLinks({ "sonvary://lesson?code=AB12", "bad\nlink" }));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::string> { "sonvary://lesson?code=AB12" }));
}

TEST_F(LinkHandoffTest, StaleSocketOfACrashedClientIsReplaced)
{
    {
        // A socket file nobody listens on, as a crash leaves it.
        std::filesystem::create_directories(socketPath().parent_path());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        // bind creates the socket file, and closing without unlinking leaves it behind with no
        // listener, as a crashed client would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    LinkHandoff handoff(socketPath());
    EXPECT_EQ(handoff.claim(), LinkHandoff::Role::Primary);
}

TEST_F(LinkHandoffTest, AFileInPlaceOfTheSocketIsLeftAloneAndReported)
{
    std::filesystem::create_directories(socketPath().parent_path());
    std::ofstream(socketPath()) << "not a socket";
    LinkHandoff handoff(socketPath());
    EXPECT_EQ(handoff.claim(), LinkHandoff::Role::Unavailable);
    EXPECT_TRUE(std::filesystem::is_regular_file(socketPath()));
    EXPECT_TRUE(log().contains("is not a socket"));
}

TEST_F(LinkHandoffTest, OversizedMessageIsDroppedAndTheListenerKeepsServing)
{
    LinkHandoff first(socketPath());
    ASSERT_EQ(first.claim(), LinkHandoff::Role::Primary);
    std::vector<std::vector<std::string>> batches;
    first.startListening([&](std::vector<std::string> links) { batches.push_back(std::move(links)); });

    LinkHandoff sender(socketPath());
    // There are more than kMaxMessageBytes / 100 entries of 120 bytes each, so the batch exceeds
    // kMaxMessageBytes. Its result is not checked because only the listener's survival matters
    // here.
    std::vector<std::string> flood(LinkHandoff::kMaxMessageBytes / 100 + 10, std::string(120, 'x'));
    sender.sendLinks(flood);
    ASSERT_TRUE(sender.sendLinks({ "pelmora://lesson?c=1" }));
    ASSERT_TRUE(waitUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(batches.front(), (std::vector<std::string> { "pelmora://lesson?c=1" }));
}

} // namespace
