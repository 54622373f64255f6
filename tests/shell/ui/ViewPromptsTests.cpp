// The view's own permission prompt, and the program's dialogs where nobody could answer them.
#include "uMediaPermissionPrompt.h"
#include "uViewPrompts.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(ViewPrompts, PermissionPromptShowsItsTextsAsPlainTextAndDeniesByDefault)
{
    TMediaPromptText text = MediaPromptText(3, "<b>Team</b> & co", "https://meet.example", "https://mail.example/x");
    TMediaPermissionDialog dialog(text, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Camera and microphone access"));
    EXPECT_EQ(dialog.size(), QSize(510, 245));
    EXPECT_EQ(dialog.Heading()->text(), QStringLiteral("Allow access to your camera and microphone?"));
    EXPECT_EQ(dialog.Heading()->geometry(), QRect(22, 18, 465, 26));
    EXPECT_TRUE(dialog.Heading()->font().bold());
    for (QLabel* l : {dialog.Heading(), dialog.ServiceLabel(), dialog.SiteLabel(), dialog.EmbeddingLabel()})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.ServiceLabel()->text(), QStringLiteral("Service: <b>Team</b> & co"));
    EXPECT_EQ(dialog.SiteLabel()->geometry(), QRect(24, 83, 460, 63));
    EXPECT_TRUE(dialog.SiteLabel()->wordWrap());
    EXPECT_EQ(dialog.EmbeddingLabel()->text(), QStringLiteral("The request is embedded in https://mail.example."));
    EXPECT_EQ(dialog.DenyButton()->geometry(), QRect(270, 201, 100, 32));
    EXPECT_EQ(dialog.AllowButton()->geometry(), QRect(378, 201, 108, 32));
    EXPECT_TRUE(dialog.DenyButton()->isDefault()) << "Enter must not grant a device";

    // -1 is neither Rejected (0) nor Accepted (1), so a finished signal that never comes fails the
    // first check.
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(result, QDialog::Rejected);
    // The same dialog is opened again with result still at Rejected, so Accepted can only come
    // from the click.
    dialog.open();
    dialog.AllowButton()->click();
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST(ViewPrompts, WhereNobodyCouldAnswerTheProgramsDialogsCancelAtOnce)
{
    // The tests run offscreen: a real dialog there would wait for ever.
    const auto prompts = DefaultViewPrompts();
    // Each variable starts as the opposite of a cancelled answer, so a callback that is never
    // called fails its check. No event loop runs between the calls and the checks, so the
    // callbacks must have run before the Ask functions return. They also capture these locals by
    // reference, and a later call would find them gone.
    std::string saved = "unset";
    std::vector<std::string> files{"unset"};
    bool allowed = true;
    prompts->AskSaveDownload(nullptr, {"/tmp/", "a.bin"}, [&](const std::string& p) { saved = p; });
    prompts->AskChooseFiles(nullptr, {"Choose files", true}, [&](const std::vector<std::string>& f) { files = f; });
    prompts->AskMediaPermission(nullptr, MediaPromptText(2, "x", "https://a.example", "https://a.example/"),
                                [&](bool a) { allowed = a; });
    EXPECT_EQ(saved, "");
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(allowed);
}
