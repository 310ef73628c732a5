#pragma once

#include <QString>
#include <QtGlobal>

// The rules that turn a field's text into a 32-bit signed integer for a component.
//
// Accepted notation, after blanks at both ends are dropped:
//   [ "+" | "-" ] digit { digit } [ "." digit { digit } ]
// - A blank is a space (U+0020) or a tab (U+0009), nothing else. These are what a user can type or
//   paste around a number in a one-line field. Line breaks, no-break spaces and the other Unicode
//   spaces are refused: they only arrive by pasting text that was not meant as a number, and sending
//   a number the user did not see is worse than refusing it.
// - A digit is an ASCII digit 0-9; the digits of other scripts are refused.
// - At least one digit before the point and at least one after it: "5." and ".5" are refused.
// - No blank between the sign and the digits, no exponent, no digit grouping, no locale-dependent
//   decimal separator, no hexadecimal.
// - Any number of digits is accepted; the value is computed exactly on the decimal text (no floating
//   point), rounded to the nearest integer with an exact half going to the even neighbour.

// True when `text` is written in the accepted notation, whatever the size of its value.
bool IsNumeric(const QString& text);

// The rounded value of `text`; throws ConsoleError::typeMismatch() for text that is not numeric and
// ConsoleError::overflow() when the rounded value lies outside the 32-bit signed range.
qint32 ToLong(const QString& text);

// ToLong(text) for numeric text (overflow still throws), -1 for any other text.
qint32 NumericOrMinusOne(const QString& text);
