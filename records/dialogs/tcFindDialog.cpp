/*
 * Searches the document of an attached QTextEdit and remembers the last match as the place to go
 * on from. showFor attaches the view; Find and Find Next then both end in Find, which lets search
 * look for the text, stores the result even when it is null, and selects a hit in the view. The
 * option boxes feed one flags value that is rebuilt when a box is toggled, while the start box is
 * read at the moment of searching.
 */
#include "tcFindDialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

tcFindDialog::tcFindDialog(QWidget* apParent)
    : QDialog(apParent)
    , mnFindFlags()
{
    // The controls must exist first, since the connections below use their pointers.
    buildControls();
    connect(mpFindButton, &QPushButton::clicked, this, &tcFindDialog::FindFromLineEdit);
    connect(mpFindNextButton, &QPushButton::clicked, this, &tcFindDialog::FindNext);
    for (QCheckBox* lpBox : { mpWholeWordsCheckBox, mpBackwardCheckBox, mpSelectionCheckBox, mpCaseCheckBox })
        connect(lpBox, &QCheckBox::toggled, this, &tcFindDialog::SetFindFlags);
}

tcFindDialog::~tcFindDialog() = default;

void tcFindDialog::buildControls()
{
    setObjectName("tcFindDialog");
    setWindowTitle(tr("Find..."));

    mpLabel = new QLabel(tr("Find &what:"), this);
    mpLineEdit = new QLineEdit(this);
    mpLineEdit->setObjectName("lineEdit");
    mpLabel->setBuddy(mpLineEdit);
    mpCaseCheckBox = new QCheckBox(tr("Match &case"), this);
    mpCaseCheckBox->setObjectName("caseCheckBox");
    mpFromStartCheckBox = new QCheckBox(tr("Search from &start"), this);
    mpFromStartCheckBox->setObjectName("fromStartCheckBox");
    mpFromStartCheckBox->setChecked(true);
    mpStatusLabel = new QLabel(this);
    mpStatusLabel->setObjectName("statusLabel");

    mpFindButton = new QPushButton(tr("&Find"), this);
    mpFindButton->setObjectName("findButton");
    mpFindButton->setDefault(true);
    mpFindNextButton = new QPushButton(tr("Find &Next"), this);
    mpFindNextButton->setObjectName("findNextButton");
    // There is no match to go on from yet; Find enables the button after a hit.
    mpFindNextButton->setEnabled(false);
    mpMoreButton = new QPushButton(tr("&More"), this);
    mpMoreButton->setObjectName("moreButton");
    mpMoreButton->setCheckable(true);
    // Without this, More would become the default button while it has the focus, and Return would
    // unfold the options instead of searching.
    mpMoreButton->setAutoDefault(false);
    auto* lpButtonBox = new QDialogButtonBox(Qt::Vertical, this);
    lpButtonBox->addButton(mpFindButton, QDialogButtonBox::ActionRole);
    lpButtonBox->addButton(mpFindNextButton, QDialogButtonBox::ActionRole);
    lpButtonBox->addButton(mpMoreButton, QDialogButtonBox::ActionRole);

    // The less used boxes are children of this widget, so hiding or showing it handles them
    // together.
    mpExtension = new QWidget(this);
    mpExtension->setObjectName("extension");
    mpWholeWordsCheckBox = new QCheckBox(tr("&Whole words"), mpExtension);
    mpWholeWordsCheckBox->setObjectName("wholeWordsCheckBox");
    mpBackwardCheckBox = new QCheckBox(tr("Search &backward"), mpExtension);
    mpBackwardCheckBox->setObjectName("backwardCheckBox");
    mpSelectionCheckBox = new QCheckBox(tr("Search se&lection"), mpExtension);
    mpSelectionCheckBox->setObjectName("selectionCheckBox");
    auto* lpExtensionLayout = new QVBoxLayout(mpExtension);
    lpExtensionLayout->setContentsMargins(0, 0, 0, 0);
    lpExtensionLayout->addWidget(mpWholeWordsCheckBox);
    lpExtensionLayout->addWidget(mpBackwardCheckBox);
    lpExtensionLayout->addWidget(mpSelectionCheckBox);
    connect(mpMoreButton, &QPushButton::toggled, mpExtension, &QWidget::setVisible);

    auto* lpTopLeft = new QHBoxLayout;
    lpTopLeft->addWidget(mpLabel);
    lpTopLeft->addWidget(mpLineEdit);
    auto* lpLeft = new QVBoxLayout;
    lpLeft->addLayout(lpTopLeft);
    lpLeft->addWidget(mpCaseCheckBox);
    lpLeft->addWidget(mpFromStartCheckBox);
    lpLeft->addWidget(mpStatusLabel);
    lpLeft->addStretch(1);

    auto* lpMain = new QGridLayout(this);
    // Ties the dialog to its size hint, so it grows and shrinks as More shows or hides the
    // extension.
    lpMain->setSizeConstraint(QLayout::SetFixedSize);
    lpMain->addLayout(lpLeft, 0, 0);
    lpMain->addWidget(lpButtonBox, 0, 1);
    lpMain->addWidget(mpExtension, 1, 0, 1, 2);
    lpMain->setRowStretch(2, 1);
    mpExtension->hide();
}

