#pragma once

// The organizer's panes; the number is also the pane's index, the id of its
// toolbar button and the "pane" of the front end's request.
enum class OrganizerDlgMode { ORGANIZE_CATEGORIES = 0, ORGANIZE_APPS = 1, SETTINGS = 2 };
