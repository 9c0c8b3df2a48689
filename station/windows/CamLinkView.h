#pragma once

#include <QWidget>

class CamLink;
class QLabel;
class QLineEdit;

// The link's display fields as a camera window shows them: the send box
// (TX), the receive box (RX), the byte count and the status label. It follows
// the link's texts, and an edit of the send box goes to the link.
class CamLinkView : public QWidget
{
    Q_OBJECT

public:
    explicit CamLinkView(CamLink& link, QWidget* parent = nullptr);

    QLabel* Label13 = nullptr;
    QLineEdit* TxtSendDat = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* TxtRcvDat = nullptr;
    QLabel* Label17 = nullptr;
    QLineEdit* TxtByte = nullptr;
    QLabel* LblStatus = nullptr;

private:
    CamLink& m_link;
};
