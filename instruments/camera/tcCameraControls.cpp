/*
 * Builds and runs a window that shows a camera's attributes as a tree and lets one be read,
 * written or executed. An enumeration fills a flat list of records, and the tree items carry
 * indices into it; selecting an item picks the editor page and the limits, then reads the value.
 * Reads and writes go through the camera interface, while enumerations go straight to the camera
 * layer with the session. The list, the current index and the enumeration's session, root and
 * visibility are shared by the slots, and the tree must be built before they have anything to act
 * on. A write, or a click on Acquire, enumerates again and refreshes the values.
 */
#include "tcCameraControls.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "tcCamInterface.h"
#include "tcTextReport.h"

const char* const tcCameraControls::cpRoot = "CameraAttributes";

namespace
{
// Held as an int because the status of getFeature is compared as an int.
const int cnNotReadable = int(tcCameraBackend::eErrAttributeNotReadable);

// The page is owned by the stack. Its order of creation fixes only its index; pages are chosen by
// pointer, so they can be reordered freely.
QWidget* page(const char* apName, QStackedWidget* apStack)
{
    auto* lpPage = new QWidget(apStack);
    lpPage->setObjectName(apName);
    apStack->addWidget(lpPage);
    return lpPage;
}

QLabel* named(const QString& arText, const char* apName, QWidget* apParent, bool abRight = false)
{
    auto* lpLabel = new QLabel(arText, apParent);
    lpLabel->setObjectName(apName);
    if (abRight)
        lpLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return lpLabel;
}
}

