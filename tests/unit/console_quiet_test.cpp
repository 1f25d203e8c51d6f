// The standard error stream while a library that writes diagnostics of its
// own is at work: what the library writes goes nowhere, velmorak's messages
// of that time come out afterwards, in their order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/console.h"

namespace velmorak {
namespace {

void library_says(const char* text) { ASSERT_GT(::write(STDERR_FILENO, text, std::strlen(text)), 0); }

TEST(QuietLibrary, OnlyVelmoraksMessagesReachTheStream) {
    // The test's own standard error goes into a pipe, which holds all of
    // it until it is read.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(pipe_fds[1], STDERR_FILENO), STDERR_FILENO);
    ::close(pipe_fds[1]);

    err_write("before\n");
    {
        QuietLibrary quiet;
        library_says("icalparser.c:786: Encountered END before BEGIN\n");
        err_write("during\n");
        {
            QuietLibrary nested;
            library_says("nested\n");
        }
        library_says("after the nested one\n");
    }
    library_says("the stream is back\n");
    err_write("after\n");
    console_flush();

    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Whatever the pipe holds by now, without waiting for more.
    ASSERT_EQ(::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    EXPECT_EQ(got, "before\nduring\nthe stream is back\nafter\n");
}

}  // namespace
}  // namespace velmorak
