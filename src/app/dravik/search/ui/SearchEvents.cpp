/*
 * Defines the three search event types once, so every includer shares them.
 */
#include "app/dravik/search/ui/SearchEvents.h"

wxDEFINE_EVENT(EVT_SEARCH_PROGRESS, SearchProgressEvent);
wxDEFINE_EVENT(EVT_SEARCH_FINISHED, SearchFinishedEvent);
wxDEFINE_EVENT(EVT_SEARCH_FIND_FILES_FINISHED, SearchFindFilesFinishedEvent);
