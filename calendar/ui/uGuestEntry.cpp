/*
 * Runs the guest field of an event form together with its suggestion list and the two online
 * meeting boxes. A text change starts a pause timer; when it fires, the view's OnGuestLookup
 * signal carries the query out, and AcceptGuestSuggestions takes the answer back and fills the
 * list. The view's FGuestRequest counter ties the two ends together: text changes and choices
 * raise it, so an answer to older text no longer matches. FGuestEmails runs parallel to the list
 * rows and is read both when a row is chosen and when it is drawn. The chosen calendar row decides
 * whether guests and meetings are offered.
 */
#include "uGuestEntry.h"

#include "uCalendarControls.h"
#include "uComboCalendarView.h"
#include "uGuestSuggestions.h"
#include "uUserErrors.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int LookupPauseMs = 400;

const QString SeparateAddresses = QStringLiteral("Separate addresses with commas.");

// GuestTileColorIndex picks from these unchecked, so its result must stay within 0 to 4.
const QColor TileColors[5] = {QColor(132, 208, 218), QColor(134, 207, 174), QColor(164, 200, 226),
                              QColor(225, 187, 196), QColor(223, 213, 180)};

bool IsGoogle(const std::string& Id)
{
    return IsGoogleCalendar(Id);
}

bool IsConnected(const std::string& Id)
{
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
    return IsGoogleCalendar(Id) || IsMicrosoftCalendar(Id) || Id.rfind(CalDAVCalendarIdPrefix, 0) == 0;
}

// Mixes in sixteenths: K runs from 0 (all Back) to 16 (all Tile), and the added 8 rounds to
// nearest. With Tile 132, Back 255 and K 8, the sum is (1056 + 2040 + 8) / 16 = 194.
QColor BlendChannel(const QColor& Tile, const QColor& Back, int K)
{
    const auto Mix = [K](int T, int B) { return (T * K + B * (16 - K) + 8) / 16; };
    return QColor(Mix(Tile.red(), Back.red()), Mix(Tile.green(), Back.green()), Mix(Tile.blue(), Back.blue()));
}

// Text on one line at (X, Y) inside Clip, cut with an ellipsis.
void DrawRowText(QPainter& P, const QRect& Clip, int X, int Y, const QString& Text)
{
    if (Clip.isEmpty())
        return;
    P.save();
    P.setClipRect(Clip);
    // QRect's right and bottom are the last pixels inside, hence the + 1 to get the full remaining
    // width and height.
    const QRect Line(X, Y, Clip.right() + 1 - X, Clip.bottom() + 1 - Y);
    P.drawText(Line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               P.fontMetrics().elidedText(Text, Qt::ElideRight, Line.width()));
    P.restore();
}

} // namespace

// CalendarIds and Warnings are indexed by the row of the calendar choice, so they must be in the
// same order as its rows. Input, Suggestions and the two boxes may be null; the wiring for a
// missing one is skipped.
TGuestEntry::TGuestEntry(TComboCalendarView& View, QObject* Owner, const TControls& Controls,
                         std::vector<std::string> CalendarIds, std::vector<std::string> Warnings, bool ZoomAvailable)
    : QObject(Owner),
      FView(View),
      FControls(Controls),
      FGuestCalendarIds(std::move(CalendarIds)),
      FGuestWarnings(std::move(Warnings)),
      FZoomAvailable(ZoomAvailable)
{
    FGuestTimer = new QTimer(this);
    FGuestTimer->setSingleShot(true);
    FGuestTimer->setInterval(LookupPauseMs);
    connect(FGuestTimer, &QTimer::timeout, this, [this] { GuardedTick("Lumivane calendar: ", [&] { GuestLookupTimer(); }); });
    if (FControls.Input) {
        connect(FControls.Input, &QLineEdit::textChanged, this,
                [this] { GuardedTick("Lumivane calendar: ", [&] { GuestInputChanged(); }); });
        FControls.Input->installEventFilter(this);
    }
    if (TCalendarSuggestionList* List = FControls.Suggestions) {
        // setItemDelegate does not take ownership; the delegate is freed because List is its
        // parent.
        List->setItemDelegate(new TGuestSuggestionDelegate(List, FGuestEmails));
        List->setUniformItemSizes(true);
        List->setSelectionMode(QAbstractItemView::SingleSelection);
        List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Only a click takes a row: arrow keys move the selection without choosing.
        connect(List, &QListWidget::itemClicked, this,
                [this] { GuardedTick("Lumivane calendar: ", [&] { GuestSuggestionSelected(); }); });
        List->installEventFilter(this);
        List->hide();
    }
    for (QCheckBox* Box : {FControls.Conference, FControls.Zoom})
        if (Box)
            connect(Box, &QCheckBox::toggled, this,
                    [this, Box] { GuardedTick("Lumivane calendar: ", [&] { ConferenceChoiceChanged(Box); }); });
}

