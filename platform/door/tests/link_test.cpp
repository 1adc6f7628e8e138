// The door's link on a socket, at byte level: a socket pair stands for the
// caller's connection and the writes underneath are the test's own, so that
// a write can stop at any byte, or take nothing, as a slow caller's does.
#include "platform/door/link.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "terminal/pipe.h"

namespace {

struct Wire {
    std::string sent;  // what reached the caller
    long room = -1;    // bytes the writes take from now on; -1: all
} g_wire;

}  // namespace

namespace terminal {

long write_once(int, const char* bytes, std::size_t count) {
    std::size_t n = count;
    if (g_wire.room >= 0) {
        n = std::min(n, static_cast<std::size_t>(g_wire.room));
        g_wire.room -= static_cast<long>(n);
    }
    g_wire.sent.append(bytes, n);
    return static_cast<long>(n);
}

bool write_within(int fd, const char* bytes, std::size_t count, int) {
    return write_once(fd, bytes, count) == static_cast<long>(count);
}

long long now_ms() { return 0; }

}  // namespace terminal

namespace door {
namespace {

class Link : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        g_wire = Wire{};
        link::open_socket(fds_[0], true);
        EXPECT_EQ(g_wire.sent, telnet::kStart);
        g_wire.sent.clear();
    }
    void TearDown() override {
        link::close();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    void caller_sends(const std::string& bytes) {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    int unread() const {
        int n = 0;
        ::ioctl(fds_[0], FIONREAD, &n);
        return n;
    }
    // Reads as the door does, until nothing more waits (or `limit` calls).
    std::string read_all(int limit = 1 << 20) {
        std::string data;
        for (int n = 0; n < limit; ++n) {
            std::uint8_t byte = 0;
            const terminal::PipeRead read = link::pipe.read(byte);
            if (read == terminal::PipeRead::none || read == terminal::PipeRead::gone) break;
            if (read == terminal::PipeRead::data) data += static_cast<char>(byte);
        }
        return data;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(Link, ACommandFloodIsTakenABoundedPieceAtATime) {
    const std::string nops = [] {
        std::string s;
        for (int i = 0; i < 32768; ++i) s += "\xff\xf1";  // IAC NOP
        return s;
    }();
    const std::string endless_sb = "\xff\xfa\x18" + std::string(65533, 'x');  // IAC SB with no IAC SE
    for (const std::string& flood : {nops, endless_sb}) {
        caller_sends(flood);
        std::uint8_t byte = 0;
        link::pipe.read(byte);
        EXPECT_GT(unread(), 60000) << "one read took the whole flood";
        EXPECT_EQ(read_all(), "");
        EXPECT_EQ(unread(), 0);
    }
    caller_sends("\xff\xf0k");  // the subnegotiation ends, and a key
    EXPECT_EQ(read_all(), "k");
}

TEST_F(Link, RefusalsQueuedForACallerThatNeverReadsAreBounded) {
    g_wire.room = 0;
    std::string requests;
    for (int i = 0; i < 20000; ++i) requests += "\xff\xfb\x18";  // IAC WILL TERMINAL-TYPE, again and again
    for (std::size_t at = 0; at < requests.size(); at += 6000) {
        caller_sends(requests.substr(at, 6000));
        read_all();
    }
    g_wire.room = -1;
    link::pipe.ready();
    EXPECT_GT(g_wire.sent.size(), 0u);
    EXPECT_LE(g_wire.sent.size(), 4096u);
    EXPECT_EQ(g_wire.sent.substr(0, 3), "\xff\xfe\x18");  // IAC DONT TERMINAL-TYPE
}

// A write that stops inside a telnet unit (a doubled 0xFF, a reply), then
// the queue dropped for a new layout or the screen given back: what the
// caller gets is still a valid telnet stream.
TEST_F(Link, ACutUnitIsFinishedBeforeAnythingElse) {
    struct Case {
        const char* name;
        std::string frame;      // sent before the caller's request comes in
        std::string request;    // from the caller, answered after the frame
        long taken;             // bytes the wire takes before the drop
        bool give_back;         // put_back, as the screen is given back; else drop and a new frame
        std::string expected;
    };
    const Case cases[] = {
        {"half a doubled 0xFF, given back", "A\xff" "B", "", 2, true, "A\xff\xff\x1b[?2026l"},
        {"half a doubled 0xFF, dropped", "A\xff" "B", "", 2, false, "A\xff\xff\x1b[H"},
        {"two thirds of a reply, dropped", "", "\xff\xfb\x01", 2, false, "\xff\xfe\x01\x1b[H"},
        {"one third of a reply, given back", "", "\xff\xfb\x01", 1, true, "\xff\xfe\x01\x1b[?2026l"},
        {"a reply not begun, dropped", "XYZ", "\xff\xfb\x01", 1, false, "X\xff\xfe\x01\x1b[H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link::pipe.drop();
        g_wire = Wire{};
        g_wire.room = c.taken;
        link::pipe.send(c.frame);
        caller_sends(c.request);
        read_all();
        EXPECT_FALSE(link::pipe.ready());
        g_wire.room = -1;
        if (c.give_back) {
            link::pipe.put_back("\x1b[?2026l", 8);
        } else {
            link::pipe.drop();
            link::pipe.send("\x1b[H");
            EXPECT_TRUE(link::pipe.ready());
        }
        EXPECT_EQ(g_wire.sent, c.expected);
    }
}

TEST_F(Link, WhatFollowsAKeyStaysOnTheSocket) {
    caller_sends("\xff\xf1" "abc\x1b[Adef");
    std::uint8_t byte = 0;
    terminal::PipeRead read;
    while ((read = link::pipe.read(byte)) != terminal::PipeRead::data) ASSERT_NE(read, terminal::PipeRead::none);
    EXPECT_EQ(byte, 'a');
    link::close();
    char rest[64];
    const long n = ::recv(fds_[0], rest, sizeof rest, MSG_DONTWAIT);
    EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max(n, 0L))), "bc\x1b[Adef");
}

}  // namespace
}  // namespace door
