#pragma once
// The view's modal question whether a page may use the camera or the microphone: a fixed
// 510 x 245 dialog in "Lato" whose texts come from the permission rules (shown as plain text).
// "Deny" is the default and the Escape button; only "Allow" accepts.
#include "uMediaPermissions.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TMediaPermissionDialog : public QDialog {
    Q_OBJECT
public:
    TMediaPermissionDialog(const TMediaPromptText& text, QWidget* parent);

    QLabel* Heading() const { return heading_; }
    QLabel* ServiceLabel() const { return service_; }
    QLabel* SiteLabel() const { return site_; }
    QLabel* EmbeddingLabel() const { return embedding_; }
    QPushButton* AllowButton() const { return allow_; }
    QPushButton* DenyButton() const { return deny_; }

private:
    QLabel* heading_ = nullptr;
    QLabel* service_ = nullptr;
    QLabel* site_ = nullptr;
    QLabel* embedding_ = nullptr;
    QPushButton* allow_ = nullptr;
    QPushButton* deny_ = nullptr;
};
