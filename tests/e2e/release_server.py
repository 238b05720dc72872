"""A local release server for the update tests: manifests, releases and keys.

Routes are set per test: each path answers with a status, optional headers
and a body given as chunks. A release can be held between chunks until the
test lets the next one go, so that each chunk reaches the program on its own.
Keys and signatures are made with Debian's minisign command, an
implementation of the format independent of the program's."""

import base64
import http.server
import json
import os
import ssl
import subprocess
import tempfile
import threading


def b64(data):
    return base64.b64encode(data).decode()


class SigningKey:
    """A minisign key pair in a folder of its own."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.secret = os.path.join(folder, "key.sec")
        self.public = os.path.join(folder, "key.pub")
        subprocess.run(
            ["minisign", "-G", "-W", "-p", self.public, "-s", self.secret],
            check=True, stdin=subprocess.DEVNULL, capture_output=True)
        with open(self.public, "rb") as f:
            # The form the program takes: Base64 of the key file's text.
            self.public_base64 = b64(f.read())

    def sign(self, data):
        """Base64 of the signature file's text for `data`."""
        with tempfile.TemporaryDirectory(dir=self.folder) as scratch:
            message = os.path.join(scratch, "release")
            with open(message, "wb") as f:
                f.write(data)
            subprocess.run(
                ["minisign", "-S", "-s", self.secret, "-m", message,
                 "-x", message + ".minisig", "-t", "a release of the tests"],
                check=True, stdin=subprocess.DEVNULL, capture_output=True)
            with open(message + ".minisig", "rb") as f:
                return b64(f.read())


class Route:
    def __init__(self, status=200, body=b"", chunks=None, content_length=True,
                 headers=None, before_chunk=None):
        self.status = status
        self.chunks = chunks if chunks is not None else [body]
        self.content_length = content_length
        self.headers = headers or {}
        # Called with the chunk's index before every chunk after the first.
        self.before_chunk = before_chunk


class ReleaseServer:
    """An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1."""

    def __init__(self, certificate=None):
        self.routes = {}
        self.requests = []  # (path, headers) of every request, in order
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append((self.path, dict(self.headers)))
                route = server.routes.get(self.path, Route(status=404, body=b"not here"))
                self.send_response(route.status)
                for name, value in route.headers.items():
                    self.send_header(name, value)
                body = b"".join(route.chunks)
                if route.status == 204:
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if route.content_length:
                    self.send_header("Content-Length", str(len(body)))
                else:
                    self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for index, chunk in enumerate(route.chunks):
                    if index > 0 and route.before_chunk:
                        route.before_chunk(index)
                    if route.content_length:
                        self.wfile.write(chunk)
                    else:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    self.wfile.flush()
                if not route.content_length:
                    self.wfile.write(b"0\r\n\r\n")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        scheme = "http"
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            scheme = "https"
        self.base = "%s://127.0.0.1:%d" % (scheme, self.httpd.server_address[1])
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return self.base + path

    def manifest(self, path, document):
        self.routes[path] = Route(body=json.dumps(document).encode())

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def make_certificate_authority(folder):
    """A CA and a server certificate for 127.0.0.1 signed by it, made with
    the openssl command: (ca.pem, (server.pem, server.key))."""
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True,
                                       cwd=folder)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
        "/CN=Vidora test CA", "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "san.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "san.cnf", "-out", "server.pem")
    path = lambda name: os.path.join(folder, name)
    return path("ca.pem"), (path("server.pem"), path("server.key"))
