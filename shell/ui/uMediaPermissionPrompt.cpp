/*
 * Lays out the permission dialog from ready-made texts and reports the decision as the ordinary
 * QDialog result: accepted for Allow, rejected for anything else.
 */
#include "uMediaPermissionPrompt.h"

#include "uFonts.h"
#include "uUserErrors.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// The parent owns the label. Without wrapping, text wider than the rectangle is cut off at its
// edge.
QLabel* MakeLabel(QWidget* parent, const std::string& text, const QRect& geometry, bool wrap)
{
    auto* label = new QLabel(parent);
    // Origins and account names come from outside: never markup, never mnemonics.
    label->setTextFormat(Qt::PlainText);
    label->setText(ToQ(text));
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

} // namespace

TMediaPermissionDialog::TMediaPermissionDialog(const TMediaPromptText& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQ(text.Caption));
    setFont(QFont(QString::fromLatin1(LumivaneFontName)));
    // Keeps the flags QDialog has already set, marks the size as fixed and takes the question-mark
    // button off the title bar.
    setWindowFlags((windowFlags() | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(510, 245);
    setModal(true);

    heading_ = MakeLabel(this, text.Heading, QRect(22, 18, 465, 26), false);
    QFont bold = font();
    bold.setPointSize(14);
    bold.setBold(true);
    heading_->setFont(bold);
    service_ = MakeLabel(this, text.Service, QRect(24, 55, 460, 26), false);
    site_ = MakeLabel(this, text.Site, QRect(24, 83, 460, 63), true);
    embedding_ = MakeLabel(this, text.Embedding, QRect(24, 151, 460, 37), true);

    deny_ = new QPushButton(QStringLiteral("Deny"), this);
    deny_->setGeometry(270, 201, 100, 32);
    allow_ = new QPushButton(QStringLiteral("Allow"), this);
    allow_->setGeometry(378, 201, 108, 32);
    // Enter must not grant a device: Deny is the default, and Escape denies too.
    allow_->setAutoDefault(false);
    deny_->setDefault(true);
    connect(deny_, &QPushButton::clicked, this, &QDialog::reject);
    connect(allow_, &QPushButton::clicked, this, &QDialog::accept);

    // Centres on the parent's screen, or on the primary one when there is no parent. With an
    // available area of 1920 x 1040 at the origin the centre is (959, 519), and subtracting (255,
    // 122) puts the corner at (704, 397).
    if (QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}
