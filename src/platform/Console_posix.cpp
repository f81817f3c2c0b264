/*
 * POSIX implementation over descriptors 0 and 1 with read and write, and termios for the echo.
 * TEchoOff keeps the saved mode only when it could read it, and its destructor restores exactly
 * that mode.
 */
#include "platform/Console.h"

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace Os {

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

int ReadStdinByte(std::uint8_t& byte) {
    for (;;) {
        // A count of 0 is the end of input and is returned as such; only EINTR leads to another
        // try.
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count >= 0)
            return static_cast<int>(count);
        if (errno != EINTR)
            return -1;
    }
}

bool WriteStdout(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t count = ::write(STDOUT_FILENO, data + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as an error, so the loop cannot spin forever.
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

struct TEchoOff::TSaved {
    termios Mode{};
};

TEchoOff::TEchoOff() {
    auto saved = std::make_unique<TSaved>();
    if (!StdinIsTerminal() || ::tcgetattr(STDIN_FILENO, &saved->Mode) != 0)
        return;
    termios quiet = saved->Mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    FSaved = std::move(saved);
}

TEchoOff::~TEchoOff() {
    if (!FSaved)
        return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved->Mode);
    std::fputc('\n', stderr);
}

} // namespace Os
