// The writes underneath the writer and the door's link, on pipes and
// sockets that take everything, part, or nothing.
#include "platform/desktop/terminal/writer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace terminal::writer {
namespace {

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        ::close(write_end);
    }
    std::string drain() const {
        std::string got;
        char buffer[4096];
        ssize_t r;
        while ((r = ::read(read_end, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(r));
        return got;
    }
    // Fills the pipe but for `room` bytes.
    void fill(std::size_t room) const {
        const int size = ::fcntl(write_end, F_GETPIPE_SZ);
        ASSERT_GT(size, static_cast<int>(room));
        const std::string bytes(static_cast<std::size_t>(size) - room, 'x');
        ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST(Writer, WriteWithinSendsAllOrSaysItCouldNot) {
    {
        const Pipe p;
        const std::string bytes = "\x1b[?25h\x1b[0m";
        EXPECT_TRUE(write_within(p.write_end, bytes.data(), bytes.size(), 50));
        EXPECT_EQ(p.drain(), bytes);
    }
    {
        // Room for a page of two (a write past PIPE_BUF may go in part) and
        // nobody reading: that page goes, then the time runs out.
        const Pipe p;
        p.fill(4096);
        std::string bytes(4096, 'a');
        bytes.append(4096, 'b');
        EXPECT_FALSE(write_within(p.write_end, bytes.data(), bytes.size(), 20));
        const std::string got = p.drain();
        EXPECT_TRUE(got.ends_with("x" + std::string(4096, 'a'))) << got.size();
    }
    {
        // A pipe nobody reads from any more (SIGPIPE ignored, as the signal
        // set-up may have it): false at once.
        Pipe p;
        ::close(p.read_end);
        p.read_end = -1;
        const sighandler_t earlier = std::signal(SIGPIPE, SIG_IGN);
        EXPECT_FALSE(write_within(p.write_end, "abc", 3, 1000));
        std::signal(SIGPIPE, earlier);
        // A socket whose peer hung up: false, and no SIGPIPE ends the process.
        int s[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
        ::close(s[1]);
        EXPECT_FALSE(write_within(s[0], "abc", 3, 1000));
        EXPECT_EQ(write_once(s[0], "abc", 3), -1);
        ::close(s[0]);
    }
}

TEST(Writer, WriteOnceTellsTakenBlockedAndGoneApart) {
    const Pipe p;
    p.fill(4096);
    const std::string bytes(8192, 'a');
    EXPECT_EQ(write_once(p.write_end, bytes.data(), bytes.size()), 4096);
    EXPECT_EQ(write_once(p.write_end, "c", 1), 0);
    int s[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, s), 0);
    EXPECT_EQ(write_once(s[0], "abc", 3), 3);
    char got[3] = {};
    EXPECT_EQ(::read(s[1], got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    ::close(s[0]);
    ::close(s[1]);
}

}  // namespace
}  // namespace terminal::writer
