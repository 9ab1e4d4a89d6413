#include "tcReportForm.h"

#include "tcTextReport.h"

#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>
#include <QVBoxLayout>

tcReportForm::tcReportForm(QWidget* apParent)
    : QDialog(apParent)
    , mpText(new QPlainTextEdit(this))
    , mcFileName(QString("%1/report.txt").arg(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)))
{
    setObjectName("tcReportForm");
    setModal(true);
    resize(640, 480);
    mpText->setObjectName("plainTextEdit");
    mpText->setReadOnly(true);
    mpText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    mpText->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* lpButtons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
    lpButtons->setObjectName("buttonBox");
    connect(lpButtons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &tcReportForm::slot_save);
    connect(lpButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(mpText);
    lpLayout->addWidget(lpButtons);
}

tcReportForm::~tcReportForm() = default;

void tcReportForm::SetTitle(const QString& arTitle)
{
    setWindowTitle(QString("%1: %2").arg(QApplication::applicationName(), arTitle));
}

void tcReportForm::SetText(const QString& arText)
{
    mpText->setPlainText(arText);
}

QString tcReportForm::text() const
{
    return mpText->toPlainText();
}

void tcReportForm::slot_save()
{
    const QString lcName = QFileDialog::getSaveFileName(this, tr("Save Report"), mcFileName,
                                                        tr("Text files (*.txt)"));
    if (lcName.isEmpty())
        return;
    QFile lcFile(lcName);
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qWarning() << "tcReportForm::slot_save: cannot write" << lcName << lcFile.errorString();
        QMessageBox::warning(this, QApplication::applicationName(),
                             tr("Unable to write \"%1\"").arg(lcName), QMessageBox::Ok);
        return;
    }
    QTextStream lcOut(&lcFile);
    lcOut << mpText->toPlainText();
    mcFileName = lcName;
}

void tcReportForm::installAsTextReport()
{
    tcTextReport::setViewer([](QWidget* apParent, const QString& arTitle, const QString& arText) {
        tcReportForm lcReport(apParent);
        lcReport.SetTitle(arTitle);
        lcReport.SetText(arText);
        lcReport.exec();
    });
}
