// The two library routines that the compiler may call on its own, for block
// copies and fills: 32-bit string moves through ES:EDI and DS:ESI, then the
// remaining bytes. present_frame's copy of 63360 bytes is 15840 such moves.
#include <cstddef>

extern "C" {

void* memcpy(void* dst, const void* src, std::size_t n) {
    void* d = dst;
    std::size_t words = n >> 2;
    std::size_t bytes = n & 3;
    asm volatile("cld\n\taddr32 rep movsl\n\tmovl %3, %%ecx\n\taddr32 rep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : "r"(bytes)
                 : "memory");
    return dst;
}

void* memset(void* dst, int value, std::size_t n) {
    void* d = dst;
    const unsigned fill = 0x01010101u * static_cast<unsigned char>(value);
    std::size_t words = n >> 2;
    std::size_t bytes = n & 3;
    asm volatile("cld\n\taddr32 rep stosl\n\tmovl %3, %%ecx\n\taddr32 rep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(fill), "r"(bytes)
                 : "memory");
    return dst;
}

}
