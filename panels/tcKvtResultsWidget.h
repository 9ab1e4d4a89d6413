#ifndef TCKVTRESULTSWIDGET_H
#define TCKVTRESULTSWIDGET_H

#include <QColor>
#include <QWidget>

class QLabel;
class QTextBrowser;

/// Results of a KVT measurement: a coloured status line and the report in fixed-width lines.
class tcKvtResultsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit tcKvtResultsWidget(QWidget* apParent = nullptr);
    ~tcKvtResultsWidget() override;

    void setText(const QString& acText);
    void setStatus(const QString& acText, const QColor& acColour);

    QString text() const;
    QString statusText() const;
    QColor statusColour() const { return mcStatusColour; }

private:
    QLabel* mpStatus;
    QTextBrowser* mpText;
    QColor mcStatusColour;
};

#endif // TCKVTRESULTSWIDGET_H
