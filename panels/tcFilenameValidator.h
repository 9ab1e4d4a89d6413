#ifndef TCFILENAMEVALIDATOR_H
#define TCFILENAMEVALIDATOR_H

#include <QValidator>

// Accepts only texts that can become one component of a folder name: no separators, no
// "..", no characters that file systems or shells treat specially, no control characters,
// no device names.
class tcFilenameValidator : public QValidator
{
    Q_OBJECT
public:
    explicit tcFilenameValidator(QObject* apParent = nullptr);

    State validate(QString& arText, int& arPos) const override;
};

#endif // TCFILENAMEVALIDATOR_H
