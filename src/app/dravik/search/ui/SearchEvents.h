#pragma once
// Events the search engine's announcements become for the window that asked. They carry only a progress value or
// a request id; the window takes the finished request's results out of the engine by that id.

#include <wx/event.h>

#include "app/dravik/search/SearchEngine.h"

class SearchProgressEvent;
class SearchFinishedEvent;
class SearchFindFilesFinishedEvent;

wxDECLARE_EVENT(EVT_SEARCH_PROGRESS, SearchProgressEvent);
wxDECLARE_EVENT(EVT_SEARCH_FINISHED, SearchFinishedEvent);
wxDECLARE_EVENT(EVT_SEARCH_FIND_FILES_FINISHED, SearchFindFilesFinishedEvent);

class SearchProgressEvent : public wxCommandEvent {
public:
    explicit SearchProgressEvent(float progressArg = 0.0f)
        : wxCommandEvent(EVT_SEARCH_PROGRESS, 0), progress(progressArg) {}
    wxEvent* Clone() const override { return new SearchProgressEvent(*this); }
    float progress;
};

class SearchFinishedEvent : public wxCommandEvent {
public:
    explicit SearchFinishedEvent(int requestIdArg = 0)
        : wxCommandEvent(EVT_SEARCH_FINISHED, 0), requestId(requestIdArg) {}
    wxEvent* Clone() const override { return new SearchFinishedEvent(*this); }
    int requestId;
};

class SearchFindFilesFinishedEvent : public wxCommandEvent {
public:
    explicit SearchFindFilesFinishedEvent(int requestIdArg = 0)
        : wxCommandEvent(EVT_SEARCH_FIND_FILES_FINISHED, 0), requestId(requestIdArg) {}
    wxEvent* Clone() const override { return new SearchFindFilesFinishedEvent(*this); }
    int requestId;
};

// Queues the engine's announcements as events to a window's handler.
class SearchEventQueue : public ISearchReplyHandler {
public:
    explicit SearchEventQueue(wxEvtHandler* handlerArg) : handler(handlerArg) {}
    void queueProgress(float progress) override { handler->QueueEvent(new SearchProgressEvent(progress)); }
    void queueFinished(int requestId) override { handler->QueueEvent(new SearchFinishedEvent(requestId)); }
    void queueFindFilesFinished(int requestId) override {
        handler->QueueEvent(new SearchFindFilesFinishedEvent(requestId));
    }
    wxEvtHandler* getHandler() const { return handler; }

private:
    wxEvtHandler* handler;
};
