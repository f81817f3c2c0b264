// The standard input and output of a command-line tool, read and written past the C
// library's buffers, and the terminal's echo: what secrets typed or printed need, so that no
// copy of them is left behind. Console_posix.cpp on Linux, Console_win.cpp on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Os {

bool StdinIsTerminal();

// One byte of standard input: 1 when read, 0 at the end, -1 on an error. An interrupted
// read is tried again.
int ReadStdinByte(std::uint8_t& byte);

// Writes every byte to standard output; false on an error. An interrupted write is tried
// again.
bool WriteStdout(const std::uint8_t* data, std::size_t size);

// While it lives, what is typed at the terminal is not echoed; ends with a line break on
// standard error, as the typed Enter is not shown either. Does nothing when standard input
// is not a terminal.
class TEchoOff {
public:
    TEchoOff();
    ~TEchoOff();
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    struct TSaved; // the terminal's mode before
    std::unique_ptr<TSaved> FSaved;
};

} // namespace Os
