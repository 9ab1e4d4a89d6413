// The camera layer's own helpers: conversion of camera frames to 8-bit grey (frames are
// untrusted bytes from the camera), serial words and attribute names.
#include <gtest/gtest.h>

#include "tcAravisBackend.h"

using B = tcCameraBackend;

namespace
{
const uint32_t knMono8 = 0x01080001u, knMono12 = 0x01100005u, knMono16 = 0x01100007u, knBayerRG8 = 0x01080009u,
               knRGB8 = 0x02180014u, knBGR8 = 0x02180015u, knUYVY = 0x0210001Fu, knYUYV = 0x02100032u;

std::vector<uint8_t> convert(const std::vector<uint8_t>& arData, uint32_t anFormat, int anWidth, int anHeight,
                             size_t anLineBytes = 0, int32_t* apStatus = nullptr)
{
    B::tcGreyImage cImage;
    int32_t nStatus = tcAravisBackend::convertToGrey(arData.data(), arData.size(), anFormat, anWidth, anHeight,
                                                     anLineBytes, cImage);
    if (apStatus)
        *apStatus = nStatus;
    if (nStatus != 0)
        return {};
    EXPECT_EQ(cImage.mnWidth, anWidth);
    EXPECT_EQ(cImage.mnHeight, anHeight);
    EXPECT_EQ(cImage.mnLineBytes, anWidth);
    return cImage.mvPixels;
}
} // namespace

TEST(CameraLayer, ConvertsEachPixelFormatToGrey)
{
    // Mono8 with two padding bytes per line: the padding is not copied
    EXPECT_EQ(convert({1, 2, 3, 99, 99, 4, 5, 6, 99, 99}, knMono8, 3, 2, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // Mono16 little-endian: the high byte; Mono12: shifted by 4, saturating above 12 bits
    EXPECT_EQ(convert({0x34, 0x12, 0xFF, 0xFF}, knMono16, 2, 1), (std::vector<uint8_t>{0x12, 0xFF}));
    EXPECT_EQ(convert({0x30, 0x0A, 0xFF, 0xFF}, knMono12, 2, 1), (std::vector<uint8_t>{0xA3, 0xFF}));
    // Bayer: every pixel of a 2x2 cell gets the cell's mean; a lone last column uses itself
    EXPECT_EQ(convert({10, 20, 50, 30, 40, 50}, knBayerRG8, 3, 2),
              (std::vector<uint8_t>{25, 25, 50, 25, 25, 50}));
    // RGB and BGR: luma
    EXPECT_EQ(convert({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, knRGB8, 4, 1),
              (std::vector<uint8_t>{77, 149, 29, 255}));
    EXPECT_EQ(convert({0, 0, 255}, knBGR8, 1, 1), (std::vector<uint8_t>{77}));
    // YUV 4:2:2: the luma samples
    EXPECT_EQ(convert({128, 10, 128, 20}, knUYVY, 2, 1), (std::vector<uint8_t>{10, 20}));
    EXPECT_EQ(convert({10, 128, 20, 128}, knYUYV, 2, 1), (std::vector<uint8_t>{10, 20}));
}

TEST(CameraLayer, RefusesShortOrOddFrames)
{
    int32_t nStatus = 0;
    convert({1, 2, 3, 4, 5}, knMono8, 3, 2, 0, &nStatus);  // one byte short
    EXPECT_EQ(nStatus, B::eErrBusRead);
    convert({1, 2, 3}, knMono16, 2, 1, 0, &nStatus);
    EXPECT_EQ(nStatus, B::eErrBusRead);
    convert({1, 2, 3, 4, 5, 6}, knMono8, 3, 2, 2, &nStatus);  // lines shorter than the width
    EXPECT_EQ(nStatus, B::eErrBusRead);
    convert({1, 2, 3, 4}, knMono8, 0, 4, 0, &nStatus);
    EXPECT_EQ(nStatus, B::eErrBusRead);
    convert({1, 2, 3, 4}, knMono8, -2, -2, 0, &nStatus);
    EXPECT_EQ(nStatus, B::eErrBusRead);
    convert({1, 2, 3, 4}, 0x0123456u, 2, 2, 0, &nStatus);
    EXPECT_EQ(nStatus, B::eErrPixelFormat);
    // the last line needs no padding after it
    EXPECT_EQ(convert({1, 2, 0, 3, 4}, knMono8, 2, 2, 3), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(CameraLayer, SerialWordsNamesAndTexts)
{
    struct tcCase
    {
        const char* mpSerial;
        const char* mpMac;
        bool mbGige;
        const char* mpText;
    };
    const tcCase vCases[] = {
        {"GV01", "00:30:53:12:34:56", true, "3053123456"},  // GigE: the MAC address
        {"C0FFEE", "00:00:00:00:00:00", true, "0c0ffee"},    // a zero MAC: the serial as hexadecimal
        {"1A2B", "", false, "01a2b"},
        {"123456789abcdef0", "", false, "123456789abcdef0"},
    };
    for (const tcCase& c : vCases)
    {
        uint32_t nHi = 0, nLo = 0;
        B::serialWords(c.mpSerial, c.mpMac, c.mbGige, nHi, nLo);
        EXPECT_EQ(B::serialText(nHi, nLo), c.mpText) << c.mpSerial;
    }
    // a serial that is no hexadecimal number: a stable hash
    uint32_t nHi1 = 0, nLo1 = 0, nHi2 = 0, nLo2 = 0;
    B::serialWords("SN-4711", "", false, nHi1, nLo1);
    B::serialWords("SN-4711", "", false, nHi2, nLo2);
    EXPECT_EQ(nHi1, nHi2);
    EXPECT_EQ(nLo1, nLo2);
    B::serialWords("SN-4712", "", false, nHi2, nLo2);
    EXPECT_TRUE(nHi1 != nHi2 || nLo1 != nLo2);

    EXPECT_EQ(B::featureName("CameraAttributes::AnalogControl::GainAuto"), "GainAuto");
    EXPECT_EQ(B::featureName("PacketSize"), "PacketSize");
    EXPECT_EQ(B::statusText(int32_t(0xBFF69011u)), "Attribute is not readable.");
    EXPECT_EQ(B::statusText(0x42), "");

    char cField[4];
    B::copyText(cField, sizeof(cField), "abcdef");
    EXPECT_STREQ(cField, "abc");
}
