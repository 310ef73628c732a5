#pragma once

#include "core/app/componentfactory.h"
#include "core/app/passwordprotection.h"
#include "core/app/settingsstore.h"
#include "fakelog.h"
#include "fakemobilityclient.h"
#include "fakeqeltapi.h"
#include "gui/app/errorbox.h"

#include <QMap>
#include <QStringList>
#include <functional>

// Creates the fakes and notes "create QELTApi" / "create MobilityClient" in the
// log; either creation can be told to fail. Keeps pointers to what it made.
class FakeComponentFactory : public ComponentFactory
{
public:
    explicit FakeComponentFactory(FakeLog& log) : m_log(log) {}
    std::unique_ptr<QELTApi> createQELTApi() override;
    std::unique_ptr<MobilityClient> createMobilityClient() override;

    std::optional<ApiError> failQELTApi;
    std::optional<ApiError> failMobilityClient;
    FakeQeltApi* qelt = nullptr;
    FakeMobilityClient* extn = nullptr;

private:
    FakeLog& m_log;
};

// Records every box's caption and text instead of showing it.
class RecordingErrorBox : public ErrorBox
{
public:
    void show(QWidget* parent, const QString& caption, const QString& text) override
    {
        captions.append(caption);
        texts.append(text);
        if (whileShown)
            whileShown(parent, caption, text);
    }
    QStringList captions;
    QStringList texts;
    // Runs while the box is up, as a modal box's own event loop would.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> whileShown;
};

// An in-memory store keyed "section/key"; reads and writes can be told to fail
// at a given key. Records the order of the keys written.
class MemorySettingsStore : public SettingsStore
{
public:
    QString ReadSetting(const QString& application, const QString& section, const QString& key) override;
    void WriteSetting(const QString& application, const QString& section, const QString& key,
                      const QString& text) override;

    QMap<QString, QString> values; // key -> text (section "Settings" only)
    QStringList readKeys;
    QStringList writtenKeys;
    QString failReadAt;
    QString failWriteAt;
    QString lastApplication;
    QString lastSection;
    // Every call's full address, "application/section/key", in call order; a
    // write that fails is in writtenAddresses but not in writtenKeys.
    QStringList readAddresses;
    QStringList writtenAddresses;
};

// A reversible stand-in for the real protection: "prot:" + reversed text.
class FakePasswordProtection : public PasswordProtection
{
public:
    bool isProtected(const QString& stored) const override
    {
        return stored.startsWith(QStringLiteral("prot:"));
    }
    QString protect(const QString& plain) override;
    std::optional<QString> unprotect(const QString& stored) override;
    bool isDamaged(const QString& stored) const override { return stored == QStringLiteral("prot:!damaged"); }
};
