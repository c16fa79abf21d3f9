"""A local server for the network tests: http, https or ftp on 127.0.0.1.

usage: netserver.py KIND ROOT STATE
  KIND   http, https, https-untrusted, ftp or ftp-slow (which sends each
         file at about SLOW_FTP_BYTES bytes a second, steadily)
  ROOT   the directory whose files are served, read-only
  STATE  a directory of the test's own, where the server writes
           port         the port it listens on, once it does
           ca.pem       (https kinds) the authority a client is to trust: for
                        https the one that signed the server's certificate,
                        for https-untrusted another one, made the same way
           requests     one line per file asked for: "GET /name", "RETR /name"
           unavailable  why it cannot serve (a missing module or program),
                        written instead of port

Two paths of the http kinds are no files:
  /redirect?to=URL  answers 302 with URL (percent-encoded) as its Location
  /trickle          promises TRICKLE_BYTES bytes and sends one of them every
                    TRICKLE_SECONDS, until the client goes or all are sent
  /unsized/NAME     the file NAME without a Content-Length: its end is the
                    end of the connection
  /silent           answers nothing for SILENT_SECONDS, then closes
  /hops/N/NAME      N redirects, one hop each, before the file NAME
  /endless?FRAMING  answers 200 with a body that never ends
  /endless-redirect?FRAMING&to=URL
                    answers 302 to URL (percent-encoded) with such a body
                    FRAMING is sized (a Content-Length far beyond it),
                    chunked, or unsized (the end of the connection would end
                    it). The body stops after ENDLESS_BYTES, or when the
                    client goes; then "SENT path bytes" is logged.

Only 127.0.0.1 is listened on, on a port the system picks. The server stops
by itself when STATE/stop appears, when STATE goes, when the process that
started it ends, or after a bounded lifetime.
"""
import os
import shutil
import subprocess
import sys
import threading
import time

LIFETIME_SECONDS = 900
POLL_SECONDS = 0.05
TRICKLE_BYTES = 600
TRICKLE_SECONDS = 0.2
SILENT_SECONDS = 60
ENDLESS_BYTES = 64 * 1024 * 1024
ENDLESS_SECONDS = 120
SLOW_FTP_BYTES = 8


def write_atomically(path, text):
    with open(path + ".part", "w") as f:
        f.write(text)
    os.replace(path + ".part", path)


class RequestLog:
    def __init__(self, state):
        self.path = os.path.join(state, "requests")
        self.lock = threading.Lock()

    def add(self, line):
        with self.lock:
            try:
                with open(self.path, "a") as f:
                    f.write(line + "\n")
            except OSError:
                pass  # the test's directory is going: nothing to tell


def unavailable(state, reason):
    write_atomically(os.path.join(state, "unavailable"), reason)
    sys.exit(0)


