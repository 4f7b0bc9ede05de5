/*
 * Fills a drop-down with the device types that FCom reports and prints the FCL names of the chosen
 * type's attributes into a read-only text box. The constructor loads the types once; a search
 * walks the attributes with one First call and then Next calls. FCom is not deleted here and has
 * to stay valid for as long as searches can run.
 */
#include "ventiq/wizard/TolvaFCLAttribute.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/types/MarlunRecords.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/UpTools.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tf_fclattribute::Tf_fclattribute(QWidget *owner, IruvoMarlun *com)
    : QDialog(owner)
    , FCom(com)
{
    setObjectName(QStringLiteral("f_fclattribute"));
    setWindowTitle(tr("FCL Attribute"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    cb_geraet = new QComboBox(this);
    b_suche = new QPushButton(tr("Search"), this);
    top->addWidget(cb_geraet, 1);
    top->addWidget(b_suche);
    v->addLayout(top);
    FAttribute = new QPlainTextEdit(this);
    FAttribute->setReadOnly(true);
    FAttribute->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(FAttribute, 1);
    resize(420, 480);
    connect(b_suche, &QPushButton::clicked, this, [this] {
        // Errors are shown here because an exception must not pass through Qt's event dispatch.
        try {
            b_sucheClick();
        } catch (const std::exception &e) {
            Log()->SendException(QStringLiteral("TolvaFCLAttribute"), QStringLiteral("Suche"), e);
            MessageBoxes::Error(QString::fromUtf8(e.what()));
        }
    });
    int32_t n = 0;
    OleCheck(FCom->GetDeviceTypeCount(n), "GetDeviceTypeCount");
    // Device types are numbered from 1: n = 3 reads 1, 2 and 3.
    for (int32_t i = 1; i <= n; ++i) {
        DeviceTypeEntry t;
        OleCheck(FCom->GetDeviceType(i, t), "GetDeviceType");
        cb_geraet->addItem(DeviceTypeText(t.DeviceTypeName), t.ID);
    }
    // Qt makes the first item added to an empty combo box current; this undoes it, so a search
    // needs a deliberate choice.
    cb_geraet->setCurrentIndex(-1);
}

void Tf_fclattribute::b_sucheClick()
{
    FAttribute->clear();
    if (cb_geraet->currentIndex() < 0)
        return;
    AttributEntry a;
    OleCheck(FCom->GetAttributeDetailsFirst(cb_geraet->currentData().toInt(), -1, a), "GetAttributeDetailsFirst");
    // The ID -1 marks the end of the list, also when the first call finds nothing.
    while (a.attributID != -1) {
        FAttribute->appendPlainText(a.FCLName);
        // A fresh record keeps fields of the previous attribute out of the next one.
        a = AttributEntry();
        OleCheck(FCom->GetAttributeDetailsNext(a), "GetAttributeDetailsNext");
    }
}
