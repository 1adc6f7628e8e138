// The writes underneath every session's pipe (the tty, the door's link), on
// pipes and sockets that take everything, part, or nothing, and the queue
// of unsent bytes they write from.
#include "terminal/pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace terminal {
namespace {

struct OsPipe {
    int read_end = -1, write_end = -1;
    OsPipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~OsPipe() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }
    std::string drain() const {
        std::string got;
        char buffer[4096];
        ssize_t r;
        while ((r = ::read(read_end, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(r));
        return got;
    }
    std::size_t size() const { return static_cast<std::size_t>(::fcntl(write_end, F_GETPIPE_SZ)); }
    // Fills the pipe but for `room` bytes.
    void fill(std::size_t room) const {
        ASSERT_GT(size(), room);
        const std::string bytes(size() - room, 'x');
        ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST(PipeWrites, WriteWithinSendsAllOrSaysItCouldNot) {
    {
        const OsPipe p;
        const std::string bytes = "\x1b[?25h\x1b[0m";
        EXPECT_TRUE(write_within(p.write_end, bytes.data(), bytes.size(), 50));
        EXPECT_EQ(p.drain(), bytes);
    }
    {
        // Room for a page of two (a write past PIPE_BUF may go in part) and
        // nobody reading: that page goes, then the time runs out.
        const OsPipe p;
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
        OsPipe p;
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

TEST(PipeWrites, WriteOnceTellsTakenBlockedAndGoneApart) {
    const OsPipe p;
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

// A byte that waits is read; nothing waiting is none, and a writer gone is
// the end, which input_within() also tells at once.
TEST(PipeReads, ByteNothingAndGoneApart) {
    OsPipe p;
    EXPECT_FALSE(input_within(p.read_end, 0));
    ASSERT_EQ(::write(p.write_end, "k", 1), 1);
    EXPECT_TRUE(input_within(p.read_end, 0));
    std::uint8_t byte = 0;
    EXPECT_EQ(read_byte(p.read_end, byte), PipeRead::data);
    EXPECT_EQ(byte, 'k');
    EXPECT_EQ(read_byte(p.read_end, byte), PipeRead::none);
    ::close(p.write_end);
    p.write_end = -1;
    EXPECT_TRUE(input_within(p.read_end, 1000));
    EXPECT_EQ(read_byte(p.read_end, byte), PipeRead::gone);
}

// The queue goes out as far as the descriptor and the room allow, keeps the
// rest for the next ready(), and is empty once all has gone, or the
// descriptor has.
TEST(PipeUnsent, SendsWhatIsTakenKeepsTheRestAndEmptiesWhenGone) {
    const OsPipe p;
    p.fill(100);
    Unsent unsent;
    unsent.bytes = std::string(150, 'a');
    int writes = 0, asked = 0;
    const auto room = [] { return std::size_t{60}; };
    const auto no_more = [&asked] { return ++asked, false; };
    // 60, then 60 more, which a pipe takes whole or not at all (PIPE_BUF).
    EXPECT_EQ(unsent.write(p.write_end, room, no_more, [&writes] { ++writes; }), Unsent::Sent::full);
    EXPECT_EQ(unsent.at, 60u);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(asked, 0) << "a descriptor that takes nothing is not asked again";
    EXPECT_EQ(p.drain(), std::string(p.size() - 100, 'x') + std::string(60, 'a'));
    EXPECT_EQ(unsent.write(p.write_end, room, no_more, [] {}), Unsent::Sent::all);
    EXPECT_TRUE(unsent.bytes.empty());
    EXPECT_EQ(p.drain(), std::string(90, 'a'));

    // No room: more() says whether to look again, and room comes on the third look.
    unsent.bytes = "xyz";
    int looks = 0;
    EXPECT_EQ(unsent.write(
                  p.write_end, [&looks] { return looks >= 2 ? std::size_t{3} : std::size_t{0}; },
                  [&looks] { return ++looks, true; }, [] {}),
              Unsent::Sent::all);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(p.drain(), "xyz");

    int s[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    ::close(s[1]);
    unsent.bytes = "gone";
    EXPECT_EQ(unsent.write(s[0], room, no_more, [] {}), Unsent::Sent::gone);
    EXPECT_TRUE(unsent.empty());
    ::close(s[0]);
}

}  // namespace
}  // namespace terminal