def openssl(state, *args):
    subprocess.run(["openssl", *args], cwd=state, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(state, stem, name):
    openssl(state, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", stem + ".key", "-out", stem + ".pem", "-days", "2",
            "-subj", "/CN=" + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def make_certificates(state, trusted):
    """The server's certificate and key, and ca.pem for the client."""
    if shutil.which("openssl") is None:
        unavailable(state, "the openssl program is not installed (package openssl)")
    make_authority(state, "signer", "kavgif test authority")
    with open(os.path.join(state, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl(state, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    openssl(state, "x509", "-req", "-in", "server.csr", "-CA", "signer.pem", "-CAkey", "signer.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    if trusted:
        shutil.copyfile(os.path.join(state, "signer.pem"), os.path.join(state, "ca.pem"))
    else:
        make_authority(state, "decoy", "kavgif test authority")
        shutil.copyfile(os.path.join(state, "decoy.pem"), os.path.join(state, "ca.pem"))
    return os.path.join(state, "server.pem"), os.path.join(state, "server.key")


def http_server(kind, root, state, log):
    import functools
    import http.server

    import urllib.parse

    class Handler(http.server.SimpleHTTPRequestHandler):
        def do_GET(self):
            log.add("GET " + self.path)
            if self.path.startswith("/redirect?to="):
                self.redirect(urllib.parse.unquote(self.path[len("/redirect?to="):]))
            elif self.path == "/trickle":
                self.trickle()
            elif self.path.startswith("/unsized/"):
                self.unsized(self.path[len("/unsized/"):])
            elif self.path.startswith("/hops/"):
                self.hops(self.path[len("/hops/"):])
            elif self.path.startswith("/endless"):
                self.endless()
            elif self.path == "/silent":
                time.sleep(SILENT_SECONDS)
                self.close_connection = True
            else:
                super().do_GET()

        def redirect(self, target):
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def hops(self, rest):
            count, _, name = rest.partition("/")
            if int(count) > 0:
                self.redirect("/hops/%d/%s" % (int(count) - 1, name))
            else:
                self.path = "/" + name
                super().do_GET()

        def endless(self):
            path, _, query = self.path.partition("?")
            framing, _, target = query.partition("&to=")
            self.protocol_version = "HTTP/1.1"  # chunks, and a connection kept open
            if path == "/endless-redirect":
                self.send_response(302)
                self.send_header("Location", urllib.parse.unquote(target))
            else:
                self.send_response(200)
            if framing == "sized":
                self.send_header("Content-Length", str(10 ** 15))
            elif framing == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            block = b"e" * 65536
            if framing == "chunked":
                block = b"%x\r\n" % len(block) + block + b"\r\n"
            sent = 0
            ends = time.monotonic() + ENDLESS_SECONDS
            try:
                while sent < ENDLESS_BYTES and time.monotonic() < ends:
                    self.wfile.write(block)
                    sent += len(block)
            except OSError:
                pass  # the client went, as it is meant to
            log.add("SENT %s %d" % (self.path, sent))
            self.close_connection = True

        def unsized(self, name):
            path = os.path.join(root, urllib.parse.unquote(name))
            if "/" in name or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True

        def trickle(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(TRICKLE_BYTES))
            self.end_headers()
            try:
                for _ in range(TRICKLE_BYTES):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(TRICKLE_SECONDS)
            except OSError:
                pass  # the client gave up, as it is meant to

        def log_message(self, format, *args):
            pass

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=root))
    if kind != "http":
        import ssl
        cert, key = make_certificates(state, trusted=(kind == "https"))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": POLL_SECONDS},
                              daemon=True)
    thread.start()
    return server.server_address[1], server.shutdown, None


def ftp_server(root, state, log, slow=False):
    import logging
    try:
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
        from pyftpdlib.servers import FTPServer
    except ImportError:
        unavailable(state, "pyftpdlib is not installed for /usr/bin/python3 (package python3-pyftpdlib)")
    logging.basicConfig(filename=os.path.join(state, "ftp.log"), level=logging.WARNING)

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            log.add("RETR " + "/" + os.path.relpath(file, root).replace(os.sep, "/"))
            return super().ftp_RETR(file)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elr")
    Handler.authorizer = authorizer
    if slow:
        class Slow(ThrottledDTPHandler):
            write_limit = SLOW_FTP_BYTES
        Handler.dtp_handler = Slow
    Handler.passive_ports = None
    Handler.masquerade_address = None
    server = FTPServer(("127.0.0.1", 0), Handler)

    def step():
        server.serve_forever(timeout=POLL_SECONDS, blocking=False, handle_exit=False)

    return server.socket.getsockname()[1], server.close_all, step


def main():
    kind, root, state = sys.argv[1], sys.argv[2], sys.argv[3]
    parent = os.getppid()
    log = RequestLog(state)
    if kind in ("http", "https", "https-untrusted"):
        port, stop, step = http_server(kind, root, state, log)
    elif kind in ("ftp", "ftp-slow"):
        port, stop, step = ftp_server(root, state, log, slow=(kind == "ftp-slow"))
    else:
        sys.exit("unknown kind " + kind)
    write_atomically(os.path.join(state, "port"), str(port))
    ends = time.monotonic() + LIFETIME_SECONDS
    try:
        while (time.monotonic() < ends and os.path.isdir(state)
               and not os.path.exists(os.path.join(state, "stop")) and os.getppid() == parent):
            if step:
                step()
            else:
                time.sleep(POLL_SECONDS)
    finally:
        stop()


if __name__ == "__main__":
    main()
