/*
 * Tests the serial eye-tracker path: COM-name mapping, the ASL5000 port class, and the serial
 * fixation source. A FakeTracker thread owns the master side of a pseudo-terminal whose slave
 * device the code under test opens. It answers each 0xFF request byte with the next scripted reply
 * and counts the requests. Opening a port sends one probe, which uses up the first reply, so every
 * script starts with the answer to that probe.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "fixation/asl5000_port.h"
#include "fixation/fixation_source.h"
#include "platform/serial_port.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

using Reply = std::string;

Reply Bytes(std::initializer_list<int> values) {
    Reply reply;
    for (int value : values) reply.push_back(static_cast<char>(value));
    return reply;
}

// The tracker at the other end of a pseudo-terminal: every request byte 0xFF is answered with
// the next reply of its script (the last one repeats). It counts the requests it saw.
class FakeTracker {
public:
    explicit FakeTracker(std::vector<Reply> replies) : replies_(std::move(replies)) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // posix_openpt, grantpt and unlockpt must all succeed before ptsname names a slave device
        // that can be opened; without one the test aborts.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        device_ = ::ptsname(master_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeTracker() {
        // Serve polls with a 20 ms timeout, so it sees stop_ within that time and the join
        // returns.
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    const std::string& device() const { return device_; }
    int requests() const { return requests_; }
    int master() const { return master_; }

private:
    void Serve() {
        std::size_t next = 0;
        while (!stop_) {
            pollfd entry{master_, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) continue;
            unsigned char byte = 0;
            if (::read(master_, &byte, 1) != 1 || byte != 0xFF) continue;
            ++requests_;
            // Past the end of the script, the last reply is sent again; replies_ must not be
            // empty.
            const Reply& reply = replies_[std::min(next++, replies_.size() - 1)];
            // A short write ends the thread, and later requests then go unanswered.
            if (::write(master_, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) return;
        }
    }

    std::vector<Reply> replies_;
    int master_ = -1;
    std::string device_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

const Reply kGood = Bytes({0x00, 0x00, 0x1E, 0x00, 0x00, 0x82, 0x00, 0x78});
const Reply kNoPupil = Bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0xF0});
const Reply kFault = Bytes({0x01, 0x00, 0x1E, 0x00, 0x00, 0x82, 0x00, 0x78});
const Reply kQuarter = Bytes({0x00, 0x00, 0x1E, 0x00, 0x00, 0x41, 0x00, 0x3C});
// One byte short of eight, so a query on this reply waits in vain for the last byte.
const Reply kShort = Bytes({0x00, 0x00, 0x1E, 0x00, 0x00, 0x82, 0x00});

TEST(SerialDevicePath, NamesTheDeviceOfAComPort) {
    // COMn becomes /dev/ttyS(n-1), with the case ignored. Paths pass through unchanged, and COM0,
    // a bare COM or trailing characters are not taken as COM names.
    EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath("COM0"), "COM0");
    EXPECT_EQ(SerialDevicePath("COM"), "COM");
    EXPECT_EQ(SerialDevicePath("COM2x"), "COM2x");
}

TEST(Asl5000Port, OpensWithTheLineSettingsAndDecodesReplies) {
    FakeTracker tracker({kGood, kGood, kNoPupil, kFault, kShort});
    Asl5000Port port;
    // Open sent one probe, so the tracker has seen one request.
    ASSERT_TRUE(port.Open(tracker.device()));
    EXPECT_EQ(tracker.requests(), 1);

    termios settings{};
    ASSERT_EQ(::tcgetattr(tracker.master(), &settings), 0);
    // The line must be raw: 57600 baud both ways, 8 data bits, no parity, one stop bit, no flow
    // control, and no translation of input or output.
    EXPECT_EQ(::cfgetospeed(&settings), B57600);
    EXPECT_EQ(::cfgetispeed(&settings), B57600);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // This is the second kGood in the script, since the probe used the first.
    Asl5000Reading reading = port.Query();
    EXPECT_EQ(reading.pupil, 30);
    EXPECT_EQ(reading.horizontal, 130);
    EXPECT_EQ(reading.vertical, 120);
    reading = port.Query();
    // kNoPupil gives pupil 0 but still carries the positions 260 and 240.
    EXPECT_EQ(reading.pupil, 0);
    EXPECT_EQ(reading.horizontal, 260);
    EXPECT_EQ(reading.vertical, 240);
    EXPECT_EQ(test::FailureOf([&] { port.Query(); }), "ASL500 internal error");
    // kShort's missing eighth byte makes the read time out.
    EXPECT_EQ(test::FailureOf([&] { port.Query(); }), "COM port read timed out");
}

TEST(Asl5000Port, RefusesAPortWithoutAWorkingTracker) {
    {
        FakeTracker tracker({kFault, kGood});
        Asl5000Port port;
        // The probe is answered with kFault, so Open fails, yet the device stays held until the
        // port object is destroyed.
        EXPECT_FALSE(port.Open(tracker.device()));
        EXPECT_TRUE(port.IsOpen()) << "kept open until destruction";
    }
    Asl5000Port port;
    EXPECT_FALSE(port.Open("/nonexistent/ttyS0"));
    EXPECT_FALSE(port.IsOpen());
    // Querying before a successful Open fails.
    EXPECT_EQ(test::FailureOf([&] { port.Query(); }), "The ASL5000 has not been initialized");
    // COM4000 maps to /dev/ttyS3999, which does not open here.
    EXPECT_FALSE(port.Open("COM4000"));
}

TEST(Asl5000Port, HoldsThePortExclusively) {
    FakeTracker tracker({kGood});
    Asl5000Port first;
    ASSERT_TRUE(first.Open(tracker.device()));
    Asl5000Port second;
    // The first port holds the device exclusively, so a second Open fails until Close.
    EXPECT_FALSE(second.Open(tracker.device()));
    first.Close();
    EXPECT_TRUE(second.Open(tracker.device()));
}

FixationSettings SerialSettings(const std::string& device) {
    FixationSettings settings;
    settings.kind = FixationKind::Serial;
    settings.serial_port = device;
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

TEST(SerialSource, ScalesTheTrackerGridAndKeepsTheGazeWithoutAPupil) {
    // The first reply answers the probe at opening.
    FakeTracker tracker({kGood, kNoPupil, kGood, kQuarter, kNoPupil, kQuarter});
    LogFile log;
    test::RecordingCursor cursor;
    FixationSource source(SerialSettings(tracker.device()), log, cursor);
    source.Query(kScreen, 0, 0);  // no pupil on the first frame: the movie's centre stays
    EXPECT_EQ(source.x(), 160);
    EXPECT_EQ(source.y(), 120);
    // 130 and 120 are halfway across a 260 x 240 grid, which is screen (320, 240). Less the corner
    // and at scale 1, that is movie (160, 120).
    source.Query(kScreen, 0, 0);  // 130 x 120 on the grid: screen (320, 240)
    EXPECT_EQ(source.x(), 160);
    EXPECT_EQ(source.y(), 120);
    source.Query(kScreen, 0, 0);  // 65 x 60: screen (160, 120), the rectangle's corner
    EXPECT_EQ(source.x(), 0);
    EXPECT_EQ(source.y(), 0);
    source.Query(kScreen, 0, 0);  // no pupil: the last gaze stays
    EXPECT_EQ(source.x(), 0);
    EXPECT_EQ(source.y(), 0);
    // With the movie filling a 1280 x 960 screen, 65 x 60 is screen (320, 240), which is movie 320
    // x 320 / 1280 = 80 and 240 x 240 / 960 = 60.
    source.Query(VideoGeometry{1280, 960, 0, 0, 1280, 960}, 0, 0);  // screen (320, 240)
    EXPECT_EQ(source.x(), 80);
    EXPECT_EQ(source.y(), 60);
    // No query of the serial source moved the pointer.
    EXPECT_TRUE(cursor.moves.empty());
}

TEST(SerialSource, RefusesAPortWithoutATracker) {
    LogFile log;
    test::RecordingCursor cursor;
    FakeTracker tracker({kFault});
    // A missing device and a tracker whose probe answer is kFault fail in the same way.
    for (const std::string& device : {std::string("/nonexistent/ttyS0"), tracker.device()}) {
        EXPECT_EQ(test::FailureOf([&] { FixationSource source(SerialSettings(device), log, cursor); }),
                  "Could not find an ASL5000 eyetracker on the specified COM port");
    }
    // The failed construction let the port go: it can be opened (exclusively) again.
    Asl5000Port port;
    // Open fails only because the probe gets kFault again; IsOpen shows the device itself was free
    // to take.
    EXPECT_FALSE(port.Open(tracker.device()));
    EXPECT_TRUE(port.IsOpen());
}

}  // namespace
}  // namespace lumora
