#ifndef DURATIONSUFFIX_H
#define DURATIONSUFFIX_H

class QSpinBox;

/// Keeps a scan-count spin box's suffix at the duration of its value, e.g. " (10s)".
void connectDurationSuffix(QSpinBox* apSpinBox);

#endif // DURATIONSUFFIX_H
