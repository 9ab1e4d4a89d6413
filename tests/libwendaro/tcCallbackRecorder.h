// Test helper: a callback table that records what the library reports.
#ifndef TCCALLBACKRECORDER_H
#define TCCALLBACKRECORDER_H

#include "testWait.h"
#include "wendaro.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Collects the library's callbacks so that a test can wait on counters and then inspect the
// records. table() fills a CLCallbacks with lambdas that capture nothing and find the recorder
// through the user pointer, so the library must be given this object's address as that pointer.
// Records are stored before their counter goes up, so a test that sees a counter move can then
// fetch the record. Strings, samples and most records are guarded by mcLock, which the accessors
// take to return copies. Spectra and OTG data are also checked for order as they arrive.
class tcCallbackRecorder
{
public:
    std::atomic<int> mnConnected{0};
    std::atomic<int> mnDisconnected{0};
    std::atomic<int> mnOtg{0};
    std::atomic<int> mnOtgBadChannel{0};
    std::atomic<int> mnMeasurement{0};
    std::atomic<int> mnSpectrum{0};
    std::atomic<int> mnRaw{0};
    // Shared by the info and configuration callbacks, so it tells how many arrived but not which.
    std::atomic<int> mnConfig{0};
    // Adds up two kinds of fault: a spectrum without a measurement before it, and a jump in a
    // channel's scan index.
    std::atomic<int> mnOrderErrors{0};
    std::atomic<int> mnPowerNull{0};

    // Mutable so that the const accessors can lock it. It is not recursive: code that holds it
    // must not call an accessor.
    mutable std::mutex mcLock;
    std::vector<std::string> mvLogs;
    std::vector<std::string> mvReasons;
    CLOtgData mcLastOtg{};
    CLUnitInfo mcUnit{};
    CLCommInfo mcComm{};
    CLGainCfg mcGain{};
    CLCalibrationCfg mcCal{};
    CLResponsivityCfg mcResp{};
    CLScanningCfg mcScan{};
    CLOtgOpInfo mcOtgOp{};
    CLFftOpInfo mcFft{};
    CLPostFilterCfg mcPost{};
    CLPreFilterCfg mcPre{};
    uint32_t mnPostIndex = 0, mnPreIndex = 0;
    std::vector<uint16_t> mvRawSamples;
    std::vector<float> mvSpectrumPoints;
    float mnPowerNullValue = 0;
    // Last scan index per channel slot. It is an int because each 16-bit value is a valid index,
    // which leaves -1 to mean that none was seen yet.
    int mnLastScan[16];
    uint16_t mnOtgChannel = 0xFFFF;   // the channel expected, 0xFFFF: any

    tcCallbackRecorder() { std::fill(std::begin(mnLastScan), std::end(mnLastScan), -1); }

    CLCallbacks table()
    {
        CLCallbacks t;
        // Callbacks not assigned below stay null.
        std::memset(&t, 0, sizeof t);
        t.size = sizeof t;
        t.version = CL_CALLBACKS_VERSION;
        t.log = [](void* u, int32_t, const char* text) { self(u)->log(text); };
        t.connected = [](void* u) { self(u)->mnConnected++; };
        // The reason is copied into a std::string, so it must not be null. It is stored before the
        // counter rises, so a test waiting on mnDisconnected finds it in reasons().
        t.disconnected = [](void* u, const char* r) {
            std::lock_guard<std::mutex> g(self(u)->mcLock);
            self(u)->mvReasons.push_back(r);
            self(u)->mnDisconnected++;
        };
        t.unitInfo = [](void* u, const CLUnitInfo* r) { self(u)->keep(self(u)->mcUnit, r); };
        t.commInfo = [](void* u, const CLCommInfo* r) { self(u)->keep(self(u)->mcComm, r); };
        t.gainCfg = [](void* u, const CLGainCfg* r) { self(u)->keep(self(u)->mcGain, r); };
        t.calibrationCfg = [](void* u, const CLCalibrationCfg* r) { self(u)->keep(self(u)->mcCal, r); };
        t.responsivityCfg = [](void* u, const CLResponsivityCfg* r) { self(u)->keep(self(u)->mcResp, r); };
        t.scanningCfg = [](void* u, const CLScanningCfg* r) { self(u)->keep(self(u)->mcScan, r); };
        t.otgOpInfo = [](void* u, const CLOtgOpInfo* r) { self(u)->keep(self(u)->mcOtgOp, r); };
        t.fftOpInfo = [](void* u, const CLFftOpInfo* r) { self(u)->keep(self(u)->mcFft, r); };
        t.fzOpInfo = [](void* u, const CLFzOpInfo*) { self(u)->mnConfig++; };
        t.fringeCfg = [](void* u, const CLFringeCfg*) { self(u)->mnConfig++; };
        // The index is set before keep() raises mnConfig, so it is in place once the record is
        // counted.
        t.postFilterCfg = [](void* u, uint32_t i, const CLPostFilterCfg* r) {
            self(u)->mnPostIndex = i;
            self(u)->keep(self(u)->mcPost, r);
        };
        t.preFilterCfg = [](void* u, uint32_t i, const CLPreFilterCfg* r) {
            self(u)->mnPreIndex = i;
            self(u)->keep(self(u)->mcPre, r);
        };
        t.measurement = [](void* u, const CLMeasurement*) { self(u)->mnMeasurement++; };
        t.spectrum = [](void* u, const CLSpectrum* s) {
            auto* me = self(u);
            std::lock_guard<std::mutex> g(me->mcLock);
            // Compares totals before this spectrum is counted. With 3 measurements and 2 earlier
            // spectra it passes; with 2 and 2 this spectrum has no measurement of its own and
            // counts as an error.
            if (me->mnMeasurement.load() <= me->mnSpectrum.load())
                me->mnOrderErrors++;   // measurement comes first
            me->mvSpectrumPoints.assign(s->points, s->points + s->num_points);
            me->mnSpectrum++;
        };
        t.rawData = [](void* u, const CLRawData* r) {
            std::lock_guard<std::mutex> g(self(u)->mcLock);
            self(u)->mvRawSamples.assign(r->samples, r->samples + r->num_samples);
            self(u)->mnRaw++;
        };
        t.powerNullResult = [](void* u, float v) {
            self(u)->mnPowerNullValue = v;
            self(u)->mnPowerNull++;
        };
        t.otgData = [](void* u, const CLOtgData* r) { self(u)->otg(r); };
        return t;
    }

