// Local servers for the network tests: tests/net/netserver.py run by the
// system's own python3 on 127.0.0.1, on a port the system picks, stopped
// when the LocalServer goes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/tempdir.h"

class LocalServer {
public:
    // FtpSlow sends every file at a few bytes a second, steadily.
    enum class Kind { Http, Https, HttpsUntrusted, Ftp, FtpSlow };

    // Serves the files of `root` (which must outlive the server) and waits
    // until it listens. A server that cannot start for a reason outside the
    // project (python3, pyftpdlib or openssl missing) is Unavailable();
    // one that fails otherwise fails the running test.
    LocalServer(Kind kind, const TempDir &root);
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    bool Running() const { return port_ > 0; }
    // Why the server does not run, for GTEST_SKIP; empty while it runs.
    const std::string &Unavailable() const { return unavailable_; }
    // "scheme://127.0.0.1:port/" followed by path.
    std::u16string Url(const std::u16string &path = u"") const;
    std::string NarrowUrl(const std::string &path = "") const;
    // https kinds: the authority a client is to trust, as a host path.
    std::string AuthorityFile() const;
    // How many times the file at `path` ("/name") was asked for.
    int Requests(const std::string &path) const;
    // Every request so far, one a line, to show in a failure.
    std::string RequestLog() const;
    // How many requests named anything that holds `text`.
    int RequestsMentioning(const std::string &text) const;
    // The bytes of an endless body the server sent for `path` (with its
    // query) before the client went or the server's bound ended it; waits
    // for the server to tell, -1 when it never does.
    long long SentBytes(const std::string &path) const;

private:
    Kind kind_;
    TempDir state_;
    std::string stateHostPath_;
    platform::ProcessId process_ = platform::NoProcess;
    int port_ = 0;
    std::string unavailable_;
};
void PrintTo(LocalServer::Kind kind, std::ostream *os);

// Ends the running test unless the server runs: skipped when the reason
// lies outside the project (LocalServer::Unavailable), failed otherwise.
#define REQUIRE_SERVER(server)                                                             \
    do {                                                                                   \
        if (!(server)->Running()) {                                                        \
            if (!(server)->Unavailable().empty()) GTEST_SKIP() << (server)->Unavailable(); \
            FAIL() << "the local server does not run";                                     \
        }                                                                                  \
    } while (0)

// One server of each kind over the same root, each started on first use,
// so that a process running one case starts only what that case needs;
// all stop when the set goes.
class LocalServers {
public:
    explicit LocalServers(const TempDir &root) : root_(root) {}
    LocalServer *Get(LocalServer::Kind kind);

private:
    const TempDir &root_;
    std::unique_ptr<LocalServer> servers_[5];
};

// A suite whose servers serve the files of one directory, made when the
// suite starts and removed with the servers when it ends.
class LocalServerSuite : public ::testing::Test {
protected:
    using Files = std::vector<std::pair<std::u16string, std::vector<uint8_t>>>;
    // For the suite's SetUpTestSuite.
    static void StartSuite(const Files &files);
    static void TearDownTestSuite();
    static LocalServer *Server(LocalServer::Kind kind) { return servers->Get(kind); }

    static TempDir *root;
    static LocalServers *servers;
};

// Points the internet service at `authority` for the verification of TLS
// peers while it lives (the setting that an https client of the host
// system reads), and restores the system's own authorities afterwards.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const std::string &authority);
    ~TrustedAuthority();
    TrustedAuthority(const TrustedAuthority &) = delete;
    TrustedAuthority &operator=(const TrustedAuthority &) = delete;
};
