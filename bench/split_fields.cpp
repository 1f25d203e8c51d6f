// The floor of reading an export: a bare field splitter. It reads each file
// named on the command line in large blocks and finds every field end (a
// comma or a line end outside quotes), and nothing more: no field is kept,
// converted or checked. It prints the number of field ends, so that the
// work cannot be left out by the compiler.
//
//   split_fields FILE...
//
// A doubled quote inside a quoted text turns the quoted state off and on
// again, which leaves it as it was: for finding field ends that is all the
// quoting there is.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    constexpr std::size_t block = 1 << 20;
    alignas(64) static unsigned char buf[block];
    unsigned long long ends = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        unsigned quoted = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buf, block);
            if (n < 0) {
                std::perror(argv[i]);
                return 1;
            }
            if (n == 0) break;
            for (ssize_t k = 0; k < n; ++k) {
                const unsigned char c = buf[k];
                quoted ^= c == '"';
                ends += (quoted ^ 1u) & static_cast<unsigned>(c == ',' || c == '\n');
            }
        }
        ::close(fd);
    }
    std::printf("%llu\n", ends);
    return 0;
}
