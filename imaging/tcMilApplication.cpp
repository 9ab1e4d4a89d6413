/*
 * Ties the vision layer's start and shutdown to one lazily created object. Once released it is not
 * started again, because the constructor runs once per process.
 */
#include "tcMilApplication.h"

#include "tnVision.h"

tcMilApplication::tcMilApplication() : tcDebugSource("tcMIlApplication")
{
    // errorString must not go through instance() here, since this constructor runs inside that
    // function's static initialisation.
    if (!tnVision::initialise())
    {
        qWarning() << "tcMilApplication::tcMilApplication"
                   << "MappAlloc failed:" << errorString(this);
    }
    else
    {
        mhAppId = 1;
        QUOR_DEBUG(1) << "mhAppId=" << mhAppId;
        mhSystemId = 1;
        QUOR_DEBUG(1) << "mhSystemId=" << mhSystemId;
    }
    QUOR_DEBUG(0) << "tcMilApplication::tcMilApplication" << key() << "mhAppId=" << mhAppId;
}

tcMilApplication::~tcMilApplication()
{
    freeApplication();
}

tcMilApplication* tcMilApplication::instance()
{
    // Initialisation of a function-local static is thread-safe, so concurrent first calls start
    // the layer once.
    static tcMilApplication scInstance;
    return &scInstance;
}

qint64 tcMilApplication::applicationId()
{
    return instance()->mhAppId;
}

qint64 tcMilApplication::systemId()
{
    return instance()->mhSystemId;
}

QString tcMilApplication::errorString(tcMilApplication* apApplication)
{
    Q_UNUSED(apApplication);
    const QString lcText = tnVision::lastError();
    qWarning() << "tcMilApplication::errorString" << lcText;
    return lcText;
}

void tcMilApplication::freeApplication()
{
    QUOR_DEBUG(1) << "tcMilApplication::freeApplication"
                  << "mhAppId=" << mhAppId << "mhSystemId=" << mhSystemId;
    if (mhSystemId != 0)
        mhSystemId = 0;
    // The id doubles as the "still running" flag, so the destructor does not shut down a second
    // time after an explicit release.
    if (mhAppId != 0)
    {
        tnVision::shutdown();
        mhAppId = 0;
    }
}

void freeMilApplication()
{
    tcMilApplication::instance()->freeApplication();
}
