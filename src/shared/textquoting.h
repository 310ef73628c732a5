#pragma once

#include <QString>

// A text in double quotes as a scenario writes it, so that the scenario
// reader gives the same text back: a backslash, a double quote, a line feed
// and a carriage return are escaped (\\, \", \n, \r); every other character
// stands as it is. The operation log and the event texts use the same form,
// so a line copied from the window is a valid scenario argument.
QString quotedText(const QString& text);
