#pragma once

#include "fakecomponents.h"
#include "gui/app/form1.h"

#include <memory>

class QAbstractButton;

// Form1 with every outside piece replaced by a fake: the two components, the
// settings store, the password protection and the error box.
struct FormHarness
{
    FormHarness();
    ~FormHarness();

    // Builds a new window (the old one goes first) and runs its load step.
    Form1& load();
    // Builds a new window without loading it.
    Form1& create();
    // Builds and loads a new window, then forgets the calls and error boxes
    // of the load step, so that a test sees only what it does itself. A test
    // suite calls it from init(), on a harness of its own for each test.
    Form1& loadThenClear();

    // The named control; fails the test's QVERIFY when missing.
    template <class T> T* control(const QString& name) const { return form->findChild<T*>(name); }
    // Clicks the named button or check box as the user would; false if it is
    // missing, hidden or disabled.
    bool click(const QString& name) const;
    QStringList traceLines() const;
    int selectedTraceRow() const;

    FakeLog log;
    FakeComponentFactory factory{log};
    MemorySettingsStore store;
    FakePasswordProtection protection;
    RecordingErrorBox errorBox;
    std::unique_ptr<Form1> form;
};
