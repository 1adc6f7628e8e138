// The reads under every pipe, apart from its writes (pipe.cpp), which the
// door's link tests stand in for.
#include "terminal/pipe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace terminal {

bool input_within(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

PipeRead read_byte(int fd, std::uint8_t& byte) {
    ssize_t r;
    while ((r = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeRead::none;
    return r == 1 ? PipeRead::data : PipeRead::gone;
}

}  // namespace terminal
