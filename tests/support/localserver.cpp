/*
 * Runs small HTTP and FTP servers for tests as python3 child processes and reads back what they
 * were asked for. Parent and child talk through files in a state directory: the child leaves
 * "port" or "unavailable" there, adds lines to "requests", and is given "stop" at the end. The
 * constructor waits for one of the first two, so a URL is of use only once the port is known. A
 * suite writes its served files first, then gets servers on demand, one for each kind, all sharing
 * one root directory.
 */
#include "support/localserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fileio/kavmem.h"

#ifndef KAV_NET_SERVER_SCRIPT
#error "KAV_NET_SERVER_SCRIPT names tests/net/netserver.py"
#endif

namespace {

constexpr char Python[] = "/usr/bin/python3";
constexpr char CaBundleVariable[] = "CURL_CA_BUNDLE";
// Starting python3 (and, for https, making the certificates) takes well
// under a second; this bound only keeps a broken start from hanging.
constexpr auto StartBound = std::chrono::seconds(60);
// Also the pause between two looks at the request log in SentBytes.
constexpr auto StartPoll = std::chrono::milliseconds(20);

const char *KindName(LocalServer::Kind kind) {
    switch (kind) {
    case LocalServer::Kind::Http: return "http";
    case LocalServer::Kind::Https: return "https";
    case LocalServer::Kind::HttpsUntrusted: return "https-untrusted";
    case LocalServer::Kind::Ftp: return "ftp";
    case LocalServer::Kind::FtpSlow: return "ftp-slow";
    }
    return "";
}

const char *Scheme(LocalServer::Kind kind) {
    switch (kind) {
    case LocalServer::Kind::Http: return "http";
    case LocalServer::Kind::Https:
    case LocalServer::Kind::HttpsUntrusted: return "https";
    case LocalServer::Kind::Ftp:
    case LocalServer::Kind::FtpSlow: return "ftp";
    }
    return "";
}

std::string Text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// A failed conversion gives an empty string, which a caller cannot tell from empty text.
std::u16string Wide(const std::string &text) {
    const WideCopy copy = MakeWideCopy(text.c_str());
    return copy ? std::u16string(copy.get()) : std::u16string();
}

}  // namespace

// Leaves by one of three ways: a port read, a reason in unavailable_, or a test failure.
// Directories that are not Ok return at once with neither a reason nor a failure.
LocalServer::LocalServer(Kind kind, const TempDir &root) : kind_(kind) {
    if (!state_.Ok() || !root.Ok()) return;
    const std::string rootHostPath = platform::HostSystemPath(root.Path().c_str());
    stateHostPath_ = platform::HostSystemPath(state_.Path().c_str());
    if (rootHostPath.empty() || stateHostPath_.empty()) {
        unavailable_ = "this system gives no host path for the servers' directories (Windows without wine)";
        return;
    }
    // Requests to the local servers never go through a proxy.
    platform::SetEnvironmentValue("no_proxy", "127.0.0.1,localhost");
    process_ = platform::StartProcess({Python, KAV_NET_SERVER_SCRIPT, KindName(kind), rootHostPath, stateHostPath_});
    if (process_ == platform::NoProcess) {
        unavailable_ = std::string(Python) + " cannot be started (package python3)";
        return;
    }
    const auto ends = std::chrono::steady_clock::now() + StartBound;
    while (std::chrono::steady_clock::now() < ends) {
        // Looked for before the port, so a server that gives a reason is reported with it instead
        // of waiting out the bound.
        if (state_.Exists(u"unavailable")) {
            unavailable_ = Text(state_.Read(u"unavailable"));
            return;
        }
        if (state_.Exists(u"port")) {
            port_ = std::atoi(Text(state_.Read(u"port")).c_str());
            break;
        }
        std::this_thread::sleep_for(StartPoll);
    }
    // Catches both a wait that ran out and a port file without a number, for which atoi gives 0.
    if (port_ <= 0) ADD_FAILURE() << "the " << KindName(kind) << " server did not start";
}

