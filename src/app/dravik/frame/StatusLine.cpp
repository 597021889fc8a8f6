/*
 * Sets the widths of the bar's fields from the texts they show. A text change first refits its own
 * field and then, where needed, the shared pair, while a resize divides only the pair again. Both
 * paths compare the wanted widths with the current ones and leave the bar alone when nothing
 * differs.
 */
#include "app/dravik/frame/StatusLine.h"

#include <algorithm>

#include "app/dravik/shell/DipScale.h"

StatusLine::StatusLine(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name) {
    // After the bar's own handler has worked out the fields' widths for the new size.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (sharedFirst_ >= 0) CallAfter([this] { Share(); });
    });
}

void StatusLine::ShareRest(int first, int second) {
    sharedFirst_ = first;
    sharedSecond_ = second;
    Share();
}

void StatusLine::FitToText(int field, int least) {
    if (field < 0) return;
    // Fields skipped over get 0, which FitField takes as not registered.
    if (size_t(field) >= least_.size()) least_.resize(size_t(field) + 1, 0);
    least_[size_t(field)] = least;
    FitField(field);
}

void StatusLine::DoUpdateStatusText(int field) {
    FitField(field);
    if (field == sharedFirst_ || field == sharedSecond_) Share();
    wxStatusBar::DoUpdateStatusText(field);
}

int StatusLine::TextWidth(int field) {
    return GetTextExtent(GetStatusText(field)).x + DipScale::fromDip(16, this);
}

void StatusLine::Share() {
    // m_widthsAbs belongs to the base class. Until it holds one entry per field there is no
    // measured room to divide.
    const int count = GetFieldsCount();
    if (sharedFirst_ < 0 || sharedFirst_ >= count || sharedSecond_ < 0 || sharedSecond_ >= count ||
        m_widthsAbs.size() != size_t(count))
        return;
    const int rest = m_widthsAbs[size_t(sharedFirst_)] + m_widthsAbs[size_t(sharedSecond_)];
    const int half = rest / 2;
    const int first = TextWidth(sharedFirst_), second = TextWidth(sharedSecond_);
    // With 400 pixels to share and texts of 260 and 90, the first gets 260. With 260 and 170 it
    // gets only 230, so the shorter text stays whole.
    int width = half;
    if (first > half && second < rest - half)
        width = std::min(first, rest - second);
    else if (second > rest - half && first < half)
        width = std::max(first, rest - second);
    std::vector<int> widths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) widths[size_t(i)] = GetStatusWidth(i);
    // Equal shares stay proportional, so they follow the bar's size without a new look.
    widths[size_t(sharedFirst_)] = width == half ? -1 : width;
    widths[size_t(sharedSecond_)] = -1;
    bool same = true;
    for (int i = 0; i < count; ++i) same = same && widths[size_t(i)] == GetStatusWidth(i);
    if (!same) SetStatusWidths(count, widths.data());
}

void StatusLine::FitField(int field) {
    if (field < 0 || size_t(field) >= least_.size() || least_[size_t(field)] <= 0 || field >= GetFieldsCount())
        return;
    const int padding = DipScale::fromDip(16, this);
    // With a least width of 80 and padding of 16, a text of 100 gives 116, and a later text of 40
    // brings the field back to 80.
    const int wanted = std::max(least_[size_t(field)], GetTextExtent(GetStatusText(field)).x + padding);
    if (wanted == GetStatusWidth(field)) return;
    std::vector<int> widths(static_cast<size_t>(GetFieldsCount()));
    for (int i = 0; i < GetFieldsCount(); ++i) widths[size_t(i)] = GetStatusWidth(i);
    widths[size_t(field)] = wanted;
    SetStatusWidths(GetFieldsCount(), widths.data());
    Share();
}
