/*
 * Exercises the network fixation source, and the server helpers beneath it, over loopback TCP. A
 * scripted Client thread connects to a port the kernel reported free and performs its sends. Sends
 * marked after_go first wait on a semaphore that the test releases with Go, and each finished send
 * is signalled, so the test can keep the client in step with its frames. The FixationSource tests
 * feed 8-byte big-endian (x, y) pairs and check what Query reports for pieces, leftovers and
 * bursts, the log lines, and the failure once the peer closes. The last tests call StartServer,
 * AcceptClient, ReceiveInt and LookUpServicePort directly.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <semaphore>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "fixation/fixation_server.h"
#include "fixation/fixation_source.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

using test::UnusedPort;

// One send of a scripted client: its bytes, sent after a pause, and first after the test's go when
// `after_go` is set.
struct Send {
    std::string bytes;
    bool after_go = false;
    int pause_ms = 0;
};

// A fixation client on 127.0.0.1: connects as soon as the server listens, performs its sends and
// closes.
class Client {
public:
    Client(std::uint16_t port, std::vector<Send> sends)
        : thread_([this, port, sends = std::move(sends)] {
              // Retries every 5 ms until the server listens, and gives up after 30 s, so a source
              // that never opens its port cannot keep the thread alive indefinitely.
              const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              for (;;) {
                  // Each attempt uses a fresh socket, because a socket whose connect failed is
                  // closed and not reused.
                  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
                  sockaddr_in address{};
                  address.sin_family = AF_INET;
                  address.sin_port = htons(port);
                  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                      // TCP_NODELAY makes each small piece go out at once instead of being held
                      // back to be joined with the next, which the split-sample tests depend on.
                      const int no_delay = 1;
                      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
                      for (const Send& send : sends) {
                          // Blocks until the test calls Go. The destructor's release frees any
                          // such wait that is still pending.
                          if (send.after_go) go_.acquire();
                          std::this_thread::sleep_for(std::chrono::milliseconds(send.pause_ms));
                          // A server that has gone (a failed test) just ends the script.
                          if (!send.bytes.empty() &&
                              ::send(socket, send.bytes.data(), send.bytes.size(), MSG_NOSIGNAL) < 0) {
                              // MSG_NOSIGNAL makes a send to a closed peer return an error instead
                              // of raising SIGPIPE, so the thread just stops.
                              break;
                          }
                          // Counts every send made, including empty ones that only waited or
                          // paused; each WaitForSend consumes one.
                          sent_.release();
                      }
                      ::close(socket);
                      return;
                  }
                  ::close(socket);
                  if (std::chrono::steady_clock::now() > give_up) return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    // A one-send script: the whole string goes out right after connecting, with no pause and no
    // wait for Go.
    Client(std::uint16_t port, std::string bytes) : Client(port, std::vector<Send>{{std::move(bytes)}}) {}
    ~Client() {
        go_.release(kMostSends);  // a test that stopped early leaves no send waiting
        thread_.join();
    }

    // Lets the next send that waits for it go.
    void Go() { go_.release(); }
    // Waits until the next send has been made.
    void WaitForSend() { sent_.acquire(); }

private:
    // Upper bound on the sends of one script. go_ allows twice this many permits, leaving room for
    // the destructor's kMostSends on top of those the test released with Go.
    static constexpr std::ptrdiff_t kMostSends = 1024;
    std::counting_semaphore<2 * kMostSends> go_{0};
    std::counting_semaphore<kMostSends> sent_{0};
    std::thread thread_;
};

// The eight bytes of one sample.
std::string Sample(std::int32_t x, std::int32_t y) {
    // htonl puts each coordinate most significant byte first. The unsigned cast keeps a negative
    // value's two's-complement bits, so -1 becomes the four bytes FF FF FF FF.
    const std::uint32_t words[2] = {htonl(static_cast<std::uint32_t>(x)), htonl(static_cast<std::uint32_t>(y))};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The port is passed as text because the server resolves it as a service name or a number. The 320
// x 240 movie is what gaze positions are reported in.
FixationSettings NetworkSettings(std::uint16_t port) {
    FixationSettings settings;
    settings.kind = FixationKind::Network;
    settings.network_port = std::to_string(port);
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

// A 640 x 480 screen with the movie's rectangle from (160, 120) to (480, 360). A screen point maps
// to a movie pixel as (screen - corner) x 320 / 320, so the screen centre (320, 240) becomes (160,
// 120).
constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

using Gaze = std::pair<std::int32_t, std::int32_t>;

class NetworkSource : public ::testing::Test {
protected:
    // Queries with desktop offset (0, 0), then reads back the gaze in movie pixels.
    Gaze QueryGaze(FixationSource& source) {
        source.Query(kScreen, 0, 0);
        return {source.x(), source.y()};
    }

    test::TestFolder dir_;
    LogFile log_;
    test::RecordingCursor cursor_;
};

TEST_F(NetworkSource, ReadsBigEndianPairsOnePerFrameAndAnnouncesTheClient) {
    log_.Open(dir_.File("log.txt"));
    const std::uint16_t port = UnusedPort();
    // A client in step with the frames: each sample is sent once the previous one has been taken.
    Client client(port, {{std::string("\x00\x00\x00\x64\xFF\xFF\xFF\xF6", 8)},
                         {std::string("\x00\x01\x00\x00\x80\x00\x00\x00", 8), true},
                         {Sample(7, 8), true}});
    FixationSource source(NetworkSettings(port), log_, cursor_);
    EXPECT_EQ(QueryGaze(source), Gaze(100, -10));
    // Releases the second send only after the first sample was taken, so each query finds exactly
    // one new pair.
    client.Go();
    // The values 65536 and INT32_MIN show that all four bytes of a word count, and that a set top
    // bit makes the value negative.
    EXPECT_EQ(QueryGaze(source), Gaze(65536, -2147483647 - 1));
    client.Go();
    EXPECT_EQ(QueryGaze(source), Gaze(7, 8));
    // Once the script has ended and the client has closed, the next query fails instead of
    // repeating the last gaze.
    EXPECT_EQ(test::FailureOf([&] { source.Query(kScreen, 0, 0); }),
              "The client has terminated the connection");
    log_.Close();

    std::ifstream file(dir_.File("log.txt"));
    const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The three lines logged while waiting for and then accepting the client, with the client's
    // dotted address.
    EXPECT_EQ(logged, "Waiting for a connection on port " + std::to_string(port) +
                          "...\nPress <CTRL>-Break to cancel\nConnected to a fixation client on 127.0.0.1\n");
}

TEST_F(NetworkSource, PutsTogetherSamplesThatArriveInPieces) {
    const std::vector<Gaze> samples = {{100, -10}, {-2147483647 - 1, 2147483647}, {319, 0}};
    // Pieces of 1, 2 and 3 bytes put boundaries inside a word and across the two words. Because 3
    // does not divide 8, a sample goes out as 3 + 3 + 2 bytes.
    for (const std::size_t piece : {1u, 2u, 3u}) {
        // Each sample, once the previous one has been taken, in pieces with pauses between them.
        std::vector<Send> sends;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::string bytes = Sample(samples[i].first, samples[i].second);
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                // Only a sample's first piece waits for Go, and only from the second sample on.
                // Later pieces follow 3 ms apart, so a query can meet half a sample and must wait
                // for the rest.
                sends.push_back({bytes.substr(at, piece), i > 0 && at == 0, at == 0 ? 0 : 3});
            }
        }
        const std::uint16_t port = UnusedPort();
        Client client(port, sends);
        FixationSource source(NetworkSettings(port), log_, cursor_);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i > 0) client.Go();
            EXPECT_EQ(QueryGaze(source), samples[i]) << "pieces of " << piece << ", sample " << i;
        }
        EXPECT_EQ(test::FailureOf([&] { source.Query(kScreen, 0, 0); }),
                  "The client has terminated the connection");
    }
}

TEST_F(NetworkSource, KeepsThePartOfASampleThatHasArrivedForTheNextFrame) {
    const std::string second = Sample(-5, 6);
    const std::uint16_t port = UnusedPort();
    // The first write carries a whole sample plus 5 bytes of the next. The source must keep those
    // 5 bytes and join them with the last 3, which arrive after Go.
    Client client(port, {{Sample(1, 2) + second.substr(0, 5)}, {second.substr(5), true}});
    FixationSource source(NetworkSettings(port), log_, cursor_);
    EXPECT_EQ(QueryGaze(source), Gaze(1, 2));
    client.Go();
    EXPECT_EQ(QueryGaze(source), Gaze(-5, 6));
}

TEST_F(NetworkSource, TakesTheNewestOfABurstAndWaitsForTheNextSample) {
    std::string burst;
    // 500 samples, 4000 bytes, written in one send; of these, only the last, (500, -500), may be
    // reported.
    for (int i = 1; i <= 500; ++i) burst += Sample(i, -i);
    const std::uint16_t port = UnusedPort();
    // The next sample waits for Go and then 50 ms more, so the following query has to block until
    // it arrives.
    Client client(port, {{burst}, {Sample(9, 9), true, 50}});
    FixationSource source(NetworkSettings(port), log_, cursor_);
    // Makes sure the whole burst has been written before the first query.
    client.WaitForSend();
    EXPECT_EQ(QueryGaze(source), Gaze(500, -500));
    // The burst is used up: the next frame waits for the client's next sample.
    client.Go();
    EXPECT_EQ(QueryGaze(source), Gaze(9, 9));
}

TEST_F(NetworkSource, EndsOnceTheClientHasClosedAndNoWholeSampleIsLeft) {
    struct Case {
        std::string bytes;            // sent at once, then the connection closes
        std::vector<Gaze> fixations;  // what the queries give before the failure
    } const cases[] = {
        {"", {}},
        {std::string("\x00\x00\x00\x64\x00\x00", 6), {}},
        {Sample(3, 4) + std::string("\x00\x00\x00", 3), {{3, 4}}},
        {Sample(3, 4) + Sample(5, 6), {{5, 6}}},
    };
    // The cases are: nothing sent; 6 bytes, too few for a sample; one sample plus 3 stray bytes;
    // and two samples in one write, of which only the newer is reported.
    for (const Case& c : cases) {
        const std::uint16_t port = UnusedPort();
        Client client(port, c.bytes);
        FixationSource source(NetworkSettings(port), log_, cursor_);
        for (const Gaze& expected : c.fixations) EXPECT_EQ(QueryGaze(source), expected) << c.bytes.size();
        EXPECT_EQ(test::FailureOf([&] { source.Query(kScreen, 0, 0); }),
                  "The client has terminated the connection")
            << c.bytes.size();
        // With no sample ever read, the gaze stays at the centre (160, 120) of the 320 x 240
        // movie; otherwise it keeps the last pair reported.
        const Gaze last = c.fixations.empty() ? Gaze(160, 120) : c.fixations.back();
        EXPECT_EQ(Gaze(source.x(), source.y()), last) << c.bytes.size();
    }
}

TEST_F(NetworkSource, PassesOnTheServerFailures) {
    const std::uint16_t port = UnusedPort();
    // A listener of the test's own holds the port, so the source's bind fails with StartServer's
    // message.
    const Socket taken = StartServer(std::to_string(port));
    FixationSettings settings = NetworkSettings(port);
    EXPECT_EQ(test::FailureOf([&] { FixationSource source(settings, log_, cursor_); }),
              "Bind(): can't bind to the specified port");
    CloseSocket(taken);
    // A name that is neither a known service nor starts with digits gives the service error.
    settings.network_port = "no-such-service";
    EXPECT_EQ(test::FailureOf([&] { FixationSource source(settings, log_, cursor_); }),
              "Bind(): the service specified is not recognized or unsupported");
}

TEST(FixationServer, LooksUpServicesThenLeadingDigits) {
    struct Case {
        const char* service;
        std::uint16_t port;
    };
    // Names resolve through the services database for tcp, e.g. http 80 and x11 6000. Otherwise
    // leading digits are read and the rest ignored, so 8081abc gives 8081. The number wraps to 16
    // bits: 70000 - 65536 = 4464, and 65536 becomes 0, the same result as an unknown name or an
    // empty one.
    for (const Case& c : {Case{"7480", 7480}, Case{"http", 80}, Case{"x11", 6000}, Case{"8081abc", 8081},
                          Case{"70000", 4464}, Case{"65536", 0}, Case{"no-such-service", 0}, Case{"", 0}}) {
        EXPECT_EQ(LookUpServicePort(c.service, "tcp"), c.port) << c.service;
    }
}

TEST(FixationServer, ReportsEachBindFailure) {
    EXPECT_EQ(test::FailureOf([] { StartServer("no-such-service"); }),
              "Bind(): the service specified is not recognized or unsupported");
    EXPECT_EQ(test::FailureOf([] { StartServer("65536"); }),
              "Bind(): the service specified is not recognized or unsupported");
    // An unknown protocol is reported apart from an unknown service.
    EXPECT_EQ(test::FailureOf([] { Bind("7480", "no-such-protocol", 16); }),
              "Bind(): the protocol specified is not recognized or unsupported");

    const Socket first = StartServer(std::to_string(UnusedPort()));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(first, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    // The server listens on every IPv4 interface. Its socket is close-on-exec, so it does not
    // survive an exec into another program.
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(::fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
    // A second server on the port the first still holds must fail to bind.
    EXPECT_EQ(test::FailureOf([&] { StartServer(std::to_string(ntohs(bound.sin_port))); }),
              "Bind(): can't bind to the specified port");
    CloseSocket(first);
}

TEST(FixationServer, AcceptsAClientAndReceivesWhatOneCallDelivers) {
    const std::uint16_t port = UnusedPort();
    const Socket listening = StartServer(std::to_string(port));
    Client client(port, std::string("\x12\x34\x56\x78\x9A", 5));
    std::array<std::uint8_t, 4> address{};
    // The callback returning true lets the wait continue. The client connects at once, and its
    // IPv4 address comes back as four bytes in order.
    const Socket accepted = AcceptClient(listening, address, [] { return true; });
    EXPECT_EQ(address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_NE(::fcntl(accepted, F_GETFD) & FD_CLOEXEC, 0);

    int received = 0;
    std::int32_t value = 0;
    // ReceiveInt reports how many bytes one receive delivered. With all 4, the value is read
    // big-endian, here 0x12345678.
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    EXPECT_EQ(received, 4);
    EXPECT_EQ(value, 0x12345678);
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    EXPECT_EQ(received, 1);  // the one byte left, then the peer's close
    ASSERT_TRUE(ReceiveInt(accepted, received, value));
    // A true result with 0 bytes is how the peer's orderly close shows.
    EXPECT_EQ(received, 0);
    CloseSocket(accepted);
    CloseSocket(listening);

    // Accepting on a closed listener raises a failure, while receiving on a closed socket only
    // returns false.
    EXPECT_EQ(test::FailureOf([&] { AcceptClient(listening, address, [] { return true; }); }),
              "Can't accept() from specified port");
    char byte = 0;
    EXPECT_FALSE(ReceiveBytes(accepted, &byte, 1, received));
}

TEST(FixationServer, WaitForAClientEndsWhenAskedBetweenSlices) {
    const Socket listening = StartServer(std::to_string(UnusedPort()));
    // Static, so the lambda below can use it without a capture; it is reset here in case the test
    // runs more than once.
    static int asked = 0;
    asked = 0;
    std::array<std::uint8_t, 4> address{};
    const auto started = std::chrono::steady_clock::now();
    // The predicate is asked between waiting slices. Its third call returns false, so AcceptClient
    // returns kNoSocket; the 1 s bound keeps the three slices short.
    EXPECT_EQ(AcceptClient(listening, address, [] { return ++asked < 3; }), kNoSocket);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    CloseSocket(listening);
}

}  // namespace
}  // namespace lumora
