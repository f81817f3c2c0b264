/*
 * Windows implementation over the C runtime's descriptors 0 and 1 and the console mode of the
 * standard input handle. TEchoOff clears only the echo flag, and its destructor puts back the
 * whole saved mode.
 */
#include "platform/Console.h"

#include <cerrno>
#include <cstdio>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace Os {

bool StdinIsTerminal() {
    return ::_isatty(::_fileno(stdin)) != 0;
}

int ReadStdinByte(std::uint8_t& byte) {
    for (;;) {
        const int count = ::_read(0, &byte, 1);
        if (count >= 0)
            return count;
        if (errno != EINTR)
            return -1;
    }
}

bool WriteStdout(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // A partial count advances done, so the next pass writes only what remains.
        const int count = ::_write(1, data + done, static_cast<unsigned>(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

struct TEchoOff::TSaved {
    HANDLE Console = nullptr;
    DWORD Mode = 0;
};

TEchoOff::TEchoOff() {
    auto saved = std::make_unique<TSaved>();
    saved->Console = ::GetStdHandle(STD_INPUT_HANDLE);
    // GetConsoleMode fails on a redirected handle; FSaved then stays empty and the destructor
    // neither restores nor prints the line break.
    if (!StdinIsTerminal() || !::GetConsoleMode(saved->Console, &saved->Mode))
        return;
    ::SetConsoleMode(saved->Console, saved->Mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    FSaved = std::move(saved);
}

TEchoOff::~TEchoOff() {
    if (!FSaved)
        return;
    ::SetConsoleMode(FSaved->Console, FSaved->Mode);
    std::fputc('\n', stderr);
}

} // namespace Os
