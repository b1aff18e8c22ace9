"""Helpers for tests of the program's web build as a person meets it in a browser: a static
server for the built folder (PageServer), and Debian's Chromium run headless and driven over its
DevTools protocol (Browser), drawing WebGL in software and playing to the test's sound server.

Every wait here has a bound and says on giving up what it waited for and what it saw last; a
look-up that fails or finds nothing yet counts as "not yet". A browser that has gone away ends a
wait at once, with an AssertionError, as in tests/outsidetesting.py."""
import base64
import collections
import http.server
import itertools
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

import websocket

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from outsidetesting import waited  # noqa: E402

CHROMIUM = "/usr/lib/chromium/chromium"  # what Debian's /usr/bin/chromium starts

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
      - `bodies`: name -> the bytes to send instead of the file's.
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

    def _file(self, name):
        """The file that `name` stands for, or None for none inside the folder."""
        path = os.path.realpath(os.path.join(self.folder, name))
        if os.path.commonpath([path, self.folder]) != self.folder or not os.path.isfile(path):
            return None
        return path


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


class ProtocolError(Exception):
    """The browser answered a command with an error."""


class JavaScriptError(Exception):
    """An expression evaluated in the page threw."""


class NavigationError(Exception):
    """The browser could not load a page (the server down, the network offline ...)."""


# Keys by name for key(): (code, Windows virtual key code, text typed).
KEYS = {
    "Enter": ("Enter", 13, "\r"),
    "Tab": ("Tab", 9, ""),
    "Backspace": ("Backspace", 8, ""),
    "Delete": ("Delete", 46, ""),
    "Escape": ("Escape", 27, ""),
    "Space": ("Space", 32, " "),
    "ArrowLeft": ("ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", 38, ""),
    "ArrowRight": ("ArrowRight", 39, ""),
    "ArrowDown": ("ArrowDown", 40, ""),
    "Home": ("Home", 36, ""),
    "End": ("End", 35, ""),
    "PageUp": ("PageUp", 33, ""),
    "PageDown": ("PageDown", 34, ""),
    "F1": ("F1", 112, ""),
}


