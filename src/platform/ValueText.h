// The text of a held value as the program shows it, the same in a grid's cells, its
// groups and the files exported from them: dates "dd.MM.yyyy", times "HH:mm:ss", date-times
// both, separated by a blank; doubles with up to ten significant digits; line breaks in a
// text as blanks. Independent of the locale.
#pragma once

#include <QString>
#include <QVariant>

QString ValueDisplayText(const QVariant& value);