// isHidden reports an explicit hide, unlike isVisible, which is also false while the parent window
// is not yet shown. UpdateGuestAvailability hides the field for a calendar with a warning, and
// that stops lookups here.
bool TGuestEntry::FieldUsable() const
{
    return FControls.Input && !FControls.Input->isHidden() && FControls.Input->isEnabled();
}

// Needs a non-null Input; callers test that first.
bool TGuestEntry::CaretAtEnd() const
{
    return FControls.Input->cursorPosition() == FControls.Input->text().length();
}

void TGuestEntry::HideSuggestions()
{
    if (FControls.Suggestions)
        FControls.Suggestions->hide();
}

void TGuestEntry::SetHelp(const QString& Text)
{
    if (FControls.Help)
        FControls.Help->setText(Text);
}

void TGuestEntry::Stop()
{
    FGuestTimer->stop();
}

void TGuestEntry::GuestInputChanged()
{
    // FGuestUpdating is set while GuestSuggestionSelected writes the field, so a chosen address
    // does not start a lookup of its own.
    if (FGuestUpdating || !FControls.Input)
        return;
    // Raised even when no lookup follows, so that an answer still under way for the former text is
    // dropped.
    ++FView.FGuestRequest;
    // Stopping and restarting on each change sends one lookup after typing rests: changes at 0,
    // 200 and 300 ms give a single lookup at 700 ms.
    FGuestTimer->stop();
    HideSuggestions();
    SetHelp(SeparateAddresses);
    const bool Asked = FView.isSignalConnected(QMetaMethod::fromSignal(&TComboCalendarView::OnGuestLookup));
    if (FieldUsable() && GuestQueryWanted(CurrentGuestQuery(FromQ(FControls.Input->text()))) && Asked)
        FGuestTimer->start();
}

void TGuestEntry::GuestLookupTimer()
{
    FGuestTimer->stop();
    // The conditions are tested again because the field, the caret or the calendar may have
    // changed during the pause. The query is worked out from the whole text without the caret
    // position, so a caret moved back into the text drops the lookup.
    if (!FControls.Input || !FControls.Calendar || !FieldUsable() || !CaretAtEnd())
        return;
    const int Row = FControls.Calendar->currentIndex();
    if (Row < 0 || static_cast<size_t>(Row) >= FGuestCalendarIds.size())
        return;
    const std::string Query = CurrentGuestQuery(FromQ(FControls.Input->text()));
    if (!GuestQueryWanted(Query))
        return;
    // The counter is sent as it stands, not raised, so a repeat after a busy answer keeps the same
    // number.
    emit FView.OnGuestLookup(ToQ(FGuestCalendarIds[static_cast<size_t>(Row)]), ToQ(Query), FView.FGuestRequest);
}

