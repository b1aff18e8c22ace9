"""Web servers as a school has them, for the page tests: Debian's nginx and Apache with their
stock types and compression, and Python's own server (what scripts/serve-page is), each started
on a free port of 127.0.0.1 with a configuration of its own, serving a folder of the test's, and
stopped by its process. Each notes in an access log of its own every request's path, status and
the bytes of the body it sent, which bytes() reads.

    with started("nginx", root) as server:
        server.url      http://127.0.0.1:PORT/
        server.bytes()  [(path, status, bytes sent)] so far
"""
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE_PAGE = os.path.join(HERE, "..", "..", "scripts", "serve-page")
KINDS = ("nginx", "apache", "python")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    def __init__(self, root):
        self.root = root
        self.folder = tempfile.mkdtemp(prefix=f"gradola-{self.kind}-")
        self.port = free_port()
        self.log = os.path.join(self.folder, "access.log")
        self.process = None

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}/"

    def start(self):
        with open(os.path.join(self.folder, "server.out"), "wb") as out:
            self.process = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=out, start_new_session=True)
        deadline = time.monotonic() + 20
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError(f"{self.kind} did not start: {self.said()}") from None
                time.sleep(0.05)

    def said(self):
        text = ""
        for name in ("server.out", "error.log"):
            with contextlib.suppress(OSError), open(os.path.join(self.folder, name), errors="replace") as f:
                text += f.read()[-2000:]
        return text

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def bytes(self):
        """[(path, status, bytes of body sent)] of the requests so far, in order."""
        entries = []
        with contextlib.suppress(FileNotFoundError), open(self.log) as log:
            for line in log:
                path, status, sent = line.split()
                entries.append((path, int(status), 0 if sent == "-" else int(sent)))
        return entries


class Nginx(Server):
    """nginx with the http settings of Debian's /etc/nginx/nginx.conf: its types, gzip on (for
    text/html alone, nginx's own default)."""

    kind = "nginx"

    def command(self):
        folder = self.folder
        temporary = "\n".join(f"    {kind}_temp_path {folder}/{kind};"
                              for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        with open(os.path.join(folder, "nginx.conf"), "w") as conf:
            conf.write(f"""daemon off;
master_process off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 768; }}
http {{
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format sent '$uri $status $body_bytes_sent';
    access_log {folder}/access.log sent;
    gzip on;
{temporary}
    server {{
        listen 127.0.0.1:{self.port};
        root {self.root};
        index index.html;
    }}
}}
""")
        return ["nginx", "-e", f"{folder}/error.log", "-c", f"{folder}/nginx.conf"]


class Apache(Server):
    """Apache with Debian's modules and their settings as installed (mods-enabled): its types,
    mod_deflate for the types of Debian's deflate.conf, application/wasm among them."""

    kind = "apache"

    def command(self):
        folder = self.folder
        # Started as root, Apache serves as www-data, which must reach the folder.
        user = "User www-data\nGroup www-data\n" if os.geteuid() == 0 else ""
        with open(os.path.join(folder, "apache2.conf"), "w") as conf:
            conf.write(f"""ServerRoot /etc/apache2
ServerName localhost
{user}Listen 127.0.0.1:{self.port}
PidFile {folder}/apache2.pid
DefaultRuntimeDir {folder}
Mutex file:{folder} default
ErrorLog {folder}/error.log
LogFormat "%U %>s %B" sent
CustomLog {folder}/access.log sent
Include /etc/apache2/mods-enabled/*.load
Include /etc/apache2/mods-enabled/*.conf
DocumentRoot {self.root}
<Directory {self.root}>
    Options FollowSymLinks
    AllowOverride None
    Require all granted
</Directory>
""")
        return ["apache2", "-f", f"{folder}/apache2.conf", "-DFOREGROUND"]


class Python(Server):
    """Python's own server, as scripts/serve-page runs it: it compresses nothing. Its log has
    no sizes: each 200 is the file's, whole."""

    kind = "python"

    def command(self):
        return ["/usr/bin/python3", "-u", SERVE_PAGE, self.root, str(self.port)]

    def bytes(self):
        entries = []
        with contextlib.suppress(FileNotFoundError), open(os.path.join(self.folder, "server.out")) as out:
            for line in out:
                # 127.0.0.1 - - [date] "GET /path HTTP/1.1" 200 -
                if '"GET ' not in line:
                    continue
                path = line.split('"GET ', 1)[1].split(" ", 1)[0].split("?", 1)[0]
                status = int(line.rsplit('" ', 1)[1].split()[0])
                name = os.path.join(self.root, path.lstrip("/"))
                if name.endswith("/"):
                    name += "index.html"
                sent = os.path.getsize(name) if status == 200 and os.path.isfile(name) else 0
                entries.append((path, status, sent))
        return entries


@contextlib.contextmanager
def started(kind, root):
    server = {"nginx": Nginx, "apache": Apache, "python": Python}[kind](root)
    try:
        server.start()
        yield server
    finally:
        server.stop()


def school_folder(prefix="gradola-school-"):
    """A new folder for a server's files, that every user may read (Apache, started as root,
    serves as www-data)."""
    folder = tempfile.mkdtemp(prefix=prefix, dir="/tmp" if os.geteuid() == 0 else None)
    os.chmod(folder, 0o755)
    return folder
