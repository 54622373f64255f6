"""What the loopback HTTPS fakes of the connector tests share: the command line, a handler base
that answers every method through one _handle, and serving over TLS on 127.0.0.1."""
import argparse
import http.server
import ssl


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None

    def log_message(self, *args):
        pass

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self._handle
        raise AttributeError(name)


def arguments(config_option):
    """--port, --cert, --key, the fake's own configuration file and --log."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument(config_option, dest="config", required=True)
    parser.add_argument("--log", required=True)
    return parser.parse_args()


def serve(handler, args):
    """Serves `handler` (a Handler subclass) until the process is stopped."""
    handler.log_path = args.log
    open(args.log, "a").close()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()
