/*
 * Runs OpenUrl while the per-user proxy settings name a loopback listener, and checks which
 * failures lead to a try through it. The listener comes first in each test, because its port goes
 * into the redirected registry, and OpenUrl is called only once the redirect holds. Where a proxy
 * try is expected, a second thread answers it while OpenUrl blocks; elsewhere a stray connection
 * would wait unaccepted in the listen queue, where the test can see it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/UniqueHandle.h"
#include "update/HttpTransfer.h"

namespace {

struct SocketTraits {
    using Handle = SOCKET;
    static Handle Invalid() { return INVALID_SOCKET; }
    static bool IsValid(Handle h) { return h != INVALID_SOCKET; }
    static void Close(Handle h) { ::closesocket(h); }
};
using UniqueSocket = UniqueHandle<SocketTraits>;

// A listening socket is readable when a connection waits to be accepted, a connected one when data
// or the peer's close has arrived. Zero seconds polls without waiting. A timeout (0) and an error
// (SOCKET_ERROR) both come back as false.
bool Readable(SOCKET s, long seconds)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {seconds, 0};
    return ::select(0, &set, nullptr, nullptr, &wait) == 1;
}

// A proxy on loopback that answers every request with 502 and keeps the request lines.
class LoopbackProxy {
public:
    LoopbackProxy()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener.Reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        // sin_port stays 0, so bind picks a free port and getsockname reads it back into the same
        // structure. If a step fails, port stays 0, which the tests assert against.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(listener.Get(), 4) == 0 &&
            ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~LoopbackProxy() { ::WSACleanup(); }

    uint16_t Port() const { return port; }
    // Sees only connections not yet accepted, so one that AnswerOne has taken no longer counts.
    bool HasPendingConnection() { return Readable(listener.Get(), 0); }

    // Answers one connection that arrives within the wait; the request line it sent.
    std::string AnswerOne(long seconds)
    {
        if (!Readable(listener.Get(), seconds)) return {};
        UniqueSocket client(::accept(listener.Get(), nullptr, nullptr));
        std::string request;
        char buffer[512];
        // The header may arrive in pieces, so the end mark is searched for in all the text so far.
        // The 5 seconds apply to each piece, not to the whole request.
        while (request.find("\r\n\r\n") == std::string::npos && Readable(client.Get(), 5)) {
            int got = ::recv(client.Get(), buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const char answer[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client.Get(), answer, sizeof(answer) - 1, 0);
        return request.substr(0, request.find("\r\n"));
    }

private:
    UniqueSocket listener;
    uint16_t port = 0;
};

// The system proxy settings point at the proxy, for this process only: HKEY_CURRENT_USER
// is redirected to a private key while the object lives.
class ProxySettings {
public:
    explicit ProxySettings(uint16_t port)
    {
        // The process id keeps test processes that run at the same time out of each other's keys.
        root = L"Software\\QlnTests\\ProxyUser-" + std::to_wstring(::GetCurrentProcessId());
        ::RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, user.Put(),
                          nullptr);
        UniqueRegKey settings;
        ::RegCreateKeyExW(user.Get(), L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                          nullptr, 0, KEY_ALL_ACCESS, nullptr, settings.Put(), nullptr);
        DWORD enable = 1;
        ::RegSetValueExW(settings.Get(), L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                         sizeof(enable));
        // The registry size is in bytes and includes the terminator: with port 50000 the text has
        // 15 characters, so 16 * 2 = 32 bytes are stored.
        std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
        ::RegSetValueExW(settings.Get(), L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                         static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        // Must come last: the keys above are created through the real HKEY_CURRENT_USER, and from
        // here on that name leads to the private key.
        ok = ::RegOverridePredefKey(HKEY_CURRENT_USER, user.Get()) == ERROR_SUCCESS;
    }
    // The redirect is undone first, because root is a path below the real HKEY_CURRENT_USER and
    // would not be found from inside the private key.
    ~ProxySettings()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        user.Reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    }
    bool Ok() const { return ok; }

private:
    std::wstring root;
    UniqueRegKey user;
    bool ok = false;
};

TEST(OpenUrl, ARefusedDirectConnectionIsTriedOnceMoreWithTheSystemProxy)
{
    LoopbackProxy proxy;
    ASSERT_NE(proxy.Port(), 0) << "no loopback listener";
    ProxySettings settings(proxy.Port());
    ASSERT_TRUE(settings.Ok());

    std::string line;
    // The 10 second limit lets join return even if no proxy try comes. The thread writes line, so
    // it may be read only after the join.
    std::thread answer([&] { line = proxy.AnswerOne(10); });
    OpenedUrl opened = OpenUrl(L"https://localhost:1/x");
    answer.join();
    EXPECT_EQ(line, "CONNECT localhost:1 HTTP/1.1") << "expected the second try through the proxy";
    EXPECT_FALSE(proxy.HasPendingConnection()) << "expected exactly one try through the proxy";
    // The outcome is the proxy try's: the proxy refused the tunnel.
    EXPECT_NE(opened.result.systemError, 12029u);
}

TEST(OpenUrl, OtherOpenFailuresAreNotTriedAgain)
{
    LoopbackProxy proxy;
    ASSERT_NE(proxy.Port(), 0) << "no loopback listener";
    ProxySettings settings(proxy.Port());
    ASSERT_TRUE(settings.Ok());

    // The .invalid domain is reserved and never resolves, so the direct try fails at the name
    // lookup, before any connection is attempted.
    OpenedUrl opened = OpenUrl(L"https://qln-no-such-host.invalid/x");
    EXPECT_EQ(opened.result.outcome, UrlOpenFailed);
    EXPECT_EQ(opened.result.systemError, 12007u);
    EXPECT_FALSE(proxy.HasPendingConnection()) << "the proxy was tried after a failure other than 12029";
}

}  // namespace
