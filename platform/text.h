// text.h -- the text cursor, printing, and the printed form of numbers
//
// Texts go to the current mode's text grid (40x25 cells of 8x8 in 320x200, 80x30 of 8x16 in
// 640x480, 80x25 on the start-up screen), drawn in colour 15 on colour 0 in the graphics modes.
// Every printed character is also kept in the grid's text shadow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Machine;

// Moves the cursor (row, column counted from 1); "Illegal function call" off the grid.
void setTextCursor(Machine& pc, int16_t row, int16_t column);
// Prints at the cursor, first moving to the next line when the text does not fit the rest
// of a line that is not empty; the cursor stays just after it.
void printText(Machine& pc, std::string_view text);
// Prints the number text and one blank: 1 as " 1 ", -5 as "-5 ".
void printInteger(Machine& pc, int16_t value);
// The same for a 32-bit integer.
void printLong(Machine& pc, int32_t value);
// Prints the number text of a single and one blank: 0.005 as " .005 ".
void printSingle(Machine& pc, float value);
// Column 1 of the next row.
void newLine(Machine& pc);
// Prints blanks up to the column (below 1 counts as 1, beyond the grid wraps), first ending
// the line when the cursor is already past it.
void tabToColumn(Machine& pc, int16_t column);

// " 57" for 57, "-5" for -5: the sign position, then the digits.
std::string integerToText(int16_t value);
std::string longToText(int32_t value);
// The sign position and at most seven significant digits, in fixed or E notation
// (" NaN", " Inf" and "-Inf" for the values that are no numbers).
std::string singleToText(float value);
// The text without its trailing blanks.
std::string trimTrailingBlanks(std::string_view text);