void TGuestEntry::AcceptGuestSuggestions(int32_t Request, const std::string& Payload)
{
    TCalendarSuggestionList* List = FControls.Suggestions;
    // An answer counts only for the latest request; any later edit or choice has moved the counter
    // on.
    if (!FControls.Input || !List || !FieldUsable() || Request != FView.FGuestRequest)
        return;
    if (!CaretAtEnd()) {
        HideSuggestions();
        return;
    }
    try {
        const TGuestSuggestionAnswer Answer = ReadGuestSuggestionAnswer(Payload);
        switch (Answer.Kind) {
        case TGuestSuggestionAnswer::gaInvalid:
            HideSuggestions();
            return;
        // Leaves the list and the help text as they are, unlike an invalid answer, which hides the
        // list.
        case TGuestSuggestionAnswer::gaIgnored:
            return;
        case TGuestSuggestionAnswer::gaBusy:
            // The same request is asked again after the pause.
            FGuestTimer->start();
            return;
        case TGuestSuggestionAnswer::gaUnavailable:
            SetHelp(QStringLiteral("Contact suggestions are unavailable. Check the mail service."));
            HideSuggestions();
            return;
        case TGuestSuggestionAnswer::gaContacts:
            break;
        }
        // Painting is held back while the rows and FGuestEmails are being refilled and do not
        // match. The catch block turns it on again, since an exception can leave this stretch
        // early.
        List->setUpdatesEnabled(false);
        List->clear();
        FGuestEmails.clear();
        for (const TGuestSuggestion& Row : Answer.Rows) {
            FGuestEmails.push_back(Row.Email);
            // Rows are drawn as text by the delegate; the page's label never becomes markup.
            List->addItem(ToQ(Row.Label));
        }
        List->setUpdatesEnabled(true);
        const int Rows = List->count();
        // At most three rows show at once: one row gives one row height plus 2, five rows give
        // three row heights plus 2 and the rest is reached by scrolling.
        List->resize(List->width(), std::min(Rows, 3) * GuestSuggestionRowHeight + 2);
        List->setVisible(Rows > 0);
        if (Rows > 0)
            List->raise();
    } catch (const std::exception&) {
        List->setUpdatesEnabled(true);
        HideSuggestions();
    }
}

// Reached by a click on a row and by Enter in the list. currentRow is -1 when nothing is selected,
// and then the text stays untouched.
void TGuestEntry::GuestSuggestionSelected()
{
    TCalendarSuggestionList* List = FControls.Suggestions;
    if (!FControls.Input || !List)
        return;
    const int Row = List->currentRow();
    if (Row < 0 || static_cast<size_t>(Row) >= FGuestEmails.size())
        return;
    const std::string Text =
        GuestTextWithSuggestion(FromQ(FControls.Input->text()), FGuestEmails[static_cast<size_t>(Row)]);
    // setText emits textChanged before it returns, so the flag has to enclose exactly this call.
    FGuestUpdating = true;
    FControls.Input->setText(ToQ(Text));
    FGuestUpdating = false;
    // GuestInputChanged returned early for this change, so its work is done here: old answers are
    // made stale, a waiting lookup is cancelled and the list is closed.
    ++FView.FGuestRequest;
    FGuestTimer->stop();
    HideSuggestions();
    FControls.Input->setCursorPosition(FControls.Input->text().length());
    // With this focus reason QLineEdit does not select its whole text, as it would for Tab, so
    // further typing adds to the guests instead of replacing them.
    FControls.Input->setFocus(Qt::OtherFocusReason);
}

void TGuestEntry::UpdateGuestAvailability()
{
    if (!FControls.Calendar)
        return;
    const int Row = FControls.Calendar->currentIndex();
    // A row must exist in both lists; otherwise the controls keep their previous state.
    if (Row < 0 || static_cast<size_t>(Row) >= FGuestCalendarIds.size() || static_cast<size_t>(Row) >= FGuestWarnings.size())
        return;
    const std::string& Id = FGuestCalendarIds[static_cast<size_t>(Row)];
    if (QCheckBox* Box = FControls.Conference) {
        const bool Available = IsGoogle(Id) || IsMicrosoftCalendar(Id);
        Box->setEnabled(Available);
        Box->setText(IsGoogle(Id)               ? QStringLiteral("Add Google Meet")
                     : IsMicrosoftCalendar(Id) ? QStringLiteral("Add Microsoft Teams meeting")
                                               : QStringLiteral("Online meeting available for Google and Microsoft calendars"));
        // A disabled box keeps its tick, so it is cleared to stop a meeting from carrying over to
        // a calendar that cannot hold it.
        if (!Available)
            Box->setChecked(false);
    }
    if (QCheckBox* Box = FControls.Zoom) {
        // Zoom reaches further than the box above: a CalDAV calendar gets no Meet or Teams choice
        // but can still have Zoom when FZoomAvailable is set.
        const bool Available = FZoomAvailable && IsConnected(Id);
        Box->setEnabled(Available);
        if (!Available)
            Box->setChecked(false);
    }
    // An empty warning means guests are allowed. Otherwise the warning is shown in place of the
    // field, its label and its help; the text already typed stays in the hidden field.
    const std::string& Warning = FGuestWarnings[static_cast<size_t>(Row)];
    const bool Allowed = Warning.empty();
    for (QWidget* W : {static_cast<QWidget*>(FControls.Input), static_cast<QWidget*>(FControls.Label),
                       static_cast<QWidget*>(FControls.Help)})
        if (W)
            W->setVisible(Allowed);
    if (FControls.Warning) {
        FControls.Warning->setText(ToQ(Warning));
        FControls.Warning->setVisible(!Allowed);
    }
    if (!Allowed)
        HideSuggestions();
}

