#!/usr/bin/env python3
"""A client's tests against qelt-pc-sim, as a CI job runs them.

Each test starts a fresh simulator with a scenario and a JUnit report,
plays the client under test (here: calls made with python3-dbus; in your
project, your own code that drives the softphone), reads the journal of the
calls the simulator received, and asserts on it and on the exit code.

Run on a private session bus, so that nothing reaches a real softphone:

    dbus-run-session -- python3 -m unittest -v test_softphone_ci

QELT_PC_SIM names the simulator program (default: qelt-pc-sim on PATH).
Needs only Debian's python3 and python3-dbus.
"""

import os
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import dbus

SERVICE = "org.qelt.QeltPc"
PATH = "/org/qelt/QeltPc"
SOFTPHONE = "org.qelt.QeltPc1"
SIMULATOR = "org.qelt.QeltPcSimulator1"
SIM = os.environ.get("QELT_PC_SIM", "qelt-pc-sim")


class SimulatorTestCase(unittest.TestCase):
    """Starts qelt-pc-sim --headless --scenario FILE --report FILE per test."""

    def setUp(self):
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            self.skipTest("run under dbus-run-session")
        self.dir = tempfile.TemporaryDirectory()
        self.bus = dbus.SessionBus()
        self.sim = None

    def tearDown(self):
        if self.sim is not None and self.sim.poll() is None:
            self.sim.kill()
            self.sim.wait()
        self.dir.cleanup()

    def start(self, scenario):
        """Starts the simulator with the scenario; waits for its name."""
        path = os.path.join(self.dir.name, "test.scenario")
        with open(path, "w", encoding="utf-8") as out:
            out.write(scenario)
        self.report = os.path.join(self.dir.name, "report.xml")
        self.sim = subprocess.Popen(
            [SIM, "--headless", "--scenario", path, "--report", self.report],
            stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10
        while not self.bus.name_has_owner(SERVICE):
            if self.sim.poll() is not None or time.monotonic() > deadline:
                self.fail("the simulator did not start: " + self.sim.stderr.read())
            time.sleep(0.02)
        phone = self.bus.get_object(SERVICE, PATH, introspect=False)
        self.softphone = dbus.Interface(phone, SOFTPHONE)
        self.simulator = dbus.Interface(phone, SIMULATOR)

    def journal(self):
        """CallJournal() as (method, arguments, reply, error name) rows."""
        return [(str(method), [a for a in args], str(reply), str(error))
                for (_at, method, args, reply, _values, error, _message)
                in self.simulator.CallJournal()]

    def finish(self):
        """Waits for the simulator's end: its exit code and the report."""
        code = self.sim.wait(timeout=30)
        self.stderr = self.sim.stderr.read()
        self.sim.stderr.close()
        return code, ElementTree.parse(self.report).getroot()


class CallTests(SimulatorTestCase):
    def test_call_is_made_and_ended(self):
        # The forbid keeps the scenario open to its timeout, so that the
        # journal can be read while the simulator still runs.
        self.start('name "call made and ended"\n'
                   'timeout 2500\n'
                   'farend 123 answer:200\n'
                   'expect MakeCall("123") within 2000\n'
                   'expect EndCall()\n'
                   'forbid BlindTransfer\n')
        # The client under test: dials, waits for the far end, hangs up.
        self.softphone.MakeCall("123")
        time.sleep(0.5)
        self.softphone.EndCall()

        journal = self.journal()
        self.assertEqual([row[0] for row in journal], ["MakeCall", "EndCall"])
        self.assertEqual(journal[0][1], ["123"])
        self.assertEqual([row[2] for row in journal], ["return", "return"])
        first_at = self.simulator.CallJournal()[0][0]
        self.assertLess(first_at, 2000)

        code, report = self.finish()
        self.assertEqual(code, 0, self.stderr)
        self.assertEqual(report.tag, "testsuites")
        self.assertEqual(report.get("failures"), "0")

    def test_refused_number_fails_the_scenario(self):
        self.start('name "refused number"\n'
                   'timeout 1500\n'
                   'when MakeCall("999") error NotFound "No such number"\n'
                   'expect MakeCall("123")\n'
                   'forbid EndCall\n')
        with self.assertRaises(dbus.exceptions.DBusException) as refused:
            self.softphone.MakeCall("999")
        self.assertEqual(refused.exception.get_dbus_name(),
                         "org.qelt.QeltPc1.Error.NotFound")

        self.assertEqual(self.journal(),
                         [("MakeCall", ["999"], "error",
                           "org.qelt.QeltPc1.Error.NotFound")])
        expectations, failures = self.simulator.ScenarioResult()
        self.assertEqual([(int(line), str(verdict), int(count))
                          for (line, _text, verdict, count, _why) in expectations],
                         [(4, "pending", 0), (5, "pending", 0)])
        self.assertEqual(list(failures), [])

        code, report = self.finish()
        self.assertEqual(code, 1, self.stderr)
        self.assertIn('closest call: MakeCall("999")', self.stderr)
        self.assertEqual(report.get("failures"), "1")


if __name__ == "__main__":
    unittest.main()
