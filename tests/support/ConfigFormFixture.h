#pragma once

#include "app/ConfigMain.h"
#include "app/PageTree.h"
#include "input/AlsaMidiInterface.h"
#include "platform/i18n/Gettext.h"
#include "platform/ini/IniFile.h"
#include "support/FakeAudioInterface.h"
#include "support/FakeDialogs.h"
#include "support/FakeMidiDriver.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A main window over an INI file in a folder of the test's own, with the
// dialogs answered by the test and no catalogue unless the test compiles one.

// The default interface that the configuration's device defaults name.
inline const TFakeAudioInterface TestAudioInterface(QStringLiteral("BASS"), QStringLiteral("BASS.DLL"),
                                             {{QStringLiteral("No sound"), 1}, {QStringLiteral("Speakers"), 1}}, 1,
                                             {QStringLiteral("default")});

class TConfigFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedLocaleFolder = LocaleFolder();
        // No catalogue unless a test compiles one, so the texts stay English.
        SetLocaleFolder(FDir.File(QStringLiteral("locale")));
    }

    void TearDown() override
    {
        FForm.reset();
        if (FSavedLang) qputenv("LANG", *FSavedLang);
        else qunsetenv("LANG");
        SetLocaleFolder(FSavedLocaleFolder);
        UseLanguage(QStringLiteral("C"));
    }

    QString IniPath() const { return FDir.File(QStringLiteral("Brondalo.ini")); }
    void WriteIni(const QByteArray& content) { WriteFileBytes(IniPath(), content); }
    QByteArray IniBytes() const { return ReadFileBytes(IniPath()); }

    TConfigForm& Create(const QString& iniPath = {})
    {
        FIni = std::make_unique<TIniFile>(iniPath.isEmpty() ? IniPath() : iniPath);
        FForm = std::make_unique<TConfigForm>(*FIni, FDialogs, FJoystickClass, FMidiClass);
        return *FForm;
    }

    TConfigForm& CreateShown(const QString& iniPath = {})
    {
        Create(iniPath);
        FForm->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
        return *FForm;
    }

    template <typename T>
    T* Child(const char* name) const
    {
        T* child = FForm->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QTreeWidget* Tree() const { return Child<QTreeWidget>("tvMenu"); }
    QString ShownPage() const { return Child<QStackedWidget>("pcConfig")->currentWidget()->objectName(); }

    // The node at a path of texts from the top, or null.
    QTreeWidgetItem* Node(const QStringList& path) const
    {
        QTreeWidgetItem* node = nullptr;
        for (const QString& text : path) {
            const int count = node ? node->childCount() : Tree()->topLevelItemCount();
            QTreeWidgetItem* found = nullptr;
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* candidate = node ? node->child(i) : Tree()->topLevelItem(i);
                if (candidate->text(0) == text) found = candidate;
            }
            if (!found) return nullptr;
            node = found;
        }
        return node;
    }

    static QStringList ChildTexts(const QTreeWidgetItem* node)
    {
        QStringList texts;
        for (int i = 0; node && i < node->childCount(); ++i) texts << node->child(i)->text(0);
        return texts;
    }

    void Click(QTreeWidgetItem* node) const
    {
        ASSERT_NE(node, nullptr);
        const QRect rect = Tree()->visualItemRect(node);
        ASSERT_TRUE(rect.isValid()) << node->text(0).toStdString();
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Clicks the node of a page, whatever the language of its text.
    void ShowPage(int pageIndex) const
    {
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItemIterator it(Tree()); *it && !node; ++it)
            if (TPageTree::StateIndex(*it) == pageIndex) node = *it;
        Click(node);
    }

    void UseLang(const QByteArray& value)
    {
        if (!FSavedLang && qEnvironmentVariableIsSet("LANG")) FSavedLang = qgetenv("LANG");
        qputenv("LANG", value);
    }

    // Compiles entries in .po syntax into the catalogue of a language in the
    // test's locale folder.
    void CompileCatalogue(const QString& code, const QByteArray& entries)
    {
        const QString folder = FDir.File(QStringLiteral("locale/") + code + QStringLiteral("/LC_MESSAGES"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString po = folder + QStringLiteral("/Brondalo.po");
        WriteFileBytes(po, "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries);
        QProcess msgfmt;
        msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("-o"), folder + QStringLiteral("/Brondalo.mo"), po});
        ASSERT_TRUE(msgfmt.waitForFinished());
        ASSERT_EQ(msgfmt.exitCode(), 0) << msgfmt.readAllStandardError().toStdString();
    }

    TAudioRegistryScope FAudioInterfaces{{&TestAudioInterface}};
    // The window's MIDI inputs: none unless a test names another class, so
    // no test opens the machine's devices.
    TFakeMidiDriver FNoMidiDevices{{}};
    TAlsaMidiInterfaceDescriptor FNoMidiClass{FNoMidiDevices};
    TMidiInterfaceClass FMidiClass = &FNoMidiClass;
    TTempDir FDir;
    TFakeDialogs FDialogs;
    // The joysticks the window lists; a test may give its own class.
    TJoystickInterfaceClass FJoystickClass = JoystickInterfaceClass;
    std::unique_ptr<TIniFile> FIni;
    std::unique_ptr<TConfigForm> FForm;

private:
    QString FSavedLocaleFolder;
    std::optional<QByteArray> FSavedLang;
};