// Lets at most one of the two boxes be ticked; both may be off. Unticking the other box calls this
// handler again, which returns at the first test, so the two do not loop.
void TGuestEntry::ConferenceChoiceChanged(QCheckBox* Sender)
{
    if (!Sender || !Sender->isChecked())
        return;
    QCheckBox* Other = Sender == FControls.Conference ? FControls.Zoom : FControls.Conference;
    if (Other)
        Other->setChecked(false);
}

// Returning true swallows the key. Other keys go on to the widget, so arrows within the list and
// normal typing work as usual.
bool TGuestEntry::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QObject::eventFilter(Watched, Event);
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    TCalendarSuggestionList* List = FControls.Suggestions;
    bool Handled = false;
    GuardedTick("Lumivane calendar: ", [&] {
        const bool ListShown = List && !List->isHidden();
        if (Watched == FControls.Input) {
            if (Key == Qt::Key_Down && ListShown && List->count() > 0) {
                List->setCurrentRow(0);
                List->setFocus(Qt::OtherFocusReason);
                Handled = true;
            } else if (Key == Qt::Key_Escape && ListShown) {
                HideSuggestions();
                // If passed on, Escape would travel up to the dialog and close it; here it closes
                // just the list.
                Handled = true;
            }
        } else if (Watched == List) {
            if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                GuestSuggestionSelected();
                // Swallowed so that Enter takes the suggestion without also pressing a default
                // button of the dialog.
                Handled = true;
            } else if (Key == Qt::Key_Escape) {
                HideSuggestions();
                if (FControls.Input)
                    FControls.Input->setFocus(Qt::OtherFocusReason);
                Handled = true;
            }
        }
    });
    return Handled || QObject::eventFilter(Watched, Event);
}

// ---- Suggestion rows ----

TGuestSuggestionDelegate::TGuestSuggestionDelegate(TCalendarSuggestionList* List, const std::vector<std::string>& Emails)
    : QStyledItemDelegate(List), FList(List), FEmails(Emails)
{
}

QSize TGuestSuggestionDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // The fixed height is what the list's uniform item sizes and the height computed in
    // AcceptGuestSuggestions rely on.
    return {QStyledItemDelegate::sizeHint(Option, Index).width(), GuestSuggestionRowHeight};
}

