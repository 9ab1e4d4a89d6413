#ifndef TCTEXTREPORT_H
#define TCTEXTREPORT_H

#include <QString>

#include <functional>

class QWidget;

// A text shown to the operator in a modal report window (the report dialog, which can save
// the text to a file). The dialog belongs to a higher layer: it installs itself as the viewer
// at start-up (tcReportForm::installAsTextReport), and pages of lower layers open their
// reports through here.
class tcTextReport
{
public:
    using tfViewer = std::function<void(QWidget* apParent, const QString& arTitle, const QString& arText)>;

    // Installs the viewer; an empty function removes it.
    static void setViewer(tfViewer afViewer);
    // Shows the text modally; false (with a warning) when no viewer is installed.
    static bool show(QWidget* apParent, const QString& arTitle, const QString& arText);
};

#endif // TCTEXTREPORT_H
