#!/bin/sh
# A client's check against qelt-pc-sim in a CI job, with gdbus only:
# a fresh simulator with a scenario and a JUnit report, the calls of the
# client under test, the journal of what the simulator received, the exit
# code. Run it on a private session bus:
#
#     dbus-run-session -- sh run-scenario.sh
#
# QELT_PC_SIM names the simulator program (default: qelt-pc-sim on PATH).
set -eu

sim=${QELT_PC_SIM:-qelt-pc-sim}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/dial.scenario" <<'SCENARIO'
name "dial and hang up"
timeout 2000
farend 123 answer:100
expect MakeCall("123") within 1500
expect EndCall()
forbid BlindTransfer
SCENARIO

call() {
    gdbus call --session --dest org.qelt.QeltPc --object-path /org/qelt/QeltPc --method "$@"
}

"$sim" --headless --scenario "$work/dial.scenario" --report "$work/report.xml" &
pid=$!
# Wait for the softphone's name (at most 10 s).
tries=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.qelt.QeltPc | grep -q true; do
    tries=$((tries + 1))
    [ "$tries" -lt 500 ] || { echo "the simulator did not start" >&2; exit 1; }
    sleep 0.02
done

# The client under test: here two calls made with gdbus.
call org.qelt.QeltPc1.MakeCall 123 > /dev/null
sleep 0.3
call org.qelt.QeltPc1.EndCall > /dev/null

# While the scenario runs (its forbid keeps it open to the timeout), the
# journal says what arrived and what was answered.
journal=$(call org.qelt.QeltPcSimulator1.CallJournal)
echo "$journal"
echo "$journal" | grep -q "'MakeCall', \[<'123'>\], 'return'" || { echo "no MakeCall(\"123\")" >&2; exit 1; }
echo "$journal" | grep -q "'EndCall', \[\], 'return'" || { echo "no EndCall()" >&2; exit 1; }

code=0
wait "$pid" || code=$?
if [ "$code" -ne 0 ]; then
    echo "the scenario failed (exit $code)" >&2
    exit 1
fi
grep -q '<testsuites name="dial and hang up" tests="3" failures="0" errors="0"' "$work/report.xml" || {
    echo "unexpected report:" >&2
    cat "$work/report.xml" >&2
    exit 1
}
echo "passed"