// The object names are more than labels: the constructor connects slots by name, so renaming
// treeWidgetAttrs or one of the buttons here cuts it off from its on_<name>_<signal> slot without
// a build error.
void Ui_tcCameraControls::setupUi(QWidget* apForm)
{
    apForm->setObjectName("tcCameraControls");
    apForm->resize(506, 358);
    apForm->setWindowTitle(QObject::tr("Camera Controls"));
    gridLayout_2 = new QGridLayout(apForm);
    gridLayout_2->setObjectName("gridLayout_2");
    gridLayout_2->setSpacing(6);
    gridLayout_2->setContentsMargins(11, 11, 11, 11);
    splitter = new QSplitter(Qt::Horizontal, apForm);
    splitter->setObjectName("splitter");
    gridLayout_2->addWidget(splitter, 0, 0);

    // Having the splitter as parent is enough for QSplitter to take the tree as its first pane;
    // layoutWidget, made next, becomes the second.
    treeWidgetAttrs = new QTreeWidget(splitter);
    treeWidgetAttrs->setObjectName("treeWidgetAttrs");
    treeWidgetAttrs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeWidgetAttrs->setMinimumWidth(250);
    QSizePolicy lcTreePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lcTreePolicy.setHorizontalStretch(1);
    treeWidgetAttrs->setSizePolicy(lcTreePolicy);
    treeWidgetAttrs->setHeaderLabels({ QObject::tr("Attribute"), QObject::tr("Value") });
    treeWidgetAttrs->header()->setVisible(true);

    layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName("layoutWidget");
    gridLayout = new QGridLayout(layoutWidget);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    stackedWidget = new QStackedWidget(layoutWidget);
    stackedWidget->setObjectName("stackedWidget");
    QSizePolicy lcStackPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    lcStackPolicy.setHorizontalStretch(1);
    stackedWidget->setSizePolicy(lcStackPolicy);
    pageBlank = page("pageBlank", stackedWidget);
    pageEdit = page("pageEdit", stackedWidget);
    lineEditValue = new QLineEdit(pageEdit);
    lineEditValue->setObjectName("lineEditValue");
    (new QVBoxLayout(pageEdit))->addWidget(lineEditValue);
    pageBool = page("pageBool", stackedWidget);
    pushButtonValue = new QPushButton(QObject::tr("Click to Enable"), pageBool);
    pushButtonValue->setObjectName("pushButtonValue");
    pushButtonValue->setCheckable(true);
    (new QVBoxLayout(pageBool))->addWidget(pushButtonValue);
    pageCmd = page("pageCmd", stackedWidget);
    pushButtonExe = new QPushButton(QObject::tr("Execute"), pageCmd);
    pushButtonExe->setObjectName("pushButtonExe");
    (new QVBoxLayout(pageCmd))->addWidget(pushButtonExe);
    pageEnum = page("pageEnum", stackedWidget);
    comboBoxValue = new QComboBox(pageEnum);
    comboBoxValue->setObjectName("comboBoxValue");
    (new QVBoxLayout(pageEnum))->addWidget(comboBoxValue);
    stackedWidget->setCurrentWidget(pageBlank);
    gridLayout->addWidget(stackedWidget, 0, 1);

    auto* lpButtons = new QHBoxLayout();
    lpButtons->setObjectName("horizontalLayout");
    lpButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonGet = new QPushButton(QObject::tr("Get"), layoutWidget);
    pushButtonGet->setObjectName("pushButtonGet");
    pushButtonSet = new QPushButton(QObject::tr("Set"), layoutWidget);
    pushButtonSet->setObjectName("pushButtonSet");
    lpButtons->addWidget(pushButtonGet);
    lpButtons->addWidget(pushButtonSet);
    gridLayout->addLayout(lpButtons, 1, 1, 1, 3);

    groupBoxLimits = new QGroupBox(layoutWidget);
    groupBoxLimits->setObjectName("groupBoxLimits");
    groupBoxLimits->setFlat(true);
    auto* lpLimits = new QGridLayout(groupBoxLimits);
    lpLimits->setObjectName("gridLayout_3");
    label = named(QObject::tr("Min:"), "label", groupBoxLimits, true);
    labelMin = named(QString(), "labelMin", groupBoxLimits);
    label_2 = named(QObject::tr("Max:"), "label_2", groupBoxLimits, true);
    labelMax = named(QString(), "labelMax", groupBoxLimits);
    label_3 = named(QObject::tr("Inc:"), "label_3", groupBoxLimits, true);
    labelInc = named(QString(), "labelInc", groupBoxLimits);
    lpLimits->addWidget(label, 0, 0);
    lpLimits->addWidget(labelMin, 0, 1);
    lpLimits->addWidget(label_2, 1, 0);
    lpLimits->addWidget(labelMax, 1, 1);
    lpLimits->addWidget(label_3, 2, 0);
    lpLimits->addWidget(labelInc, 2, 1);
    gridLayout->addWidget(groupBoxLimits, 2, 1, 1, 3);
    gridLayout->addItem(new QSpacerItem(20, 253, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1, 1, 3);

    pushButtonAcquire = new QPushButton(QObject::tr("Acquire"), layoutWidget);
    pushButtonAcquire->setObjectName("pushButtonAcquire");
    pushButtonAcquire->setCheckable(true);
    gridLayout->addWidget(pushButtonAcquire, 6, 1);
    pushButtonReport = new QPushButton(QObject::tr("Report"), layoutWidget);
    pushButtonReport->setObjectName("pushButtonReport");
    gridLayout->addWidget(pushButtonReport, 6, 3);

    labelAttrType = named(QString(), "labelAttrType", apForm);
    gridLayout_2->addWidget(labelAttrType, 0, 1);
    lineEditRes = new QLineEdit(apForm);
    lineEditRes->setObjectName("lineEditRes");
    lineEditRes->setReadOnly(true);
    gridLayout_2->addWidget(lineEditRes, 1, 0);
}

tcCameraControls::tcCameraControls(tcCamInterface* apCamera, QWidget* apParent)
    : QWidget(apParent)
    , mpCamera(apCamera)
    , mcRoot(cpRoot)
{
    ui.setupUi(this);
    // Must follow setupUi, since it looks for child widgets by object name and finds none before
    // they exist.
    QMetaObject::connectSlotsByName(this);
    ui.treeWidgetAttrs->clear();
    ui.treeWidgetAttrs->setColumnCount(2);
    ui.treeWidgetAttrs->setHeaderLabels({ tr("Attribute"), tr("Value") });
    ui.stackedWidget->setCurrentWidget(ui.pageBlank);
    // The button starts in the state of the camera, as the window may open while an acquisition is
    // already running.
    ui.pushButtonAcquire->setChecked(mpCamera && mpCamera->isAcquiring());
    updateWriteButtons();
}

tcCameraControls::~tcCameraControls() = default;

// The numbers are those of teAttributeType in the camera layer, so a new type there needs a case
// here.
QString tcCameraControls::typeName(int anType)
{
    switch (anType) {
    case 0: return "32 bit integer";
    case 1: return "64 bit integer";
    case 2: return "Floating point value";
    case 3: return "String";
    case 4: return "Enumeration";
    case 5: return "Boolean";
    case 6: return "Command";
    case 7: return "Data blob";
    default: return "None";
    }
}

void tcCameraControls::setExpert(bool abExpert)
{
    mbExpert = abExpert;
    updateWriteButtons();
}

// Set needs expert mode and a selected, writable attribute that is not a command; Execute follows
// expert mode alone, because its page is shown only for commands. Call this after each change of
// the mode or of mnCurrentAttr.
void tcCameraControls::updateWriteButtons()
{
    const tsAttribute* lpAttr = currentAttr();
    ui.pushButtonSet->setEnabled(mbExpert && lpAttr && lpAttr->mbWritable && lpAttr->mnType != tcCameraBackend::eAttrCommand);
    ui.pushButtonExe->setEnabled(mbExpert);
}

// Null when nothing is selected. The pointer leads into mvAttributes and is dead once reenumerate
// or buildAttributeTree replaces that list.
const tcCameraControls::tsAttribute* tcCameraControls::currentAttr() const
{
    if (mnCurrentAttr < 0 || size_t(mnCurrentAttr) >= mvAttributes.size())
        return nullptr;
    return &mvAttributes[size_t(mnCurrentAttr)];
}

// Starts from the "no camera" status, so a missing camera and a session of 0 take the same error
// path as a failed enumeration. On failure the existing tree and list stay untouched; the text
// goes to apError, or to the log when the caller gave none.
bool tcCameraControls::enumerate(QString* apError)
{
    int32_t lnStatus = tcCameraBackend::eErrNoCamera;
    std::vector<tsAttribute> lvRecords;
    if (mpCamera && mpCamera->sessionId() != 0)
        lnStatus = tcCameraBackend::instance()->enumerateAttributes(mpCamera->sessionId(), cpRoot, cnVisibility, lvRecords);
    if (lnStatus != 0) {
        // Without a camera there is no errorText to ask, so the code is shown in hexadecimal; the
        // unsigned cast keeps the negative status from printing with a minus sign.
        const QString lcText = mpCamera ? mpCamera->errorText(lnStatus) : QString("0x%1").arg(uint32_t(lnStatus), 0, 16);
        if (apError)
            *apError = lcText;
        else
            qWarning() << "tcCameraControls::enumerate:" << lcText;
        return false;
    }
    // A status of 0 can only come from the call above, which needs mpCamera, so it is not null
    // here.
    buildAttributeTree(std::move(lvRecords), mpCamera->sessionId(), cpRoot, cnVisibility);
    return true;
}

// Splits each name at "::" and walks down from the top level, reusing items with the same text, so
// that attributes with a common path share their branches. The session, root and visibility are
// kept for reenumerate. Values are not read here; they are filled in when a branch is expanded or
// the list is enumerated again.
void tcCameraControls::buildAttributeTree(std::vector<tsAttribute> avRecords, uint32_t anSession,
                                          const QString& arRoot, uint32_t anVisibility)
{
    mvAttributes = std::move(avRecords);
    mnEnumSession = anSession;
    mcRoot = arRoot;
    mnVisibility = anVisibility;
    // The old index would point into the list just replaced.
    mnCurrentAttr = -1;
    ui.treeWidgetAttrs->clear();
    for (size_t i = 0; i < mvAttributes.size(); ++i) {
        const tsAttribute& lrAttr = mvAttributes[i];
        // The length is bounded by the field size, so a name that fills all 512 bytes without a
        // NUL is not read past its end.
        const QString lcName = QString::fromLatin1(lrAttr.mcName, int(qstrnlen(lrAttr.mcName, sizeof(lrAttr.mcName))));
        const QStringList lvParts = lcName.split("::");
        qDebug() << "tcCameraControls::buildAttributeTree" << lvParts;
        QTreeWidgetItem* lpItem = nullptr;
        for (int k = 0; k < ui.treeWidgetAttrs->topLevelItemCount(); ++k) {
            if (ui.treeWidgetAttrs->topLevelItem(k)->text(0) == lvParts.first()) {
                lpItem = ui.treeWidgetAttrs->topLevelItem(k);
                break;
            }
        }
        if (!lpItem) {
            lpItem = new QTreeWidgetItem(ui.treeWidgetAttrs, QStringList(lvParts.first()));
            // Only a one-part name is an attribute at the top level. Otherwise the item gets no
            // data at all, which indexOf reports as -1.
            if (lvParts.size() == 1)
                lpItem->setData(0, Qt::UserRole, int(i));
        }
        for (int k = 1; k < lvParts.size(); ++k) {
            QTreeWidgetItem* lpChild = nullptr;
            for (int c = 0; c < lpItem->childCount(); ++c) {
                if (lpItem->child(c)->text(0) == lvParts[k]) {
                    lpChild = lpItem->child(c);
                    break;
                }
            }
            if (!lpChild)
                lpChild = new QTreeWidgetItem(lpItem);
            lpChild->setText(0, lvParts[k]);
            // For "CameraAttributes::Group::Gain" at index 7, Group gets -1 and Gain gets 7. Only
            // the last part stands for the attribute; the items on the way are branches.
            lpChild->setData(0, Qt::UserRole, k == lvParts.size() - 1 ? int(i) : -1);
            lpItem = lpChild;
        }
    }
    ui.labelAttrType->clear();
}

// The attribute index of an item; -1 for items that stand for no attribute. (Every index,
// the first one included, names an attribute.)
int tcCameraControls::indexOf(QTreeWidgetItem* apItem) const
{
    if (!apItem)
        return -1;
    const QVariant lcData = apItem->data(0, Qt::UserRole);
    // An invalid variant would convert to 0, which is a real index, so it has to be caught before
    // toInt.
    if (!lcData.isValid())
        return -1;
    const int lnIndex = lcData.toInt();
    return lnIndex >= 0 && size_t(lnIndex) < mvAttributes.size() ? lnIndex : -1;
}

// Walks from the given item to the end of the whole tree, not just through the item's own branch.
// Each visible leaf costs a read from the camera, and an enumeration leaf may also cost a listing
// of its items. Branches are passed over, since they hold no value.
void tcCameraControls::refreshValues(QTreeWidgetItemIterator acIterator)
{
    for (; *acIterator; ++acIterator) {
        QTreeWidgetItem* lpItem = *acIterator;
        if (lpItem->isHidden() || lpItem->childCount() > 0)
            continue;
        const int lnIndex = indexOf(lpItem);
        lpItem->setText(1, lnIndex >= 0 ? attributeValueText(mvAttributes[size_t(lnIndex)]) : QString("----"));
    }
}

// The variant is given the type that matches the attribute before the call, so getFeature receives
// a typed value rather than an invalid one. mpCamera must not be null; the callers check it.
int tcCameraControls::readStatus(const tsAttribute& arRecord, QVariant& arValue)
{
    arValue = QVariant(QVariant::Type(tcCamInterface::imaqdxTypeToVariantType(int(arRecord.mnType))));
    return mpCamera->getFeature(QString::fromLatin1(arRecord.mcName), arValue);
}

// False when the layer reports an error. The list is emptied first, so items of an earlier
// attribute never mix with the new ones.
bool tcCameraControls::enumItems(const tsAttribute& arRecord, std::vector<tcCameraBackend::tcEnumItem>& arItems)
{
    arItems.clear();
    return tcCameraBackend::instance()->enumerateAttributeValues(mnEnumSession, arRecord.mcName, arItems) == 0;
}

// Makes the text for both the tree and the report. An enumeration is looked up in the camera at
// each call, so its name is current but costs another request.
QString tcCameraControls::valueText(const tsAttribute& arRecord, const QVariant& arValue)
{
    switch (arRecord.mnType) {
    case tcCameraBackend::eAttrI64:
        return QString::number(arValue.toLongLong());
    case tcCameraBackend::eAttrU32:
    case tcCameraBackend::eAttrF64:
    case tcCameraBackend::eAttrString:
        return arValue.toString();
    case tcCameraBackend::eAttrEnum: {
        // The name of the item whose value this is.
        const uint lnValue = arValue.toUInt();
        std::vector<tcCameraBackend::tcEnumItem> lvItems;
        if (enumItems(arRecord, lvItems)) {
            for (const auto& lrItem : lvItems) {
                if (lrItem.mnValue == lnValue)
                    return QString::fromLatin1(lrItem.mcName, int(qstrnlen(lrItem.mcName, sizeof(lrItem.mcName))));
            }
        }
        // When the items cannot be listed or none has this value, the bare number is shown instead
        // of nothing.
        return QString("%1").arg(lnValue);
    }
    case tcCameraBackend::eAttrBool:
        return arValue.toBool() ? "T" : "F";
    case tcCameraBackend::eAttrBlob:
        return "blob data";
    default:
        return QString();
    }
}

// An unreadable attribute is a normal case and leaves the column empty; other failures put their
// error text in the column, so one bad attribute does not stop a refresh.
QString tcCameraControls::attributeValueText(const tsAttribute& arRecord)
{
    if (!mpCamera)
        return QString();
    QVariant lcValue;
    const int lnStatus = readStatus(arRecord, lcValue);
    if (lnStatus == cnNotReadable) {
        qDebug() << QString("%1:<unreadable>").arg(arRecord.mcName);
        return QString();
    }
    if (lnStatus != 0)
        return QString("Error %1\n").arg(mpCamera->errorText(lnStatus));
    return valueText(arRecord, lcValue);
}

// Makes a record the current one and sets up its page, buttons and limits. The record must lie in
// mvAttributes, because its index is found by subtracting the start of the list; a copy would give
// a meaningless index. Null clears the selection and shows the blank page. The value itself is not
// read here, which is left to the Get slot.
void tcCameraControls::showEditor(const tsAttribute* apRecord)
{
    bool lbLimits = true;
    if (!apRecord) {
        ui.stackedWidget->setCurrentWidget(ui.pageBlank);
        ui.groupBoxLimits->setVisible(false);
        mnCurrentAttr = -1;
        updateWriteButtons();
        return;
    }
    ui.pushButtonGet->setEnabled(apRecord->mbReadable != 0);
    ui.labelAttrType->setText(typeName(int(apRecord->mnType)));
    mnCurrentAttr = int(apRecord - mvAttributes.data());
    updateWriteButtons();
    switch (apRecord->mnType) {
    case tcCameraBackend::eAttrU32:
    case tcCameraBackend::eAttrI64:
        ui.stackedWidget->setCurrentWidget(ui.pageEdit);
        ui.lineEditValue->setPlaceholderText("<Enter an integer value>");
        break;
    case tcCameraBackend::eAttrF64:
        ui.stackedWidget->setCurrentWidget(ui.pageEdit);
        ui.lineEditValue->setPlaceholderText("<Enter an real value>");
        break;
    case tcCameraBackend::eAttrString:
        ui.stackedWidget->setCurrentWidget(ui.pageEdit);
        ui.lineEditValue->setPlaceholderText("<Enter a string value>");
        lbLimits = false;
        break;
    case tcCameraBackend::eAttrEnum: {
        ui.stackedWidget->setCurrentWidget(ui.pageEnum);
        std::vector<tcCameraBackend::tcEnumItem> lvItems;
        if (enumItems(*apRecord, lvItems)) {
            ui.comboBoxValue->clear();
            // The number goes along as an unsigned int, the same type showValue searches for and
            // valueFromEditor takes back.
            for (const auto& lrItem : lvItems)
                ui.comboBoxValue->addItem(QString::fromLatin1(lrItem.mcName, int(qstrnlen(lrItem.mcName, sizeof(lrItem.mcName)))),
                                          uint(lrItem.mnValue));
        }
        lbLimits = false;
        break;
    }
    case tcCameraBackend::eAttrBool:
        ui.stackedWidget->setCurrentWidget(ui.pageBool);
        lbLimits = false;
        break;
    case tcCameraBackend::eAttrCommand:
        ui.stackedWidget->setCurrentWidget(ui.pageCmd);
        // Has to come after the general setting above, which would enable Get for a command marked
        // readable.
        ui.pushButtonGet->setEnabled(false);
        ui.pushButtonSet->setEnabled(false);
        lbLimits = false;
        break;
    default:
        break;
    }
    ui.groupBoxLimits->setVisible(lbLimits);
    if (lbLimits) {
        const QString lcName = QString::fromLatin1(apRecord->mcName);
        // Only the type of this value matters: it hands the limit reads a variant of the kind the
        // editor works with, a double for a floating point attribute for instance. A limit that
        // cannot be read leaves its label empty.
        QVariant lcMin = valueFromEditor(apRecord);
        QVariant lcMax = lcMin;
        QVariant lcInc = lcMin;
        ui.labelMin->setText(mpCamera->getFeatureMin(lcName, lcMin) == 0 ? lcMin.toString() : QString());
        ui.labelMax->setText(mpCamera->getFeatureMax(lcName, lcMax) == 0 ? lcMax.toString() : QString());
        ui.labelInc->setText(mpCamera->getFeatureIncrement(lcName, lcInc) == 0 ? lcInc.toString() : QString());
    }
}

// The type of the result follows the attribute and not the text, and setFeature receives it as it
// is. Commands have no editor, so they yield a fixed 1, which is what Execute writes.
QVariant tcCameraControls::valueFromEditor(const tsAttribute* apRecord) const
{
    if (!apRecord)
        return QVariant();
    switch (apRecord->mnType) {
    case tcCameraBackend::eAttrF64: return ui.lineEditValue->text().toDouble();
    case tcCameraBackend::eAttrString: return ui.lineEditValue->text();
    case tcCameraBackend::eAttrEnum: return ui.comboBoxValue->currentData().toUInt();
    case tcCameraBackend::eAttrBool: return ui.pushButtonValue->isChecked();
    case tcCameraBackend::eAttrCommand: return int(1);
    case tcCameraBackend::eAttrU32: return ui.lineEditValue->text().toInt(nullptr, 10);
    // A 64-bit attribute is written as a 64-bit value.
    case tcCameraBackend::eAttrI64: return ui.lineEditValue->text().toLongLong(nullptr, 10);
    default: return QVariant();
    }
}

void tcCameraControls::showValue(const tsAttribute* apRecord, const QVariant& arValue)
{
    if (!apRecord) {
        ui.stackedWidget->setCurrentWidget(ui.pageBlank);
        return;
    }
    switch (apRecord->mnType) {
    case tcCameraBackend::eAttrI64:
        ui.lineEditValue->setText(QString::number(arValue.toLongLong()));
        break;
    case tcCameraBackend::eAttrU32:
    case tcCameraBackend::eAttrF64:
    case tcCameraBackend::eAttrString:
        ui.lineEditValue->setText(arValue.toString());
        break;
    case tcCameraBackend::eAttrEnum: {
        // A value not among the listed items leaves the selection as it was, since index -1 would
        // blank the box.
        const int lnIndex = ui.comboBoxValue->findData(arValue.toUInt());
        if (lnIndex >= 0)
            ui.comboBoxValue->setCurrentIndex(lnIndex);
        break;
    }
    case tcCameraBackend::eAttrBool:
        ui.pushButtonValue->setChecked(arValue.toBool());
        break;
    default:
        break;
    }
}

// Clears the last result and text first, so they are not taken for those of the new attribute. A
// leaf is then read at once; a branch gets the blank page and no read.
void tcCameraControls::on_treeWidgetAttrs_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    ui.lineEditRes->clear();
    ui.lineEditValue->clear();
    // Qt reports a null item when the current one goes away, such as when the tree is emptied.
    if (mvAttributes.empty() || !current)
        return;
    const int lnIndex = indexOf(current);
    if (lnIndex >= 0)
        showEditor(&mvAttributes[size_t(lnIndex)]);
    else
        showEditor(nullptr);
    // showEditor must have run by now: the Get slot reads the attribute it made current, and
    // showValue fills the page it prepared, including the items of the combo box.
    if (current->childCount() == 0)
        on_pushButtonGet_clicked();
}

