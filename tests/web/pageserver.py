"""The test's own web server for the page tests: the files of a folder, served over HTTP on
127.0.0.1 from a thread, with what a test changes in its answers (a file missing, of another
type, slow, other bytes), and a script of the test's put first into the page (PageServer.prelude),
which works alike in every browser engine."""
import hashlib
import http.server
import os
import socket
import threading
import time
import urllib.parse

# The content type of each kind of file the web build has; any other is sent as plain bytes.
MIME_TYPES = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".css": "text/css",
    ".wav": "audio/wav",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".txt": "text/plain",
}


class PageServer:
    """Serves the files of `folder` over HTTP on 127.0.0.1, on a free port, from a thread of its
    own, until close(). A test may change at any time:
      - `missing`: names answered with 404 although the file is there;
      - `mime_overrides`: name -> the content type to send instead of the right one;
      - `delay`: name -> seconds to wait before answering, as a slow network would;
      - `bodies`: name -> the bytes to send instead of the file's;
      - `prelude`: a script put into every HTML page it sends, before the page's own first
        script: what the page's code must find in place from its start, in any engine (a
        browser without WebAssembly, a sound system that never starts). The page's service
        worker (sw.js), which names each file's SHA-256, is sent with the pages' new ones.
    A name is the file's path under the folder, as "gradola.wasm" or "sounds/bene.wav"; "/" is
    "index.html". Each request is noted in `requests` as (path as asked, status).

    Every answer says "Cache-Control: no-cache" (or what `cache_control` says), so that the
    browser asks again each time and a change of the above reaches the page, and none is a 304. stop() leaves the port refusing
    connections, as a server that is down does; start() serves again on the same port."""

    def __init__(self, folder):
        self.folder = os.path.realpath(folder)
        self.missing = set()
        self.mime_overrides = {}
        self.delay = {}
        self.bodies = {}
        self.prelude = ""
        self.cache_control = "no-cache"
        self.requests = []
        self.port = 0
        self._server = None
        self.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def start(self):
        if self._server is not None:
            return
        # The first start takes a free port; a later one takes the same port again, which the
        # server's SO_REUSEADDR allows while closed connections linger in TIME_WAIT.
        server = _QuietServer(("127.0.0.1", self.port), _FileHandler)
        server.site = self
        self.port = server.server_address[1]
        self._server = server
        self._thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                        name=f"PageServer:{self.port}", daemon=True)
        self._thread.start()

    def stop(self):
        """Goes down: from now on a connection to the port is refused, and those open are cut,
        a request waiting for its answer included."""
        if self._server is None:
            return
        self._server.shutdown()
        self._server.server_close()
        self._server.drop_connections()
        self._thread.join(5)
        self._server = None

    close = stop

    def requested(self, name):
        """The statuses with which `name` was answered so far, in order."""
        return [status for path, status in list(self.requests) if _name_of(path) == name]

    def worker_with_prelude(self, worker):
        """The service worker `worker` (bytes) naming each HTML page of the folder by the SHA-256
        of the page as sent, with the prelude."""
        for folder, _, names in os.walk(self.folder):
            for name in names:
                if name.endswith(".html"):
                    with open(os.path.join(folder, name), "rb") as f:
                        page = f.read()
                    sent = with_prelude(page, self.prelude)
                    worker = worker.replace(hashlib.sha256(page).hexdigest().encode(),
                                            hashlib.sha256(sent).hexdigest().encode())
        return worker

    def _file(self, name):
        """The file that `name` stands for, or None for none inside the folder."""
        path = os.path.realpath(os.path.join(self.folder, name))
        if os.path.commonpath([path, self.folder]) != self.folder or not os.path.isfile(path):
            return None
        return path


def with_prelude(page, script):
    """The HTML `page` (bytes) with `script` run before anything else of it: at the start of its
    head, or of the page where it has none."""
    tag = f"<script>{script}</script>".encode()
    head = page.find(b"<head>")
    at = head + len(b"<head>") if head >= 0 else 0
    return page[:at] + tag + page[at:]


def _name_of(path):
    """The name of the file asked for with `path` (which may have a query): see PageServer."""
    name = urllib.parse.unquote(urllib.parse.urlsplit(path).path).lstrip("/")
    return name + "index.html" if name == "" or name.endswith("/") else name


class _QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, *args):
        self._connections = set()
        self._connections_lock = threading.Lock()
        super().__init__(*args)

    # The connections open: Chromium opens some ahead of its requests, and one of them, taken
    # before the server went down, would still bring an answer after it.

    def get_request(self):
        connection, address = super().get_request()
        with self._connections_lock:
            self._connections.add(connection)
        return connection, address

    def shutdown_request(self, request):
        with self._connections_lock:
            self._connections.discard(request)
        super().shutdown_request(request)

    def drop_connections(self):
        with self._connections_lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A browser often drops a connection it no longer needs (a page left, a load cancelled):
        # nothing worth a traceback on the test's stderr.
        pass


class _FileHandler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.0: one request a connection, so that stop() leaves no kept-alive connection by
    # which the browser would still reach the server.
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self._answer(send_body=True)

    def do_HEAD(self):
        self._answer(send_body=False)

    def _answer(self, send_body):
        site = self.server.site
        name = _name_of(self.path)
        pause = site.delay.get(name, 0)
        if pause:
            time.sleep(pause)
        path = site._file(name)
        if path is None or name in site.missing:
            status, kind, body = 404, "text/plain", b"not found\n"
        else:
            body = site.bodies.get(name)
            if body is None:
                with open(path, "rb") as f:
                    body = f.read()
            status = 200
            kind = MIME_TYPES.get(os.path.splitext(name)[1].lower(), "application/octet-stream")
            if kind == "text/html" and site.prelude:
                body = with_prelude(body, site.prelude)
            elif name.endswith("sw.js") and site.prelude:
                body = site.worker_with_prelude(body)
        kind = site.mime_overrides.get(name, kind)
        # Noted before the answer leaves, so that a page that has it finds it noted.
        site.requests.append((self.path, status))
        try:
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", site.cache_control)
            self.end_headers()
            if send_body:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass
