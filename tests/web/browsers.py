"""The three browser engines that schools' screens run, as the page tests drive them: Debian's
Chromium and Firefox ESR, headless, through Puppeteer (driver.mjs: the DevTools protocol for
Chromium, WebDriver BiDi for Firefox), and WebKitGTK, through Debian's Selenium and WebKit's own
WebDriver, its MiniBrowser shown on the test's X server (scripts/with-test-servers). Each plays
to the test's sound server.

open_browser(engine, ...) gives one page of a size, with the same calls in every engine:
navigate(), reload(), evaluate(), wait_for(), screenshot(), pixel(), click(), tap(), key(),
resize(), clock_offset(), errors() and close(). What an engine's driver cannot do is said by a
property (can_touch), not by a failure.

Every wait has a bound and says on giving up what it waited for and what it saw last; a look-up
that fails or finds nothing yet counts as "not yet"."""
import base64
import glob
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from outsidetesting import running, waited  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ENGINES = ("chromium", "firefox", "webkit")

# What a page does wrong, noted in the page itself from its first line, in any engine: uncaught
# errors, unhandled rejections and console.error(). WebKit's driver cannot read a page's console,
# so this is how the tests see it there. Put into the page by the test's server
# (PageServer.prelude).
WATCH_ERRORS = """(() => {
  const noted = window.gradolaTestErrors = [];
  // An error's words and where it came from (WebKit's stack leaves its words out).
  const text = (value) => value instanceof Error ? value.name + ': ' + value.message + (value.stack ? ' at ' + value.stack : '') : String(value);
  addEventListener('error', (event) => noted.push('uncaught: ' + (event.error ? text(event.error) : event.message || 'a file failed to load: ' + (event.target && (event.target.src || event.target.href)))), true);
  addEventListener('unhandledrejection', (event) => noted.push('unhandled rejection: ' + text(event.reason)));
  const error = console.error;
  console.error = function (...args) { noted.push('console.error: ' + args.map(text).join(' ')); return error.apply(this, args); };
})();"""


class JavaScriptError(Exception):
    """An expression evaluated in the page threw."""


class NavigationError(Exception):
    """The browser could not load a page (the server down, the network offline ...)."""


def open_browser(engine, width=1280, height=800, touch=False, timeout=10.0):
    """A page of `width` x `height` CSS pixels at scale 1 in `engine` (one of ENGINES). With
    `touch`, the page is told that the screen is a touch screen, as on a tablet, where the engine
    can be told so."""
    if engine == "webkit":
        return WebKitBrowser(width, height, touch, timeout)
    if engine in ("chromium", "firefox"):
        return PuppeteerBrowser(engine, width, height, touch, timeout)
    raise ValueError(f"no engine {engine!r}: one of {', '.join(ENGINES)}")


def short_folder(prefix):
    """A new folder for a browser's profile, temporary files and sockets: in the temporary folder,
    unless its path is so long that a socket's path in it would pass the 108 bytes a Unix socket's
    name may have (Chromium's singleton socket lies a few levels down), then in /tmp."""
    base = tempfile.gettempdir()
    if len(base) > 40:
        base = "/tmp"
    return tempfile.mkdtemp(prefix=prefix, dir=base)


class Browser:
    """What every engine's page does; see the module's text."""

    engine = None
    can_touch = False

    def __init__(self, width, height, touch, timeout):
        self.size = (width, height)
        self.touch = touch
        self.timeout = timeout
        self.console = []  # lines, for the message of a failing test

    def state(self):
        """What the driver and the browser wrote, for a message."""
        try:
            with open(os.path.join(self._folder, "driver.log"), errors="replace") as log:
                return "its log ends: " + log.read()[-2000:]
        except OSError:
            return "no log"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_for(self, expression, timeout=10.0, until=bool):
        """The value of `expression` once until(value) holds, evaluated again and again for up to
        `timeout` seconds; an expression that throws counts as "not yet"."""
        return waited(f"{expression!r} in the page ({self.engine})", lambda: self.evaluate(expression),
                      timeout, until, step=0.05)

    def pixel(self, x, y):
        """(red, green, blue) of the pixel at (x, y)."""
        _, _, rgb = self.screenshot(clip=(x, y, 1, 1))
        return tuple(rgb[:3])

    def clock_offset(self):
        """The test's clock (time.monotonic) at the page's performance.now() of 0, from the round
        trip that took least time of ten: a moment of the page's, in seconds, plus this is the
        same moment on the test's clock, to within half that round trip (see round_trip)."""
        best = None
        for _ in range(10):
            before = time.monotonic()
            now = self.evaluate("performance.now()") / 1000
            after = time.monotonic()
            if best is None or after - before < best[0]:
                best = (after - before, (before + after) / 2 - now)
        self.round_trip = best[0]
        return best[1]

    def noted_errors(self):
        """What the page noted of its own errors (WATCH_ERRORS), where it was put into the page."""
        try:
            return self.evaluate("window.gradolaTestErrors || []")
        except JavaScriptError:
            return []

    @staticmethod
    def _rgb(png, clip):
        picture = Image.open(io.BytesIO(png)).convert("RGB")
        if clip is not None:
            x, y, w, h = clip
            if picture.size != (w, h):
                picture = picture.crop((x, y, x + w, y + h))
        return picture.width, picture.height, picture.tobytes()


class PuppeteerBrowser(Browser):
    """Chromium or Firefox, headless, through driver.mjs (Puppeteer)."""

    can_touch = True

    def __init__(self, engine, width, height, touch, timeout):
        super().__init__(width, height, touch, timeout)
        self.engine = engine
        self._folder = short_folder(f"gradola-{engine}-")
        self._lock = threading.Condition()
        self._answers = {}
        self._next = 1
        self._gone = None
        self._process = None
        self._browser_pid = None
        self._reader = None
        # Its temporary files in the folder close() removes: a browser ended by a signal leaves
        # the folders of its profile's lock behind.
        env = dict(os.environ, TMPDIR=self._folder)
        try:
            self._log = open(os.path.join(self._folder, "driver.log"), "wb")
            # A session of its own, so that close() ends the browser with all its helpers.
            self._process = subprocess.Popen(
                ["node", os.path.join(HERE, "driver.mjs"), engine, str(width), str(height), self._folder],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log, env=env,
                start_new_session=True)
            self._reader = threading.Thread(target=self._read, name=f"{engine} reader", daemon=True)
            self._reader.start()
            with self._lock:
                ready = self._lock.wait_for(lambda: "ready" in self._answers or self._gone, 60)
                if not ready or self._gone:
                    raise AssertionError(f"{engine} did not start: {self._gone or 'no answer in 60 s'}; "
                                         f"{self.state()}")
                ready = self._answers.pop("ready")
                self.version, self._browser_pid = ready["version"], ready["pid"]
            # Firefox makes its first page as large as its window, toolbars and all.
            self.resize(width, height)
        except BaseException:
            self.close()
            raise

    def _read(self):
        try:
            for line in self._process.stdout:
                message = json.loads(line)
                with self._lock:
                    if "console" in message:
                        self.console.append(message["console"])
                    elif "ready" in message:
                        self._answers["ready"] = message["ready"]
                    else:
                        self._answers[message["id"]] = message
                    self._lock.notify_all()
        except Exception as error:  # noqa: BLE001  whatever ended it, it is the end
            with self._lock:
                self._gone = f"{type(error).__name__}: {error}"
        with self._lock:
            self._gone = self._gone or "the driver ended"
            self._lock.notify_all()

    def _command(self, op, wait=None, **arguments):
        """The driver's answer to `op`, waited for up to `wait` seconds (the browser's timeout)."""
        timeout = self.timeout if wait is None else wait
        with self._lock:
            number = self._next
            self._next += 1
            if self._gone:
                raise AssertionError(f"the browser went away ({self._gone}); {self.state()}")
            self._process.stdin.write((json.dumps({"id": number, "op": op, **arguments}) + "\n").encode())
            self._process.stdin.flush()
            if not self._lock.wait_for(lambda: number in self._answers or self._gone, timeout):
                raise TimeoutError(f"{self.engine} did not answer {op} within {timeout:g} s")
            if number not in self._answers:
                raise AssertionError(f"the browser went away ({self._gone}) during {op}; {self.state()}")
            answer = self._answers.pop(number)
        if "error" in answer:
            kind = {"javascript": JavaScriptError, "navigation": NavigationError}.get(answer["kind"], RuntimeError)
            raise kind(f"{op}: {answer['error']}")
        return answer["value"]

    def navigate(self, url, timeout=30.0):
        self._command("navigate", timeout + 5, url=url, timeout=timeout)

    def reload(self, timeout=30.0):
        self._command("reload", timeout + 5, timeout=timeout)

    def go(self, url):
        """Starts loading `url` in the page, and returns once its document is read (its
        scripts run, before its load event)."""
        self._command("go", 130, url=url)

    def trace(self, categories, action):
        """Chromium's trace of `action()`: its events (as Chromium's tracing writes them) and what
        `action` returned."""
        self._command("traceStart", categories=categories.split(","))
        try:
            result = action()
        finally:
            events = self._command("traceStop", 120)
        return events, result

    def evaluate(self, expression):
        """The value of the JavaScript `expression` in the page (a promise's, once it settles), as
        JSON carries it: undefined is None. Raises JavaScriptError when it throws."""
        return self._command("evaluate", expression=expression)

    def screenshot(self, clip=None):
        """What the page shows, as (width, height, bytes of RGB), of the whole page or of the
        rectangle `clip` = (x, y, width, height) in CSS pixels."""
        if clip is None:
            return self._rgb(base64.b64decode(self._command("screenshot", clip=None)), None)
        # Of the part within the page: Firefox draws a part that runs past the page's edge all
        # black. What lies outside is black here too.
        x, y, w, h = clip
        left, top = max(0, x), max(0, y)
        right, bottom = min(self.size[0], x + w), min(self.size[1], y + h)
        picture = Image.new("RGB", (w, h))
        if right > left and bottom > top:
            png = base64.b64decode(self._command("screenshot", clip=[left, top, right - left, bottom - top]))
            picture.paste(Image.open(io.BytesIO(png)).convert("RGB"), (left - x, top - y))
        return w, h, picture.tobytes()

    def click(self, x, y):
        """A click of the left mouse button at (x, y), the mouse moved there first."""
        self._command("click", x=x, y=y)

    def tap(self, x, y):
        """A tap of one finger at (x, y): touch events and pointer events of pointerType "touch",
        then the mouse events and the click that a tap makes, as on a tablet."""
        self._command("tap", x=x, y=y)

    def key(self, name):
        """A key pressed and released: "Enter", "ArrowLeft", "Space" ... or a character."""
        self._command("key", name=name)

    def resize(self, width, height):
        """The page made `width` x `height`, as a window resized or a tablet turned."""
        self._command("viewport", width=width, height=height, touch=self.touch)
        self.size = (width, height)

    def errors(self):
        """The page's errors so far: uncaught, unhandled rejections, console.error()."""
        with self._lock:
            lines = [line for line in self.console
                     if line.startswith(("uncaught:", "console.error:")) or "] console.error:" in line]
        return lines + [line for line in self.noted_errors() if line not in lines]

    def close(self):
        if self._process is not None:
            if self._process.poll() is None:
                try:
                    self._command("close", 10)
                except Exception:  # noqa: BLE001  gone already, or stuck: ended below
                    pass
                try:
                    self._process.wait(5)
                except subprocess.TimeoutExpired:
                    pass
            if self._process.poll() is None:
                try:
                    os.killpg(self._process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self._process.wait()
            self._process.stdin.close()
        if self._browser_pid:
            # The browser, in its own process group, with all its helpers: gone already after
            # a close that was answered, or killed.
            try:
                os.killpg(self._browser_pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            for _ in range(100):
                if not running(self._browser_pid):
                    break
                time.sleep(0.05)
        if self._reader is not None:
            self._reader.join(5)
        if getattr(self, "_log", None):
            self._log.close()
        shutil.rmtree(self._folder, ignore_errors=True)


def minibrowser():
    """WebKitGTK's MiniBrowser, which Debian's webkit2gtk-driver starts under WebDriver."""
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.*/MiniBrowser"))
    if not found:
        raise AssertionError("no MiniBrowser: scripts/install-deps web installs webkit2gtk-driver")
    return found[-1]


# Keys by name for WebKitBrowser.key(): the WebDriver key codes.
WEBDRIVER_KEYS = {
    "Enter": "\ue007", "Tab": "\ue004", "Backspace": "\ue003", "Delete": "\ue017",
    "Escape": "\ue00c", "Space": " ", "ArrowLeft": "\ue012", "ArrowUp": "\ue013",
    "ArrowRight": "\ue014", "ArrowDown": "\ue015", "Home": "\ue011", "End": "\ue010",
    "PageUp": "\ue00e", "PageDown": "\ue00f", "F1": "\ue031",
}


class WebKitBrowser(Browser):
    """WebKitGTK's MiniBrowser on the test's X server, through WebKitWebDriver and Selenium.
    Its driver gives touch actions to the page as mouse events, so it cannot tap (can_touch), and
    reads no console: the page's errors are those it notes itself (WATCH_ERRORS)."""

    engine = "webkit"
    can_touch = False

    def __init__(self, width, height, touch, timeout):
        from selenium import webdriver  # Debian's python3-selenium
        super().__init__(width, height, touch, timeout)
        self._folder = short_folder("gradola-webkit-")
        self._driver = None
        self._process = None
        try:
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                port = probe.getsockname()[1]
            # Its data, cache and temporary files in the folder close() removes.
            env = dict(os.environ, TMPDIR=self._folder, HOME=self._folder,
                       XDG_CACHE_HOME=os.path.join(self._folder, "cache"),
                       XDG_DATA_HOME=os.path.join(self._folder, "data"),
                       XDG_CONFIG_HOME=os.path.join(self._folder, "config"))
            with open(os.path.join(self._folder, "driver.log"), "wb") as log:
                self._process = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdin=subprocess.DEVNULL,
                                                 stdout=log, stderr=log, env=env, start_new_session=True)

            def listening():
                if self._process.poll() is not None:
                    raise AssertionError(f"WebKitWebDriver did not start: {self.state()}")
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return True
            waited("WebKitWebDriver to listen", listening, timeout=30)
            options = webdriver.WebKitGTKOptions()
            options.binary_location = minibrowser()
            options.add_argument("--automation")
            self._driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options)
            self._driver.set_script_timeout(60)
            self.version = self._driver.capabilities.get("browserVersion", "?")
            self.resize(width, height)
        except BaseException:
            self.close()
            raise

    def navigate(self, url, timeout=30.0):
        from selenium.common.exceptions import WebDriverException
        self._driver.set_page_load_timeout(timeout)
        try:
            self._driver.get(url)
        except WebDriverException as error:
            raise NavigationError(f"{url}: {error.msg}") from None

    def reload(self, timeout=30.0):
        self._driver.set_page_load_timeout(timeout)
        self._driver.refresh()

    def go(self, url):
        """Loads `url` in the page, and returns once it has loaded (WebKit's driver waits for
        that)."""
        self.navigate(url)

    def evaluate(self, expression):
        from selenium.common.exceptions import JavascriptException
        try:
            result = self._driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "Promise.resolve().then(() => (0, eval)(arguments[0])).then("
                "  (value) => done({value: value === undefined ? null : value}),"
                "  (error) => done({error: String(error && (error.stack || error.message) || error)}));",
                expression)
        except JavascriptException as error:
            raise JavaScriptError(f"{expression[:200]}: {error.msg}") from None
        if "error" in result:
            raise JavaScriptError(f"{expression[:200]}: {result['error']}")
        return result["value"]

    def screenshot(self, clip=None):
        return self._rgb(self._driver.get_screenshot_as_png(), clip)

    def _pointer(self, x, y):
        from selenium.webdriver.common.actions import interaction
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.pointer_input import PointerInput
        actions = ActionBuilder(self._driver, mouse=PointerInput(interaction.POINTER_MOUSE, "mouse"))
        actions.pointer_action.move_to_location(int(x), int(y)).pointer_down().pointer_up()
        actions.perform()

    def click(self, x, y):
        self._pointer(x, y)

    def tap(self, x, y):
        raise NotImplementedError("WebKit's WebDriver sends no touch: see can_touch")

    def key(self, name):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(self._driver).send_keys(WEBDRIVER_KEYS.get(name, name)).perform()

    def resize(self, width, height):
        """The page made `width` x `height`: the window is as much larger as its toolbar."""
        def inner():
            return tuple(self.evaluate("[innerWidth, innerHeight]"))
        current = inner()
        window = self._driver.get_window_rect()
        self._driver.set_window_rect(width=window["width"] + width - current[0],
                                     height=window["height"] + height - current[1])
        waited(f"the page to be {width}x{height}", inner, until=lambda size: size == (width, height))
        self.size = (width, height)

    def errors(self):
        return self.noted_errors()

    def close(self):
        if self._driver is not None:
            try:
                self._driver.quit()
            except Exception:  # noqa: BLE001  gone already
                pass
            self._driver = None
        if self._process is not None:
            if self._process.poll() is None:
                try:
                    os.killpg(self._process.pid, signal.SIGTERM)
                    self._process.wait(5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
            if self._process.poll() is None:
                os.killpg(self._process.pid, signal.SIGKILL)
                self._process.wait()
        shutil.rmtree(self._folder, ignore_errors=True)
