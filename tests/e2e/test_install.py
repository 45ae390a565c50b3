"""Installing: cmake --install into a prefix and the Debian package from
cpack, checked with the desktop's own validators and by starting the
installed program in the X desktop; a build configured with other web
addresses, as a distributor would, and addresses the configuration refuses.

Needs VELMORA_BUILD_DIR, a built tree."""

import configparser
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import test_links  # noqa: E402
import test_tray as tray  # noqa: E402

APP_ID = "example.velmora.Velmora"
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DESIGN_GEOMETRY = desktop.MAIN_WINDOW
HICOLOR_INDEX = "/usr/share/icons/hicolor/index.theme"
CJK = re.compile(r"[\u4e00-\u9fff]")


def build_dir():
    return os.environ["VELMORA_BUILD_DIR"]


def run(*command, timeout=300, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def hicolor_app_sizes():
    """The pixel sizes of the hicolor theme's application folders (NxN/apps,
    not the doubled @2 ones), from the theme's own index."""
    theme = configparser.ConfigParser(interpolation=None, strict=False)
    theme.read(HICOLOR_INDEX)
    folders = theme["Icon Theme"]["Directories"].split(",")
    return sorted({int(m.group(1)) for m in
                   (re.fullmatch(r"(\d+)x\1/apps", f.strip()) for f in folders) if m})


def key_file(path, group):
    """A group of a desktop entry or D-Bus service file (the same key file
    format)."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path, encoding="utf-8")
    return entry[group]


def desktop_entry(path):
    return key_file(path, "Desktop Entry")


class PrivateBus:
    """A session bus of its own that starts services from one folder only, as
    the desktop's bus does from the folders of the installed programs."""

    def __init__(self, service_dir):
        self.folder = tempfile.mkdtemp(prefix="velmora-bus-")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={self.folder}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{service_dir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", f"--print-address={write}"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.address = f.readline().strip()

    def env(self):
        return {**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address}

    def activatable_names(self):
        result = run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                     "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames",
                     env=self.env())
        return re.findall(r'string "([^"]*)"', result.stdout)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


def programs_in(prefix):
    """Pids of the processes running the prefix's program."""
    program = os.path.realpath(os.path.join(prefix, "bin", "velmora"))
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.realpath(f"/proc/{entry}/exe") == program:
                found.append(int(entry))
        except OSError:
            continue
    return found


class StartsInTheDesktop:
    def start_and_close(self, binary, env=None):
        """Starts the binary, waits for the main window at its place, closes
        it as the window manager does and expects exit code 0."""
        with mock.patch.dict(os.environ, {"VELMORA_BINARY": binary}):
            app = desktop.start_velmora(env=env)
        self.addCleanup(app.kill)

        def main_window():
            return next((w for w in desktop.client_list()
                         if desktop.window_pid(w) == app.pid
                         and desktop.geometry(w) == DESIGN_GEOMETRY), None)
        window = desktop.wait_until(main_window, 20, message="the main window at its place")
        self.assertEqual(desktop.wm_name(window), "Velmora")
        desktop.close_window(window)
        self.assertEqual(app.wait(15), 0, app.output())


class InstallTest(StartsInTheDesktop, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="velmora-prefix-")
        result = run("cmake", "--install", build_dir(), "--prefix", cls.prefix)
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        cls.share = os.path.join(cls.prefix, "share")
        cls.entry_path = os.path.join(cls.share, "applications", f"{APP_ID}.desktop")
        cls.metainfo_path = os.path.join(cls.share, "metainfo", f"{APP_ID}.metainfo.xml")
        cls.service_path = os.path.join(cls.share, "dbus-1", "services", f"{APP_ID}.service")
        cls.binary = os.path.join(cls.prefix, "bin", "velmora")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def test_desktopEntry_validates_andDescribesTheProgram(self):
        result = run("desktop-file-validate", self.entry_path)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

        entry = desktop_entry(self.entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Velmora")
        self.assertRegex(entry["Comment"], CJK, "the comment is in Chinese")
        self.assertLessEqual({"Utility", "Clock"}, set(filter(None, entry["Categories"].split(";"))))
        self.assertEqual(entry["Icon"], "velmora")
        # What the menu runs is the installed program, without arguments.
        self.assertEqual(shlex.split(entry["Exec"]), ["velmora"])
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "velmora"), os.X_OK))
        # A launcher that knows it asks the bus, which finds the running
        # program, or starts one through the service file.
        self.assertEqual(entry["DBusActivatable"], "true")

    def test_dbusServiceFile_namesTheIdAndTheInstalledBinary(self):
        # The bus takes a service file only under its name's own file name.
        self.assertEqual(os.path.basename(self.service_path), f"{APP_ID}.service")
        service = key_file(self.service_path, "D-BUS Service")
        self.assertEqual(dict(service), {"Name": APP_ID, "Exec": self.binary})

    def test_gapplicationLaunch_startsTheProgram_thenBringsItsWindowBack(self):
        bus = PrivateBus(os.path.join(self.share, "dbus-1", "services"))
        self.addCleanup(bus.stop)
        # The bus read the service file and took it.
        self.assertIn(APP_ID, bus.activatable_names())
        # A desktop entry counts for GIO only when its program is on PATH.
        env = {**bus.env(), "XDG_DATA_DIRS": self.share,
               "PATH": os.path.dirname(self.binary) + os.pathsep + os.environ["PATH"]}
        listed = run("gapplication", "list-apps", env=env)
        self.assertIn(APP_ID, listed.stdout.split())
        self.assertEqual(programs_in(self.prefix), [])

        def launch():
            result = run("gapplication", "launch", APP_ID, env=env, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        # None runs: the bus starts the installed binary, which answers.
        launch()
        pid = desktop.wait_until(lambda: programs_in(self.prefix), 20,
                                 message="the installed program started by the bus")[0]
        self.addCleanup(lambda: [os.kill(p, 9) for p in programs_in(self.prefix)])
        main = desktop.wait_until(lambda: next((w for w in desktop.client_list()
                                                if desktop.window_pid(w) == pid
                                                and desktop.geometry(w) == DESIGN_GEOMETRY),
                                               None), 20, message="the main window at its place")
        tray.tray_icon(pid)

        # It runs: its window comes back.
        tray.hide_to_tray(main)
        launch()
        desktop.wait_until(lambda: desktop.shown_and_active(main), 5,
                           message="the main window back and active")
        self.assertEqual(programs_in(self.prefix), [pid])

        desktop.close_window(main)
        desktop.wait_until(lambda: not programs_in(self.prefix), 15, message="the program to end")

    def test_homepage_isTheBuildsHomePage(self):
        component = ElementTree.parse(self.metainfo_path).getroot()
        self.assertEqual(component.findtext("url[@type='homepage']"),
                         desktop.build_setting("VELMORA_HOME_PAGE_URL"))

    def test_metainfo_validates_andNamesTheDesktopEntry(self):
        result = run("appstreamcli", "validate", "--no-net", self.metainfo_path)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        component = ElementTree.parse(self.metainfo_path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.find("launchable").text, f"{APP_ID}.desktop")
        self.assertEqual(component.findtext("name"), "Velmora")
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        self.assertEqual(component.findtext("metadata_license"), "CC0-1.0")
        self.assertTrue(component.findtext("summary"))
        self.assertIsNotNone(component.find("description/p"))
        self.assertIsNotNone(component.find("content_rating"))
        self.assertTrue(component.findtext("screenshots/screenshot/image").startswith("https://"))
        self.assertEqual(component.findtext("provides/binary"), "velmora")

    @unittest.skipUnless(os.path.exists(HICOLOR_INDEX), "hicolor-icon-theme is not installed")
    def test_icon_atEverySizeOfTheHicolorTheme_andScalable(self):
        hicolor = os.path.join(self.share, "icons", "hicolor")
        sizes = hicolor_app_sizes()
        self.assertIn(48, sizes)
        for size in sizes:
            with self.subTest(size=size):
                png = os.path.join(hicolor, f"{size}x{size}", "apps", "velmora.png")
                self.assertTrue(os.path.isfile(png), png)
                self.assertEqual(png_size(png), (size, size))
        svg = os.path.join(hicolor, "scalable", "apps", "velmora.svg")
        self.assertTrue(ElementTree.parse(svg).getroot().tag.endswith("svg"))

    def test_installedProgram_startsFromItsDesktopEntry(self):
        entry = desktop_entry(self.entry_path)
        bin_dir = os.path.join(self.prefix, "bin")
        path = bin_dir + os.pathsep + os.environ.get("PATH", "")
        # As a launcher does: the Exec line's program, looked up on PATH.
        program = shutil.which(shlex.split(entry["Exec"])[0], path=path)
        self.assertEqual(program, os.path.join(bin_dir, "velmora"))
        self.start_and_close(program)


class PackageTest(StartsInTheDesktop, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="velmora-package-")
        result = run("cpack", "-G", "DEB", "-B", cls.work,
                     "--config", os.path.join(build_dir(), "CPackConfig.cmake"))
        if result.returncode != 0:
            raise AssertionError(f"cpack failed:\n{result.stdout}{result.stderr}")
        packages = [f for f in os.listdir(cls.work) if f.endswith(".deb")]
        if len(packages) != 1:
            raise AssertionError(f"expected one package, found {packages}")
        cls.package = os.path.join(cls.work, packages[0])
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def field(self, name):
        return run("dpkg-deb", "-f", self.package, name).stdout.strip()

    @staticmethod
    def names(relations):
        return {re.match(r"[a-z0-9][a-z0-9+.-]*", r.strip()).group(0)
                for r in relations.split(",") if r.strip()}

    def library_packages(self, *binaries):
        """The Debian packages that hold the shared libraries the binaries
        link (their NEEDED entries), as this system resolves them."""
        needed = {soname for binary in binaries
                  for soname in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                                           run("readelf", "-d", binary).stdout)}
        self.assertIn("libQt6Widgets.so.6", needed)
        cache = run("ldconfig", "-p").stdout
        packages = set()
        for soname in needed:
            match = re.search(rf"^\s*{re.escape(soname)} \(libc6,x86-64[^)]*\) => (\S+)$",
                              cache, re.M)
            self.assertIsNotNone(match, f"{soname} is not in the loader's cache")
            owner = run("dpkg-query", "-S", match.group(1))
            if owner.returncode != 0:  # a /lib path that dpkg knows under /usr/lib
                owner = run("dpkg-query", "-S", os.path.realpath(match.group(1)))
            self.assertEqual(owner.returncode, 0, owner.stderr)
            packages.add(owner.stdout.split(":")[0])
        return packages

    def test_homepage_isTheBuildsHomePage(self):
        self.assertEqual(self.field("Homepage"), desktop.build_setting("VELMORA_HOME_PAGE_URL"))

    def test_depends_areTheLinkedLibrariesAndTheFont(self):
        usr = os.path.join(self.root, "usr")
        expected = self.library_packages(os.path.join(usr, "bin", "velmora"))
        expected |= {"fonts-arphic-uming"}
        self.assertEqual(self.names(self.field("Depends")), expected)
        self.assertEqual(self.names(self.field("Recommends")), {"qt6-wayland"})

    def test_metainfo_newestRelease_isThePackagesVersion(self):
        metainfo = os.path.join(self.root, "usr", "share", "metainfo", f"{APP_ID}.metainfo.xml")
        releases = ElementTree.parse(metainfo).getroot().findall("releases/release")
        self.assertTrue(releases)
        self.assertEqual(releases[0].get("version"), self.field("Version"))

    def test_package_holdsWhatCmakeInstalls(self):
        staging = os.path.join(self.work, "staging")
        result = run("cmake", "--install", build_dir(), "--prefix", "/usr",
                     env={**os.environ, "DESTDIR": staging})
        self.assertEqual(result.returncode, 0, result.stderr)

        def files(top):
            return {os.path.relpath(os.path.join(d, f), top)
                    for d, _, names in os.walk(top) for f in names}
        self.assertEqual(files(self.root), files(staging))
        for name in ("usr/share/doc/velmora/copyright", "usr/share/doc/velmora/changelog.gz",
                     "usr/share/man/man1/velmora.1.gz",
                     f"usr/share/dbus-1/services/{APP_ID}.service"):
            self.assertIn(name, files(self.root))

    def test_serviceFile_startsThePackagedBinary(self):
        service = key_file(os.path.join(self.root, "usr", "share", "dbus-1", "services",
                                        f"{APP_ID}.service"), "D-BUS Service")
        self.assertEqual(service["Exec"], "/usr/bin/velmora")

    def test_lintian_findsNoErrorOrWarning(self):
        result = run("lintian", "--fail-on", "error,warning", self.package, timeout=600)
        found = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual((result.returncode, found), (0, []), result.stdout + result.stderr)

    def test_package_installsOnThisSystem(self):
        # Dependencies resolved by apt as for a real installation, without
        # changing the system.
        result = run("apt-get", "install", "--simulate", "--no-install-recommends",
                     self.package)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"(?m)^Inst velmora ")

    def test_packagedProgram_starts(self):
        self.start_and_close(os.path.join(self.root, "usr", "bin", "velmora"))


