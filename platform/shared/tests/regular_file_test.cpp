// The one reader of a whole file from outside: what it reads, and what it
// refuses before it reads a byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared/regular_file.h"

namespace {

using regular_file::Fault;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/regular-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string file(const char* name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir_;
};

TEST_F(RegularFile, ReadsAWholeFileUpToTheMostAndRefusesOneByteMoreByItsSize) {
    const struct {
        const char* what;
        std::size_t size;
        Fault fault;
    } cases[] = {
        {"empty", 0, Fault::none},
        {"under the most", 7, Fault::none},
        {"the most", 16, Fault::none},
        {"one byte more", 17, Fault::too_large},
    };
    for (const auto& c : cases) {
        std::string contents(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i) contents[i] = static_cast<char>('a' + i % 26);
        std::string bytes = "left over";
        const regular_file::Result r = regular_file::read(file(c.what, contents), 16, bytes);
        EXPECT_EQ(r.fault, c.fault) << c.what;
        if (c.fault == Fault::none) {
            EXPECT_EQ(bytes, contents) << c.what;
        } else {
            EXPECT_EQ(r.size, 17) << c.what;  // the size it has, for the refusal to name
            EXPECT_TRUE(bytes.empty()) << c.what;
        }
    }
}

TEST_F(RegularFile, RefusesWhatIsNotARegularFileWithoutWaitingAndNamesIt) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {dir_, "a folder"},
        {fifo, "a FIFO"},  // with no writer: opening it to read would wait
        {"/dev/null", "a character device"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        const regular_file::Result r = regular_file::read(c.path, 100, bytes);
        EXPECT_EQ(r.fault, Fault::not_regular) << c.path;
        EXPECT_STREQ(regular_file::kind_of(r.mode), c.kind) << c.path;
    }
}

TEST_F(RegularFile, AMissingFileIsTheSystemsErrorAndAFileThatHoldsMoreThanItsSizeSaysIsRefused) {
    std::string bytes;
    const regular_file::Result missing = regular_file::read(dir_ + "/none", 100, bytes);
    EXPECT_EQ(missing.fault, Fault::system);
    EXPECT_EQ(missing.error, ENOENT);

    // /proc's files say they hold nothing and hold more: read past the most,
    // such a file is refused as one that grew.
    const regular_file::Result grew = regular_file::read("/proc/self/status", 8, bytes);
    EXPECT_EQ(grew.fault, Fault::grew);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
