#include "app/dravik/frame/StatusLine.h"

#include <algorithm>

#include "app/dravik/shell/DipScale.h"

StatusLine::StatusLine(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name) {}

void StatusLine::FitToText(int field, int least) {
    if (field < 0) return;
    if (size_t(field) >= least_.size()) least_.resize(size_t(field) + 1, 0);
    least_[size_t(field)] = least;
    FitField(field);
}

void StatusLine::DoUpdateStatusText(int field) {
    FitField(field);
    wxStatusBar::DoUpdateStatusText(field);
}

void StatusLine::FitField(int field) {
    if (field < 0 || size_t(field) >= least_.size() || least_[size_t(field)] <= 0 || field >= GetFieldsCount())
        return;
    const int padding = DipScale::fromDip(16, this);
    const int wanted = std::max(least_[size_t(field)], GetTextExtent(GetStatusText(field)).x + padding);
    if (wanted == GetStatusWidth(field)) return;
    std::vector<int> widths(static_cast<size_t>(GetFieldsCount()));
    for (int i = 0; i < GetFieldsCount(); ++i) widths[size_t(i)] = GetStatusWidth(i);
    widths[size_t(field)] = wanted;
    SetStatusWidths(GetFieldsCount(), widths.data());
}
