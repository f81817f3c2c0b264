// Loopback ports with a known behaviour for tests of connects and probes.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port on 127.0.0.1, bound for the object's life: listening (the kernel completes the
// handshake from the backlog and nothing is ever read or answered) or not (every
// connection is refused).
class TTestPort {
public:
    explicit TTestPort(bool listening) {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(FSocket, 8), 0);
        }
        EXPECT_EQ(::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
        FPort = ntohs(address.sin_port);
    }
    ~TTestPort() { ::close(FSocket); }
    TTestPort(const TTestPort&) = delete;
    TTestPort& operator=(const TTestPort&) = delete;

    int Port() const noexcept { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

// Nothing listens: every connection is refused.
struct TRefusingPort : TTestPort {
    TRefusingPort() : TTestPort(false) {}
};

// Accepts connections and never answers.
struct TSilentPort : TTestPort {
    TSilentPort() : TTestPort(true) {}
};
