// Camera figures: frames per second delivered to a display that answers at once (through
// the worker from a layer whose frames are ready at once, and from the library's
// in-process fake camera), and the per-frame cost of the grey conversion.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "tcAravisBackend.h"
#include "tcCamInterface.h"
#include "tcCameraData.h"
#include "tcSettings.h"

namespace
{
// A layer whose next frame is always ready: what remains is the worker's own cost.
class tcInstantBackend : public tcCameraBackend
{
public:
    // The frame is filled once with mid grey, one byte per pixel: 640 x 480 takes 307200 bytes.
    tcInstantBackend(int anWidth, int anHeight)
        : mnWidth(anWidth), mnHeight(anHeight), mvFrame(size_t(anWidth) * size_t(anHeight), 0x80)
    {
    }
    // Reports one camera, "cam0", the name both delivery benchmarks connect to. The record is
    // zeroed first, so the fields not set here read as 0.
    int32_t enumerateCameras(std::vector<tcCameraRecord>& arCameras) override
    {
        tcCameraRecord cRecord;
        std::memset(&cRecord, 0, sizeof(cRecord));
        cRecord.mnBusType = eBusEthernet;
        cRecord.mnSerialLo = 1;
        copyText(cRecord.mcInterfaceName, sizeof(cRecord.mcInterfaceName), "cam0");
        arCameras.assign(1, cRecord);
        return eSuccess;
    }
    int32_t openCamera(const std::string&, uint32_t& arSession) override { arSession = 1; return eSuccess; }
    int32_t closeCamera(uint32_t) override { return eSuccess; }
    // Answers 1 to every attribute, in both the 32-bit and the 64-bit member, whatever name or
    // kind is asked for.
    int32_t getAttribute(uint32_t, const std::string&, teValueKind, int, tcValue& arValue) override
    {
        arValue.mnU32 = 1;
        arValue.mnI64 = 1;
        return eSuccess;
    }
    int32_t setAttribute(uint32_t, const std::string&, int, const tcValue&) override { return eSuccess; }
    int32_t enumerateAttributes(uint32_t, const std::string&, uint32_t, std::vector<tcAttributeRecord>&) override
    {
        return eSuccess;
    }
    int32_t enumerateAttributeValues(uint32_t, const std::string&, std::vector<tcEnumItem>&) override
    {
        return eSuccess;
    }
    int32_t configureAcquisition(uint32_t, bool, uint32_t) override { return eSuccess; }
    int32_t startAcquisition(uint32_t) override { return eSuccess; }
    int32_t unconfigureAcquisition(uint32_t) override { return eSuccess; }
    // Returns at once, so the wait time and the stop flag are not looked at. Pixels are copied
    // only if the image has another size; one that already fits keeps its contents, and the call
    // costs next to nothing.
    int32_t getImage(uint32_t, tcGreyImage& arImage, uint32_t& arBuffer, int, const std::atomic<bool>*) override
    {
        if (arImage.mnWidth != mnWidth || arImage.mnHeight != mnHeight)
        {
            arImage.mnWidth = mnWidth;
            arImage.mnHeight = mnHeight;
            // Lines follow each other without padding, so bytes per line equal the width.
            arImage.mnLineBytes = mnWidth;
            arImage.mvPixels = mvFrame;
        }
        // Buffer numbers rise by one per call from 0, so the sequence shows no lost frames.
        arBuffer = mnBuffer++;
        return eSuccess;
    }
    int32_t errorString(int32_t, std::string& arText) override
    {
        arText = "error";
        return eSuccess;
    }

private:
    int mnWidth, mnHeight;
    std::vector<uint8_t> mvFrame;
    uint32_t mnBuffer = 0;
};

// Sets the region of interest for the next connection, so it is called before connectCamera. The
// whole camera group is removed first, or values left by an earlier benchmark in this process
// would carry over.
void setRoiSettings(int anWidth, int anHeight)
{
    tpSettings pSettings = getSettings();
    pSettings->remove(QStringLiteral("camera"));
    pSettings->setValue(QStringLiteral("camera/x"), 0);
    pSettings->setValue(QStringLiteral("camera/width"), anWidth);
    pSettings->setValue(QStringLiteral("camera/height"), anHeight);
    pSettings->sync();
}

// One iteration: ask for a frame and take it as soon as it is queued.
void deliverFrames(benchmark::State& arState, tcCamInterface* apCam)
{
    // Asks for the first frame. After that each pass takes one frame and asks for the next, so
    // there is one request per frame taken.
    apCam->continueAcq();
    for (auto _ : arState)
    {
        QImage cFrame;
        // takeImage gives a null image while nothing is queued. The loop runs the event loop
        // without sleeping, so no wake-up delay is added to the figure.
        while ((cFrame = apCam->takeImage()).isNull())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(cFrame.constBits());
        apCam->continueAcq();
    }
    arState.SetItemsProcessed(arState.iterations());
    // kIsRate divides by the measured time, which is wall time for both callers: 100 frames in 2 s
    // show as 50.
    arState.counters["frames_per_s"] = benchmark::Counter(double(arState.iterations()), benchmark::Counter::kIsRate);
}

void BM_WorkerDelivery(benchmark::State& arState)
{
    int nWidth = int(arState.range(0)), nHeight = int(arState.range(1));
    tcInstantBackend cLayer(nWidth, nHeight);
    // Installed before the camera is connected. The layer lives on the stack, so every way out of
    // this function resets the instance to null before the layer is destroyed.
    tcCameraBackend::setInstance(&cLayer);
    setRoiSettings(nWidth, nHeight);
    tcCamInterface* pCam = tcCamInterface::instance();
    pCam->setEnabled(true);
    if (pCam->connectCamera(QStringLiteral("cam0"), false) != 0)
    {
        arState.SkipWithError("camera did not open");
        tcCameraBackend::setInstance(nullptr);
        return;
    }
    deliverFrames(arState, pCam);
    pCam->cameraData()->disconnect();
    // The camera object is shared by all delivery benchmarks. Frames still queued are thrown away
    // after the disconnect, or the next benchmark would count them as its own, possibly in the
    // wrong size.
    while (!pCam->takeImage().isNull())
    {
    }
    tcCameraBackend::setInstance(nullptr);
}
BENCHMARK(BM_WorkerDelivery)->Args({640, 480})->Args({2048, 2048})->UseRealTime()->Unit(benchmark::kMillisecond);

// Same course as BM_WorkerDelivery, but the frames come from the fake camera and pass through the
// real layer.
void BM_FakeCameraDelivery(benchmark::State& arState)
{
    int nWidth = int(arState.range(0)), nHeight = int(arState.range(1));
    tcAravisBackend cLayer(tcAravisBackend::eIfFake);
    tcCameraBackend::setInstance(&cLayer);
    setRoiSettings(nWidth, nHeight);
    tcCamInterface* pCam = tcCamInterface::instance();
    pCam->setEnabled(true);
    if (pCam->connectCamera(QStringLiteral("cam0"), false) != 0)
    {
        arState.SkipWithError("fake camera did not open");
        tcCameraBackend::setInstance(nullptr);
        return;
    }
    // The frame rate is changed while acquisition is stopped. At 1000 frames per second a frame is
    // due every 1 ms, so a result near 1000 shows the camera's pace and not the cost of delivery.
    pCam->stopAcquisition();
    pCam->setFeature(QStringLiteral("AcquisitionFrameRate"), 1000.0);
    pCam->startAcquisition();
    deliverFrames(arState, pCam);
    pCam->cameraData()->disconnect();
    while (!pCam->takeImage().isNull())
    {
    }
    tcCameraBackend::setInstance(nullptr);
}
// The fixed count means 100 frames are delivered at each size, however fast the machine is.
BENCHMARK(BM_FakeCameraDelivery)
    ->Args({640, 480})
    ->Args({2048, 2048})
    ->UseRealTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// The layer's conversion of one camera frame to 8-bit grey.
void BM_ConvertToGrey(benchmark::State& arState)
{
    const uint32_t nFormat = uint32_t(arState.range(0));
    const int nWidth = 2048, nHeight = 2048;
    // Bytes per pixel: 2 for Mono16, 3 for RGB8 and 1 for the two 8-bit formats, so RGB8 needs
    // 2048 * 2048 * 3 = 12582912 bytes. A format added to the list below must get its size here
    // too, because the buffer is made from it.
    const size_t nBytes = nFormat == 0x01100007u ? 2 : nFormat == 0x02180014u ? 3 : 1;
    std::vector<uint8_t> vData(size_t(nWidth) * nHeight * nBytes, 0x5A);
    tcCameraBackend::tcGreyImage cImage;
    for (auto _ : arState)
    {
        tcAravisBackend::convertToGrey(vData.data(), vData.size(), nFormat, nWidth, nHeight, 0, cImage);
        benchmark::DoNotOptimize(cImage.mvPixels.data());
    }
    // Counts input bytes, not grey pixels: at equal time per frame RGB8 shows three times the byte
    // rate of Mono8.
    arState.SetBytesProcessed(int64_t(arState.iterations()) * int64_t(vData.size()));
}
// Mono8, Mono16, BayerRG8, RGB8 at 2048 x 2048
BENCHMARK(BM_ConvertToGrey)->Arg(0x01080001)->Arg(0x01100007)->Arg(0x01080009)->Arg(0x02180014)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication cApp(argc, argv);
    QTemporaryDir cDir;
    // Must come before the benchmarks run, since setRoiSettings removes and rewrites the camera
    // group. Pointing the settings at a temporary folder keeps that away from the user's own file.
    tcSettings::setSettingsFile(cDir.filePath(QStringLiteral("quor.ini")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
