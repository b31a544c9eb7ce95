"""Headless Debian Chromium for the tests that drive a real browser
(tests/browser/form_posts.py, tests/docs/screenshots.py).

find_or_skip() gives the browser (QV_CHROMIUM, else chromium on PATH) or
exits with 77, ctest's skip, when there is none; headless_args() gives its
command line, with the flags that keep it off the network and, as root
only, without its sandbox.
"""

import os
import shutil
import sys

SKIP = 77


def find_or_skip():
    browser = os.environ.get("QV_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("SKIP: chromium is not installed (scripts/deps.sh installs Debian's chromium)")
        sys.exit(SKIP)
    return browser


def headless_args(browser, profile, *extra):
    args = [browser, "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", *extra]
    # Chromium refuses to run as root with its sandbox on; other users keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    return args
