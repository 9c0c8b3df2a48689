/*
 * Shows a CamLink's four texts in a small grid and keeps them in step with it. The constructor
 * copies the link's current texts, then each of the link's change signals rewrites its own field.
 * Only the user's typing in the TX box flows back to the link.
 */
#include "station/windows/CamLinkView.h"

#include "camera/CamLink.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

void showText(QLineEdit* box, const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and clears the undo history, so writing back
    // an echo of the text just typed would disturb the user's edit.
    if (box->text() != text)
        box->setText(text);
}

} // namespace

CamLinkView::CamLinkView(CamLink& link, QWidget* parent) : QWidget(parent), m_link(link)
{
    Label13 = new QLabel(QStringLiteral("TX"), this);
    TxtSendDat = new QLineEdit(this);
    // The TX box takes no more characters than the link accepts as a command.
    TxtSendDat->setMaxLength(CamLink::MaxCommandDigits);
    Label14 = new QLabel(QStringLiteral("RX"), this);
    TxtRcvDat = new QLineEdit(this);
    TxtRcvDat->setReadOnly(true);
    Label17 = new QLabel(QStringLiteral("Byte"), this);
    TxtByte = new QLineEdit(this);
    TxtByte->setReadOnly(true);
    TxtByte->setMaximumWidth(48);
    // The initial caption stays until the link writes its first status.
    LblStatus = new QLabel(QStringLiteral("通信Status"), this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Label13, 0, 0);
    grid->addWidget(TxtSendDat, 0, 1);
    grid->addWidget(Label17, 0, 2);
    grid->addWidget(TxtByte, 0, 3);
    grid->addWidget(Label14, 1, 0);
    grid->addWidget(TxtRcvDat, 1, 1, 1, 3);
    grid->addWidget(LblStatus, 2, 0, 1, 4);

    showText(TxtSendDat, m_link.TxtSendDat());
    showText(TxtRcvDat, m_link.TxtRcvDat());
    showText(TxtByte, m_link.TxtByte());
    if (!m_link.LblStatus().isEmpty())
        LblStatus->setText(m_link.LblStatus());

    // Each connection has its field as context, so it ends when that field is destroyed.
    connect(&m_link, &CamLink::TxtSendDatChanged, TxtSendDat,
            [this](const QString& text) { showText(TxtSendDat, text); });
    connect(&m_link, &CamLink::TxtRcvDatChanged, TxtRcvDat,
            [this](const QString& text) { showText(TxtRcvDat, text); });
    connect(&m_link, &CamLink::TxtByteChanged, TxtByte,
            [this](const QString& text) { showText(TxtByte, text); });
    connect(&m_link, &CamLink::LblStatusChanged, LblStatus, &QLabel::setText);
    // textEdited fires only for the user's typing, not for setText, so the link's echo of the new
    // text cannot loop back.
    connect(TxtSendDat, &QLineEdit::textEdited, &m_link, &CamLink::setTxtSendDat);
}
