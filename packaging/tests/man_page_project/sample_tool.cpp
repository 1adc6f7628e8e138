// Answers --help and --version, as help2man asks them.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("sample-tool 2.5");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("Usage: sample-tool [--help | --version]\n"
                  "Prints the marker fennel-lantern-42 and nothing else.");
        return 0;
    }
    return 2;
}