def configure(folder, *settings):
    return run("cmake", "-S", SOURCE_DIR, "-B", folder, "-G", "Ninja",
               "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", *settings)


class OtherAddressesTest(unittest.TestCase):
    """A distributor's build: the addresses as given, and as the program, the
    metadata and the package must carry them (encoded; scheme and host in
    lower case)."""

    HOME_PAGE = ("https://Example.ORG/主頁 blog?a=1&b=$x#top",
                 "https://example.org/%E4%B8%BB%E9%A0%81%20blog?a=1&b=$x#top")
    FORUM = ("http://forum.example.org:8080/論壇/",
             "http://forum.example.org:8080/%E8%AB%96%E5%A3%87/")

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="velmora-addresses-")
        build = os.path.join(cls.work, "build")
        steps = [
            configure(build, f"-DVELMORA_HOME_PAGE={cls.HOME_PAGE[0]}",
                      f"-DVELMORA_FORUM={cls.FORUM[0]}"),
            run("cmake", "--build", build, "--target", "velmora", "--parallel", "2",
                timeout=1200),
            run("cmake", "--install", build, "--prefix", os.path.join(cls.work, "prefix")),
            run("cpack", "-G", "DEB", "-B", os.path.join(cls.work, "package"),
                "--config", os.path.join(build, "CPackConfig.cmake")),
        ]
        for step in steps:
            if step.returncode != 0:
                shutil.rmtree(cls.work)
                raise AssertionError(f"{shlex.join(step.args)} failed:\n{step.stdout}{step.stderr}")
        cls.binary = os.path.join(build, "app", "velmora")
        package = os.path.join(cls.work, "package")
        cls.package = os.path.join(package, next(f for f in os.listdir(package)
                                                 if f.endswith(".deb")))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_metainfoAndPackage_carryTheHomePage(self):
        metainfo = os.path.join(self.work, "prefix", "share", "metainfo",
                                f"{APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("url[@type='homepage']"), self.HOME_PAGE[1])
        self.assertEqual(run("dpkg-deb", "-f", self.package, "Homepage").stdout.strip(),
                         self.HOME_PAGE[1])

    def test_program_showsAndOpensTheAddresses(self):
        with mock.patch.dict(os.environ, {"VELMORA_BINARY": self.binary}):
            session = test_links.Session(self, self.HOME_PAGE[1], self.FORUM[1])
        # Session found the blog link by the address it reads.
        for name in ("blog link", "banner"):
            with self.subTest(name):
                session.click_opens(self, name)

    def test_badAddress_refusedWhenConfiguring_namingTheSetting(self):
        cases = [
            ("VELMORA_HOME_PAGE", "ftp://example.org/"),
            ("VELMORA_HOME_PAGE", "example.org/blog"),
            ("VELMORA_FORUM", "https:///forum"),
            ("VELMORA_FORUM", "https://exa mple.org/"),
            ("VELMORA_HOME_PAGE", "https://example.org/a\nb"),
            ("VELMORA_FORUM", ""),
        ]
        for setting, value in cases:
            with self.subTest(setting=setting, value=value):
                folder = os.path.join(self.work, "refused")
                result = configure(folder, f"-D{setting}={value}")
                shutil.rmtree(folder, ignore_errors=True)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(f"{setting} ", result.stderr)
                self.assertNotIn("Configuring done", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
