"""The guest machine of scripts/vm-test: the kernel from Debian's package (unpacked, never
installed), an initramfs of busybox-static and the modules the guest needs, and QEMU running
them with the host's root shared read-only, an FTDI adapter on an xHCI bus and a 16550 UART.

The host talks to the guest through an exchange folder shared over 9p (scripts/vm/guest runs
what is put there), to QEMU through QMP, and to the two ports through the host ends of their
pseudo-terminals. QEMU's trace (usb_serial_*, serial_*) says what the guest's drivers
programmed, with the host's clock on every line.
"""
import glob
import gzip
import json
import os
import re
import select
import shutil
import socket
import stat
import subprocess
import termios
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The guest's modules by name; what they need comes from modules.dep.
MODULES = ["9p", "9pnet_virtio", "virtio_pci", "overlay", "xhci_pci", "usbserial", "ftdi_sio"]
ADAPTER_SERIAL = "TVD00042"
TRACE_EVENTS = ["usb_serial_*", "serial_update_parameters", "serial_write"]


class Failure(Exception):
    """The guest or QEMU did not do what the run needs; the run cannot go on."""


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(base, "torvidane-vm")


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, text=True, **kwargs)


def kernel_package():
    """The package linux-image-amd64 depends on: the current Debian kernel."""
    def depends():
        out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], text=True,
                             capture_output=True).stdout
        found = re.findall(r"Depends:\s*(linux-image-\S+)", out)
        return found[0] if found else None

    name = depends()
    if name is None:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        run(sudo + ["apt-get", "update", "-qq"])
        name = depends()
    if name is None:
        raise Failure("apt-cache names no package that linux-image-amd64 depends on")
    return name


def candidate(package):
    """The version apt would install of a package."""
    out = subprocess.run(["apt-cache", "policy", package], text=True,
                         capture_output=True).stdout
    found = re.search(r"Candidate:\s*(\S+)", out)
    if not found or found.group(1) == "(none)":
        raise Failure(f"apt-cache knows no package {package}")
    return found.group(1)


def unpacked_package(package, prefix):
    """Debian's package downloaded and unpacked once per version into the cache, never
    installed; the trees of its older versions removed. Returns the unpacked root."""
    place = os.path.join(cache_dir(), f"{prefix}{package}_{candidate(package)}")
    done = os.path.join(place, ".unpacked")
    if not os.path.exists(done):
        shutil.rmtree(place, ignore_errors=True)
        os.makedirs(place)
        for attempt in range(4):
            if subprocess.run(["apt-get", "download", package], cwd=place).returncode == 0:
                break
            time.sleep(20 * (attempt + 1))
        debs = glob.glob(os.path.join(place, "*.deb"))
        if not debs:
            raise Failure(f"apt-get download {package} brought nothing")
        run(["dpkg-deb", "-x", debs[0], os.path.join(place, "root")])
        os.remove(debs[0])
        open(done, "w").close()
        for other in glob.glob(os.path.join(cache_dir(), f"{prefix}*")):
            if other != place:
                shutil.rmtree(other, ignore_errors=True)
    return os.path.join(place, "root")


def kernel():
    """The unpacked kernel: (vmlinuz, modules folder), with depmod run on its modules."""
    root = unpacked_package(kernel_package(), "kernel-")
    version = os.listdir(os.path.join(root, "lib", "modules"))[0]
    done = os.path.join(root, "..", ".depmod")
    if not os.path.exists(done):
        run(["depmod", "-b", root, version])
        open(done, "w").close()
    return (os.path.join(root, "boot", f"vmlinuz-{version}"),
            os.path.join(root, "lib", "modules", version))


def udev():
    """udev for the guest (its /dev/serial/by-id links, and the adapter's serial number as Qt
    reads it from udev), unpacked from Debian's package: the host needs none."""
    return unpacked_package("udev", "udev-")


def module_order(modules_dir, wanted):
    """The module files to load, each after what it needs, from modules.dep."""
    deps = {}
    paths = {}
    with open(os.path.join(modules_dir, "modules.dep")) as f:
        for line in f:
            path, _, needs = line.partition(":")
            name = os.path.basename(path).split(".ko")[0].replace("-", "_")
            paths[name] = path
            deps[path] = needs.split()
    order = []

    def visit(path):
        if path in order:
            return
        for need in deps.get(path, []):
            visit(need)
        order.append(path)

    for name in wanted:
        if name not in paths:
            raise Failure(f"no module {name} in {modules_dir}")
        visit(paths[name])
    return order


