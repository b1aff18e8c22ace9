#!/usr/bin/python3
"""The tests' own servers (scripts/with-test-servers) end everything they started, and what a
desktop's services activated on their bus mounted, and leave nothing behind, even with a deep
temporary folder or a loaded machine; and their command's exit status is theirs.

A browser on the tests' bus activates the document portal (xdg-document-portal, which every GNOME
or KDE desktop has), and the portal mounts a folder of its own in the runtime folder; it ends, and
its mount goes, only some time after the bus has gone.

Usage: tst_testservers.py WITH_TEST_SERVERS
"""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import running, script_arguments  # noqa: E402

SERVERS = None
PORTAL = "/usr/libexec/xdg-document-portal"

# Asks the document portal, through the bus, for its mount point, which starts it; then notes the
# runtime folder and the portal's process, for the test to look at once the servers are gone.
ACTIVATE = textwrap.dedent("""\
    set -e
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Documents \\
        /org/freedesktop/portal/documents org.freedesktop.portal.Documents.GetMountPoint >/dev/null
    echo "$XDG_RUNTIME_DIR" >"$NOTES/runtime"
    for environ in $(grep -lzF "DBUS_STARTER_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" /proc/[0-9]*/environ); do
        pid=${environ#/proc/}; echo "${pid%/environ}" >>"$NOTES/services"
    done
    grep -q " $XDG_RUNTIME_DIR/doc " /proc/self/mountinfo
    """)


@contextlib.contextmanager
def busy_machine():
    """Every processor kept busy by a loop at the lowest priority, as a machine compiling."""
    loops = [subprocess.Popen(["nice", "-n", "19", "sh", "-c", "while :; do :; done"])
             for _ in range(os.cpu_count() or 2)]
    try:
        yield
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()


class TestServers(unittest.TestCase):
    def setUp(self):
        self.notes = tempfile.mkdtemp(prefix="gradola-servers-notes-")
        self.addCleanup(shutil.rmtree, self.notes, True)
        self.temporary = tempfile.mkdtemp(prefix="gradola-servers-tmp-")
        self.addCleanup(shutil.rmtree, self.temporary, True)

    def run_servers(self, script, temporary=None):
        """The servers around the shell `script`: its completed process."""
        env = dict(os.environ, NOTES=self.notes, TMPDIR=temporary or self.temporary)
        for name in ("DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"):
            env.pop(name, None)
        return subprocess.run([SERVERS, "sh", "-c", script], env=env, capture_output=True, text=True,
                              timeout=60)

    def assert_nothing_left(self, done, temporary=None):
        said = f"status {done.returncode}; said: {done.stdout}{done.stderr}"
        self.assertEqual(done.returncode, 0, said)
        with open(os.path.join(self.notes, "runtime")) as f:
            runtime = f.read().strip()
        self.assertFalse(os.path.exists(runtime), f"{runtime} is still there; {said}")
        with open("/proc/self/mountinfo") as f:
            mounted = [line.split()[4] for line in f if runtime in line]
        self.assertEqual(mounted, [], said)
        with open(os.path.join(self.notes, "services")) as f:
            services = f.read().split()
        self.assertTrue(services, "the bus started no portal")
        self.assertEqual([pid for pid in services if running(pid)], [], f"the bus's services still run; {said}")
        self.assertEqual(os.listdir(temporary or self.temporary), [], "left in the temporary folder")

    def test_a_portal_activated_on_the_bus_is_ended_with_its_mount(self):
        for run in range(3):
            with self.subTest(run=run):
                os.makedirs(self.notes, exist_ok=True)
                for name in os.listdir(self.notes):
                    os.remove(os.path.join(self.notes, name))
                self.assert_nothing_left(self.run_servers(ACTIVATE))

    def test_on_a_loaded_machine(self):
        with busy_machine():
            self.assert_nothing_left(self.run_servers(ACTIVATE))

    def test_a_portal_that_does_not_end(self):
        """A portal that is stopped (a process that cannot end in time: on a loaded machine, the
        portal took longer to end than the servers to remove their folder) is killed, and its
        mount undone."""
        self.assert_nothing_left(self.run_servers(ACTIVATE + 'kill -STOP $(cat "$NOTES/services")\n'))

    def test_the_command_s_status_is_kept(self):
        for status in (0, 3):
            with self.subTest(status=status):
                self.assertEqual(self.run_servers(f"exit {status}").returncode, status)

    def test_a_deep_temporary_folder(self):
        """Every socket of the servers lies on a short path, and the servers answer."""
        deep = os.path.join(self.temporary, *(["a-folder-deep-down"] * 8))
        os.makedirs(deep)
        done = self.run_servers(ACTIVATE + "xdpyinfo >/dev/null && pactl info >/dev/null", temporary=deep)
        self.assert_nothing_left(done, temporary=deep)
        with open(os.path.join(self.notes, "runtime")) as f:
            self.assertLess(len(f.read().strip()), 60)


if __name__ == "__main__":
    SERVERS = os.path.abspath(script_arguments(__doc__, 1)[0])
    if not os.access(PORTAL, os.X_OK):
        sys.exit(f"no {PORTAL}: scripts/install-deps test installs xdg-desktop-portal")
    unittest.main(verbosity=2)
