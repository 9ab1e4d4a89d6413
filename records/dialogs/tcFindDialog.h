#ifndef TCFINDDIALOG_H
#define TCFINDDIALOG_H

#include <QDialog>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;

/// The report dialog's search box (not modal): finds a text in a text view, from the start or
/// on from the last match, and selects the match in the view. "More" shows the less used options.
class tcFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit tcFindDialog(QWidget* apParent = nullptr);
    ~tcFindDialog() override;

    /// Attaches the dialog to the text view with the given text to find, and shows it.
    void showFor(QTextEdit* apTextEdit, const QString& arText);

    QTextDocument::FindFlags findFlags() const { return mnFindFlags; }
    /// The current match (a null cursor after a search that found nothing).
    QTextCursor searchCursor() const { return mcSearchCursor; }

public slots:
    void Find(const QString& arText);
    void FindNext();

private slots:
    void FindFromLineEdit();
    void SetFindFlags();

private:
    void buildControls();
    QTextCursor search(QTextDocument* apDocument, const QString& arText) const;

    QLabel* mpLabel;
    QLineEdit* mpLineEdit;
    QCheckBox* mpCaseCheckBox;
    QCheckBox* mpFromStartCheckBox;
    QLabel* mpStatusLabel;
    QPushButton* mpFindButton;
    QPushButton* mpFindNextButton;
    QPushButton* mpMoreButton;
    QWidget* mpExtension;
    QCheckBox* mpWholeWordsCheckBox;
    QCheckBox* mpBackwardCheckBox;
    QCheckBox* mpSelectionCheckBox;

    QTextDocument::FindFlags mnFindFlags;
    QTextCursor mcSearchCursor;
    QPointer<QTextEdit> mpTextEdit;   ///< not owned
};

#endif // TCFINDDIALOG_H
