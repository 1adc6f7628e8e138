// The telnet layer against byte strings written from RFC 854 (commands, IAC
// IAC, CR NUL / CR LF), RFC 1073 (NAWS) and RFC 1143 (answers that never loop).
#include "platform/door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telnet {
namespace {

using namespace std::string_literals;  // "..."s keeps a NUL inside

struct Heard {
    std::string data;
    std::vector<std::pair<int, int>> sizes;
    std::string replies;
};

Heard hear(Decoder& decoder, const std::string& bytes) {
    Heard h;
    for (char c : bytes) {
        switch (decoder.feed(static_cast<std::uint8_t>(c))) {
            case Decoder::Fed::data: h.data += static_cast<char>(decoder.data()); break;
            case Decoder::Fed::size: h.sizes.emplace_back(decoder.size().columns, decoder.size().rows); break;
            case Decoder::Fed::nothing: break;
        }
    }
    h.replies = decoder.replies();
    decoder.replies().clear();
    return h;
}

Heard hear(const std::string& bytes) {
    Decoder decoder;
    return hear(decoder, bytes);
}

TEST(Encode, DoublesEveryIacAndNothingElse) {
    std::string out = "kept:";
    encode("a\xff" "b\xfe\xff\xff"s, out);
    EXPECT_EQ(out, "kept:a\xff\xff" "b\xfe\xff\xff\xff\xff"s);
    std::string none;
    encode("", none);
    EXPECT_EQ(none, "");
}

TEST(Decoder, TakesCommandsOutOfTheData) {
    const struct {
        const char* name;
        std::string in, data;
    } cases[] = {
        {"plain text and CP437", "hi \xdb\xb2", "hi \xdb\xb2"},
        {"IAC IAC is the data byte 255", "a\xff\xff" "b", "a\xff" "b"},
        {"a negotiation between keys", "a\xff\xfb\x18" "b\xff\xfe\x01" "c", "abc"},
        {"two-byte commands: NOP, GA, AYT, DM, a stray SE", "a\xff\xf1\xff\xf9\xff\xf6\xff\xf2\xff\xf0" "b", "ab"},
        {"IAC IP is Ctrl+C", "\xff\xf4", "\x03"},
        {"Enter as CR LF", "y\r\nn", "y\rn"},
        {"Enter as CR NUL", "y\r\0n"s, "y\rn"},
        {"CR then a key", "\rq", "\rq"},
        {"CR CR LF", "\r\r\n", "\r\r"},
        {"LF alone", "\n", "\n"},
        {"CR then a command: the LF after it is a key", "\r\xff\xf1\n", "\r\n"},
        {"a terminal's type, sent whole", "\xff\xfa\x18\x00" "ANSI\xff\xf0" "k"s, "k"},
        {"a subnegotiation broken off by a command", "\xff\xfa\x18\x00" "AN\xff\xfb\x01" "k"s, "k"},
        {"a subnegotiation longer than the buffer", "\xff\xfa\x18" + std::string(500, 'x') + "\xff\xf0" "k", "k"},
        {"a subnegotiation with 255 inside", "\xff\xfa\x18\xff\xff\xff\xf0" "k", "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Heard h = hear(c.in);
        EXPECT_EQ(h.data, c.data);
        EXPECT_TRUE(h.sizes.empty());
    }
}

TEST(Decoder, ReportsTheWindowSize) {
    const struct {
        const char* name;
        std::string in;
        std::pair<int, int> size;
    } cases[] = {
        {"RFC 1073's example, 80 x 24", std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9), {80, 24}},
        {"a width of 255, doubled", std::string("\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0", 10), {255, 25}},
        {"511 x 65535, both doubled",
         std::string("\xff\xfa\x1f\x01\xff\xff\xff\xff\xff\xff\xff\xf0", 12), {511, 65535}},
        {"a height not said (0)", std::string("\xff\xfa\x1f\x00\x84\x00\x00\xff\xf0", 9), {132, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Heard h = hear("a" + c.in + "b");
        EXPECT_EQ(h.data, "ab");
        ASSERT_EQ(h.sizes.size(), 1u);
        EXPECT_EQ(h.sizes[0], c.size);
    }
    // Three bytes of size, or five, are no size at all.
    EXPECT_TRUE(hear(std::string("\xff\xfa\x1f\x00\x50\x00\xff\xf0", 8)).sizes.empty());
    EXPECT_TRUE(hear(std::string("\xff\xfa\x1f\x00\x50\x00\x18\x00\xff\xf0", 10)).sizes.empty());
}

TEST(Decoder, AnswersRequestsOnceAndAcknowledgementsNever) {
    const std::string will_echo = "\xff\xfb\x01", wont_echo = "\xff\xfc\x01";
    const std::string do_echo = "\xff\xfd\x01", dont_echo = "\xff\xfe\x01";
    const std::string will_naws = "\xff\xfb\x1f", wont_naws = "\xff\xfc\x1f", dont_naws = "\xff\xfe\x1f";
    const std::string do_naws = "\xff\xfd\x1f";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> exchange;  // what the peer sends, what the door answers
    } cases[] = {
        {"the acknowledgements of the door's own requests",
         {{do_echo, ""}, {"\xff\xfd\x03", ""}, {will_naws, ""}, {do_echo, ""}, {will_naws, ""}}},
        {"ECHO turned off, then asked for again",
         {{do_echo, ""}, {dont_echo, wont_echo}, {dont_echo, ""}, {do_echo, will_echo}}},
        {"the door's request refused", {{dont_echo, ""}, {wont_naws, ""}, {dont_echo, ""}}},
        {"NAWS stopped and offered again", {{will_naws, ""}, {wont_naws, dont_naws}, {will_naws, do_naws}}},
        {"options the door does not take",
         {{"\xff\xfd\x00"s, "\xff\xfc\x00"s}, {"\xff\xfb\x18", "\xff\xfe\x18"}, {"\xff\xfc\x18", ""},
          {"\xff\xfe\x00"s, ""}, {"\xff\xfb\x01", "\xff\xfe\x01"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder;
        for (const auto& [sent, answer] : c.exchange) EXPECT_EQ(hear(decoder, sent).replies, answer);
    }
}

// A peer that acknowledges every command with its mirror (WILL with DO, DONT
// with WONT, ...) whatever state it is in: the peer that makes naive
// implementations loop. The talk must die out.
std::string naive_peer(const std::string& heard) {
    std::string out;
    for (std::size_t i = 0; i + 3 <= heard.size(); i += 3) {
        const auto verb = static_cast<std::uint8_t>(heard[i + 1]);
        const std::uint8_t mirror = verb == kWILL ? kDO : verb == kDO ? kWILL : verb == kWONT ? kDONT : kWONT;
        out += {static_cast<char>(kIAC), static_cast<char>(mirror), heard[i + 2]};
    }
    return out;
}

TEST(Decoder, NeverLoopsWithAPeerThatAcknowledgesEverything) {
    for (const std::string& opening :
         {std::string(kStart), "\xff\xfd\x00\xff\xfb\x18"s, std::string("\xff\xfd\x01\xff\xfe\x01\xff\xfb\x1f\xff\xfc\x1f")}) {
        Decoder decoder;
        std::string to_peer = opening == kStart ? opening : "";
        std::string from_peer = opening == kStart ? naive_peer(to_peer) : opening;
        int rounds = 0;
        while (!from_peer.empty() && rounds < 10) {
            to_peer = hear(decoder, from_peer).replies;
            from_peer = naive_peer(to_peer);
            ++rounds;
        }
        EXPECT_TRUE(from_peer.empty()) << "still talking after 10 rounds";
        EXPECT_LE(rounds, 2);
    }
}

}  // namespace
}  // namespace telnet