// Reads the current attribute into its editor and reports the outcome in the result line. On
// failure the editor keeps its content, and only the message tells of the error. The tree column
// is not touched.
void tcCameraControls::on_pushButtonGet_clicked()
{
    QTreeWidgetItem* lpItem = ui.treeWidgetAttrs->currentItem();
    if (!lpItem || mvAttributes.empty() || !mpCamera)
        return;
    QString lcMessage = "No readable attribute selected";
    const tsAttribute* lpAttr = currentAttr();
    if (lpAttr && lpAttr->mbReadable) {
        if (indexOf(lpItem) < 0)
            return;
        QVariant lcValue;
        const int lnStatus = readStatus(*lpAttr, lcValue);
        if (lnStatus != 0) {
            lcMessage = QString("GET ") + lpAttr->mcName + ":" + mpCamera->errorText(lnStatus);
        } else {
            showValue(lpAttr, lcValue);
            lcMessage = QString("GET ") + lpAttr->mcName + ": OK";
        }
    }
    ui.lineEditRes->setText(lcMessage);
}

void tcCameraControls::on_pushButtonSet_clicked()
{
    if (!ui.treeWidgetAttrs->currentItem() || !mpCamera)
        return;
    // Checked here as well as through the disabled button, because the Execute slot calls this one
    // directly.
    if (!mbExpert) {
        qWarning() << "tcCameraControls::on_pushButtonSet_clicked: attribute writes need expert mode";
        return;
    }
    QString lcMessage = "No attribute selected";
    const tsAttribute* lpAttr = currentAttr();
    if (lpAttr) {
        const QString lcName = QString::fromLatin1(lpAttr->mcName);
        const int lnStatus = mpCamera->setFeature(lcName, valueFromEditor(lpAttr));
        // The message is complete before reenumerate runs, as that call may replace the list
        // lpAttr points into.
        lcMessage = lnStatus != 0 ? QString("SET ") + lcName + ":" + mpCamera->errorText(lnStatus)
                                  : QString("SET ") + lcName + ": OK";
    }
    ui.lineEditRes->setText(lcMessage);
    // Writing one attribute can change the value, limits or access of others, so the records and
    // the shown values are fetched again, even after a failed write.
    reenumerate();
}