class Browser:
    """Debian's Chromium, headless, showing one page of `width` x `height` pixels at scale 1,
    driven over its DevTools protocol until close().

    The page's events are kept for wait_event(); what it writes to its console, its uncaught
    exceptions and the browser's own messages about it (a 404, a refused script) are kept as
    lines in `console`, for the message of a failing test. `timeout` bounds each command.

    With `touch`, the page is told from the start that the screen is a touch screen (one touch
    point, "pointer: coarse"), as on a tablet: see tap()."""

    def __init__(self, width=1280, height=800, timeout=10.0, touch=False):
        self.timeout = timeout
        self.size = (width, height)
        self.touch = touch
        self.console = []
        self._folder = tempfile.mkdtemp(prefix="gradola-chromium-")
        self._log_path = os.path.join(self._folder, "chromium.log")
        self._lock = threading.Condition()
        self._send_lock = threading.Lock()
        self._ids = itertools.count(1)
        self._answers = {}
        self._unwaited = set()  # commands whose answer no one waits for
        self._events = collections.deque(maxlen=10000)  # (number, method, params) of the page
        self._event_count = 0  # events of the page so far, the number of the next one
        # The service workers: session -> [URL, whether it runs now]. The browser stops an idle
        # worker and starts it again when needed, keeping its target and session.
        self._workers = {}
        self._offline = False
        self._gone = None  # why the connection ended, once it has
        self._page = None
        self._ws = None
        self._reader = None
        self._process = None

        profile = os.path.join(self._folder, "profile")
        flags = [
            "--headless=new",
            "--remote-debugging-port=0",  # any free port: Chromium writes it in the profile
            f"--user-data-dir={profile}",
            "--no-first-run",
            "--no-default-browser-check",
            "--password-store=basic",  # no keyring looked for on the test's D-Bus session
            # Nothing fetched from the Internet behind the test's back: no updates, no sync,
            # no reports.
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-domain-reliability",
            # The page is as large as the screen, as in a browser at full screen: see
            # _fit_window() for the window.
            f"--window-size={width},{height}",
            f"--screen-info={{0,0 {width}x{height}}}",
            "--force-device-scale-factor=1",
            # WebGL drawn in software, the same on every machine: by SwiftShader, the CPU Vulkan
            # that Chromium ships, under ANGLE, asked for rather than any GPU the machine has.
            # Without a GPU Chromium 156 picks it by itself, as an "automatic fallback to
            # software WebGL" that it warns is deprecated, bound to go; --enable-unsafe-swiftshader
            # is the opt-in that keeps it (unsafe for pages from anywhere; these are the test's
            # own). No --disable-gpu: WebGL would then rest on that fallback alone.
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to start as root
        # Sound: Debian's Chromium plays through PulseAudio, to the server in PULSE_SERVER (the
        # test's own, see scripts/with-test-servers), with no flag; --alsa-output-device would
        # matter only without PulseAudio. No --autoplay-policy either: as for anyone, a page
        # starts sound only after a gesture (click(), tap() and key() are such gestures).
        try:
            # Its temporary files in the folder close() removes: a browser ended by a signal
            # leaves the folder of its profile's lock behind, in the system's /tmp otherwise.
            env = dict(os.environ, TMPDIR=self._folder)
            with open(self._log_path, "wb") as log:
                # A session of its own, so that close() ends the browser with all its helpers.
                self._process = subprocess.Popen([CHROMIUM, *flags, "about:blank"],
                                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                                 env=env, start_new_session=True)
            self._connect()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # The connection

    def _connect(self):
        port_file = os.path.join(self._folder, "profile", "DevToolsActivePort")

        def endpoint():
            if self._process.poll() is not None:
                raise AssertionError(f"Chromium did not start: {self.state()}")
            with open(port_file) as f:
                lines = f.read().split()
            return lines if len(lines) == 2 else None  # "PORT\n/devtools/browser/ID\n", once whole
        port, path = waited(f"Chromium to write {port_file}", endpoint, timeout=30)
        # One connection to the browser itself, with a session on it for the page and one for
        # each service worker (CDP's "flat" sessions): the service workers are targets of their
        # own, which the page's connection does not reach; see set_offline().
        self._ws = websocket.create_connection(f"ws://127.0.0.1:{port}{path}", timeout=self.timeout,
                                               suppress_origin=True)
        self._ws.settimeout(None)  # the reader waits for as long as the browser is silent
        self._reader = threading.Thread(target=self._read, name="Browser reader", daemon=True)
        self._reader.start()

        self._command(None, "Target.setAutoAttach",
                      {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True,
                       "filter": [{"type": "service_worker"}]})
        pages = [t for t in self._command(None, "Target.getTargets", {})["targetInfos"]
                 if t["type"] == "page"]
        target = pages[0]["targetId"] if pages else \
            self._command(None, "Target.createTarget", {"url": "about:blank"})["targetId"]
        self._page = self._command(None, "Target.attachToTarget",
                                   {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable")
        self.send("Page.setLifecycleEventsEnabled", enabled=True)
        if self.touch:
            self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        self._fit_window()

    def _fit_window(self):
        """Makes the page itself width x height. Headless Chromium keeps room in its window for
        the toolbars it does not show (143 pixels of height in Chromium 156): --window-size alone
        leaves the page smaller than the window, so the window grows by that room."""
        def inner():
            return tuple(self.evaluate("[innerWidth, innerHeight]"))
        window = self.send("Browser.getWindowForTarget")
        bounds = window["bounds"]
        width, height = inner()
        if (width, height) != self.size:
            self._command(None, "Browser.setWindowBounds", {
                "windowId": window["windowId"],
                "bounds": {"width": bounds["width"] + self.size[0] - width,
                           "height": bounds["height"] + self.size[1] - height}})
        waited(f"the page to be {self.size[0]}x{self.size[1]}", inner,
               until=lambda size: size == self.size)

    def _read(self):
        try:
            while True:
                text = self._ws.recv()
                if not text:
                    raise ConnectionError("the browser closed the connection")
                self._take(json.loads(text))
        except Exception as error:  # noqa: BLE001  whatever ended it, it is the end
            with self._lock:
                self._gone = f"{type(error).__name__}: {error}"
                self._lock.notify_all()

    def _take(self, message):
        """Handles a message from the browser, on the reader's thread."""
        session = message.get("sessionId")
        if "id" in message:
            with self._lock:
                if message["id"] in self._unwaited:
                    self._unwaited.discard(message["id"])
                    if "error" in message:
                        self.console.append(f"[test] a command to {self._worker_url(session)} "
                                            f"failed: {message['error']}")
                else:
                    self._answers[message["id"]] = message
                    self._lock.notify_all()
            return
        method, params = message.get("method"), message.get("params", {})
        if session is None:
            # The page's own session, which _connect() asked for, is told of here too.
            if method == "Target.attachedToTarget" and \
                    params["targetInfo"]["type"] == "service_worker":
                with self._lock:
                    url = params["targetInfo"].get("url", "?")
                    self._workers[params["sessionId"]] = [url, True]
                self._worker_started(params["sessionId"])
            elif method == "Target.detachedFromTarget":
                with self._lock:
                    self._workers.pop(params.get("sessionId"), None)
            return
        if session != self._page:
            # A stopped worker says it "crashed", and "reloaded" when it starts again, held
            # once more before its first line.
            if method == "Inspector.targetCrashed":
                self._worker_running(session, False)
            elif method == "Inspector.targetReloadedAfterCrash":
                self._worker_running(session, True)
                self._worker_started(session)
        line = _console_line(method, params)
        if line is not None:
            self.console.append(line if session == self._page else
                                f"[service worker {self._worker_url(session)}] {line}")
        if session == self._page:
            with self._lock:
                self._events.append((self._event_count, method, params))
                self._event_count += 1
                self._lock.notify_all()

    def _worker_url(self, session):
        with self._lock:
            return self._workers.get(session, ["?"])[0]

    def _worker_running(self, session, running):
        with self._lock:
            if session in self._workers:
                self._workers[session][1] = running

    def _worker_started(self, session):
        """A service worker (re)started, held before its first line until told to run (see
        Target.setAutoAttach in _connect): it gets the page's network conditions before it can
        fetch anything."""
        with self._lock:
            offline = self._offline
        # The reader cannot wait for answers it is the one to read: these are sent without
        # waiting, and the browser carries out a session's commands in order.
        self._post(session, "Runtime.enable", {})
        self._post(session, "Log.enable", {})
        self._post(session, "Network.enable", {})
        self._post(session, "Network.emulateNetworkConditions", _network_conditions(offline))
        self._post(session, "Runtime.runIfWaitingForDebugger", {})

    def _post(self, session, method, params, answer_awaited=False):
        """Sends a command and returns its number; its answer is dropped when it comes unless
        `answer_awaited`."""
        number = next(self._ids)
        message = {"id": number, "method": method, "params": params}
        if session is not None:
            message["sessionId"] = session
        with self._lock:
            if self._gone:
                raise AssertionError(f"the browser has gone ({self._gone}): cannot send {method}; "
                                     f"{self.state()}")
            if not answer_awaited:
                self._unwaited.add(number)
        with self._send_lock:
            self._ws.send(json.dumps(message))
        return number

    def _command(self, session, method, params, timeout=None):
        timeout = self.timeout if timeout is None else timeout
        number = self._post(session, method, params, answer_awaited=True)
        with self._lock:
            self._lock.wait_for(lambda: number in self._answers or self._gone, timeout)
            answer = self._answers.pop(number, None)
            if answer is None:
                if self._gone:
                    raise AssertionError(f"the browser went away before answering {method} "
                                         f"({self._gone}); {self.state()}")
                # A late answer is dropped when it comes.
                self._unwaited.add(number)
                raise TimeoutError(f"waited {timeout:g} s for the browser's answer to {method}; "
                                   f"last events: {self._last_events()}")
        if "error" in answer:
            error = answer["error"]
            raise ProtocolError(f"{method} {json.dumps(params)[:200]}: {error.get('message')} "
                                f"{error.get('data', '')}".rstrip())
        return answer.get("result", {})

    def send(self, method, **params):
        """The result of the command `method` sent to the page with `params`, within the
        browser's `timeout`: a TimeoutError when it takes longer, a ProtocolError when the browser
        refuses it."""
        return self._command(self._page, method, params)

    def state(self):
        """Whether Chromium runs, and the end of what it wrote, for a failure's message."""
        code = self._process.poll()
        running = "Chromium still running" if code is None else f"Chromium ended with status {code}"
        try:
            with open(self._log_path, encoding="utf-8", errors="replace") as f:
                said = f.read()[-1500:]
        except OSError:
            said = "(no log)"
        return f"{running}; it said: {said!r}"

    def _last_events(self, count=5):
        return [method for _, method, _ in list(self._events)[-count:]] or "none"

    # Events

    def mark(self):
        """A mark of this moment among the page's events, for wait_event(since=...)."""
        with self._lock:
            return self._event_count

    def wait_event(self, method, predicate=None, timeout=None, since=None):
        """The parameters of the first event `method` of the page for which predicate(params)
        holds, coming `since` a mark() if one is given; it is taken from those kept, so that
        the next call finds the next one. A predicate that raises counts as "not yet"."""
        timeout = self.timeout if timeout is None else timeout

        def matches(params):
            try:
                return predicate is None or predicate(params)
            except Exception:  # noqa: BLE001  e.g. a field the event lacks
                return False

        def find():
            for entry in self._events:
                number, name, params = entry
                if name == method and (since is None or number >= since) and matches(params):
                    self._events.remove(entry)
                    return params
            return None

        with self._lock:
            found = None
            deadline = time.monotonic() + timeout
            while found is None:
                found = find()
                left = deadline - time.monotonic()
                if found is not None or self._gone or left <= 0:
                    break
                self._lock.wait(left)
            if found is not None:
                return found
            if self._gone:
                raise AssertionError(f"the browser went away ({self._gone}) while waiting for "
                                     f"{method}; {self.state()}")
            seen = [params for _, name, params in self._events if name == method]
            raise AssertionError(f"waited {timeout:g} s for the event {method}; last seen: "
                                 f"{json.dumps(seen[-1])[:300] if seen else self._last_events()}")

    # The page

    def navigate(self, url, timeout=30.0):
        """Loads `url` in the page and returns once its load event came. Raises NavigationError
        when the browser could not load it (a 404 page is loaded, not an error), once its error
        page is shown."""
        result = self.send("Page.navigate", url=url)
        if "loaderId" in result:  # none for a move within the same document
            self._loaded(result["loaderId"], url, timeout)
        if result.get("errorText"):
            raise NavigationError(f"{url}: {result['errorText']}")

    def reload(self, timeout=30.0):
        since = self.mark()
        self.send("Page.reload")
        frame = self.wait_event("Page.frameNavigated", lambda p: "parentId" not in p["frame"],
                                timeout, since)["frame"]
        self._loaded(frame["loaderId"], frame["url"], timeout)

    def _loaded(self, loader, url, timeout):
        # The load event of this very page, known by its loader, rather than Page.loadEventFired,
        # which may be the late one of a page before (an error page, say).
        try:
            self.wait_event("Page.lifecycleEvent",
                            lambda p: p["name"] == "load" and p["loaderId"] == loader, timeout)
        except AssertionError as error:
            raise AssertionError(f"{url} did not load: {error}; the page said: "
                                 f"{self.console[-5:]}") from None

    def evaluate(self, expression, await_promise=False):
        """The value of the JavaScript `expression` in the page (of a promise's result with
        `await_promise`), as JSON carries it: undefined is None. Raises JavaScriptError with the
        exception's text when it throws."""
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise JavaScriptError(f"{expression[:200]}: "
                                  f"{_exception_text(result['exceptionDetails'])}")
        return _plain_value(result["result"])

    def clock_offset(self):
        """The test's clock (time.monotonic) at the page's performance.now() of 0, from the round
        trip that took least time of ten: a moment of the page's, in seconds, plus this is the
        same moment on the test's clock."""
        best = None
        for _ in range(10):
            before = time.monotonic()
            now = self.evaluate("performance.now()") / 1000
            after = time.monotonic()
            if best is None or after - before < best[0]:
                best = (after - before, (before + after) / 2 - now)
        return best[1]

    def wait_for(self, expression, timeout=10.0, until=bool):
        """The value of `expression` once until(value) holds, evaluated again and again for up to
        `timeout` seconds; an expression that throws counts as "not yet"."""
        return waited(f"{expression!r} in the page", lambda: self.evaluate(expression), timeout,
                      until, step=0.05)

    def screenshot(self, clip=None):
        """What the page shows, as (width, height, bytes of RGB), of the whole window or of the
        rectangle `clip` = (x, y, width, height) in CSS pixels (device pixels at scale 1)."""
        params = {"format": "png"}
        if clip is not None:
            x, y, w, h = clip
            params["clip"] = {"x": x, "y": y, "width": w, "height": h, "scale": 1}
        return decode_png(base64.b64decode(self.send("Page.captureScreenshot", **params)["data"]))

    def pixel(self, x, y):
        """(red, green, blue) of the pixel at (x, y)."""
        _, _, rgb = self.screenshot(clip=(x, y, 1, 1))
        return tuple(rgb[:3])

    # A person's input. Each is a gesture of the user, which lets the page start sound.

    def click(self, x, y):
        """A click of the left mouse button at (x, y), the mouse moved there first."""
        self.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, button="none")
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def tap(self, x, y):
        """A tap of one finger at (x, y): the page has touchstart and touchend, pointer events of
        pointerType "touch", and then the mouse events and the click that a tap makes, as on a
        phone. It works whether or not the Browser was made with `touch`."""
        point = {"x": x, "y": y, "id": 0, "radiusX": 1, "radiusY": 1, "force": 1}
        self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
        self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def key(self, name):
        """A key pressed and released: a name of KEYS ("Enter", "ArrowLeft" ...), or a character
        ("7", "a"). Any other text is typed a character at a time."""
        if name in KEYS:
            code, virtual, text = KEYS[name]
            self._key(name if name != "Space" else " ", code, virtual, text)
        elif len(name) == 1:
            self._key(name, _character_code(name), _character_virtual_key(name), name)
        else:
            for character in name:
                self.key(character)

    def _key(self, key, code, virtual, text):
        common = {"key": key, "code": code, "windowsVirtualKeyCode": virtual,
                  "nativeVirtualKeyCode": virtual}
        # "keyDown" with text also types it (keypress, input); "rawKeyDown" only presses.
        self.send("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", text=text,
                  unmodifiedText=text, **common)
        self.send("Input.dispatchKeyEvent", type="keyUp", **common)

    # The network

    def set_offline(self, offline):
        """Takes the page off the network, or puts it back. Offline, the page's loads fail
        (navigator.onLine is false), and so do those of its service workers, running now or
        started later, which can answer from their caches alone. The other way to cut the page
        off is for the test to stop() its PageServer: a server that is down, rather than a
        browser that knows it is offline."""
        with self._lock:
            self._offline = offline
            running = [session for session, (_, runs) in self._workers.items() if runs]
        self.send("Network.enable")
        self.send("Network.emulateNetworkConditions", **_network_conditions(offline))
        # A stopped worker answers nothing until it starts again, and is told then.
        for session in running:
            try:
                self._command(session, "Network.enable", {})
                self._command(session, "Network.emulateNetworkConditions",
                              _network_conditions(offline))
            except (ProtocolError, TimeoutError):
                with self._lock:
                    if self._workers.get(session, [None, False])[1]:
                        raise

    def service_workers(self):
        """The URLs of the service workers running now."""
        with self._lock:
            return sorted(url for url, runs in self._workers.values() if runs)

    def close(self):
        if self._ws is not None:
            try:
                self._ws.close()
            except Exception:  # noqa: BLE001  gone already
                pass
        if self._process is not None:
            if self._process.poll() is None:
                try:
                    os.killpg(self._process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self._process.wait()
        if self._reader is not None:
            self._reader.join(5)
        shutil.rmtree(self._folder, ignore_errors=True)


def _network_conditions(offline):
    return {"offline": offline, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}


def _character_code(character):
    """The KeyboardEvent.code of the key that types `character` on a US keyboard."""
    if character.isdigit():
        return f"Digit{character}"
    if character.isalpha() and character.isascii():
        return f"Key{character.upper()}"
    return {" ": "Space", "-": "Minus", "+": "Equal", "=": "Equal", ".": "Period",
            ",": "Comma", "/": "Slash"}.get(character, "")


def _character_virtual_key(character):
    if character.isdigit() or (character.isalpha() and character.isascii()):
        return ord(character.upper())
    return {" ": 32, "-": 189, "+": 187, "=": 187, ".": 190, ",": 188, "/": 191}.get(character, 0)


def _plain_value(remote):
    """The Python value of a RemoteObject returned by value."""
    if "unserializableValue" in remote:
        text = remote["unserializableValue"]
        if text.endswith("n"):  # a BigInt
            return int(text[:-1])
        return float(text)  # NaN, Infinity, -Infinity, -0
    return remote.get("value")


def _exception_text(details):
    exception = details.get("exception", {})
    return exception.get("description") or exception.get("value") or details.get("text", "?")


def _console_line(method, params):
    """A line for `console` from an event, or None for an event of another kind."""
    if method == "Runtime.consoleAPICalled":
        words = []
        for arg in params.get("args", []):
            value = arg.get("value", arg.get("unserializableValue", arg.get("description", "")))
            words.append(value if isinstance(value, str) else json.dumps(value))
        return f"console.{params.get('type')}: {' '.join(words)}"
    if method == "Runtime.exceptionThrown":
        return f"uncaught: {_exception_text(params.get('exceptionDetails', {}))}"
    if method == "Log.entryAdded":
        entry = params.get("entry", {})
        where = f" ({entry['url']})" if entry.get("url") else ""
        return f"{entry.get('source')} {entry.get('level')}: {entry.get('text')}{where}"
    return None


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def decode_png(data):
    """(width, height, bytes of RGB) of a PNG of 8-bit RGB or RGBA, not interlaced, as Chromium
    writes them; alpha is dropped."""
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG")
    position, header, compressed = 8, None, []
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length  # length, type, body, CRC
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("a PNG without its header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"a PNG of depth {depth}, colour type {colour}, interlace {interlace}: "
                         "only 8-bit RGB or RGBA, not interlaced, is read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(compressed))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError(f"a PNG of {width}x{height} with {len(raw)} bytes of rows")
    pixels = bytearray(height * stride)
    previous = bytes(stride)  # the row above the first is taken as zeros
    for y in range(height):
        start = y * (stride + 1)
        row = _unfiltered(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous,
                          channels)
        pixels[y * stride:(y + 1) * stride] = row
        previous = row
    if channels == 4:
        rgb = bytearray(width * height * 3)
        for c in range(3):
            rgb[c::3] = pixels[c::4]
        pixels = rgb
    return width, height, bytes(pixels)


def _unfiltered(kind, row, above, step):
    """A PNG row undone of its filter `kind`, given the row above already undone; `step` is the
    bytes of a pixel. Each byte was stored as its difference from a guess made of the byte of the
    pixel to its left (a), of the pixel above (b) and of the pixel above and to the left (c)."""
    n = len(row)
    if kind == 0:  # None
        pass
    elif kind == 1:  # Sub: a
        for i in range(step, n):
            row[i] = (row[i] + row[i - step]) & 0xFF
    elif kind == 2:  # Up: b
        row = bytearray((x + b) & 0xFF for x, b in zip(row, above))
    elif kind == 3:  # Average: (a + b) // 2
        for i in range(n):
            left = row[i - step] if i >= step else 0
            row[i] = (row[i] + ((left + above[i]) >> 1)) & 0xFF
    elif kind == 4:  # Paeth: whichever of a, b, c is closest to a + b - c
        for i in range(n):
            a = row[i - step] if i >= step else 0
            b = above[i]
            c = above[i - step] if i >= step else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            guess = a if pa <= pb and pa <= pc else b if pb <= pc else c
            row[i] = (row[i] + guess) & 0xFF
    else:
        raise ValueError(f"a PNG row with the unknown filter {kind}")
    return row
