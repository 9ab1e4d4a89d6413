#ifndef VISIONMAT_H
#define VISIONMAT_H

// Inside the vision layer only: views of QImage memory as library matrices, and the guard
// that turns the library's exceptions into a false result with a text.
#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

namespace tnVision
{
// A matrix header on the image's own pixels (row step = bytes per line); empty for a null
// image or a format without a direct counterpart (convert with toGray8 first).
cv::Mat wrap(QImage& acImage);
cv::Mat wrapConst(const QImage& acImage);
// The library's exception text with the caller's context, stored as lastError().
void recordException(const char* apWhere, const cv::Exception& acError);
void recordException(const char* apWhere, const std::exception& acError);
} // namespace tnVision

// Runs a statement under the guard: on an exception the text is recorded and the given
// value is returned from the enclosing function.
#define VISION_TRY(where, failValue, ...)                        \
    try                                                          \
    {                                                            \
        __VA_ARGS__;                                             \
    }                                                            \
    catch (const cv::Exception& e)                               \
    {                                                            \
        tnVision::recordException(where, e);                     \
        return failValue;                                        \
    }                                                            \
    catch (const std::exception& e)                              \
    {                                                            \
        tnVision::recordException(where, e);                     \
        return failValue;                                        \
    }

#endif // VISIONMAT_H