// Takes the same path as Set, so a command gets the same expert check, message and refresh. The
// type test keeps it from writing some other attribute.
void tcCameraControls::on_pushButtonExe_clicked()
{
    const tsAttribute* lpAttr = currentAttr();
    if (lpAttr && lpAttr->mnType == tcCameraBackend::eAttrCommand)
        on_pushButtonSet_clicked();
}

// Renews the records but not the tree, so expanded branches and the selection stay as the user
// left them. The items keep their indices, which indexOf checks against the new length: with 40
// records left, an item of index 40 shows "----".
void tcCameraControls::reenumerate()
{
    if (!mpCamera || mvAttributes.empty())
        return;
    // Filled apart from mvAttributes, so a failed enumeration leaves the old records in use.
    std::vector<tsAttribute> lvRecords;
    if (tcCameraBackend::instance()->enumerateAttributes(mnEnumSession, mcRoot.toStdString(), mnVisibility, lvRecords) == 0)
        mvAttributes = std::move(lvRecords);
    if (mnCurrentAttr >= int(mvAttributes.size()))
        mnCurrentAttr = -1;
    refreshValues(QTreeWidgetItemIterator(ui.treeWidgetAttrs));
}

void tcCameraControls::on_pushButtonAcquire_clicked()
{
    if (!mpCamera)
        return;
    // A checkable button has already switched when clicked arrives, so its state is the wanted
    // one: checked means start.
    if (ui.pushButtonAcquire->isChecked())
        mpCamera->startAcquisition();
    else
        mpCamera->stopAcquisition();
    // A camera may lock or release attributes as the acquisition starts or stops, so their records
    // are read again.
    reenumerate();
}