// The item holds just the label; the address comes from the same position in FEmails. A row
// without an address is not drawn.
void TGuestSuggestionDelegate::paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const int Row = Index.row();
    if (Row < 0 || static_cast<size_t>(Row) >= FEmails.size())
        return;
    const std::string& Email = FEmails[static_cast<size_t>(Row)];
    const QRect R = Option.rect;
    const int Left = R.left();
    const int Top = R.top();
    // Right and Bottom lie one past the last pixel, hence the - 1 in the corner points below: with
    // left 0 and width 300, Right is 300 and the last column 299.
    const int Right = R.left() + R.width();
    const int Bottom = R.top() + R.height();
    const bool Dark = FList->DarkMode();
    const bool Selected = Option.state & QStyle::State_Selected;
    P->save();

    // 1-2. Name and initials.
    const QString Address = ToQ(Email);
    const QString Name = ToQ(SuggestionDisplayName(FromQ(Index.data().toString()), Email));
    const QString Initials = ToQ(GuestNameInitials(FromQ(Name))).toUpper();

    // 3-4. Tile colour and row background.
    const QColor Tile = TileColors[GuestTileColorIndex(Email)];
    const QColor Back = Dark ? (Selected ? QColor(51, 65, 83) : QColor(29, 39, 53))
                             : (Selected ? QColor(234, 237, 240) : QColor(Qt::white));
    // Filled before the tile, whose corner pixels are blended towards this same colour.
    P->fillRect(R, Back);

    // 5. The tile: a square with rounded, anti-aliased corners of radius 6.
    const int TL = Left + 8, TT = Top + 7, TR = Left + 48, TB = Top + 47;
    // The tile is 40 by 40. Two crossing bars, each 28 wide across its short side, cover all but
    // four 6 by 6 corners, which the loop fills pixel by pixel.
    P->fillRect(QRect(QPoint(TL + 6, TT), QPoint(TR - 6 - 1, TB - 1)), Tile);
    P->fillRect(QRect(QPoint(TL, TT + 6), QPoint(TR - 1, TB - 6 - 1)), Tile);
    for (int X = 0; X < 6; ++X)
        for (int Y = 0; Y < 6; ++Y) {
            const int K = GuestTileCornerCoverage(X, Y);
            if (K == 0)
                continue;
            const QColor C = BlendChannel(Tile, Back, K);
            // Coverage is computed for the top left corner and mirrored: X 0 paints column TL and
            // column TR - 1.
            for (const QPoint& At : {QPoint(TL + X, TT + Y), QPoint(TR - 1 - X, TT + Y), QPoint(TL + X, TB - 1 - Y),
                                     QPoint(TR - 1 - X, TB - 1 - Y)})
                P->fillRect(QRect(At, QSize(1, 1)), C);
        }

    // 6. Initials, bold, centred in the tile.
    QFont Bold = FList->font();
    Bold.setBold(true);
    QFont Regular = FList->font();
    Regular.setBold(false);
    P->setFont(Bold);
    P->setPen(QColor(22, 36, 44));
    const QFontMetrics BoldMetrics(Bold);
    const int InitialsWidth = BoldMetrics.horizontalAdvance(Initials);
    // drawText at a point takes the baseline, so the ascent is added to the centred top. Initials
    // 20 wide start at TL + 10.
    P->drawText(TL + (TR - TL - InitialsWidth) / 2, TT + (TB - TT - BoldMetrics.height()) / 2 + BoldMetrics.ascent(),
                Initials);

    // 7. Name and address.
    const int X = TR + 9;
    P->setPen(Dark ? QColor(Qt::white) : QColor(31, 35, 40));
    // The text stops at Right - 28, clear of the person drawn below, whose shoulders begin at
    // Right - 20.
    DrawRowText(*P, QRect(QPoint(X, Top + 6), QPoint(Right - 27 - 1, Top + 27 - 1)), X, Top + 7, Name);
    const QColor AddressColor = Dark ? QColor(191, 202, 214) : QColor(58, 62, 68);
    P->setFont(Regular);
    P->setPen(AddressColor);
    DrawRowText(*P, QRect(QPoint(X, Top + 28), QPoint(Right - 27 - 1, Bottom - 3 - 1)), X, Top + 28, Address);

    // 8. A person: head and shoulders, unfilled.
    const int CX = Right - 15, CY = Top + 19;
    // Switched on just for the curves of the person; restore then puts back this setting with the
    // pen, brush and font for the next row.
    P->setRenderHint(QPainter::Antialiasing, true);
    P->setPen(AddressColor);
    P->setBrush(Qt::NoBrush);
    P->drawEllipse(QRect(QPoint(CX - 3, CY - 6), QPoint(CX + 3 - 1, CY - 1)));
    P->drawRoundedRect(QRect(QPoint(CX - 5, CY + 1), QPoint(CX + 5 - 1, CY + 7 - 1)), 2, 2);
    P->restore();
}
