#!/usr/bin/env python3
"""The registration harvest of the installer (packaging/registration.py):
reading Wine's system.reg and turning what regsvr32 added into the
installer's rows."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import registration  # noqa: E402

# A prefix before registering: the 64-bit CLSID container exists, the 32-bit
# view's does not yet, and an unrelated class is there already.
BEFORE = r"""WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Classes\\CLSID\\{00000000-0000-0000-0000-0000000000AA}] 1798250373
#time=1dd94dcb2924cc8
@="Someone Else"

[Software\\Classes\\Wow6432Node] 1798250373

[System\\CurrentControlSet\\Control] 1798250373
"Noise"=dword:00000001
"""

# After: one class in both views, with a key holding nothing, the module's
# path inside a value, a folder, escapes, and a changed value of a key that
# was there before.
AFTER = BEFORE.replace('@="Someone Else"', '@="Someone Else"\n"Added"="x"') + r"""
[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}] 1798250373
@="Caf\xe9 \"Class\" [1]"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}\\InprocServer32] 1798250373
@="C:\\Harvest\\x64\\Q.dll"
"ThreadingModel"="Apartment"

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}\\Programmable] 1798250373

[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}\\ToolboxBitmap32] 1798250373
@="c:\\harvest\\x64\\q.DLL, 101"

[Software\\Classes\\Wow6432Node\\CLSID\\{11111111-0000-0000-0000-000000000001}\\InprocServer32] 1798250373
@="C:\\Harvest\\x86\\Q.dll"

[Software\\Classes\\Typelib\\{22222222-0000-0000-0000-000000000002}\\1.0\\409\\win32] 1798250373
@="C:\\Harvest\\x86\\Q.dll"

[Software\\Classes\\Typelib\\{22222222-0000-0000-0000-000000000002}\\1.0\\HELPDIR] 1798250373
@="C:\\Harvest\\x64"

[Software\\Classes\\Q.Thing] 1798250373
@="#1 thing"
"""

MODULES = [("C:\\Harvest\\x86\\Q.dll", "[#Q32]", "[DIR32]"), ("C:\\Harvest\\x64\\Q.dll", "[#Q64]", "[DIR64]")]
CLASS = "CLSID\\{11111111-0000-0000-0000-000000000001}"


class RegistrationTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.before = self.write("before.reg", BEFORE)
        self.after = self.write("after.reg", AFTER)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def rows(self):
        return registration.harvest_rows(registration.registration(self.before, self.after), MODULES)

    def test_reads_escapes_and_keeps_other_types_raw(self):
        keys = registration.read_reg(self.after)
        self.assertEqual(keys["Software\\Classes\\" + CLASS][""], '"Caf\u00e9 "Class" [1]')
        self.assertEqual(keys["System\\CurrentControlSet\\Control"]["Noise"], "dword:00000001")

    def test_values_by_view_with_installed_paths(self):
        values = {(wow, key, name): value for wow, _, key, name, value in self.rows()[0]}
        cases = [
            # the module's path, as the whole value and inside one, in any case
            ((False, CLASS + "\\InprocServer32", ""), "[#Q64]"),
            ((False, CLASS + "\\ToolboxBitmap32", ""), "[#Q64], 101"),
            ((True, CLASS + "\\InprocServer32", ""), "[#Q32]"),
            ((False, "Typelib\\{22222222-0000-0000-0000-000000000002}\\1.0\\409\\win32", ""), "[#Q32]"),
            # the module's folder becomes the installed folder
            ((False, "Typelib\\{22222222-0000-0000-0000-000000000002}\\1.0\\HELPDIR", ""), "[DIR64]"),
            # brackets and a leading # are kept literally in a Formatted column
            ((False, CLASS, ""), 'Caf\u00e9 "Class" [\\[]1[\\]]'),
            ((False, "Q.Thing", ""), "##1 thing"),
            ((False, CLASS + "\\InprocServer32", "ThreadingModel"), "Apartment"),
            # a value added to a key that was there before
            ((False, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", "Added"), "x"),
        ]
        for place, value in cases:
            self.assertEqual(values.get(place), value, place)
        self.assertNotIn((False, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", ""), values,
                         "a value that did not change is not the registration's")
        self.assertEqual(len(values), len(cases))

    def test_key_rows_remove_what_was_created_and_never_a_container(self):
        keys = {(wow, key): special for wow, _, key, special in self.rows()[1]}
        self.assertEqual(keys, {
            (False, CLASS): "*",
            (False, CLASS + "\\Programmable"): "+",
            (True, CLASS): "*",
            (False, "Typelib\\{22222222-0000-0000-0000-000000000002}"): "*",
            (False, "Q.Thing"): "*",
        })

    def test_a_value_that_is_not_a_string_is_refused(self):
        self.after = self.write("after.reg", AFTER + '\n[Software\\\\Classes\\\\Q.Other] 1\n"N"=dword:00000002\n')
        with self.assertRaisesRegex(registration.HarvestError, "Q.Other N is not a string"):
            self.rows()

    def test_leftovers_name_what_an_uninstall_left(self):
        left = self.write("left.reg", BEFORE + "\n[Software\\\\Classes\\\\Q.Thing] 1\n")
        args = type("Args", (), {"before": self.before, "registered": self.after, "after": left})
        with self.assertRaises(SystemExit) as failed:
            registration.leftovers(args)
        self.assertEqual(failed.exception.code, 1)
        args.after = self.before
        with self.assertRaises(SystemExit) as passed:
            registration.leftovers(args)
        self.assertEqual(passed.exception.code, 0)


if __name__ == "__main__":
    unittest.main()