// Reads each attribute afresh instead of copying the tree, whose collapsed branches may have no
// values yet. Unreadable attributes are left out; other failures get a line of their own and the
// report goes on.
void tcCameraControls::on_pushButtonReport_clicked()
{
    if (!mpCamera || mvAttributes.empty())
        return;
    QString lcText = QDateTime::currentDateTime().toString(Qt::TextDate) + "\n" + mpCamera->statusText() + "\n"
                   + "Attributes:\n-----------\n";
    for (const tsAttribute& lrAttr : mvAttributes) {
        QVariant lcValue;
        const int lnStatus = readStatus(lrAttr, lcValue);
        if (lnStatus == cnNotReadable) {
            qDebug() << QString("%1:<unreadable>").arg(lrAttr.mcName);
            continue;
        }
        if (lnStatus != 0) {
            // Both texts go into one arg call, so a percent sign followed by a digit in the name
            // is not taken for a place marker.
            lcText += QString("%1: Error %2\n").arg(lrAttr.mcName, mpCamera->errorText(lnStatus));
            continue;
        }
        lcText += QString(lrAttr.mcName) + ": " + valueText(lrAttr, lcValue) + "\n";
    }
    tcTextReport::show(this, "Camera attribute Report", lcText);
}

// This is where values first appear after the tree is built, which spares reading the whole camera
// when the window opens.
void tcCameraControls::on_treeWidgetAttrs_itemExpanded(QTreeWidgetItem* item)
{
    refreshValues(QTreeWidgetItemIterator(item));
}
