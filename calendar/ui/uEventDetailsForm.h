#pragma once
// The details of an event: the read-only details dialog of an event of a connected calendar
// (time, participants, location, meeting, calendar, status, reminders, attachments, the
// description as sanitised rich text and the links, with answer buttons, Edit, Delete and
// Close) and the small dialog of an event of a local calendar.
//
// Every text from the provider is shown as plain text, except the description, which only
// reaches its panel through the sanitiser of uCalendarRichText. The panel never follows a link
// nor loads anything; a clicked link, from the panel or from a link line, is checked again and
// handed to the system browser.
#include "uEventEditorDialog.h"
// moc cannot read the C++20 standard headers the calendar's types bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "uComboCalendarRecords.h"
#endif

#include <QLabel>
#include <QTextBrowser>

#include <cstdint>
#include <functional>
#include <string>

class QScrollArea;

// The modal results of the details dialogs: Edit, Delete, Close, and the three answers. Closed
// any other way, a dialog ends with 0 (nothing to do).
inline constexpr int ModalResultEdit = 6;
inline constexpr int ModalResultDelete = 7;
inline constexpr int ModalResultClose = 2;
inline constexpr int ModalResultAccept = 201;
inline constexpr int ModalResultTentative = 202;
inline constexpr int ModalResultDecline = 203;

// A word-wrapped plain-text label that knows the height its text needs.
class TMeasuredLabel : public QLabel {
    Q_OBJECT
public:
    TMeasuredLabel(const QString& Text, QWidget* Parent);
    // The height of the text wrapped to AWidth pixels; at least the font size + 5.
    int WrappedHeight(int AWidth) const;
};

// An address shown as an underlined link line; a click reports it.
class TCalendarLinkLabel : public TMeasuredLabel {
    Q_OBJECT
public:
    using TMeasuredLabel::TMeasuredLabel;
    std::function<void(const QString&)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// The panel of the sanitised description: links are reported (anchorClicked), never followed,
// and no resource is ever loaded, whatever the document names: its document refuses images,
// style sheets and data: or file: addresses alike instead of reading them itself.
class TCalendarDescriptionView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TCalendarDescriptionView(QWidget* Parent);
    // How many resources the document asked for (all of them refused).
    int RefusedResources() const;
};

// Opens an address the user clicked; raises with the user's sentence when it cannot.
using TCalendarLinkOpener = std::function<void(const std::string& URL)>;

class TEventDetailsForm : public TEventEditorDialog {
    Q_OBJECT
public:
    // The dialog for Event of the calendar named CalendarName; OpenLink opens clicked links
    // (the system browser unless a test gives another).
    TEventDetailsForm(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName, bool DarkMode,
                      TCalendarLinkOpener OpenLink = {});

    QScrollArea* Scroll() const { return FScroll; }
    QWidget* Content() const { return FContent; }
    // The description panel, or null when the event has no description.
    TCalendarDescriptionView* Description() const { return FDescription; }

private:
    QLabel* AddText(const QString& Value, int FontSize, bool Bold, const QColor& Colour, int Left);
    void Section(const QString& Heading, const QString& Value);
    void Heading(const QString& Text);
    void AddLink(const std::string& URL);
    void AddParticipants(const std::string& JSON);
    void AddAttachments(const std::string& JSON);
    void AddDescription(const std::string& HTML, const std::string& PlainText);
    void AddLinks(const TComboEvent& Event);
    void LinkClicked(const QString& URL);

    QScrollArea* FScroll = nullptr;
    QWidget* FContent = nullptr;
    TCalendarDescriptionView* FDescription = nullptr;
    QColor FText;
    QColor FBack;
    int32_t FTop = 20;
    TCalendarLinkOpener FOpenLink;
};

// The "When" text of the details: the day, "All day" (and its last day when it lasts longer)
// or the times with "Your time zone" and the original zone, and "Repeating event".
QString EventWhenText(const TComboEvent& Event);

// Shows the details dialog of a connected calendar's event modally; its result.
int ShowRemoteEventDialog(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName, bool DarkMode);

// Shows the small dialog of a local calendar's event modally; its result.
int ShowLocalEventDialog(QWidget* AOwner, const TComboEvent& Event, const QString& CalendarName,
                         const TCalendarPalette& Palette, bool DarkMode);
