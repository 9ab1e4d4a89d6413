/*
 * Ties the suffix to valueChanged, so it first appears at the first change after connecting.
 */
#include "durationSuffix.h"

#include <QSpinBox>

#include "utilities.h"

void connectDurationSuffix(QSpinBox* apSpinBox)
{
    QObject::connect(apSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), apSpinBox,
                     [apSpinBox](int anValue) { apSpinBox->setSuffix(countDurationText(anValue)); });
}
