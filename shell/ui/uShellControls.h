#pragma once
// The shell's own owner-drawn controls: page switcher, the calendar's empty-state panel, the
// service bar position choice, the workspace toolbar buttons, account and calendar rows, the
// sidebar's service buttons with their unread badges, and the catalogue's provider cards. Each
// draws itself completely in the light or the dark palette.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

// Selects the palette of the position choice, toolbar buttons, rows, sidebar buttons and cards.
extern bool SidebarUsesDarkTheme;

class TLumivanePage;

class TLumivanePageControl : public QWidget {
    Q_OBJECT
public:
    explicit TLumivanePageControl(QWidget* parent = nullptr);
    TLumivanePage* ActivePage() const { return FActivePage; }
    void SetActivePage(TLumivanePage* Page);

private:
    TLumivanePage* FActivePage = nullptr;
};

class TLumivanePage : public QWidget {
    Q_OBJECT
public:
    explicit TLumivanePage(QWidget* parent = nullptr);
    // The page fills the page control; it is shown only through SetActivePage.
    void SetPageControl(TLumivanePageControl* PageControl);
};

class TComboWelcomePanel : public QWidget {
    Q_OBJECT
public:
    explicit TComboWelcomePanel(QWidget* parent = nullptr);
    QPushButton* AddButton() const { return FButton; }
    void SetDarkMode(bool Value);
    bool DarkMode() const { return FDark; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool FDark = false;
    QPushButton* FButton;
};

class TSettingsPositionChoice : public QWidget {
    Q_OBJECT
public:
    explicit TSettingsPositionChoice(QWidget* parent = nullptr);
    int ItemIndex() const { return FItemIndex; }
    // Accepted only for 0..3 and a different value; raises no Click.
    void SetItemIndex(int Value);

signals:
    // A change made by mouse or keyboard.
    void Click();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    int FItemIndex = 0;
};

// Tag 1 Agenda, 2 Downloads, 3 Tasks.
class TWorkspaceActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TWorkspaceActionButton(int Tag, QWidget* parent = nullptr);
    int Tag() const { return FTag; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int FTag;
};

class TAccountRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit TAccountRow(QWidget* parent = nullptr);
    void LoadIcon(const QString& FileName);

    bool CalendarMode = false;
    bool CalendarVisible = false;
    QString CalendarDetail;
    QColor CalendarColor = QColor(0x34, 0x88, 0xd8);

signals:
    // A drag of the row by its handle began (account mode only).
    void DragStarted();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool OnHandle(const QPoint& p) const;
    QImage FLeft, FMiddle, FRight, FIcon;
    bool FIconFailed = false;
    bool FDragArmed = false;
    QPoint FPressPos;
};

class TSidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSidebarButton(QWidget* parent = nullptr);

    void SetGlyph(const QImage& Glyph);
    const QImage& Glyph() const { return FGlyph; }
    // The icon of FIconFile as just read at `Size` pixels: a paint at that size draws it without
    // reading the file again.
    void SetScaledIcon(const QImage& Icon, int Size);
    // Renders the count pill for width W; kept until the width changes.
    void PrepareBadge(int W);
    const QImage& BadgeImage() const { return FBadgeImage; }

    QString FIconFile;
    int FIconSize = 0;
    int32_t UnreadCount = -1;
    bool ShowUnreadCount = true;
    bool DotIndicator = false;
    int32_t MediaCaptureState = 0;
    // The icon file could not be read: the button shows the name's first two letters.
    bool FIconFailed = false;

protected:
    void paintEvent(QPaintEvent*) override;
    // The hint is the service's name: shown as the text it is, even when it looks like markup.
    bool event(QEvent* e) override;

private:
    QImage FGlyph, FBadgeImage, FScaledIcon, FDotImage;
};

class TServiceCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit TServiceCard(QWidget* parent = nullptr);
    void SetGlyph(const QImage& Glyph) { FGlyph = Glyph; update(); }
    const QImage& Glyph() const { return FGlyph; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FGlyph, FBackground;
};

// The count pill: a W x 18 anti-aliased stadium in (224, 52, 52), 16-bit alpha from 8 x 8
// samples per pixel.
QImage RenderBadgePill(int W);

// The position 0..31 of Id in ProviderIds, compared exactly; -1 when it names no provider.
int ProviderIndex(const std::string& Id);

// The expanded path of "<assets>/services/" + Name, through ResolveIconFile.
QString IconFilename(const QString& Name);

// Loads FileName at 50 px into the button's glyph when the file exists; a sidebar button also
// remembers the file so that it reloads the icon at its drawn size.
void SetButtonIcon(QAbstractButton* Button, const QString& FileName);
