/*
 * Gives each event type declared in the header its single definition, which wxWidgets fills with a
 * unique id.
 */
#include "app/dravik/debugger/session/DebugEvents.h"

wxDEFINE_EVENT(EVT_VARIABLE_GET_FULL_DATA, VariableGetFullDataEvent);
wxDEFINE_EVENT(EVT_BREAKPOINTS_RESET, BreakpointEvent);
wxDEFINE_EVENT(EVT_BREAKPOINT_ADDED, BreakpointEvent);
wxDEFINE_EVENT(EVT_BREAKPOINT_REMOVED, BreakpointEvent);
wxDEFINE_EVENT(EVT_BREAKPOINT_CHANGED, BreakpointEvent);
