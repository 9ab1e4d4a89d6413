#ifndef ENGINETESTENV_H
#define ENGINETESTENV_H

// Shared test set-up: an offscreen application and a private settings file per test.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& acText, std::ostream* apOut)
{
    *apOut << '"' << acText.toStdString() << '"';
}
inline void PrintTo(const QStringList& acList, std::ostream* apOut)
{
    *apOut << '[' << acList.join("; ").toStdString() << ']';
}

#include "tcControllerWidgets.h"
#include "tcDebugSource.h"
#include "tcSettings.h"

// The application object made by the shared test entry point.
inline QApplication& testApp()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

/// Points the program's settings at a fresh ini file in a temporary folder.
class tcSettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        mpDir.reset(new QTemporaryDir);
        ASSERT_TRUE(mpDir->isValid());
        gsSettingsFile = mpDir->filePath("quor.ini");
        tcDebugSource::setSettingsProvider(static_cast<tpSettings (*)()>(&getSettings));
        // The controllers' widgets, as the program makes them.
        tcControllerWidgets::install();
    }
    void TearDown() override
    {
        tcControllerViews::install(nullptr);
        tcDebugSource::setSettingsProvider(nullptr);
        gsSettingsFile.clear();
        mpDir.reset();
    }
    void setValue(const QString& acKey, const QVariant& acValue)
    {
        QSettings lcSettings(gsSettingsFile, QSettings::IniFormat);
        lcSettings.setValue(acKey, acValue);
    }
    // A one-step peak threshold: anValue from anOffset on.
    void setThreshold(double anOffset, double anValue)
    {
        QSettings lcSettings(gsSettingsFile, QSettings::IniFormat);
        lcSettings.beginWriteArray("otg/threshold");
        lcSettings.setArrayIndex(0);
        lcSettings.setValue("offset", anOffset);
        lcSettings.setValue("value", anValue);
        lcSettings.endArray();
    }
    QString path(const QString& acName) const { return mpDir->filePath(acName); }

    std::unique_ptr<QTemporaryDir> mpDir;
};

#endif // ENGINETESTENV_H