def cpio_entry(name, mode, data=b""):
    header = "070701" + "".join(f"{v:08x}" for v in (
        0, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0))
    out = header.encode() + name.encode() + b"\0"
    out += b"\0" * (-len(out) % 4) + data
    return out + b"\0" * (-len(out) % 4)


def initramfs(path, modules_dir):
    """busybox-static, the modules in load order (modules.list) and scripts/vm/init."""
    files = []
    order = module_order(modules_dir, MODULES)
    for directory in ("bin", "modules"):
        files.append(cpio_entry(directory, stat.S_IFDIR | 0o755))
    with open("/bin/busybox", "rb") as f:
        files.append(cpio_entry("bin/busybox", stat.S_IFREG | 0o755, f.read()))
    names = []
    for module in order:
        name = os.path.basename(module)
        names.append(name)
        with open(os.path.join(modules_dir, module), "rb") as f:
            data = f.read()
        if name.endswith(".xz") or name.endswith(".zst"):
            raise Failure(f"compressed module {name}: busybox insmod takes plain .ko files")
        files.append(cpio_entry(f"modules/{name}", stat.S_IFREG | 0o644, data))
    files.append(cpio_entry("modules.list", stat.S_IFREG | 0o644, "\n".join(names).encode()))
    with open(os.path.join(ROOT, "scripts", "vm", "init"), "rb") as f:
        files.append(cpio_entry("init", stat.S_IFREG | 0o755, f.read()))
    files.append(cpio_entry("TRAILER!!!", 0))
    with gzip.open(path, "wb", compresslevel=6) as f:
        f.write(b"".join(files))
    return len(order)


