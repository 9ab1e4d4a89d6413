/*
 * Takes four temperatures from a DAQmx task and hands them to the monitor base class. The
 * constructor loads the task named in the settings and logs a failure without stopping
 * construction. run() gives runLoop() its log texts, and readChannels() copies one reading out.
 */
#include "tcNI9211DevData.h"

tcNI9211DevData::tcNI9211DevData()
    : tcTempMonitorData("NI9211Dev")
{
    const QString task = getSettings()->value("taskId", "NI9211_Temp_Task").toString();
    const int status = mcLibrary.loadTask(task);
    if (status == 0) {
        qWarning() << "NI Data: successfully found device configuration file.";
    } else {
        qWarning() << "Error reading configuration for NI9211 Temp Monitor task at startup."
                   << mcLibrary.errorText(status);
    }
}

tcNI9211DevData::~tcNI9211DevData() = default;

int tcNI9211DevData::openDevice()
{
    return 0;
}

QString tcNI9211DevData::deviceInfo()
{
    return "NI9211 - default";
}

int tcNI9211DevData::run()
{
    static const tsLoopTexts texts = { "tcNI9211DevData::run", "Unable to connect to NI unit id ",
                                       "NI9211 connected, starting polling loop " };
    return runLoop(texts);
}

int tcNI9211DevData::readChannels(QVector<double>& arValues, QString& arErrorText)
{
    double values[tcDaqmxLibrary::kValues];
    int samples = 0;
    const int status = mcLibrary.readValues(values, samples);
    // Only a negative status is a failure, and arValues then keeps its old contents.
    if (status < 0) {
        arErrorText = mcLibrary.errorText(status);
        return status;
    }
    arValues.resize(kChannels);
    for (int i = 0; i < kChannels; ++i)
        arValues[i] = values[i];
    return 0;
}
