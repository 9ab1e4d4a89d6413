// Data handed between threads through Qt's queues: a slot sees what the emitting thread wrote
// before emitting, and the copies of its arguments; a queued or blocking functor sees what its
// caller wrote. In the thread-sanitizer build these run with the hooks of the shared test
// entry point and must pass without a report (the stage halts on the first one).
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <functional>
#include <gtest/gtest.h>

#include "testWait.h"
#include "tnThreadSanitizer.h"

namespace
{
constexpr int cnRounds = 200;

struct tsPayload
{
    int mnRound = 0;
    QString mcText;
    QVector<int> mvValues;
};
}
Q_DECLARE_METATYPE(tsPayload)

namespace
{
// Lives in a thread of its own; answers each request with a signal.
class tcProducer : public QObject
{
    Q_OBJECT
public:
    int mnPlain = 0;   // written here, read by the receiver: no lock, no atomic

public slots:
    void slot_produce(int anRound)
    {
        mnPlain = anRound * 3;
        emit sig_produced(tsPayload{anRound, QString::number(anRound), QVector<int>(4, anRound)});
    }

signals:
    void sig_produced(tsPayload acPayload);
};

class tcConsumer : public QObject
{
    Q_OBJECT
public:
    explicit tcConsumer(tcProducer* apProducer) : mpProducer(apProducer) {}

    int mnRounds = 0;
    int mnMismatches = 0;

public slots:
    void slot_consume(tsPayload acPayload)
    {
        const int n = acPayload.mnRound;
        if (mpProducer->mnPlain != n * 3 || acPayload.mcText != QString::number(n)
            || acPayload.mvValues != QVector<int>(4, n))
            ++mnMismatches;
        ++mnRounds;
        if (mnRounds < cnRounds)
            emit sig_request(mnRounds);
    }

signals:
    void sig_request(int anRound);

private:
    tcProducer* mpProducer;
};

class QtHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mcThread.setObjectName(QStringLiteral("handover-test"));
        mpProducer = new tcProducer;
        mpProducer->moveToThread(&mcThread);
        QObject::connect(&mcThread, &QThread::finished, mpProducer, &QObject::deleteLater);
        mcThread.start();
    }
    void TearDown() override
    {
        mcThread.quit();
        mcThread.wait();
    }
    QThread mcThread;
    tcProducer* mpProducer = nullptr;
};

TEST_F(QtHandOverTest, QueuedSignalsCarryWhatTheEmitterWroteAndTheirArguments)
{
    qRegisterMetaType<tsPayload>();
    tcConsumer lcConsumer(mpProducer);
    QObject::connect(mpProducer, &tcProducer::sig_produced, &lcConsumer, &tcConsumer::slot_consume);
    QObject::connect(&lcConsumer, &tcConsumer::sig_request, mpProducer, &tcProducer::slot_produce);

    emit lcConsumer.sig_request(0);
    ASSERT_TRUE(waitUntil([&] { return lcConsumer.mnRounds == cnRounds; }));
    EXPECT_EQ(lcConsumer.mnMismatches, 0);
}

TEST_F(QtHandOverTest, QueuedFunctorsCarryTheirCapturesBothWays)
{
    // Each round: plain data written here, read and answered there, the answer read here.
    int lnAsked = 0;
    int lnAnswered = 0;
    int lnMismatches = 0;
    std::function<void()> lfAsk = [&] {
        ++lnAsked;
        const QString lcQuestion = QString::number(lnAsked);
        tcProducer* lpProducer = mpProducer;
        QMetaObject::invokeMethod(mpProducer, tnThreadSanitizer::handOver([&, lpProducer, lcQuestion] {
            lpProducer->mnPlain = lcQuestion.toInt() * 3;
            const QString lcAnswer = lcQuestion + QLatin1Char('!');
            QMetaObject::invokeMethod(qApp, tnThreadSanitizer::handOver([&, lpProducer, lcAnswer] {
                lnMismatches += lcAnswer == QString::number(lnAsked) + QLatin1Char('!')
                                && lpProducer->mnPlain == lnAsked * 3 ? 0 : 1;
                ++lnAnswered;
                if (lnAnswered < cnRounds)
                    lfAsk();
            }), Qt::QueuedConnection);
        }), Qt::QueuedConnection);
    };

    lfAsk();
    ASSERT_TRUE(waitUntil([&] { return lnAnswered == cnRounds; }));
    EXPECT_EQ(lnMismatches, 0);
}

TEST_F(QtHandOverTest, BlockingFunctorsReturnWhatTheOtherThreadWrote)
{
    QVector<int> lvSeen;
    for (int n = 0; n < cnRounds; ++n) {
        mpProducer->mnPlain = n;   // the producer's thread only runs what is queued to it
        QVector<int> lvResult;
        QMetaObject::invokeMethod(mpProducer, tnThreadSanitizer::handOver([&] {
            lvResult = QVector<int>(3, mpProducer->mnPlain);
            tnThreadSanitizer::release(&lvResult);
        }), Qt::BlockingQueuedConnection);
        tnThreadSanitizer::acquire(&lvResult);
        lvSeen.append(lvResult.value(2, -1));
    }
    for (int n = 0; n < cnRounds; ++n)
        ASSERT_EQ(lvSeen.at(n), n);
}
}

#include "tst_qt_handover.moc"
