// Where the window's file dialogs open when nothing chosen before says otherwise.
#pragma once

#include <QString>

// The user's documents folder; the home folder when there is none.
QString DocumentsFolder();
