/*
 * Declares the program's embedded pictures so that other code can name them without including
 * their data. Each is an array of C strings whose length is not given here, so sizeof cannot be
 * used on it. The pointers are const, which in C++ would make a definition private to its source
 * file; the extern declarations give the arrays external linkage.
 */
#pragma once
// Pictures embedded in the program: 16 by 16 tool images and the 256 by 256 frame icons, as XPM
// texts. The data is in EmbeddedImages.cpp.

extern const char* const comment_xpm[];
extern const char* const uncomment_xpm[];
extern const char* const save_xpm[];
extern const char* const saveAll_xpm[];
extern const char* const continue_xpm[];
extern const char* const stop_xpm[];
extern const char* const breakAll_xpm[];
extern const char* const stepInto_xpm[];
extern const char* const stepOut_xpm[];
extern const char* const stepOver_xpm[];
extern const char* const threadPrev_xpm[];
extern const char* const threadNext_xpm[];
extern const char* const diff_xpm[];
extern const char* const showLog_xpm[];
extern const char* const commit_xpm[];
extern const char* const update_xpm[];
extern const char* const blame_xpm[];
extern const char* const revert_xpm[];
extern const char* const delete_xpm[];
extern const char* const add_xpm[];
extern const char* const resetSymbolCache_xpm[];
extern const char* const lockMine_xpm[];
extern const char* const lockOther_xpm[];
extern const char* const lockNone_xpm[];
extern const char* const frameConnected_xpm[];
extern const char* const frameDisconnected_xpm[];