class Qmp:
    """QEMU's machine protocol on its Unix socket: commands, and the events seen meanwhile."""

    def __init__(self, path, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise Failure("QEMU's QMP socket never opened")
                time.sleep(0.05)
        self.buffer = b""
        self.events = []
        self._message()  # the greeting
        self.command("qmp_capabilities")

    def _message(self, timeout=60):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise Failure("QEMU's QMP socket fell silent")
            data = self.sock.recv(65536)
            if not data:
                raise Failure("QEMU closed its QMP socket")
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._message()
            if "event" in reply:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise Failure(f"QMP {name}: {reply['error'].get('desc')}")
            return reply.get("return")

    def wait_event(self, name, device, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if event["event"] == name and event.get("data", {}).get("device") == device:
                    self.events.remove(event)
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"no QMP event {name} for {device} within {timeout} s")
            try:
                self.events.append(self._message(left))
            except Failure:
                if time.monotonic() >= deadline:
                    raise Failure(f"no QMP event {name} for {device} within {timeout} s")
                raise


class Machine:
    """One guest: started by start(), ended by stop() (also from a signal or at exit)."""

    def __init__(self, work, console=False):
        self.work = work
        self.xchg = os.path.join(work, "xchg")
        self.trace_path = os.path.join(work, "trace.log")
        self.console = console
        self.proc = None
        self.qmp = None
        self.ends = {}
        self.commands = 0

    def start(self, vmlinuz, initrd, memory_mb=1024):
        shutil.rmtree(self.xchg, ignore_errors=True)
        for sub in ("cmd", "out", "rc"):
            os.makedirs(os.path.join(self.xchg, sub))
        for stale in ("trace.log", "qmp.sock", "console.log"):
            if os.path.exists(os.path.join(self.work, stale)):
                os.remove(os.path.join(self.work, stale))
        events = os.path.join(self.work, "trace-events")
        with open(events, "w") as f:
            f.write("\n".join(TRACE_EVENTS) + "\n")
        qmp_path = os.path.join(self.work, "qmp.sock")
        agent = os.path.join(ROOT, "scripts", "vm", "guest")
        cmd = [
            "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-display", "none",
            "-machine", "pc", "-accel", "tcg,tb-size=128", "-cpu", "max", "-smp", "2",
            "-m", str(memory_mb), "-no-reboot",
            "-kernel", vmlinuz, "-initrd", initrd,
            "-append", f"quiet panic=-1 console=ttyS1 torvidane.agent={agent}",
            "-virtfs", "local,path=/,mount_tag=host,security_model=none,readonly=on,"
                       "multidevs=remap",
            "-virtfs", f"local,path={self.xchg},mount_tag=xchg,security_model=none,"
                       "multidevs=remap",
            "-device", "qemu-xhci,id=xhci",
            "-chardev", "pty,id=c0",
            "-device", f"usb-serial,bus=xhci.0,chardev=c0,id=ftdi0,serial={ADAPTER_SERIAL}",
            "-chardev", "pty,id=c1", "-device", "isa-serial,chardev=c1,index=0",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-trace", f"events={events}", "-D", self.trace_path, "-msg", "timestamp=on",
        ]
        if self.console:
            # A console of its own, at ttyS1: the UART under test stays ttyS0.
            cmd += ["-chardev", f"file,id=con,path={os.path.join(self.work, 'console.log')}",
                    "-device", "isa-serial,chardev=con,index=1"]
        self.log = open(os.path.join(self.work, "qemu.log"), "w")
        # In the script's own process group, so that whatever stops the script's group
        # (Ctrl+C, a CI run's end) stops QEMU too.
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.qmp = Qmp(qmp_path)
        for chardev in self.qmp.command("query-chardev"):
            if chardev["label"] in ("c0", "c1"):
                self.ends[chardev["label"]] = self._open_end(chardev["filename"].split(":", 1)[1])

    @staticmethod
    def _open_end(path):
        # The pseudo-terminal's other end, raw (no CR or LF translated, no echo), kept open
        # for the whole run: QEMU's adapter is attached only while it is open.
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        attrs = termios.tcgetattr(fd)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        return fd

    def wait_ready(self, timeout=180):
        ready = os.path.join(self.xchg, "ready")
        deadline = time.monotonic() + timeout
        while not os.path.exists(ready):
            if self.proc.poll() is not None:
                raise Failure(f"QEMU ended (status {self.proc.returncode}) before the guest "
                              f"was up; see {self.work}/qemu.log")
            if time.monotonic() > deadline:
                raise Failure(f"the guest was not up within {timeout} s")
            time.sleep(0.05)

    def guest(self, script, timeout=120, check=True):
        """Runs a bash script in the guest; returns (status, output)."""
        self.commands += 1
        n = self.commands
        path = os.path.join(self.xchg, "cmd", str(n))
        with open(path + ".part", "w") as f:
            f.write(script + "\n")
        os.rename(path + ".part", path)
        rc_path = os.path.join(self.xchg, "rc", str(n))
        deadline = time.monotonic() + timeout
        while not os.path.exists(rc_path):
            if self.proc.poll() is not None:
                raise Failure(f"QEMU ended while the guest ran: {script.splitlines()[0]}")
            if time.monotonic() > deadline:
                raise Failure(f"the guest did not finish within {timeout} s: "
                              f"{script.splitlines()[0]}")
            time.sleep(0.02)
        with open(rc_path) as f:
            status = int(f.read().strip() or "255")
        with open(os.path.join(self.xchg, "out", str(n)), errors="replace") as f:
            output = f.read()
        if check and status != 0:
            raise Failure(f"in the guest, exit {status}: {script.splitlines()[0]}\n{output}")
        return status, output

    def wait_guest(self, condition, timeout=30, what=None):
        """Waits until a shell condition holds in the guest, asking it inside the guest."""
        script = (f"end=$((SECONDS + {int(timeout) + 1})); while [ $SECONDS -lt $end ]; do "
                  f"{condition} && exit 0; sleep 0.05; done; exit 1")
        status, _ = self.guest(script, timeout=timeout + 60, check=False)
        if status != 0:
            raise Failure(f"not within {timeout} s: {what or condition}")

    def write(self, end, data, pace=True):
        """Writes bytes into a port's pseudo-terminal, 11 at a time at about 9600 baud."""
        fd = self.ends[end]
        step = 11 if pace else 4096
        started = time.monotonic()
        for at in range(0, len(data), step):
            chunk = data[at:at + step]
            while chunk:
                chunk = chunk[os.write(fd, chunk):]
            if pace:
                due = started + (at + step) * 10 / 9600
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)

    def trace(self):
        """QEMU's trace so far: (host time, event, text) per line."""
        lines = []
        if not os.path.exists(self.trace_path):
            return lines
        with open(self.trace_path, errors="replace") as f:
            for line in f:
                m = re.match(r"\d+@(\d+\.\d+):(\w+) (.*)", line)
                if m:
                    lines.append((float(m.group(1)), m.group(2), m.group(3)))
        return lines

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                if self.qmp:
                    self.qmp.command("quit")
            except (Failure, OSError):
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for fd in self.ends.values():
            os.close(fd)
        self.ends = {}
        self.proc = None