    // Lets the next OTG record on each channel start at any scan index, as after a restart of the
    // stream. The measurement and spectrum totals stay, so their order check carries on.
    void resetOrder()
    {
        std::lock_guard<std::mutex> g(mcLock);
        std::fill(std::begin(mnLastScan), std::end(mnLastScan), -1);
        mnOrderErrors = 0;
    }

    // Looks for arPart anywhere within a line. Lines that log() dropped at its limit are not
    // found.
    bool hasLog(const std::string& arPart) const
    {
        std::lock_guard<std::mutex> g(mcLock);
        for (const auto& l : mvLogs)
            if (l.find(arPart) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> reasons() const
    {
        std::lock_guard<std::mutex> g(mcLock);
        return mvReasons;
    }
    CLOtgData lastOtg() const
    {
        std::lock_guard<std::mutex> g(mcLock);
        return mcLastOtg;
    }
    // Pass a field of this recorder that mcLock guards, such as mcGain. The reference is bound
    // without the lock, but the copy is made under it.
    template <typename T> T get(const T& arField) const
    {
        std::lock_guard<std::mutex> g(mcLock);
        return arField;
    }

private:
    static tcCallbackRecorder* self(void* u) { return static_cast<tcCallbackRecorder*>(u); }
    void log(const char* text)
    {
        std::lock_guard<std::mutex> g(mcLock);
        // Caps memory use in long runs; from 20000 lines on, new ones are dropped and the oldest
        // are kept.
        if (mvLogs.size() < 20000)
            mvLogs.push_back(text);
    }
    // The inner block stores the record and releases the lock before mnConfig rises, so a waiting
    // test can fetch the record at once.
    template <typename T> void keep(T& arField, const T* apRecord)
    {
        {
            std::lock_guard<std::mutex> g(mcLock);
            arField = *apRecord;
        }
        mnConfig++;
    }
    void otg(const CLOtgData* r)
    {
        std::lock_guard<std::mutex> g(mcLock);
        // Maps the channel onto the 16 slots and keeps the index in range; channel 17 would share
        // slot 1.
        const int ch = r->channel & 15;
        if (mnOtgChannel != 0xFFFF && r->channel != mnOtgChannel)
            mnOtgBadChannel++;
        // The cast makes the index wrap as 16 bits do, so 0 is the right successor of 65535. A
        // repeated index counts as an error as well.
        if (mnLastScan[ch] >= 0 && uint16_t(mnLastScan[ch] + 1) != r->scan_index)
            mnOrderErrors++;
        // Continues from the index received, so one gap counts once: 10, 13, 14 gives a single
        // error, at 13.
        mnLastScan[ch] = r->scan_index;
        mcLastOtg = *r;
        mnOtg++;
    }
};

#endif // TCCALLBACKRECORDER_H