void tcFindDialog::showFor(QTextEdit* apTextEdit, const QString& arText)
{
    mpTextEdit = apTextEdit;
    // Begins at the view's own cursor, so a search with the start box unticked goes on from where
    // the operator is in the text.
    mcSearchCursor = apTextEdit ? apTextEdit->textCursor() : QTextCursor();
    mpLineEdit->setText(arText);
    mpLineEdit->selectAll();
    mpStatusLabel->clear();
    show();
    raise();
    activateWindow();
}

// From the start: position 0 forward, the end of the document backward. Else on from the last
// match; after a search that found nothing there is no last match, and nothing is found until
// the search starts from the start again.
QTextCursor tcFindDialog::search(QTextDocument* apDocument, const QString& arText) const
{
    if (mpFromStartCheckBox->isChecked())
    {
        // characterCount includes the final paragraph separator, hence the minus one: a document
        // holding "abc" counts 4, and a backward search begins at position 3.
        const int lnFrom = (mnFindFlags & QTextDocument::FindBackward) ? apDocument->characterCount() - 1 : 0;
        return apDocument->find(arText, lnFrom, mnFindFlags);
    }
    // A cursor belongs to one document; a match from a document the view no longer shows is no
    // valid place to go on from.
    if (mcSearchCursor.isNull() || mcSearchCursor.document() != apDocument)
        return QTextCursor();
    return apDocument->find(arText, mcSearchCursor, mnFindFlags);
}

void tcFindDialog::Find(const QString& arText)
{
    mpStatusLabel->clear();
    QTextCursor lcFound;
    // mpTextEdit turns null when the view is deleted; that case and an empty text skip the search
    // and end as "Not Found".
    if (mpTextEdit && !arText.isEmpty())
        lcFound = search(mpTextEdit->document(), arText);
    mcSearchCursor = lcFound;
    if (mcSearchCursor.isNull())
    {
        mpStatusLabel->setText(tr("Not Found"));
    }
    else
    {
        mpTextEdit->setTextCursor(mcSearchCursor);
        mpTextEdit->ensureCursorVisible();
        mpFindNextButton->setEnabled(true);
    }
    // The position is the end of the match: "lens" found at 10 logs 14.
    qDebug("Find... text position is %d", mcSearchCursor.isNull() ? -1 : mcSearchCursor.position());
}

void tcFindDialog::FindNext()
{
    // With the box still ticked, the search would find the first match again. It stays unticked
    // afterwards, so a later Find also goes on from the last match.
    mpFromStartCheckBox->setChecked(false);
    // Takes the text from the match, not from the line edit: after "lens" has hit "Lens", the next
    // search is for "Lens", whatever has been typed since.
    Find(mcSearchCursor.selectedText());
}

void tcFindDialog::FindFromLineEdit()
{
    // Disabled before the search, so that it is enabled again only if the new text is found.
    mpFindNextButton->setEnabled(false);
    Find(mpLineEdit->text());
}

void tcFindDialog::SetFindFlags()
{
    // Built from empty, so that an unticked option drops out. The new flags take effect at the
    // next search.
    QTextDocument::FindFlags lnFlags;
    if (mpWholeWordsCheckBox->isChecked())
        lnFlags |= QTextDocument::FindWholeWords;
    if (mpBackwardCheckBox->isChecked())
        lnFlags |= QTextDocument::FindBackward;
    if (mpCaseCheckBox->isChecked())
        lnFlags |= QTextDocument::FindCaseSensitively;
    mnFindFlags = lnFlags;
}