// The stop file goes first, while state_ still exists, as members are destroyed only after this
// body. After a failed start, StopProcess is handed NoProcess.
LocalServer::~LocalServer() {
    if (state_.Ok()) state_.Write(u"stop", {});
    platform::StopProcess(process_);
}

std::string LocalServer::NarrowUrl(const std::string &path) const {
    return std::string(Scheme(kind_)) + "://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// The base already ends in a slash, so `path` comes without a leading one.
std::u16string LocalServer::Url(const std::u16string &path) const { return Wide(NarrowUrl("")) + path; }

std::string LocalServer::AuthorityFile() const { return stateHostPath_ + "/ca.pem"; }

// Compares whole lines, newline included: "GET a.gif" is not counted for "GET a.gif2", and a last
// line still without its newline is left out.
int LocalServer::Requests(const std::string &path) const {
    const std::string log = Text(state_.Read(u"requests"));
    const std::string get = "GET " + path + "\n";
    const std::string retr = "RETR " + path + "\n";
    int count = 0;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = log.substr(at, end + 1 - at);
        if (line == get || line == retr) ++count;
        at = end + 1;
    }
    return count;
}

std::string LocalServer::RequestLog() const { return Text(state_.Read(u"requests")); }

// Counts lines, not occurrences, and unlike Requests takes in an unfinished last line. SENT lines
// are skipped, so that a transfer's own record does not count as another request.
int LocalServer::RequestsMentioning(const std::string &text) const {
    const std::string log = Text(state_.Read(u"requests"));
    int count = 0;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.rfind("SENT ", 0) != 0 && line.find(text) != std::string::npos) ++count;
        at = end + 1;
    }
    return count;
}

// Waits for the record, since it may come after the client is done. With "SENT big.gif 1234" in
// the log, "big.gif" gives 1234; the first such line wins, and -1 means none came in time.
long long LocalServer::SentBytes(const std::string &path) const {
    const std::string sent = "SENT " + path + " ";
    // The server's own bound on an endless body is two minutes.
    const auto ends = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    do {
        const std::string log = Text(state_.Read(u"requests"));
        for (size_t at = log.find(sent); at != std::string::npos; at = log.find(sent, at + 1)) {
            // Only a match at the start of a line is a record; the same text further along a line
            // is passed over.
            if (at == 0 || log[at - 1] == '\n') return std::atoll(log.c_str() + at + sent.size());
        }
        std::this_thread::sleep_for(StartPoll);
    } while (std::chrono::steady_clock::now() < ends);
    return -1;
}

// The reference is to the slot itself, so the new server is stored there and later calls get the
// same one. The caller must not delete it.
LocalServer *LocalServers::Get(LocalServer::Kind kind) {
    std::unique_ptr<LocalServer> &server = servers_[static_cast<int>(kind)];
    if (!server) server = std::make_unique<LocalServer>(kind, root_);
    return server.get();
}

TempDir *LocalServerSuite::root = nullptr;
LocalServers *LocalServerSuite::servers = nullptr;

void LocalServerSuite::StartSuite(const Files &files) {
    root = new TempDir;
    for (const auto &file : files) {
        if (!root->Write(file.first, file.second)) ADD_FAILURE() << "a served file could not be written";
    }
    servers = new LocalServers(*root);
}

// Reverse order of StartSuite: the servers go before the directory they serve.
void LocalServerSuite::TearDownTestSuite() {
    delete servers;
    servers = nullptr;
    delete root;
    root = nullptr;
}

// The setting holds for the whole process, and no earlier value is kept, so use one of these at a
// time.
TrustedAuthority::TrustedAuthority(const std::string &authority) {
    platform::SetEnvironmentValue(CaBundleVariable, authority.c_str());
}

TrustedAuthority::~TrustedAuthority() { platform::SetEnvironmentValue(CaBundleVariable, nullptr); }

void PrintTo(LocalServer::Kind kind, std::ostream *os) {
    // Indexed by the enumerator's value, so the order here must follow the enum's.
    static const char *const names[] = {"Http", "Https", "HttpsUntrusted", "Ftp", "FtpSlow"};
    *os << names[static_cast<int>(kind)];
}
