// Qt's own dialogs and buttons in Portuguese (Brazil), whatever the machine's
// language: every program with a window calls this once its application exists.
#pragma once

// True when Qt's translation was found and installed.
bool InstalaTraducaoQt();
