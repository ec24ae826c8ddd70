#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fixation/fixation_server.h"
#include "fixation/fixation_source.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

using testing::UnusedPort;

// A fixation client on 127.0.0.1: connects as soon as the server listens, sends its bytes and
// closes.
class Client {
public:
    Client(std::uint16_t port, std::string bytes)
        : thread_([port, bytes = std::move(bytes)] {
              const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              for (;;) {
                  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
                  sockaddr_in address{};
                  address.sin_family = AF_INET;
                  address.sin_port = htons(port);
                  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                      if (!bytes.empty() && ::send(socket, bytes.data(), bytes.size(), 0) < 0) std::abort();
                      ::close(socket);
                      return;
                  }
                  ::close(socket);
                  if (std::chrono::steady_clock::now() > give_up) return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~Client() { thread_.join(); }

private:
    std::thread thread_;
};

FixationSettings NetworkSettings(std::uint16_t port) {
    FixationSettings settings;
    settings.kind = FixationKind::Network;
    settings.network_port = std::to_string(port);
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

class NetworkSource : public ::testing::Test {
protected:
    testing::TempDir dir_;
    LogFile log_;
    testing::RecordingCursor cursor_;
};

TEST_F(NetworkSource, ReadsBigEndianPairsAndAnnouncesTheClient) {
    log_.Open(dir_.File("log.txt"));
    const std::uint16_t port = UnusedPort();
    Client client(port, std::string("\x00\x00\x00\x64\xFF\xFF\xFF\xF6\x00\x01\x00\x00\x80\x00\x00\x00", 16));
    FixationSource source(NetworkSettings(port), log_, cursor_);
    source.Query(kScreen, 0, 0);
    EXPECT_EQ(source.x(), 100);
    EXPECT_EQ(source.y(), -10);
    source.Query(kScreen, 0, 0);
    EXPECT_EQ(source.x(), 65536);
    EXPECT_EQ(source.y(), -2147483647 - 1);
    EXPECT_EQ(testing::FailureText([&] { source.Query(kScreen, 0, 0); }),
              "The client has terminated the connection");
    log_.Close();

    std::ifstream file(dir_.File("log.txt"));
    const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, "Waiting for a connection on port " + std::to_string(port) +
                          "...\nPress <CTRL>-Break to cancel\nConnected to a fixation client on 127.0.0.1\n");
}

TEST_F(NetworkSource, EndsWhenTheClientClosesOrSendsAPartialField) {
    for (const std::string& bytes : {std::string(), std::string("\x00\x00\x00\x64\x00\x00", 6)}) {
        const std::uint16_t port = UnusedPort();
        Client client(port, bytes);
        FixationSource source(NetworkSettings(port), log_, cursor_);
        EXPECT_EQ(testing::FailureText([&] { source.Query(kScreen, 0, 0); }),
                  "The client has terminated the connection");
        EXPECT_EQ(source.x(), 160);
        EXPECT_EQ(source.y(), 120);
    }
}

TEST_F(NetworkSource, PassesOnTheServerFailures) {
    const std::uint16_t port = UnusedPort();
    const Socket taken = StartServer(std::to_string(port));
    FixationSettings settings = NetworkSettings(port);
    EXPECT_EQ(testing::FailureText([&] { FixationSource source(settings, log_, cursor_); }),
              "Bind(): can't bind to the specified port");
    CloseSocket(taken);
    settings.network_port = "no-such-service";
    EXPECT_EQ(testing::FailureText([&] { FixationSource source(settings, log_, cursor_); }),
              "Bind(): the service specified is not recognized or unsupported");
}

TEST(FixationServer, LooksUpServicesThenLeadingDigits) {
    struct Case {
        const char* service;
        std::uint16_t port;
    };
    for (const Case& c : {Case{"7480", 7480}, Case{"http", 80}, Case{"x11", 6000}, Case{"8081abc", 8081},
                          Case{"70000", 4464}, Case{"65536", 0}, Case{"no-such-service", 0}, Case{"", 0}}) {
        EXPECT_EQ(LookUpServicePort(c.service, "tcp"), c.port) << c.service;
    }
}

TEST(FixationServer, ReportsEachBindFailure) {
    EXPECT_EQ(testing::FailureText([] { StartServer("no-such-service"); }),
              "Bind(): the service specified is not recognized or unsupported");
    EXPECT_EQ(testing::FailureText([] { StartServer("65536"); }),
              "Bind(): the service specified is not recognized or unsupported");
    EXPECT_EQ(testing::FailureText([] { Bind("7480", "no-such-protocol", 16); }),
              "Bind(): the protocol specified is not recognized or unsupported");

    const Socket first = StartServer(std::to_string(UnusedPort()));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(::fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(testing::FailureText([&] { StartServer(std::to_string(ntohs(bound.sin_port))); }),
              "Bind(): can't bind to the specified port");
    CloseSocket(first);
}

TEST(FixationServer, AcceptsAClientAndReceivesWhatOneCallDelivers) {
    const std::uint16_t port = UnusedPort();
    const Socket listening = StartServer(std::to_string(port));
    Client client(port, std::string("\x12\x34\x56\x78\x9A", 5));
    std::array<std::uint8_t, 4> address{};
    const Socket accepted = AcceptClient(listening, address);
    EXPECT_EQ(address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_NE(::fcntl(accepted, F_GETFD) & FD_CLOEXEC, 0);

    int received = 0;
    std::int32_t value = 0;
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    EXPECT_EQ(received, 4);
    EXPECT_EQ(value, 0x12345678);
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    EXPECT_EQ(received, 1);  // the one byte left, then the peer's close
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    EXPECT_EQ(received, 0);
    CloseSocket(accepted);
    CloseSocket(listening);

    EXPECT_EQ(testing::FailureText([&] { AcceptClient(listening, address); }),
              "Can't accept() from specified port");
    char byte = 0;
    EXPECT_FALSE(ReceiveBytes(accepted, &byte, 1, received));
}

}  // namespace
}  // namespace lumora
