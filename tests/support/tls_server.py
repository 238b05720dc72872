#!/usr/bin/env python3
"""A small HTTPS file server for the tests of the update client.

Usage: tls_server.py CERTIFICATE KEY FOLDER

Serves the files of FOLDER on 127.0.0.1, on a port the system chooses, with
the certificate chain and key given (PEM files). Its first line of output is
the port; it then serves until it is killed.
"""

import functools
import http.server
import ssl
import sys


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context, address, handler):
        self.context = context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread: a client that
        # rejects the certificate or never completes a handshake holds up
        # nobody else.
        with self.context.wrap_socket(request, server_side=True) as connection:
            self.RequestHandlerClass(connection, client_address, self)

    def handle_error(self, request, client_address):
        # Clients that reject the certificate are part of the tests.
        pass


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    certificate, key, folder = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    handler = functools.partial(QuietHandler, directory=folder)
    with TlsServer(context, ("127.0.0.1", 0), handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
