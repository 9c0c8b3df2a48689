#pragma once

#include <QString>

// A text as the station keeps what was typed into a field: without the
// blanks in front of it (the location, the upload settings). Blanks at the
// end, and any other white space, stay: they may be part of a path or a
// password.
QString withoutLeadingBlanks(const QString& text);
