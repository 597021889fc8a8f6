/*
 * Defines, once for the program, the event types the header declares.
 */
#include "app/dravik/symbols/SymbolEvents.h"

wxDEFINE_EVENT(EVT_AUTOCOMPLETE_FINISHED, AutocompleteFinishedEvent);
wxDEFINE_EVENT(EVT_DOCUMENT_SYMBOLS, NavigationSymbolEvent);
wxDEFINE_EVENT(EVT_XML_CONTEXT, NavigationSymbolEvent);
