#ifndef TCIMAGEDECORATOR_H
#define TCIMAGEDECORATOR_H

#include <QObject>
#include <QPointer>

#include "tcSettings.h"

class QAction;
class QPainter;
class tcImageFrame;

/// Base of the overlays drawn on the camera image. Removes itself from its view when destroyed.
class tcImageDecorator : public QObject
{
    Q_OBJECT
public:
    explicit tcImageDecorator(tcImageFrame* apFrame);
    ~tcImageDecorator() override;

    tcImageFrame* frame() const;
    QAction* action() const { return mpAction; }

public slots:
    virtual void paint(QPainter* apPainter) = 0;
    virtual void loadSettings(tpSettings apSettings);
    virtual void saveSettings(tpSettings apSettings);

protected:
    QPointer<tcImageFrame> mpFrame;
    QAction* mpAction;
};

#endif // TCIMAGEDECORATOR_H
